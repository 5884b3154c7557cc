#include "engine/codec/ImageCodec.h"
#include "engine/core/MemoryBudget.h"
#include "engine/export/StereoExport.h"
#include "engine/formats/Mpo.h"
#include "engine/pair/StereoPair.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "view/FileFlows.h"
#include "view/Resource.h"
#include "view/SaveOptionsDlg.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include "CameraParallax.h"
#include "Caption.h"
#include "CardImage.h"
#include "FileBytes.h"
#include "Fixtures.h"
#include "PaintCounter.h"
#include "PairState.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// The view's open and save flows run through the real view inside a main window, with the file
// dialogs answered by the dialog service, message boxes recorded, and the save-options dialog filled
// while it runs modally.
namespace {

const QString kFirstCaption = QStringLiteral("Vizpair");
// The file-type choices as the dialogs show them.
const QStringList kOpenFilters {
    "All Photo files (*.vzp *.mpo *.jps *.pns *.jpg *.jpeg *.bmp *.gif *.png *.tif "
    "*.tiff *.webp *.heic *.heif)",
    "All files (*)", "RGB-D图片（彩色与深度并排） (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp)"
};
const QStringList kPairFilters { "All Photo files (*.jpg *.jpeg *.bmp *.gif *.png *.tif *.tiff *.webp)",
    "All files (*)" };
const QStringList kSaveFilters { "vzp文件(*.vzp)" };
const QStringList kExportFilters { "vzp文件(*.vzp)", "MPO立体图(*.mpo)", "JPS交叉立体图(*.jps *.pns)",
    "左右并排图(*.jpg *.png)", "交叉并排图(*.jpg *.png)", "上下图(*.jpg *.png)", "红蓝图(*.jpg *.png)",
    "Dubois 红蓝图(*.jpg *.png)", "灰度红蓝图(*.jpg *.png)", "左图(*.jpg *.png)", "右图(*.jpg *.png)",
    "HEIC空间照片(*.heic)", "摆动动画(*.gif *.webp)", "半宽左右图（3D电视）(*.jpg *.png)",
    "半高上下图（3D电视）(*.jpg *.png)", "隔行立体图(*.jpg *.png)", "隔列立体图(*.jpg *.png)",
    "棋盘格立体图(*.jpg *.png)", "VR180照片(*.vr.jpg)",
    "深度图（左眼，白色为近）(*.png *.jpg)",
    "RGB-D图（彩色与深度并排）(*.png *.jpg)" };
const QString kNotAnInteger = QStringLiteral("请键入一个整数。");

QString rangeText(int lo, int hi)
{
    return QStringLiteral("“请填入一个在%1和%2之间的整数。”").arg(lo).arg(hi);
}

// What the program was started with after its name, as one string.
void setCommandLine(const QString& line)
{
    AfxGetApp()->SetArguments(line.isEmpty() ? QStringList() : QStringList { line });
}

struct FileDialogCall {
    bool bOpen;
    QStringList filters; // as the dialog shows them
    QString strLastPath; // the path it starts with
    int nFilterIndex; // the file type it starts with
};

struct MessageBoxCall {
    QString strText;
    unsigned nType;
};

// What a refused value left in the options dialog.
struct Refusal {
    bool bStillOpen = false;
    QString strFocus;
    QString strSelected;
};

} // namespace

class TestViewFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openDialogLoadsAndCaptions_data();
    void openDialogLoadsAndCaptions();
    void openDialogRgbdType();
    void openCancelledChangesNothing();
    void failedOpenSaysWhyAndKeepsEverything_data();
    void failedOpenSaysWhyAndKeepsEverything();
    void failedPairSaysWhichEye();
    void openPair_data();
    void openPair();
    void saveWithoutPairShowsNothing();
    void saveNames_data();
    void saveNames();
    void saveEnterAcceptsProposedValuesAndKeepsTheEdits();
    void saveKeepsTheHistory();
    void cameraParallaxIsAnUndoableFirstOffset();
    void suggestedNames_data();
    void suggestedNames();
    void typedExtensionChoosesTheExportFormat_data();
    void typedExtensionChoosesTheExportFormat();
    void exportRemembersTheFormat();
    void nextPictureFindsTiffAndWebp();
    void optionsKeepTheRatio_data();
    void optionsKeepTheRatio();
    void optionsLinkedAgainFollowTheWidth();
    void saveAtAWidthKeepsTheRatio();
    void saveCompletedNameAsksBeforeReplacing_data();
    void saveCompletedNameAsksBeforeReplacing();
    void saveOptionsCancelledWritesNothing();
    void saveIntoMissingFolderReportsError();
    void exportWithoutPairShowsNothing();
    void exportIntoMissingFolderReportsItOnce_data();
    void exportIntoMissingFolderReportsItOnce();
    void exportNeverReplacesAnOriginal_data();
    void exportNeverReplacesAnOriginal();
    void exportNeverReplacesAnOriginalOnACard_data();
    void exportNeverReplacesAnOriginalOnACard();
    void saveOverTheOpenStereoFile();
    void exportWritesTheChosenTypeAndLeavesThePair_data();
    void exportWritesTheChosenTypeAndLeavesThePair();
    void exportTellsMetadataLeftOut();
    void heicExportOpensInTheWindow();
    void vr180ExportOpensInTheWindow();
    void outputSizeTooLargeSaysSo_data();
    void outputSizeTooLargeSaysSo();
    void optionsDialogLayout();
    void optionsExchange_data();
    void optionsExchange();
    void drop_data();
    void drop();
    void commandLine_data();
    void commandLine();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    CMyVizpairView* view() const { return m_view; }
    QString caption() const { return shownCaption(m_pWindow.get()); }
    // Chooses the given paths in the coming file dialogs, in turn; an empty one cancels.
    void answerFileDialogs(const QStringList& answers);
    // Runs `action` on the save-options dialog once it is shown modally.
    void onOptionsDialog(std::function<void(CSaveOptionsDlg*)> action);
    // Fills the three edits and presses the OK button; a refusal is recorded and the dialog cancelled.
    void fillOptions(const QString& quality, const QString& width, const QString& height, Refusal* pRefusal);
    void dropPaths(const QList<QUrl>& urls);
    void waitForPaints();

    QTemporaryDir m_dir;
    QString m_strStereo; // a stereo photo file of eyes 6 x 2
    QString m_strSideBySide; // a side-by-side picture of eyes 4 x 3
    QString m_strLeft; // 5 x 4
    QString m_strRight; // 5 x 4
    QString m_strLongPath; // a side-by-side picture whose path is longer than 1100 characters

    std::unique_ptr<QMainWindow> m_pWindow;
    CMyVizpairView* m_view = nullptr;
    PaintCounter m_paints;
    QList<FileDialogCall> m_fileDialogs;
    QStringList m_fileAnswers;
    int m_nTypeAnswer = -1; // the file type chosen in the coming dialogs; -1 leaves it
    QList<MessageBoxCall> m_boxes;
    QList<int> m_boxAnswers;
    bool m_bOptionsSeen = false;
    bool m_bOptionsLeftOpen = false;
};

void TestViewFiles::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());

    m_strSideBySide = Fixtures::save(Fixtures::sideBySide(8, 3), path(QStringLiteral("sbs.png")));
    m_strLeft = Fixtures::save(Fixtures::numbered(5, 4, 1), path(QStringLiteral("left.png")));
    m_strRight = Fixtures::save(Fixtures::numbered(5, 4, 2), path(QStringLiteral("right.png")));

    // Read by the side-by-side loader, its first JPEG record would give eyes of 3 x 2 instead.
    CStereoPair pair;
    CDC dc;
    pair.LoadSideBySide(Fixtures::save(Fixtures::sideBySide(12, 2), path(QStringLiteral("wide.png"))), &dc);
    QVERIFY(pair.m_bLoaded);
    m_strStereo = path(QStringLiteral("stereo.vzp"));
    QCOMPARE(pair.SaveStereoFile(m_strStereo, 6, 2, 90), 1);
    QVERIFY(QFile::copy(m_strStereo, path(QStringLiteral("PAIR.VZP"))));
    QVERIFY(QFile::copy(m_strStereo, path(QStringLiteral("L.VZP"))));
    QVERIFY(QFile::copy(m_strStereo, path(QStringLiteral("stereo.jpg"))));
    QVERIFY(QFile::copy(m_strSideBySide, path(QStringLiteral("photo"))));
    QVERIFY(QFile::copy(m_strSideBySide, path(QStringLiteral("photo.PNG"))));
    QVERIFY(QFile::copy(m_strSideBySide, path(QStringLiteral("photo.jpeg"))));
    QVERIFY(QFile::copy(m_strSideBySide, path(QStringLiteral("spatial_photo.JPEG"))));
    QVERIFY(QFile::copy(m_strSideBySide, path(QStringLiteral("a.Pn"))));
    // A multi-picture file of eyes 7 x 2, also under a picture's name, and a cross-eyed picture.
    const QByteArray mpo = Mpo::Build(ImageCodec::EncodeJpeg(Fixtures::solid(7, 2, 0xFFE00000u), 90).Value(),
        ImageCodec::EncodeJpeg(Fixtures::solid(7, 2, 0xFF0000E0u), 90).Value()).Value();
    for (const QString& name : { QStringLiteral("pair.MPO"), QStringLiteral("mpo.jpg") }) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(mpo), mpo.size());
    }
    QVERIFY(QFile::copy(Fixtures::save(Fixtures::sideBySide(10, 3), path(QStringLiteral("cross.png"))),
        path(QStringLiteral("cross.jps"))));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("with blank")));
    QVERIFY(QFile::copy(m_strSideBySide, path(QStringLiteral("with blank/sbs.png"))));
    QString deep = m_dir.path();
    while (deep.size() < 1100)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(deep));
    m_strLongPath = deep + QStringLiteral("/sbs.png");
    QVERIFY(QFile::copy(m_strSideBySide, m_strLongPath));
}

void TestViewFiles::init()
{
    m_fileDialogs.clear();
    m_fileAnswers.clear();
    m_nTypeAnswer = -1;
    m_boxes.clear();
    m_boxAnswers.clear();
    m_bOptionsSeen = false;
    m_bOptionsLeftOpen = false;
    QSettings().remove(QStringLiteral("Settings/Export Format"));
    CFileDialog::SetTestResponder([this](CFileDialog& dialog, const QString& strLastPath) {
        m_fileDialogs.append({ dialog.IsOpenDialog(), CFileDialog::ConvertFilter(dialog.Filter()),
            strLastPath, dialog.GetFilterIndex() });
        if (m_nTypeAnswer >= 0)
            dialog.SetFilterIndex(m_nTypeAnswer);
        return m_fileAnswers.isEmpty() ? QString() : m_fileAnswers.takeFirst();
    });
    SetMessageBoxResponder([this](const QString& strText, unsigned nType) {
        m_boxes.append({ strText, nType });
        return m_boxAnswers.isEmpty() ? int(IDOK) : m_boxAnswers.takeFirst();
    });
    setCommandLine(QString());

    m_pWindow = std::make_unique<QMainWindow>();
    m_view = new CMyVizpairView;
    m_pWindow->setCentralWidget(m_view);
    m_pWindow->setWindowTitle(kFirstCaption);
    m_pWindow->resize(400, 300);
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
    m_view->viewport()->installEventFilter(&m_paints);
}

void TestViewFiles::cleanup()
{
    // Let a helper that found no dialog run out before the next test.
    QCoreApplication::processEvents();
    m_pWindow.reset();
    m_view = nullptr;
    CFileDialog::SetTestResponder({});
    SetMessageBoxResponder({});
    setCommandLine(QString());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestViewFiles::answerFileDialogs(const QStringList& answers)
{
    m_fileAnswers = answers;
}

void TestViewFiles::onOptionsDialog(std::function<void(CSaveOptionsDlg*)> action)
{
    QTimer::singleShot(0, this, [this, action] {
        auto* dialog = qobject_cast<CSaveOptionsDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        m_bOptionsSeen = true;
        action(dialog);
        // A dialog the action left open would hang the test: note it and close it.
        m_bOptionsLeftOpen = dialog->isVisible();
        if (m_bOptionsLeftOpen)
            dialog->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
    });
}

void TestViewFiles::fillOptions(
    const QString& quality, const QString& width, const QString& height, Refusal* pRefusal)
{
    onOptionsDialog([=](CSaveOptionsDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_QUALITY))->setText(quality);
        dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_WIDTH))->setText(width);
        dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_HEIGHT))->setText(height);
        dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
        if (!dialog->isVisible())
            return;
        pRefusal->bStillOpen = true;
        if (auto* focus = qobject_cast<QLineEdit*>(dialog->focusWidget())) {
            pRefusal->strFocus = focus->objectName();
            pRefusal->strSelected = focus->selectedText();
        }
        dialog->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
    });
}

void TestViewFiles::dropPaths(const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &drop);
}

void TestViewFiles::waitForPaints()
{
    QCoreApplication::processEvents();
    m_paints.m_nPaints = 0;
}

void TestViewFiles::openDialogLoadsAndCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("eyeWidth");

    QTest::newRow("upper-case vzp goes to the stereo reader") << "PAIR.VZP"
                                                              << "Vizpair - PAIR.vzp" << true << 6;
    QTest::newRow("no extension ends the caption with the point") << "photo"
                                                                  << "Vizpair - photo." << true << 4;
    QTest::newRow("picture extension lower-cased") << "photo.PNG"
                                                   << "Vizpair - photo.png" << true << 4;
    QTest::newRow("stereo file named jpg goes to the picture loader") << "stereo.jpg"
                                                                      << "Vizpair - stereo.jpg" << true << 3;
    QTest::newRow("mpo") << "pair.MPO"
                         << "Vizpair - pair.mpo" << true << 7;
    QTest::newRow("mpo named jpg goes to the mpo reader") << "mpo.jpg"
                                                          << "Vizpair - mpo.jpg" << true << 7;
    QTest::newRow("jps") << "cross.jps"
                         << "Vizpair - cross.jps" << true << 5;
}

// The open dialog's RGB-D type reads a picture of any name as a colour eye beside its depth: the eyes
// are the colour's size and the right one has the near block moved left.
void TestViewFiles::openDialogRgbdType()
{
    const int w = 200, h = 40;
    QImage rgbd(2 * w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 2 * w; ++x)
            rgbd.setPixel(x, y,
                x < w ? Fixtures::code(1, x, y) : (x >= w + 80 && x < w + 120 ? 0xFFFFFFFFu : 0xFF000000u));
    const QString file = Fixtures::save(rgbd, path(QStringLiteral("colour-and-depth.png")));
    answerFileDialogs({ file });
    m_nTypeAnswer = 2;
    view()->OnCmdMsg(ID_FILE_OPEN);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(view()->m_pair.m_bLoaded);
    QCOMPARE(view()->m_pair.m_nWidth, w);
    const CBitmap& right = view()->m_pair.m_bmpRight;
    // 30 thousandths of 200: the block moves 6 pixels.
    QCOMPARE(Fixtures::codeX(right.Row(10)[80 - 6]), 80);
    QCOMPARE(Fixtures::codeX(right.Row(10)[40]), 40);
    QCOMPARE(Fixtures::codeX(view()->m_pair.m_bmpLeft.Row(10)[80 - 6]), 80 - 6);
}

void TestViewFiles::openDialogLoadsAndCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(bool, loaded);
    QFETCH(int, eyeWidth);

    waitForPaints();
    answerFileDialogs({ path(name) });
    view()->OnCmdMsg(ID_FILE_OPEN);

    QCOMPARE(m_fileDialogs.size(), 1);
    QVERIFY(m_fileDialogs[0].bOpen);
    QCOMPARE(m_fileDialogs[0].filters, kOpenFilters);
    QCOMPARE(view()->m_strPath, path(name));
    QCOMPARE(caption(), expected);
    QCOMPARE(view()->m_pair.m_bLoaded, loaded);
    QCOMPARE(view()->m_pair.m_nWidth, eyeWidth);
    QVERIFY(m_boxes.isEmpty());
    if (name.endsWith(QLatin1String(".jps"))) // cross-eyed: the left half is the right eye
        QCOMPARE(view()->m_pair.m_dcLeft.GetPixel(0, 0), Fixtures::code(2, 0, 0));
    if (eyeWidth == 7)
        QVERIFY(qBlue(view()->m_pair.m_dcRight.GetPixel(3, 1)) > 200);
    QTRY_VERIFY(m_paints.m_nPaints > 0);
}

void TestViewFiles::openCancelledChangesNothing()
{
    waitForPaints();
    view()->Files().OnOpenFile();
    QCOMPARE(m_fileDialogs.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(m_paints.m_nPaints, 0);
    QCOMPARE(caption(), kFirstCaption);
    QVERIFY(view()->m_strPath.isEmpty());
}

void TestViewFiles::failedOpenSaysWhyAndKeepsEverything_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");

    const QList<std::pair<const char*, const char*>> files {
        { "text.jpg", "这不是可以识别的图片文件。" },
        { "empty.vzp", "这不是完整的立体照片文件（需要左右两幅图）。" },
        { "one-record.vzp", "这不是完整的立体照片文件（需要左右两幅图）。" },
        { "narrow.png", "图片太小，分不出左右两幅。" },
        { "truncated.png", "图片不完整或已损坏。" },
        { "nothing.png", "文件不存在。" },
        { "missing.vzp", "文件不存在。" },
        { "folder.vzp", "这是一个文件夹，不是文件。" },
    };
    for (const char* route : { "dialog", "drop", "recent" })
        for (const auto& [name, why] : files)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(route, name)))
                << route << name << QString::fromUtf8(why);
}

// The user is told which file failed and why; the pair, the caption and the path that a later save
// would use stay as they were.
void TestViewFiles::failedOpenSaysWhyAndKeepsEverything()
{
    QFETCH(QString, route);
    QFETCH(QString, name);
    QFETCH(QString, why);

    QFile::remove(path(QStringLiteral("text.jpg")));
    QFile text(path(QStringLiteral("text.jpg")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a picture\n");
    text.close();
    QFile(path(QStringLiteral("empty.vzp"))).open(QIODevice::WriteOnly);
    const QByteArray stereo = readAll(m_strStereo);
    QFile oneRecord(path(QStringLiteral("one-record.vzp")));
    QVERIFY(oneRecord.open(QIODevice::WriteOnly));
    oneRecord.write(stereo.left(stereo.size() / 2));
    oneRecord.close();
    Fixtures::save(Fixtures::solid(1, 5, 0xFF102030), path(QStringLiteral("narrow.png")));
    const QByteArray png
        = readAll(Fixtures::save(Fixtures::sideBySide(64, 48), path(QStringLiteral("whole.png"))));
    QFile truncated(path(QStringLiteral("truncated.png")));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    truncated.write(png.left(png.size() / 2));
    truncated.close();
    QDir(m_dir.path()).mkpath(QStringLiteral("folder.vzp"));

    answerFileDialogs({ m_strSideBySide });
    view()->Files().OnOpenFile();
    QVERIFY(view()->m_pair.m_bLoaded);
    const QString before = caption();
    const int width = view()->m_pair.m_nWidth;

    const QString failing = path(name);
    if (route == QLatin1String("dialog")) {
        answerFileDialogs({ failing });
        view()->Files().OnOpenFile();
    } else if (route == QLatin1String("drop")) {
        dropPaths({ QUrl::fromLocalFile(failing) });
    } else {
        QVERIFY(!view()->OpenFile(failing));
    }

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].strText, QStringLiteral("无法打开“%1”：%2").arg(failing, why));
    QCOMPARE(m_boxes[0].nType & 0xF0, unsigned(MB_ICONSTOP));
    QCOMPARE(caption(), before);
    QCOMPARE(view()->m_strPath, m_strSideBySide);
    QVERIFY(view()->m_pair.m_bLoaded);
    QCOMPARE(view()->m_pair.m_nWidth, width);
}

void TestViewFiles::failedPairSaysWhichEye()
{
    const QString text = path(QStringLiteral("eye.png"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    for (const QStringList& eyes : { QStringList { text, m_strRight }, QStringList { m_strLeft, text } }) {
        m_boxes.clear();
        answerFileDialogs(eyes);
        view()->Files().OnOpenPair();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].strText, QStringLiteral("无法打开“%1”：这不是可以识别的图片文件。").arg(text));
        QVERIFY(!view()->m_pair.m_bLoaded);
    }
}

void TestViewFiles::openPair_data()
{
    QTest::addColumn<bool>("confirmLeft");
    QTest::addColumn<bool>("confirmRight");

    QTest::newRow("both chosen") << true << true;
    QTest::newRow("first cancelled") << false << true;
    QTest::newRow("first chosen, second cancelled") << true << false;
}

// The pair takes the left picture's name in the caption and its path as the view's file; a cancelled
// left picture ends the command before the right one is asked for.
void TestViewFiles::openPair()
{
    QFETCH(bool, confirmLeft);
    QFETCH(bool, confirmRight);

    view()->m_strPath = QStringLiteral("kept");
    waitForPaints();
    answerFileDialogs({ confirmLeft ? m_strLeft : QString(), confirmRight ? m_strRight : QString() });
    view()->OnCmdMsg(ID_FILE_OPEN_PAIR);

    QCOMPARE(m_fileDialogs.size(), confirmLeft ? 2 : 1);
    for (const FileDialogCall& call : m_fileDialogs) {
        QVERIFY(call.bOpen);
        QCOMPARE(call.filters, kPairFilters);
    }
    // The right picture's dialog starts in the left one's folder with no name chosen: the left
    // picture is never the right one.
    QCOMPARE(m_fileDialogs[0].strLastPath, QString());
    if (confirmLeft) {
        QCOMPARE(m_fileDialogs[1].strLastPath, QString());
        QCOMPARE(QSettings().value(QStringLiteral("Settings/Last Folder")).toString(), m_dir.path());
    }

    const bool loaded = confirmLeft && confirmRight;
    QCOMPARE(view()->m_pair.m_bLoaded, loaded);
    if (loaded) {
        QCOMPARE(view()->m_pair.m_nWidth, 5);
        QCOMPARE(view()->m_pair.m_nHeight, 4);
        QCOMPARE(Fixtures::codeEye(view()->m_pair.m_dcLeft.GetPixel(1, 1)), 1);
        QCOMPARE(Fixtures::codeEye(view()->m_pair.m_dcRight.GetPixel(1, 1)), 2);
    }
    QCOMPARE(caption(), loaded ? QStringLiteral("Vizpair - left.png") : kFirstCaption);
    QCOMPARE(view()->m_strPath, loaded ? m_strLeft : QStringLiteral("kept"));
    QVERIFY(m_boxes.isEmpty());
    if (confirmLeft)
        QTRY_VERIFY(m_paints.m_nPaints > 0);
}

void TestViewFiles::saveWithoutPairShowsNothing()
{
    onOptionsDialog([](CSaveOptionsDlg* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
    });
    view()->OnCmdMsg(ID_FILE_SAVE);
    QCoreApplication::processEvents();
    QVERIFY(m_fileDialogs.isEmpty());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!m_bOptionsSeen);
    QVERIFY(view()->m_strPath.isEmpty());
}

void TestViewFiles::saveNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("no extension gets vzp") << "out"
                                           << "out.vzp";
    QTest::newRow("other extension kept") << "out.jpg"
                                          << "out.jpg";
    QTest::newRow("vzp kept") << "named.vzp"
                              << "named.vzp";
}

void TestViewFiles::saveNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    answerFileDialogs({ m_strSideBySide, path(chosen) });
    view()->Files().OnOpenFile();
    Refusal refusal;
    fillOptions(QStringLiteral("90"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->OnCmdMsg(ID_FILE_SAVE);

    QVERIFY(m_bOptionsSeen);
    QVERIFY(!refusal.bStillOpen);
    QCOMPARE(m_fileDialogs.size(), 2);
    QVERIFY(!m_fileDialogs[1].bOpen);
    QCOMPARE(m_fileDialogs[1].filters, kSaveFilters);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(view()->m_strPath, path(written));
    QCOMPARE(caption(), QStringLiteral("Vizpair - ") + path(written));
    if (chosen != written)
        QVERIFY(!QFileInfo::exists(path(chosen)));

    // Whatever its name, the file is a stereo photo file.
    CStereoPair reread;
    CDC dc;
    reread.LoadStereoFile(path(written), &dc);
    QVERIFY(reread.m_bLoaded);
    QCOMPARE(reread.m_nWidth, 4);
    QCOMPARE(reread.m_nHeight, 3);
    QFile::remove(path(written));
}

void TestViewFiles::saveEnterAcceptsProposedValuesAndKeepsTheEdits()
{
    answerFileDialogs({ m_strSideBySide, path(QStringLiteral("edited.vzp")) });
    view()->Files().OnOpenFile();
    CStereoPair& pair = view()->m_pair;
    // Eyes 4 x 3: offset (1, -1) leaves a visible size of 3 x 2.
    pair.m_nShiftX = 1;
    pair.m_nShiftY = -1;
    pair.m_nMode = 1;
    pair.m_bSwap = true;
    pair.Compose();
    QCOMPARE(pair.m_nOutWidth, 3);
    QCOMPARE(pair.m_nOutHeight, 2);
    view()->m_nZoomIndex = 14;
    const PairState before(pair);

    waitForPaints();
    QString focusName;
    QStringList proposed;
    onOptionsDialog([&](CSaveOptionsDlg* dialog) {
        for (int id : { IDC_QUALITY, IDC_WIDTH, IDC_HEIGHT })
            proposed << dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(id))->text();
        focusName = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    });
    view()->Files().OnSaveFile();

    QVERIFY(m_bOptionsSeen);
    QVERIFY(!m_bOptionsLeftOpen);
    QCOMPARE(proposed, QStringList({ "99", "3", "2" }));
    QCOMPARE(focusName, QStringLiteral("IDOK"));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(caption(), QStringLiteral("Vizpair - ") + path(QStringLiteral("edited.vzp")));

    // The pair keeps its eyes and edits (so the history can still undo them); the file holds the
    // eye windows shown, at the size given.
    QVERIFY(before == PairState(pair));
    QCOMPARE(view()->m_nZoomIndex, 14);
    CStereoPair reread;
    CDC dc;
    reread.LoadStereoFile(path(QStringLiteral("edited.vzp")), &dc);
    QVERIFY(reread.m_bLoaded);
    QCOMPARE(QSize(reread.m_nWidth, reread.m_nHeight), QSize(3, 2));
    QTRY_VERIFY(m_paints.m_nPaints > 0);
}

// An MPO whose camera recorded its parallax opens shifted by it, as saved; the shift is the first
// step of the history, so undoing it gives the eyes as the camera took them.
void TestViewFiles::cameraParallaxIsAnUndoableFirstOffset()
{
    const QByteArray mpo = Mpo::Build(ImageCodec::EncodeJpeg(Fixtures::solid(200, 40, 0xFFE00000u), 90).Value(),
        ImageCodec::EncodeJpeg(
            Fixtures::solid(200, 40, 0xFF0000E0u), 90, exifSegment(parallaxExif(true, -2.5))).Value()).Value();
    const QString mpoPath = path(QStringLiteral("camera.mpo"));
    QFile file(mpoPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(mpo);
    file.close();
    answerFileDialogs({ mpoPath });
    view()->Files().OnOpenFile();
    QVERIFY(view()->m_pair.m_bLoaded);
    QCOMPARE(view()->m_pair.m_nShiftX, -5);
    QCOMPARE(view()->m_pair.m_nOutWidth, 195);
    QVERIFY(!caption().endsWith(QLatin1Char('*')));
    QVERIFY(view()->History().Steps().CanUndo());
    view()->OnCmdMsg(ID_EDIT_UNDO);
    QCOMPARE(view()->m_pair.m_nShiftX, 0);
    QCOMPARE(view()->m_pair.m_nOutWidth, 200);
    QVERIFY(caption().endsWith(QLatin1Char('*')));
    QVERIFY(!view()->History().Steps().CanUndo());
    view()->OnCmdMsg(ID_EDIT_REDO);
    QCOMPARE(view()->m_pair.m_nShiftX, -5);
}

// After 保存 the edits before it can still be undone; the unsaved mark follows the saved state.
void TestViewFiles::saveKeepsTheHistory()
{
    answerFileDialogs({ m_strSideBySide, path(QStringLiteral("kept.vzp")) });
    view()->Files().OnOpenFile();
    view()->setFocus();
    // Two steps of the history (two presses of one arrow key would be one).
    QTest::keyClick(view(), Qt::Key_Right);
    QTest::keyClick(view(), Qt::Key_Down);
    QCOMPARE(view()->m_pair.m_nShiftX, 1);
    QCOMPARE(view()->m_pair.m_nShiftY, 1);
    QVERIFY(caption().endsWith(QLatin1Char('*')));
    Refusal refusal;
    fillOptions(QStringLiteral("90"), QStringLiteral("2"), QStringLiteral("3"), &refusal);
    view()->OnCmdMsg(ID_FILE_SAVE);
    QVERIFY(m_bOptionsSeen);
    QVERIFY(m_boxes.isEmpty());
    const QString saved = QStringLiteral("Vizpair - ") + path(QStringLiteral("kept.vzp"));
    QCOMPARE(caption(), saved);
    QCOMPARE(view()->m_pair.m_nShiftX, 1);
    QCOMPARE(view()->m_pair.m_nShiftY, 1);
    QVERIFY(view()->History().Steps().CanUndo());

    // Back past the saved state: modified; forward to it: not; past it the other way: modified.
    view()->OnCmdMsg(ID_EDIT_UNDO);
    QCOMPARE(view()->m_pair.m_nShiftY, 0);
    QCOMPARE(view()->m_pair.m_nShiftX, 1);
    QCOMPARE(caption(), saved + QLatin1Char('*'));
    view()->OnCmdMsg(ID_EDIT_UNDO);
    QCOMPARE(view()->m_pair.m_nShiftX, 0);
    QCOMPARE(caption(), saved + QLatin1Char('*'));
    view()->OnCmdMsg(ID_EDIT_REDO);
    view()->OnCmdMsg(ID_EDIT_REDO);
    QCOMPARE(view()->m_pair.m_nShiftX, 1);
    QCOMPARE(view()->m_pair.m_nShiftY, 1);
    QCOMPARE(caption(), saved);
    QTest::keyClick(view(), Qt::Key_Right);
    QCOMPARE(caption(), saved + QLatin1Char('*'));
    QFile::remove(path(QStringLiteral("kept.vzp")));
}

void TestViewFiles::suggestedNames_data()
{
    QTest::addColumn<QStringList>("opened"); // one file, or a left and a right picture
    QTest::addColumn<QString>("remembered"); // the export format last used; empty for none
    QTest::addColumn<bool>("save"); // else export
    QTest::addColumn<QString>("offered");

    QTest::newRow("save a picture") << QStringList { "sbs.png" } << QString() << true << "sbs.vzp";
    QTest::newRow("save the open stereo file again")
        << QStringList { "stereo.vzp" } << QString() << true << "stereo.vzp";
    QTest::newRow("save a pair under the left picture's name")
        << QStringList { "left.png", "right.png" } << QString() << true << "left.vzp";
    QTest::newRow("export at first as a stereo photo file")
        << QStringList { "sbs.png" } << QString() << false << "sbs.vzp";
    QTest::newRow("export in the type last used")
        << QStringList { "photo.jpeg" } << "mpo" << false << "photo.mpo";
    QTest::newRow("export beside an original of the same name")
        << QStringList { "stereo.jpg" } << "anaglyph" << false << "stereo-anaglyph.jpg";
}

// 保存 and 导出 offer the open file's base name with the format's extension, in its folder.
void TestViewFiles::suggestedNames()
{
    QFETCH(QStringList, opened);
    QFETCH(QString, remembered);
    QFETCH(bool, save);
    QFETCH(QString, offered);

    if (!remembered.isEmpty())
        QSettings().setValue(QStringLiteral("Settings/Export Format"), remembered);
    if (opened.size() == 2) {
        answerFileDialogs({ path(opened[0]), path(opened[1]) });
        view()->Files().OnOpenPair();
    } else {
        answerFileDialogs({ path(opened[0]) });
        view()->Files().OnOpenFile();
    }
    QVERIFY(view()->m_pair.m_bLoaded);
    m_fileDialogs.clear();
    answerFileDialogs({ QString() }); // cancelled: only what is offered matters
    view()->OnCmdMsg(save ? unsigned(ID_FILE_SAVE) : unsigned(ID_FILE_EXPORT));
    QCOMPARE(m_fileDialogs.size(), 1);
    QCOMPARE(m_fileDialogs[0].strLastPath, path(offered));
}

void TestViewFiles::typedExtensionChoosesTheExportFormat_data()
{
    QTest::addColumn<int>("type"); // the file type the dialog shows
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("format");

    QTest::newRow("jpg in the stereo file's type is side by side") << 0 << "photo.jpg"
                                                                   << "photo.jpg"
                                                                   << "sbs";
    QTest::newRow("upper-case JPEG") << 0 << "photo.JPEG"
                                     << "photo.JPEG"
                                     << "sbs";
    QTest::newRow("png in the MPO type is side by side") << 1 << "flat.png"
                                                         << "flat.png"
                                                         << "sbs";
    QTest::newRow("jpeg keeps a flat type shown") << 6 << "red.jpeg"
                                                  << "red.jpeg"
                                                  << "anaglyph";
    QTest::newRow("mpo") << 0 << "p.mpo"
                         << "p.mpo"
                         << "mpo";
    QTest::newRow("jps") << 3 << "c.jps"
                         << "c.jps"
                         << "jps";
    QTest::newRow("pns") << 0 << "c.pns"
                         << "c.pns"
                         << "jps";
    QTest::newRow("vzp in a flat type") << 3 << "v.vzp"
                                        << "v.vzp"
                                        << "vzp";
    QTest::newRow("gif is the wiggle") << 0 << "w.gif"
                                       << "w.gif"
                                       << "wiggle";
    QTest::newRow("webp is the wiggle") << 3 << "w.webp"
                                        << "w.webp"
                                        << "wiggle";
    QTest::newRow("no extension takes the type's") << 1 << "bare"
                                                   << "bare.mpo"
                                                   << "mpo";
    QTest::newRow("an extension of no format takes the type's too") << 6 << "trip.day1"
                                                                    << "trip.day1.jpg"
                                                                    << "anaglyph";
    QTest::newRow(".vr.jpg is VR180 whatever the type") << 3 << "trip.VR.jpg"
                                                        << "trip.VR.jpg"
                                                        << "vr180";
    QTest::newRow("no extension in the VR180 type") << 18 << "bare"
                                                    << "bare.vr.jpg"
                                                    << "vr180";
    QTest::newRow("depth map") << 19 << "d"
                               << "d.png"
                               << "depth";
    QTest::newRow("png keeps the rgbd type shown") << 20 << "c.png"
                                                   << "c.png"
                                                   << "rgbd";
}

// A typed extension that names a format chooses it, whatever the type box shows.
void TestViewFiles::typedExtensionChoosesTheExportFormat()
{
    QFETCH(int, type);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, format);

    // HEVC takes no picture under 16 pixels, and the other writers take any size: 32 x 24 for all.
    const QString source
        = Fixtures::save(Fixtures::sideBySide(64, 24), path(QStringLiteral("typed-source.png")));
    answerFileDialogs({ source });
    view()->Files().OnOpenFile();
    QTemporaryDir out;
    QVERIFY(out.isValid());
    answerFileDialogs({ out.filePath(chosen) });
    m_nTypeAnswer = type;
    Refusal refusal;
    fillOptions(QStringLiteral("80"), QStringLiteral("32"), QStringLiteral("24"), &refusal);
    view()->OnCmdMsg(ID_FILE_EXPORT);

    QVERIFY(m_bOptionsSeen);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.isEmpty() ? QString() : m_boxes[0].strText));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList { written });
    const QString expected = path(QStringLiteral("typed-expected-") + written);
    QVERIFY(StereoExport::Write(view()->m_pair, expected, StereoExport::OutputFor(expected, *StereoExport::Find(format)), 32, 24, 80).Ok());
    QCOMPARE(readAll(out.filePath(written)), readAll(expected));
    QFile::remove(expected);
    QCOMPARE(QSettings().value(QStringLiteral("Settings/Export Format")).toString(), format);
}

// The type box opens on the format last written, kept between sessions; a cancelled or failed export
// changes nothing.
void TestViewFiles::exportRemembersTheFormat()
{
    answerFileDialogs({ m_strSideBySide });
    view()->Files().OnOpenFile();
    QTemporaryDir out;
    QVERIFY(out.isValid());

    answerFileDialogs({ QString() });
    view()->OnCmdMsg(ID_FILE_EXPORT);
    QCOMPARE(m_fileDialogs.last().nFilterIndex, 0);

    answerFileDialogs({ out.filePath(QStringLiteral("ana")) });
    m_nTypeAnswer = 6;
    Refusal refusal;
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->OnCmdMsg(ID_FILE_EXPORT);
    QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("ana.jpg"))));

    m_nTypeAnswer = -1;
    answerFileDialogs({ QString() });
    view()->OnCmdMsg(ID_FILE_EXPORT);
    QCOMPARE(m_fileDialogs.last().nFilterIndex, 6);
    QCOMPARE(m_fileDialogs.last().strLastPath, path(QStringLiteral("sbs.jpg")));

    // The typed name chose the format: that one is remembered, not the type shown.
    answerFileDialogs({ out.filePath(QStringLiteral("moving.gif")) });
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->OnCmdMsg(ID_FILE_EXPORT);
    QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("moving.gif"))));
    answerFileDialogs({ QString() });
    view()->OnCmdMsg(ID_FILE_EXPORT);
    QCOMPARE(m_fileDialogs.last().nFilterIndex, 12);
    QVERIFY(m_boxes.isEmpty());
}

// TIFF and WebP pictures open, so the folder walk stops at them too.
void TestViewFiles::nextPictureFindsTiffAndWebp()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString first
        = Fixtures::save(Fixtures::sideBySide(8, 3), folder.filePath(QStringLiteral("a.png")));
    QImage picture(QSize(10, 3), QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString tiff = folder.filePath(QStringLiteral("b.TIFF"));
    const QString webp = folder.filePath(QStringLiteral("c.webp"));
    QVERIFY(picture.save(tiff, "TIFF"));
    QVERIFY(picture.save(webp, "WEBP", 100));
    answerFileDialogs({ first });
    view()->Files().OnOpenFile();

    view()->OnCmdMsg(ID_NEXT_IMAGE);
    QCOMPARE(view()->m_strPath, tiff);
    QCOMPARE(caption(), QStringLiteral("Vizpair - ") + folder.filePath(QStringLiteral("b.tiff")));
    QCOMPARE(view()->m_pair.m_nWidth, 5);
    view()->OnCmdMsg(ID_NEXT_IMAGE);
    QCOMPARE(view()->m_strPath, webp);
    QCOMPARE(view()->m_pair.m_nWidth, 5);
    QVERIFY(m_boxes.isEmpty());
}

void TestViewFiles::optionsKeepTheRatio_data()
{
    QTest::addColumn<bool>("unlink"); // click 保持宽高比 off first
    QTest::addColumn<int>("edit"); // the field typed into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QSize>("shown"); // the two fields afterwards
    QTest::addColumn<bool>("distorts"); // whether the dialog says the picture will be distorted

    QTest::newRow("width typed: the height follows")
        << false << int(IDC_WIDTH) << "1000" << QSize(1000, 750) << false;
    QTest::newRow("height typed: the width follows")
        << false << int(IDC_HEIGHT) << "30" << QSize(40, 30) << false;
    QTest::newRow("rounded to the nearest pixel") << false << int(IDC_WIDTH) << "7" << QSize(7, 5) << false;
    QTest::newRow("unlinked: the height stays, and the distortion is said")
        << true << int(IDC_WIDTH) << "1000" << QSize(1000, 480) << true;
    QTest::newRow("unlinked, the height typed")
        << true << int(IDC_HEIGHT) << "960" << QSize(640, 960) << true;
}

// The width and height of the save options are a linked pair of fields: typing one side gives the
// other at the picture's proportions (640 x 480 here), unless the link is clicked off.
void TestViewFiles::optionsKeepTheRatio()
{
    QFETCH(bool, unlink);
    QFETCH(int, edit);
    QFETCH(QString, typed);
    QFETCH(QSize, shown);
    QFETCH(bool, distorts);

    CSaveOptionsDlg dialog;
    dialog.m_nSaveQuality = 99;
    dialog.m_nSaveWidth = 640;
    dialog.m_nSaveHeight = 480;
    QSize fields;
    bool distortionShownAtFirst = true;
    bool distortionShown = false;
    onOptionsDialog([&](CSaveOptionsDlg* shownDialog) {
        auto* warning = shownDialog->findChild<QLabel*>(QStringLiteral("IDC_%1").arg(IDC_DISTORTION));
        auto* link = shownDialog->findChild<QCheckBox*>(QStringLiteral("IDC_%1").arg(IDC_KEEP_RATIO));
        QVERIFY(warning && link);
        distortionShownAtFirst = warning->isVisible();
        QVERIFY(link->isChecked());
        if (unlink)
            QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(4, link->height() / 2));
        QCOMPARE(link->isChecked(), !unlink);
        auto* field = shownDialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(edit));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        fields = QSize(
            shownDialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_WIDTH))->text().toInt(),
            shownDialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_HEIGHT))->text().toInt());
        distortionShown = warning->isVisible();
        QTest::keyClick(field, Qt::Key_Return);
    });
    QCOMPARE(dialog.DoModal(), int(IDOK));
    QVERIFY(m_bOptionsSeen);
    QVERIFY(!distortionShownAtFirst);
    QCOMPARE(fields, shown);
    QCOMPARE(distortionShown, distorts);
    QCOMPARE(QSize(dialog.m_nSaveWidth, dialog.m_nSaveHeight), shown);
}

// Linked again after a side was typed apart, the height follows the width as it stands.
void TestViewFiles::optionsLinkedAgainFollowTheWidth()
{
    CSaveOptionsDlg dialog;
    dialog.m_nSaveQuality = 99;
    dialog.m_nSaveWidth = 640;
    dialog.m_nSaveHeight = 480;
    bool distortionApart = false;
    bool distortionLinked = true;
    onOptionsDialog([&](CSaveOptionsDlg* shown) {
        auto* link = shown->findChild<QCheckBox*>(QStringLiteral("IDC_%1").arg(IDC_KEEP_RATIO));
        auto* warning = shown->findChild<QLabel*>(QStringLiteral("IDC_%1").arg(IDC_DISTORTION));
        auto* width = shown->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_WIDTH));
        QVERIFY(link && warning && width);
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Space);
        width->setFocus();
        width->selectAll();
        QTest::keyClicks(width, QStringLiteral("320"));
        distortionApart = warning->isVisible();
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Space);
        distortionLinked = warning->isVisible();
        QTest::keyClick(link, Qt::Key_Return);
    });
    QCOMPARE(dialog.DoModal(), int(IDOK));
    QVERIFY(distortionApart);
    QVERIFY(!distortionLinked);
    QCOMPARE(QSize(dialog.m_nSaveWidth, dialog.m_nSaveHeight), QSize(320, 240));
}

// Through the window: width 1000 typed for eyes of 4 x 3 writes eyes of 1000 x 750.
void TestViewFiles::saveAtAWidthKeepsTheRatio()
{
    const QString target = path(QStringLiteral("ratio.vzp"));
    answerFileDialogs({ m_strSideBySide, target });
    view()->Files().OnOpenFile();
    onOptionsDialog([](CSaveOptionsDlg* dialog) {
        auto* width = dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_WIDTH));
        width->setFocus();
        width->selectAll();
        QTest::keyClicks(width, QStringLiteral("1000"));
        QTest::keyClick(width, Qt::Key_Return);
    });
    view()->Files().OnSaveFile();
    QVERIFY(m_bOptionsSeen);
    QVERIFY(!m_bOptionsLeftOpen);
    CStereoPair reread;
    CDC dc;
    reread.LoadStereoFile(target, &dc);
    QVERIFY(reread.m_bLoaded);
    QCOMPARE(QSize(reread.m_nWidth, reread.m_nHeight), QSize(1000, 750));
    QFile::remove(target);
}

void TestViewFiles::saveCompletedNameAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("nothing there: no question") << false << int(IDOK) << true;
    QTest::newRow("answered yes") << true << int(IDYES) << true;
    QTest::newRow("answered no") << true << int(IDNO) << false;
}

void TestViewFiles::saveCompletedNameAsksBeforeReplacing()
{
    QFETCH(bool, exists);
    QFETCH(int, answer);
    QFETCH(bool, replaced);

    const QString target = path(QStringLiteral("again.vzp"));
    const QByteArray before("not a stereo file");
    QFile::remove(target);
    if (exists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }

    answerFileDialogs({ m_strSideBySide, path(QStringLiteral("again")) });
    view()->Files().OnOpenFile();
    m_boxAnswers = { answer };
    Refusal refusal;
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->Files().OnSaveFile();
    QCoreApplication::processEvents();

    if (exists) {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].strText, QStringLiteral("again.vzp 已存在。\n要替换它吗？"));
        QCOMPARE(m_boxes[0].nType, unsigned(MB_YESNO | MB_ICONEXCLAMATION));
    } else {
        QVERIFY(m_boxes.isEmpty());
    }
    QCOMPARE(m_bOptionsSeen, replaced);
    QCOMPARE(readAll(target) != before, replaced);
    QCOMPARE(
        caption(), replaced ? QStringLiteral("Vizpair - ") + target : QStringLiteral("Vizpair - sbs.png"));
    QFile::remove(target);
}

void TestViewFiles::saveOptionsCancelledWritesNothing()
{
    const QString target = path(QStringLiteral("cancelled.vzp"));
    answerFileDialogs({ m_strSideBySide, target });
    view()->Files().OnOpenFile();
    onOptionsDialog([](CSaveOptionsDlg* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    view()->Files().OnSaveFile();

    QVERIFY(m_bOptionsSeen);
    QVERIFY(!QFileInfo::exists(target));
    // Nothing was saved there: the view's file is still the one opened.
    QCOMPARE(view()->m_strPath, m_strSideBySide);
    QCOMPARE(caption(), QStringLiteral("Vizpair - sbs.png"));
}

// A save that fails says why and keeps the file of the last save that worked.
void TestViewFiles::saveIntoMissingFolderReportsError()
{
    const QString good = path(QStringLiteral("good.vzp"));
    const QString target = path(QStringLiteral("no such folder/out.vzp"));
    answerFileDialogs({ m_strSideBySide, good, target });
    view()->Files().OnOpenFile();
    Refusal refusal;
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->Files().OnSaveFile();
    QCOMPARE(view()->m_strPath, good);
    QVERIFY(m_boxes.isEmpty());

    m_bOptionsSeen = false;
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->Files().OnSaveFile();

    QVERIFY(m_bOptionsSeen);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].nType & 0xF0, unsigned(MB_ICONSTOP));
    QVERIFY2(m_boxes[0].strText.contains(target), qPrintable(m_boxes[0].strText));
    QCOMPARE(caption(), QStringLiteral("Vizpair - ") + good);
    QCOMPARE(view()->m_strPath, good);
    QCOMPARE(view()->m_pair.m_nWidth, 4);
    QFile::remove(good);
}

void TestViewFiles::exportWithoutPairShowsNothing()
{
    onOptionsDialog([](CSaveOptionsDlg* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
    });
    view()->OnCmdMsg(ID_FILE_EXPORT);
    QCoreApplication::processEvents();
    QVERIFY(m_fileDialogs.isEmpty());
    QVERIFY(!m_bOptionsSeen);
}

void TestViewFiles::exportIntoMissingFolderReportsItOnce_data()
{
    QTest::addColumn<int>("type"); // index of the file type in the export dialog
    QTest::addColumn<QString>("name");
    QTest::newRow("vzp") << 0 << "out.vzp";
    QTest::newRow("side by side") << 3 << "out.jpg";
}

// The stereo photo file's writer and the other exports alike: the file error's own stop box, once,
// and the pair as it was.
void TestViewFiles::exportIntoMissingFolderReportsItOnce()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    answerFileDialogs({ m_strSideBySide });
    view()->Files().OnOpenFile();
    const PairState before(view()->m_pair);
    const QString target = path(QStringLiteral("no such folder/") + name);
    answerFileDialogs({ target });
    m_nTypeAnswer = type;
    Refusal refusal;
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->OnCmdMsg(ID_FILE_EXPORT);

    QVERIFY(m_bOptionsSeen);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].nType & 0xF0, unsigned(MB_ICONSTOP));
    QVERIFY2(m_boxes[0].strText.contains(target), qPrintable(m_boxes[0].strText));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(before == PairState(view()->m_pair));
    QCOMPARE(caption(), QStringLiteral("Vizpair - sbs.png"));
}

void TestViewFiles::exportNeverReplacesAnOriginal_data()
{
    QTest::addColumn<QString>("opened"); // "vzp", "picture" or "pair"
    QTest::addColumn<QString>("chosen"); // in the export dialog, in the folder of the originals
    QTest::addColumn<QString>("link"); // "symbolic" or "hard": chosen is made a link of original
    QTest::addColumn<QString>("original"); // the file chosen names; empty for none
    QTest::addColumn<int>("type");

    QTest::newRow("the stereo file") << "vzp"
                                     << "open.vzp"
                                     << ""
                                     << "open.vzp" << 0;
    QTest::newRow("the stereo file, name completed") << "vzp"
                                                     << "open"
                                                     << ""
                                                     << "open.vzp" << 0;
    QTest::newRow("the stereo file as an MPO named vzp") << "vzp"
                                                         << "open.vzp"
                                                         << ""
                                                         << "open.vzp" << 1;
    QTest::newRow("a symbolic link to the stereo file") << "vzp"
                                                        << "link.vzp"
                                                        << "symbolic"
                                                        << "open.vzp" << 0;
    QTest::newRow("a hard link of the stereo file") << "vzp"
                                                    << "link.vzp"
                                                    << "hard"
                                                    << "open.vzp" << 0;
    QTest::newRow("the side-by-side picture") << "picture"
                                              << "open.png"
                                              << ""
                                              << "open.png" << 3;
    QTest::newRow("the left eye") << "pair"
                                  << "l.png"
                                  << ""
                                  << "l.png" << 9;
    QTest::newRow("a hard link of the right eye") << "pair"
                                                  << "other.png"
                                                  << "hard"
                                                  << "r.png" << 10;
    // Not an original: asked about, then replaced.
    QTest::newRow("a copy of the stereo file") << "vzp"
                                               << "copy.vzp"
                                               << ""
                                               << "" << 0;
}

// 导出 refuses a name that is, or links to, a file the pair shown was read from, before anything is
// asked or written.
void TestViewFiles::exportNeverReplacesAnOriginal()
{
    QFETCH(QString, opened);
    QFETCH(QString, chosen);
    QFETCH(QString, link);
    QFETCH(QString, original);
    QFETCH(int, type);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::copy(m_strStereo, folder.filePath(QStringLiteral("open.vzp"))));
    QVERIFY(QFile::copy(m_strStereo, folder.filePath(QStringLiteral("copy.vzp"))));
    QVERIFY(QFile::copy(m_strSideBySide, folder.filePath(QStringLiteral("open.png"))));
    QVERIFY(QFile::copy(m_strLeft, folder.filePath(QStringLiteral("l.png"))));
    QVERIFY(QFile::copy(m_strRight, folder.filePath(QStringLiteral("r.png"))));
    const QString target = folder.filePath(chosen);
    if (link == QLatin1String("symbolic"))
        QVERIFY(QFile::link(folder.filePath(original), target));
    else if (link == QLatin1String("hard"))
        QCOMPARE(::link(QFile::encodeName(folder.filePath(original)).constData(),
                     QFile::encodeName(target).constData()),
            0);
    QDir files(folder.path());
    QMap<QString, QByteArray> before;
    for (const QString& name : files.entryList(QDir::Files))
        before[name] = readAll(folder.filePath(name));

    if (opened == QLatin1String("pair")) {
        answerFileDialogs(
            { folder.filePath(QStringLiteral("l.png")), folder.filePath(QStringLiteral("r.png")) });
        view()->Files().OnOpenPair();
    } else {
        answerFileDialogs({ folder.filePath(
            opened == QLatin1String("vzp") ? QStringLiteral("open.vzp") : QStringLiteral("open.png")) });
        view()->Files().OnOpenFile();
    }
    QVERIFY(view()->m_pair.m_bLoaded);

    answerFileDialogs({ target });
    m_nTypeAnswer = type;
    m_boxAnswers = { int(IDYES) };
    Refusal refusal;
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->Files().OnExportFile();
    QCoreApplication::processEvents();

    QCOMPARE(m_boxes.size(), 1);
    const QString written = QFileInfo(target).suffix().isEmpty() ? target + QStringLiteral(".vzp") : target;
    if (original.isEmpty()) {
        QCOMPARE(m_boxes[0].strText, QStringLiteral("copy.vzp 已存在。\n要替换它吗？"));
        QVERIFY(m_bOptionsSeen);
        QVERIFY(readAll(written) != before.value(QFileInfo(written).fileName()));
        return;
    }
    QCOMPARE(m_boxes[0].strText,
        QStringLiteral("%1 是当前立体图的原始文件，导出不能覆盖它。请换一个文件名。")
            .arg(QFileInfo(written).fileName()));
    QCOMPARE(m_boxes[0].nType, unsigned(MB_OK | MB_ICONEXCLAMATION));
    QVERIFY(!m_bOptionsSeen);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(readAll(folder.filePath(it.key())) == it.value(), qPrintable(it.key()));
    QCOMPARE(QFileInfo(folder.filePath(chosen)).isSymLink(), link == QLatin1String("symbolic"));
}

void TestViewFiles::exportNeverReplacesAnOriginalOnACard_data()
{
    QTest::addColumn<int>("kind"); // a CardImage::Kind, or -1 for a temporary folder
    QTest::addColumn<QString>("opened"); // on the card
    QTest::addColumn<QString>("chosen"); // in the export dialog
    for (CardImage::Kind kind : { CardImage::ExFat, CardImage::Fat }) {
        const char* name = CardImage::Name(kind);
        QTest::addRow("%s: the name in lower case", name)
            << int(kind) << QStringLiteral("IMG.JPG") << QStringLiteral("img.jpg");
        QTest::addRow("%s: the folder spelled otherwise", name)
            << int(kind) << QStringLiteral("DCIM/IMG.JPG") << QStringLiteral("dcim/Img.Jpg");
    }
    // Where names keep their case the other spelling is another file: asked about as any other.
    QTest::newRow("case-sensitive folder: another file")
        << -1 << QStringLiteral("IMG.JPG") << QStringLiteral("img.jpg");
}

// A camera's card (exFAT or FAT through FUSE) gives each spelling of a name an inode of its own: 导出
// still refuses a name that is the picture shown, however it is spelled.
void TestViewFiles::exportNeverReplacesAnOriginalOnACard()
{
    QFETCH(int, kind);
    QFETCH(QString, opened);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    std::unique_ptr<CardImage> card;
    QString root = folder.path();
    if (kind >= 0) {
        card = std::make_unique<CardImage>(CardImage::Kind(kind));
        if (!card->IsMounted())
            QSKIP(qPrintable(QStringLiteral("no card image can be mounted here: %1").arg(card->Why())));
        root = card->Path();
    } else {
        writeAll(QDir(root).filePath(chosen), "another file");
        if (QFile::exists(QDir(root).filePath(opened)))
            QSKIP("the temporary folder's names are not case-sensitive");
    }
    const QDir files(root);
    QVERIFY(files.mkdir(QStringLiteral("DCIM")));
    QVERIFY(Fixtures::sideBySide(8, 3).save(files.filePath(opened), "JPG"));
    const QByteArray before = readAll(files.filePath(opened));

    answerFileDialogs({ files.filePath(opened) });
    view()->Files().OnOpenFile();
    QVERIFY(view()->m_pair.m_bLoaded);
    answerFileDialogs({ files.filePath(chosen) });
    m_nTypeAnswer = 3;
    m_boxAnswers = { int(IDNO) };
    Refusal refusal;
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("3"), &refusal);
    view()->Files().OnExportFile();
    QCoreApplication::processEvents();

    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(!m_bOptionsSeen);
    QCOMPARE(readAll(files.filePath(opened)), before);
    if (kind < 0) {
        QCOMPARE(m_boxes[0].strText, QStringLiteral("img.jpg 已存在。\n要替换它吗？"));
        QCOMPARE(readAll(files.filePath(chosen)), QByteArray("another file"));
        return;
    }
    QCOMPARE(m_boxes[0].strText,
        QStringLiteral("%1 是当前立体图的原始文件，导出不能覆盖它。请换一个文件名。")
            .arg(QFileInfo(chosen).fileName()));
    QCOMPARE(QDir(QFileInfo(files.filePath(opened)).path()).entryList(QDir::Files),
        QStringList { QStringLiteral("IMG.JPG") });
}

// 保存 over the stereo file shown replaces it, as any save does.
void TestViewFiles::saveOverTheOpenStereoFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString open = folder.filePath(QStringLiteral("open.vzp"));
    QVERIFY(QFile::copy(m_strStereo, open));
    const QByteArray before = readAll(open);
    answerFileDialogs({ open, open });
    view()->Files().OnOpenFile();
    QCOMPARE(view()->m_pair.m_nWidth, 6);
    Refusal refusal;
    fillOptions(QStringLiteral("80"), QStringLiteral("4"), QStringLiteral("2"), &refusal);
    view()->Files().OnSaveFile();

    QVERIFY(m_bOptionsSeen);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(readAll(open) != before);
    CStereoPair reread;
    CDC dc;
    reread.LoadStereoFile(open, &dc);
    QCOMPARE(reread.m_nWidth, 4);
    QCOMPARE(view()->m_pair.m_nWidth, 6);
    QCOMPARE(caption(), QStringLiteral("Vizpair - ") + open);
}

void TestViewFiles::exportWritesTheChosenTypeAndLeavesThePair_data()
{
    QTest::addColumn<int>("type"); // index of the file type in the export dialog
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("format");

    QTest::newRow("mpo gets its extension") << 1 << "out"
                                            << "out.mpo"
                                            << "mpo";
    QTest::newRow("anaglyph as png") << 6 << "ana.png"
                                     << "ana.png"
                                     << "anaglyph";
    QTest::newRow("side by side gets jpg") << 3 << "sbs"
                                           << "sbs.jpg"
                                           << "sbs";
    QTest::newRow("stereo photo file") << 0 << "copy"
                                       << "copy.vzp"
                                       << "vzp";
    QTest::newRow("wiggle gets gif") << 12 << "wiggle"
                                     << "wiggle.gif"
                                     << "wiggle";
    QTest::newRow("wiggle as webp") << 12 << "wiggle.webp"
                                    << "wiggle.webp"
                                    << "wiggle";
    QTest::newRow("half-width side by side") << 13 << "tv.png"
                                             << "tv.png"
                                             << "half-sbs";
    QTest::newRow("checkerboard") << 17 << "board"
                                  << "board.jpg"
                                  << "checkerboard";
}

// Export writes the edited pair in the format of the file type chosen, at the size and quality given
// in the save options; unlike Save it reads nothing back and leaves the caption and the path.
void TestViewFiles::exportWritesTheChosenTypeAndLeavesThePair()
{
    QFETCH(int, type);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, format);

    answerFileDialogs({ m_strSideBySide });
    view()->Files().OnOpenFile();
    CStereoPair& pair = view()->m_pair;
    PairEdits { QRect(0, 0, 4, 3), QPoint(1, 0), CStereoPair::Anaglyph, true }.applyTo(pair);
    pair.Compose();
    const PairState before(pair);

    answerFileDialogs({ path(chosen) });
    m_nTypeAnswer = type;
    QStringList proposed;
    onOptionsDialog([&](CSaveOptionsDlg* dialog) {
        for (int id : { IDC_QUALITY, IDC_WIDTH, IDC_HEIGHT })
            proposed << dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(id))->text();
        dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_QUALITY))
            ->setText(QStringLiteral("37"));
        dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_WIDTH))->setText(QStringLiteral("6"));
        dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_HEIGHT))->setText(QStringLiteral("4"));
        dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    });
    view()->OnCmdMsg(ID_FILE_EXPORT);

    QCOMPARE(m_fileDialogs.size(), 2);
    QVERIFY(!m_fileDialogs[1].bOpen);
    QCOMPARE(m_fileDialogs[1].filters, kExportFilters);
    QCOMPARE(proposed, QStringList({ "99", "3", "3" }));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(caption(), QStringLiteral("Vizpair - sbs.png"));
    QCOMPARE(view()->m_strPath, m_strSideBySide);
    QVERIFY(before == PairState(pair));

    // The same bytes as the engine writes for that format, size and quality.
    const QString expected = path(QStringLiteral("expected-") + written);
    QVERIFY(StereoExport::Write(pair, expected, StereoExport::OutputFor(expected, *StereoExport::Find(format)), 6, 4, 37).Ok());
    QCOMPARE(readAll(path(written)), readAll(expected));
    QVERIFY(!readAll(expected).isEmpty());
    QFile::remove(path(written));
}

// A spatial HEIC exported through the dialog (HEVC takes no picture under 16 pixels: 32 x 24 here) and
// dropped back onto the window opens as its two eyes; the folder walk finds it beside the picture.
void TestViewFiles::heicExportOpensInTheWindow()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("walk"))));
    const QString source
        = Fixtures::save(Fixtures::sideBySide(64, 24), path(QStringLiteral("walk/a-source.png")));
    answerFileDialogs({ source });
    view()->Files().OnOpenFile();
    const QString heic = path(QStringLiteral("walk/b-spatial.heic"));
    answerFileDialogs({ heic });
    m_nTypeAnswer = 11;
    onOptionsDialog([&](CSaveOptionsDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_WIDTH))->setText(QStringLiteral("32"));
        dialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_HEIGHT))
            ->setText(QStringLiteral("24"));
        dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    });
    view()->OnCmdMsg(ID_FILE_EXPORT);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.isEmpty() ? QString() : m_boxes[0].strText));
    QVERIFY(QFileInfo::exists(heic));

    dropPaths({ QUrl::fromLocalFile(heic) });
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(view()->m_strPath, heic);
    QVERIFY(view()->m_pair.m_bLoaded);
    QCOMPARE(QSize(view()->m_pair.m_nWidth, view()->m_pair.m_nHeight), QSize(32, 24));

    view()->OnCmdMsg(ID_PREV_IMAGE);
    QCOMPARE(view()->m_strPath, source);
    view()->OnCmdMsg(ID_NEXT_IMAGE);
    QCOMPARE(view()->m_strPath, heic);
}

// A VR180 photo exported from the window opens again as its two eyes (not as one picture's halves),
// whatever its name.
void TestViewFiles::vr180ExportOpensInTheWindow()
{
    const QString source
        = Fixtures::save(Fixtures::sideBySide(64, 24), path(QStringLiteral("vr-source.png")));
    answerFileDialogs({ source });
    view()->Files().OnOpenFile();
    const QString vr = path(QStringLiteral("vr-photo.vr.jpg"));
    answerFileDialogs({ vr });
    m_nTypeAnswer = 18;
    onOptionsDialog(
        [&](CSaveOptionsDlg* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click(); });
    view()->OnCmdMsg(ID_FILE_EXPORT);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.isEmpty() ? QString() : m_boxes[0].strText));
    const QSize written = QImageReader(vr).size();
    QVERIFY(written.isValid());

    const QString renamed = path(QStringLiteral("vr-renamed.jpg"));
    QVERIFY(QFile::copy(vr, renamed));
    for (const QString& file : { vr, renamed }) {
        answerFileDialogs({ file });
        view()->Files().OnOpenFile();
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.isEmpty() ? QString() : m_boxes[0].strText));
        QCOMPARE(view()->m_strPath, file);
        QCOMPARE(QSize(view()->m_pair.m_nWidth, view()->m_pair.m_nHeight), written);
    }
}

void TestViewFiles::outputSizeTooLargeSaysSo_data()
{
    QTest::addColumn<int>("type"); // index of the file type in the export dialog; -1 saves
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("save") << -1 << "big.vzp"
                          << "hMemImage error";
    QTest::newRow("export vzp") << 0 << "big-export.vzp"
                                << "hMemImage error";
    QTest::newRow("export side by side") << 3 << "big.jpg"
                                         << "无法导出 big.jpg。";
}

// Eyes of 1000 x 1000 take 24 MB to write, over a limit of 16 MB: one message box, nothing written,
// the pair as it was.
void TestViewFiles::outputSizeTooLargeSaysSo()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, message);
    answerFileDialogs({ m_strSideBySide });
    view()->Files().OnOpenFile();
    const PairState before(view()->m_pair);
    MemoryBudget::SetLoadLimit(16 << 20);
    struct Restore {
        ~Restore() { MemoryBudget::SetLoadLimit(0); }
    } restore;

    answerFileDialogs({ path(name) });
    m_nTypeAnswer = std::max(type, 0);
    Refusal refusal;
    fillOptions(QStringLiteral("90"), QStringLiteral("1000"), QStringLiteral("1000"), &refusal);
    if (type < 0)
        view()->Files().OnSaveFile();
    else
        view()->OnCmdMsg(ID_FILE_EXPORT);

    QVERIFY(m_bOptionsSeen);
    QVERIFY(!refusal.bStillOpen);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].strText, message);
    QVERIFY(!QFileInfo::exists(path(name)));
    QVERIFY(before == PairState(view()->m_pair));
    QCOMPARE(caption(), QStringLiteral("Vizpair - sbs.png"));
}

void TestViewFiles::optionsDialogLayout()
{
    CSaveOptionsDlg dialog;
    QCOMPARE(dialog.m_nSaveQuality, 0);
    QCOMPARE(dialog.m_nSaveWidth, 0);
    QCOMPARE(dialog.m_nSaveHeight, 0);

    QStringList texts;
    QStringList tabOrder;
    bool okIsDefault = false;
    QList<QRect> rects;
    onOptionsDialog([&](CSaveOptionsDlg* shown) {
        okIsDefault = shown->findChild<QPushButton*>(QStringLiteral("IDOK"))->isDefault();
        for (QLabel* label : shown->findChildren<QLabel*>())
            texts << label->text();
        for (QWidget* w = shown->focusWidget(); w && tabOrder.size() < 7; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                tabOrder << w->objectName();
        for (QWidget* child : shown->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            rects << child->geometry();
        rects << shown->rect();
        shown->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
    });
    QCOMPARE(dialog.DoModal(), int(IDCANCEL));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("保存选项"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("IDOK"))->text(), QStringLiteral("保存"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->text(), QStringLiteral("取消"));
    QVERIFY(okIsDefault);
    QCOMPARE(texts, QStringList({ "图片大小：", "X", "图片质量：", "宽和高的比例与画面不同，图片会变形。" }));
    QCOMPARE(dialog.findChild<QCheckBox*>(QStringLiteral("IDC_%1").arg(IDC_KEEP_RATIO))->text(),
        QStringLiteral("保持宽高比"));
    // From the focused OK button round the chain and back to it.
    QCOMPARE(tabOrder,
        QStringList({ "IDOK", "IDCANCEL", "IDC_1000", "IDC_1001", "IDC_1003", "IDC_1002", "IDOK" }));

    // Every control inside the dialog, none overlapping another.
    const QRect client = rects.takeLast();
    QCOMPARE(rects.size(), 10);
    for (int i = 0; i < rects.size(); ++i) {
        QVERIFY(client.contains(rects[i]));
        for (int j = i + 1; j < rects.size(); ++j)
            QVERIFY2(!rects[i].intersects(rects[j]),
                qPrintable(QStringLiteral("controls %1 and %2").arg(i).arg(j)));
    }
}

void TestViewFiles::optionsExchange_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("message"); // empty when accepted
    QTest::addColumn<int>("failing"); // control refused
    QTest::addColumn<QList<int>>("fields"); // quality, width, height when accepted

    const QList<int> none;
    QTest::newRow("quality 0") << "0"
                               << "10"
                               << "10" << rangeText(1, 100) << int(IDC_QUALITY) << none;
    QTest::newRow("quality 101") << "101"
                                 << "10"
                                 << "10" << rangeText(1, 100) << int(IDC_QUALITY) << none;
    // Sides up to what a JPEG holds; a side of 0 would only fail later, in the save.
    QTest::newRow("width 65501") << "50"
                                 << "65501"
                                 << "10" << rangeText(1, 65500) << int(IDC_WIDTH) << none;
    QTest::newRow("width 0") << "50"
                             << "0"
                             << "10" << rangeText(1, 65500) << int(IDC_WIDTH) << none;
    QTest::newRow("width -1") << "50"
                              << "-1"
                              << "10" << rangeText(1, 65500) << int(IDC_WIDTH) << none;
    QTest::newRow("height 65501") << "50"
                                  << "10"
                                  << "65501" << rangeText(1, 65500) << int(IDC_HEIGHT) << none;
    QTest::newRow("height 0") << "50"
                              << "10"
                              << "0" << rangeText(1, 65500) << int(IDC_HEIGHT) << none;
    QTest::newRow("beyond 32 bits") << "99999999999"
                                    << "10"
                                    << "10" << rangeText(1, 100) << int(IDC_QUALITY) << none;
    QTest::newRow("letters") << "abc"
                             << "10"
                             << "10" << kNotAnInteger << int(IDC_QUALITY) << none;
    QTest::newRow("empty") << "50"
                           << ""
                           << "10" << kNotAnInteger << int(IDC_WIDTH) << none;
    QTest::newRow("fraction") << "50"
                              << "10"
                              << "1.5" << kNotAnInteger << int(IDC_HEIGHT) << none;
    QTest::newRow("trailing letter") << "50"
                                     << "12a"
                                     << "10" << kNotAnInteger << int(IDC_WIDTH) << none;
    QTest::newRow("two numbers") << "5 0"
                                 << "10"
                                 << "10" << kNotAnInteger << int(IDC_QUALITY) << none;
    QTest::newRow("quality first of several bad") << "0"
                                                  << "abc"
                                                  << "65501" << rangeText(1, 100) << int(IDC_QUALITY) << none;
    QTest::newRow("width before height") << "50"
                                         << "x"
                                         << "65501" << kNotAnInteger << int(IDC_WIDTH) << none;

    QTest::newRow("lower bounds") << "1"
                                  << "1"
                                  << "1" << QString() << 0 << QList<int>({ 1, 1, 1 });
    QTest::newRow("upper bounds") << "100"
                                  << "65500"
                                  << "65500" << QString() << 0 << QList<int>({ 100, 65500, 65500 });
    QTest::newRow("24-megapixel eye at its own size")
        << "99"
        << "6000"
        << "4000" << QString() << 0 << QList<int>({ 99, 6000, 4000 });
    QTest::newRow("blanks and tabs around") << " \t42 "
                                            << "\t7"
                                            << "+8 " << QString() << 0 << QList<int>({ 42, 7, 8 });
    QTest::newRow("only 31 characters read") << QString(30, QLatin1Char(' ')) + "42"
                                             << "10"
                                             << "10" << QString() << 0 << QList<int>({ 4, 10, 10 });
}

void TestViewFiles::optionsExchange()
{
    QFETCH(QString, quality);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, message);
    QFETCH(int, failing);
    QFETCH(QList<int>, fields);

    CSaveOptionsDlg dialog;
    dialog.m_nSaveQuality = 99;
    dialog.m_nSaveWidth = 640;
    dialog.m_nSaveHeight = 480;
    Refusal refusal;
    fillOptions(quality, width, height, &refusal);
    const int result = dialog.DoModal();

    QVERIFY(m_bOptionsSeen);
    if (message.isEmpty()) {
        QCOMPARE(result, int(IDOK));
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(QList<int>({ dialog.m_nSaveQuality, dialog.m_nSaveWidth, dialog.m_nSaveHeight }), fields);
        return;
    }
    QCOMPARE(result, int(IDCANCEL));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].strText, message);
    QCOMPARE(m_boxes[0].nType & 0xF0, unsigned(MB_ICONEXCLAMATION));
    QVERIFY(refusal.bStillOpen);
    QCOMPARE(refusal.strFocus, QStringLiteral("IDC_%1").arg(failing));
    const QString failedText = failing == IDC_QUALITY ? quality : failing == IDC_WIDTH ? width : height;
    QCOMPARE(refusal.strSelected, failedText);
}

void TestViewFiles::drop_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("caption"); // empty: nothing happens
    QTest::addColumn<int>("eyeWidth");

    const QUrl stereo = QUrl::fromLocalFile(path(QStringLiteral("L.VZP")));
    const QUrl picture = QUrl::fromLocalFile(m_strSideBySide);
    QTest::newRow("upper-case vzp") << QList<QUrl>({ stereo }) << "Vizpair - " + path(QStringLiteral("L.vzp"))
                                    << 6;
    QTest::newRow("picture") << QList<QUrl>({ picture }) << "Vizpair - " + m_strSideBySide << 4;
    QTest::newRow("upper-case picture extension")
        << QList<QUrl>({ QUrl::fromLocalFile(path(QStringLiteral("photo.PNG"))) })
        << "Vizpair - " + path(QStringLiteral("photo.png")) << 4;
    // A three-letter extension cuts four characters and puts back three; any other is given whole.
    QTest::newRow("four-letter extension")
        << QList<QUrl>({ QUrl::fromLocalFile(path(QStringLiteral("photo.jpeg"))) })
        << "Vizpair - " + path(QStringLiteral("photo.jpeg")) << 4;
    QTest::newRow("upper-case four-letter extension")
        << QList<QUrl>({ QUrl::fromLocalFile(path(QStringLiteral("spatial_photo.JPEG"))) })
        << "Vizpair - " + path(QStringLiteral("spatial_photo.jpeg")) << 4;
    QTest::newRow("two-letter extension")
        << QList<QUrl>({ QUrl::fromLocalFile(path(QStringLiteral("a.Pn"))) })
        << "Vizpair - " + path(QStringLiteral("a.pn")) << 4;
    QTest::newRow("no extension") << QList<QUrl>({ QUrl::fromLocalFile(path(QStringLiteral("photo"))) })
                                  << "Vizpair - " + path(QStringLiteral("photo")) << 4;
    // Longer than any fixed name buffer: the whole path is opened and shown.
    const QString deep = m_strLongPath;
    QTest::newRow("path of 1100 characters")
        << QList<QUrl>({ QUrl::fromLocalFile(deep) }) << "Vizpair - " + deep << 4;
    QTest::newRow("mpo") << QList<QUrl>({ QUrl::fromLocalFile(path(QStringLiteral("pair.MPO"))) })
                         << "Vizpair - " + path(QStringLiteral("pair.mpo")) << 7;
    QTest::newRow("jps") << QList<QUrl>({ QUrl::fromLocalFile(path(QStringLiteral("cross.jps"))) })
                         << "Vizpair - " + path(QStringLiteral("cross.jps")) << 5;
    QTest::newRow("two files ignored") << QList<QUrl>({ picture, stereo }) << QString() << 0;
    QTest::newRow("remote file ignored")
        << QList<QUrl>({ QUrl(QStringLiteral("https://example.org/a.png")) }) << QString() << 0;
}

void TestViewFiles::drop()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, caption);
    QFETCH(int, eyeWidth);

    dropPaths(urls);

    if (caption.isEmpty()) {
        QCOMPARE(this->caption(), kFirstCaption);
        QVERIFY(view()->m_strPath.isEmpty());
        QVERIFY(!view()->m_pair.m_bLoaded);
        return;
    }
    QCOMPARE(view()->m_strPath, urls[0].toLocalFile());
    QCOMPARE(this->caption(), caption);
    QVERIFY(view()->m_pair.m_bLoaded);
    QCOMPARE(view()->m_pair.m_nWidth, eyeWidth);
}

void TestViewFiles::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("caption"); // empty: nothing loaded
    QTest::addColumn<int>("eyeWidth");

    const QString blank = path(QStringLiteral("with blank/sbs.png"));
    QTest::newRow("quoted path with a blank")
        << QStringList { '"' + blank + '"' } << "Vizpair - " + blank << 4;
    QTest::newRow("unquoted path with a blank is one path")
        << QStringList { blank } << "Vizpair - " + blank << 4;
    QTest::newRow("upper-case vzp") << QStringList { path(QStringLiteral("L.VZP")) }
                                    << "Vizpair - " + path(QStringLiteral("L.vzp")) << 6;
    QTest::newRow("four-letter extension") << QStringList { path(QStringLiteral("spatial_photo.JPEG")) }
                                           << "Vizpair - " + path(QStringLiteral("spatial_photo.jpeg")) << 4;
    QTest::newRow("two names in one argument")
        << QStringList { m_strSideBySide + ' ' + m_strLeft } << QString() << 0;
    QTest::newRow("left and right pictures")
        << QStringList { m_strLeft, m_strRight } << "Vizpair - " + m_strLeft << 5;
    QTest::newRow("three names are one path")
        << QStringList { m_strSideBySide, m_strLeft, m_strRight } << QString() << 0;
    QTest::newRow("empty") << QStringList() << QString() << 0;
    QTest::newRow("missing file") << QStringList { path(QStringLiteral("absent.png")) } << QString() << 0;
}

void TestViewFiles::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, caption);
    QFETCH(int, eyeWidth);

    AfxGetApp()->SetArguments(arguments);
    waitForPaints();
    view()->OnInitialUpdate();

    QTRY_VERIFY(m_paints.m_nPaints > 0);
    if (caption.isEmpty()) {
        QCOMPARE(this->caption(), kFirstCaption);
        QVERIFY(view()->m_strPath.isEmpty());
        QVERIFY(!view()->m_pair.m_bLoaded);
        return;
    }
    QCOMPARE(this->caption(), caption);
    QVERIFY(view()->m_pair.m_bLoaded);
    QCOMPARE(view()->m_pair.m_nWidth, eyeWidth);
    if (arguments.size() == 2) {
        QCOMPARE(Fixtures::codeEye(view()->m_pair.m_dcLeft.GetPixel(1, 1)), 1);
        QCOMPARE(Fixtures::codeEye(view()->m_pair.m_dcRight.GetPixel(1, 1)), 2);
        QCOMPARE(view()->m_strPath, m_strLeft);
    }

    // Run again, as when the document is re-initialised: the file is loaded afresh, edits undone.
    view()->m_pair.m_nShiftX = 1;
    view()->m_pair.Compose();
    view()->OnInitialUpdate();
    QCOMPARE(view()->m_pair.m_nShiftX, 0);
    QCOMPARE(this->caption(), caption);
}

// Exif larger than a JPEG segment cannot go into a JPEG export: the export still works, and standard
// error says what was left out.
void TestViewFiles::exportTellsMetadataLeftOut()
{
    answerFileDialogs({ m_strSideBySide });
    view()->Files().OnOpenFile();
    CStereoPair& pair = view()->m_pair;
    QVERIFY(pair.m_bLoaded);
    // A big-endian TIFF whose one entry, the picture's description, is 70 000 characters long.
    const QByteArray text(70000, 'x');
    QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01\x01\x0e\0\x02", 6); // one entry: ImageDescription, ASCII
    tiff += QByteArray("\0\x01", 2) + char((text.size() + 1) >> 8) + char((text.size() + 1) & 0xFF);
    tiff += QByteArray("\0\0\0\x1a", 4); // its offset: after the IFD
    tiff += QByteArray(4, '\0'); // no next IFD
    tiff += text + '\0';
    pair.m_metadataLeft.exif = pair.m_metadataRight.exif = tiff;

    answerFileDialogs({ path(QStringLiteral("told.jpg")) });
    m_nTypeAnswer = 3;
    onOptionsDialog(
        [](CSaveOptionsDlg* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click(); });
    // Standard error into a file for the export's time.
    const QString errors = path(QStringLiteral("stderr.txt"));
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(saved >= 0 && file >= 0);
    dup2(file, STDERR_FILENO);
    view()->OnCmdMsg(ID_FILE_EXPORT);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);

    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!QImage(path(QStringLiteral("told.jpg"))).isNull());
    const QByteArray told = readAll(errors);
    QVERIFY2(told.contains("vizpair: warning: left out of the output: the Exif tags too large for a JPEG "
                           "segment (Exif.Image.ImageDescription)\n"),
        told.constData());
}

int main(int argc, char** argv)
{
    CWinApp app(argc, argv);
    TestViewFiles test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_view_files.moc"
