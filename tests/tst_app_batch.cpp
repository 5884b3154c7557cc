/*
 * Drives the batch dialog of one running program through its widgets and checks what lands on
 * disk. Apart from the menu test, which reaches the dialog through the main window, each test
 * makes its input pictures, builds a CBatchDialog on them, then calls choose(), clickStart() and
 * waitForSummary() in that order before reading the rows, the summary and the output folder. Where
 * the converter is the reference, the same Choices value becomes its command line through
 * arguments(). The main window and the temporary directory are shared by all tests, so each one
 * works in folders of its own and leaves no picture open for the menu test, which runs last.
 */
#include "FileBytes.h"
#include "ProgramRun.h"
#include "StereoScene.h"
#include "WindowAnswers.h"

#include "app/MainFrm.h"
#include "app/Translations.h"
#include "app/VizpairApp.h"
#include "framework/MessageBox.h"
#include "view/BatchDialog.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

// 批量处理 in the real window: the dialog's controls and buttons, its progress, outcomes and summary,
// and the files it writes set against what vizpair-cli -d writes with the same options.
class TestAppBatch : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts up over the whole run and is never reset, so two folders with the same base name stay
    // distinct.
    int m_nFolder = 0;

    // The three accessors cast without a check. app() relies on the object built in main(), the
    // other two on StartProgram() having opened the window.
    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    CMainFrame* frame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    CMyVizpairView* view() const { return static_cast<CMyVizpairView*>(frame()->GetActiveView()); }

    QString newFolder(const QString& strName)
    {
        // The counter is raised before use: the first data row gets inputs-1, window-2 and
        // converter-3, the next row inputs-4 and so on.
        const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(strName).arg(++m_nFolder));
        QDir().mkpath(path);
        return path;
    }

    // A pair of the scene with the right eye a little turned and lower, as a twin rig takes it.
    static std::pair<QImage, QImage> eyes(quint32 seed)
    {
        // Only the right eye is misaligned, so the rows that ask for alignment have something to
        // correct.
        const StereoScene scene(480, 360, seed);
        return { scene.Eye(0), scene.Eye(1, scene.Misalignment(0.6, 1.0, QPointF(0, 4))) };
    }

    // Gives the path back on success and an empty string when saving fails, so the result can go
    // straight into a DeskItem.
    static QString saveJpeg(const QImage& image, const QString& path)
    {
        return image.save(path, "JPEG", 92) ? path : QString();
    }

    // A left and a right JPEG.
    DeskItem pair(const QString& folder, const QString& strName, quint32 seed)
    {
        const auto [left, right] = eyes(seed);
        return { saveJpeg(left, folder + QStringLiteral("/%1_L.jpg").arg(strName)),
            saveJpeg(right, folder + QStringLiteral("/%1_R.jpg").arg(strName)) };
    }
    // A left and a right PNG.
    DeskItem pngPair(const QString& folder, const QString& strName, quint32 seed)
    {
        const auto [left, right] = eyes(seed);
        const QString leftPath = folder + QStringLiteral("/%1_L.png").arg(strName);
        const QString rightPath = folder + QStringLiteral("/%1_R.png").arg(strName);
        return { left.save(leftPath) ? leftPath : QString(), right.save(rightPath) ? rightPath : QString() };
    }

    // One side-by-side JPEG.
    DeskItem stereoFile(const QString& folder, const QString& strName, quint32 seed)
    {
        const auto [left, right] = eyes(seed);
        // Twice the width of one eye: two 480 x 360 eyes make a 960 x 360 picture, with the right
        // eye starting at x = 480.
        QImage both(left.width() * 2, left.height(), QImage::Format_RGB32);
        QPainter painter(&both);
        painter.drawImage(0, 0, left);
        painter.drawImage(left.width(), 0, right);
        // Painting must have ended before the image is read for saving.
        painter.end();
        // The empty second path is what sets a single stereo file apart from a pair.
        return { saveJpeg(both, folder + QStringLiteral("/%1.jpg").arg(strName)), QString() };
    }

    // Finds a child by type and object name, so renaming a control in the dialog breaks these
    // tests. The warning names the missing control before the null pointer goes back to the
    // caller.
    template <typename T>
    static T* control(CBatchDialog& dialog, const char* name)
    {
        T* p = dialog.findChild<T*>(QLatin1String(name));
        if (!p)
            qWarning("no control %s", name);
        return p;
    }

    // The tests fill this by position, as in Choices { true, false, false, "sbs", 0, 0, 90 }, so a
    // new or moved field changes what the existing initialisers mean. Fields left out keep the
    // defaults given here.
    struct Choices {
        bool bAlign = false;
        bool bMatchColour = false;
        bool bFloatWindow = false;
        QString strFormat = QStringLiteral("sbs");
        // A size counts only when both numbers are above zero; otherwise arguments() passes none.
        int nWidth = 0, nHeight = 0;
        int nQuality = 95;
    };

    // Sets the dialog's controls as a user would.
    static void choose(CBatchDialog& dialog, const Choices& choices, const QString& folder)
    {
        control<QCheckBox>(dialog, "Align")->setChecked(choices.bAlign);
        control<QCheckBox>(dialog, "MatchColour")->setChecked(choices.bMatchColour);
        control<QCheckBox>(dialog, "FloatWindow")->setChecked(choices.bFloatWindow);
        QComboBox* pFormat = control<QComboBox>(dialog, "Format");
        pFormat->setCurrentIndex(pFormat->findText(choices.strFormat));
        QLineEdit* pFolder = control<QLineEdit>(dialog, "Folder");
        // The dialog offers the folder of the last batch again, and typing would add to that text
        // instead of replacing it.
        pFolder->clear();
        QTest::keyClicks(pFolder, folder);
        control<QSpinBox>(dialog, "Width")->setValue(choices.nWidth);
        control<QSpinBox>(dialog, "Height")->setValue(choices.nHeight);
        control<QSpinBox>(dialog, "Quality")->setValue(choices.nQuality);
    }

    // The same choices as the converter's options.
    static QStringList arguments(const Choices& choices, const QString& folder)
    {
        // Inputs are not included: callers append them, with --pairs in front where the files are
        // pairs.
        QStringList arguments { QStringLiteral("-d"), folder, QStringLiteral("--format"), choices.strFormat,
            QStringLiteral("--quality"), QString::number(choices.nQuality), QStringLiteral("--quiet") };
        if (choices.bAlign)
            arguments << QStringLiteral("--align");
        if (choices.bMatchColour)
            arguments << QStringLiteral("--match-colour");
        if (choices.bFloatWindow)
            arguments << QStringLiteral("--float-window=auto");
        // 320 and 240 give "--size 320x240". A data row with QSize() arrives here as -1 and -1 and
        // adds nothing.
        if (choices.nWidth > 0 && choices.nHeight > 0)
            arguments << QStringLiteral("--size") << QStringLiteral("%1x%2").arg(choices.nWidth).arg(choices.nHeight);
        return arguments;
    }

    // The click is handled before this returns, so a test may check IsRunning() on its next line.
    static void clickStart(CBatchDialog& dialog) { QTest::mouseClick(control<QPushButton>(dialog, "Start"), Qt::LeftButton); }

    // Polls the runner rather than the label. qWait() keeps the event loop turning, which lets
    // progress and results queued for the dialog arrive. It returns false if the batch is still
    // running at the timeout, and true at once if none is running, so it proves something only
    // after clickStart().
    static bool waitForSummary(CBatchDialog& dialog, int nTimeoutMs = 120000)
    {
        QDeadlineTimer deadline(nTimeoutMs);
        while (dialog.Runner().IsRunning() && !deadline.hasExpired())
            QTest::qWait(20);
        return !dialog.Runner().IsRunning();
    }

    // Rows stand in the order of the items given to the dialog, so nRow is also the item's index.
    static QString outcome(CBatchDialog& dialog, int nRow)
    {
        return control<QListWidget>(dialog, "Outcomes")->item(nRow)->text();
    }

    // Every entry of the folder, hidden ones (a staging folder) included.
    static QStringList entries(const QString& folder)
    {
        // Sorting by name lets the lists of two folders be compared directly.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        // Set before the program starts, so that the standard locations it asks for are already
        // the test ones.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // Answers each message box with OK, as nobody is there to close one.
        SetMessageBoxResponder([](const QString&, unsigned) { return int(IDOK); });
        QVERIFY(StartProgram({}));
    }

    // Runs after each test and data row, passed or failed. The hook set in cancelMidway() refers
    // to that function's local variables, so it must not stay installed for a later batch.
    void cleanup() { CBatchRunner::SetStartHook(nullptr); }

    // Three items, two pairs and a stereo file, written by the window and by the converter: the same
    // names and the same bytes.
    void writesWhatTheConverterWrites_data()
    {
        QTest::addColumn<bool>("align");
        QTest::addColumn<bool>("matchColour");
        QTest::addColumn<bool>("floatWindow");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("quality");
        QTest::newRow("aligned, colours matched, JPEG") << true << true << false << "sbs" << QSize() << 88;
        QTest::newRow("aligned, floating window, MPO at a size")
            << true << false << true << "mpo" << QSize(320, 240) << 90;
        QTest::newRow("as they are, stereo photo file") << false << false << false << "vzp" << QSize() << 95;
        QTest::newRow("aligned, spatial HEIC") << true << false << false << "heic" << QSize() << 80;
    }
    void writesWhatTheConverterWrites()
    {
        QFETCH(bool, align);
        QFETCH(bool, matchColour);
        QFETCH(bool, floatWindow);
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(int, quality);
        const Choices choices { align, matchColour, floatWindow, format, size.width(), size.height(), quality };
        const QString inputs = newFolder(QStringLiteral("inputs"));
        const QList<DeskItem> items { pair(inputs, QStringLiteral("garden"), 3), stereoFile(inputs, QStringLiteral("street"), 5),
            pair(inputs, QStringLiteral("harbour"), 11) };

        const QString byWindow = newFolder(QStringLiteral("window"));
        // Built on the same items the converter gets below, but in one batch, while the converter
        // needs two runs.
        CBatchDialog dialog(items, frame());
        dialog.show();
        choose(dialog, choices, byWindow);
        clickStart(dialog);
        QVERIFY(dialog.Runner().IsRunning());
        QVERIFY(waitForSummary(dialog));
        QProgressBar* pProgress = control<QProgressBar>(dialog, "Progress");
        QCOMPARE(pProgress->value(), 3);
        QCOMPARE(pProgress->maximum(), 3);
        // The expected text goes through the dialog's own tr(), so the comparison holds in
        // whichever language is installed.
        QCOMPARE(control<QLabel>(dialog, "Summary")->text(), CBatchDialog::tr("完成：%1 项已写入，%2 项失败。").arg(3).arg(0));

        const QString byConverter = newFolder(QStringLiteral("converter"));
        // Items 0 and 2 go in one run as four paths after --pairs. The side-by-side file needs a
        // run without that option, into the same folder, which then holds all three outputs.
        const ProgramRun pairs = RunProgram(QStringLiteral(VIZPAIR_CLI),
            arguments(choices, byConverter) << QStringLiteral("--pairs") << items[0].strFirst << items[0].strSecond
                                            << items[2].strFirst << items[2].strSecond);
        QCOMPARE(pairs.exitCode, 0);
        const ProgramRun single = RunProgram(QStringLiteral(VIZPAIR_CLI), arguments(choices, byConverter) << items[1].strFirst);
        QCOMPARE(single.exitCode, 0);

        const QStringList written = entries(byConverter);
        QCOMPARE(written.size(), 3);
        // Compares the names first, hidden entries included, so an extra or leftover file in the
        // window's folder fails here before contents are read.
        QCOMPARE(entries(byWindow), written);
        for (const QString& name : written) {
            const QByteArray expected = readAll(byConverter + QLatin1Char('/') + name);
            // Two empty results would compare equal, so emptiness is ruled out first.
            QVERIFY(!expected.isEmpty());
            QVERIFY2(readAll(byWindow + QLatin1Char('/') + name) == expected, qPrintable(name));
        }
        // Each row names what its item became.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(outcome(dialog, i).contains(QDir(byWindow).filePath(QFileInfo(items[i].strFirst).completeBaseName())),
                qPrintable(outcome(dialog, i)));
    }

    // 取消 midway: the items held at their start are given up, no file is left half-written (no staging
    // folder, no partial output), and the summary says the batch was cancelled.
    void cancelMidway()
    {
        const QString inputs = newFolder(QStringLiteral("many"));
        QList<DeskItem> items;
        // The names run from shot00 to shot11 and the seeds from 20 to 31, so no two items share
        // an output name.
        for (int i = 0; i < 12; ++i)
            items << stereoFile(inputs, QStringLiteral("shot%1").arg(i, 2, 10, QLatin1Char('0')), quint32(20 + i));
        // The first two items to start go through; every later one waits here until released.
        std::atomic<int> started { 0 };
        // Starts with nothing to acquire, so a held item waits until the test releases it.
        QSemaphore release;
        // The counter is atomic because items may start on several threads. The first two calls
        // see 0 and 1 and pass; the third sees 2 and waits. The limit of 60 seconds keeps a test
        // that stops early from holding an item forever.
        CBatchRunner::SetStartHook([&](int) {
            if (started++ >= 2)
                release.tryAcquire(1, 60000);
        });
        const QString output = newFolder(QStringLiteral("cancelled"));
        // Declared after the counter and the semaphore, so it is destroyed before them and the
        // variables used by the hook outlive it.
        CBatchDialog dialog(items, frame());
        dialog.show();
        choose(dialog, Choices { true, false, false, QStringLiteral("sbs"), 0, 0, 90 }, output);
        clickStart(dialog);
        QProgressBar* pProgress = control<QProgressBar>(dialog, "Progress");
        // The value settles at exactly 2, because every later item is held before it is processed.
        QTRY_COMPARE_WITH_TIMEOUT(pProgress->value(), 2, 60000);
        // Makes sure at least one item is waiting in the hook, so the click below cancels a batch
        // with work under way.
        QTRY_VERIFY(started.load() >= 3);
        QVERIFY(dialog.Runner().IsRunning());
        // Optional: with the variable set to a file path, a picture of the dialog in mid-batch is
        // saved there.
        if (const QString shots = qEnvironmentVariable("VIZPAIR_BATCH_SHOTS"); !shots.isEmpty())
            dialog.grab().save(shots);
        QPushButton* pCancel = control<QPushButton>(dialog, "Cancel");
        QVERIFY(pCancel->isEnabled());
        QTest::mouseClick(pCancel, Qt::LeftButton);
        // Must follow the click: items woken earlier could still be written and break the count of
        // 2. At most ten items can be waiting, so 100 is enough for all of them.
        release.release(100);
        QVERIFY(waitForSummary(dialog));

        QVERIFY(dialog.Runner().IsCancelled());
        // The three figures account for every item: 2 written, 0 failed and 10 not processed make
        // 12.
        QCOMPARE(control<QLabel>(dialog, "Summary")->text(),
            CBatchDialog::tr("已取消：%1 项已写入，%2 项失败，%3 项未处理。").arg(2).arg(0).arg(10));
        const QStringList left = entries(output);
        QCOMPARE(left.size(), 2);
        for (const QString& name : left) {
            QVERIFY2(name.endsWith(QLatin1String(".jpg")) && !name.startsWith(QLatin1Char('.')), qPrintable(name));
            // Whole: the picture decodes.
            QVERIFY(!QImage(QDir(output).filePath(name)).isNull());
        }
        // With an empty name put in, the translated pattern shrinks to its fixed ending, which
        // fits any item's row. Each match adds 1, as a bool turned into a number.
        int nNotProcessed = 0;
        for (int i = 0; i < items.size(); ++i)
            nNotProcessed += outcome(dialog, i).endsWith(CBatchDialog::tr("%1：未处理").arg(QString()));
        QCOMPARE(nNotProcessed, 10);
    }

    // A damaged file fails with the converter's reason; the other items are still written.
    void damagedItemFails()
    {
        const QString inputs = newFolder(QStringLiteral("damaged"));
        DeskItem good = stereoFile(inputs, QStringLiteral("good"), 41);
        DeskItem damaged = stereoFile(inputs, QStringLiteral("damaged"), 42);
        QByteArray bytes = readAll(damaged.strFirst);
        // Keeps the first 400 bytes, so the file still begins as a JPEG but its picture data is
        // cut off.
        bytes.truncate(400);
        {
            // The block closes the file at its end, so the shortened contents are on disk before
            // the batch reads them.
            QFile file(damaged.strFirst);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        const DeskItem other = pair(inputs, QStringLiteral("other"), 43);
        const QString output = newFolder(QStringLiteral("out"));
        // The damaged item stands in the middle, at row 1, so the item after it shows that the
        // batch goes on past a failure.
        CBatchDialog dialog({ good, damaged, other }, frame());
        dialog.show();
        choose(dialog, Choices { true, false, false, QStringLiteral("sbs"), 0, 0, 90 }, output);
        clickStart(dialog);
        QVERIFY(waitForSummary(dialog));
        QCOMPARE(control<QLabel>(dialog, "Summary")->text(), CBatchDialog::tr("完成：%1 项已写入，%2 项失败。").arg(2).arg(1));
        // A pair's output takes the base name of its left file, hence other_L.jpg. Nothing may
        // remain of the damaged item.
        QCOMPARE(entries(output), QStringList({ QStringLiteral("good.jpg"), QStringLiteral("other_L.jpg") }));

        // The converter's own words: "vizpair-cli: NAME: REASON".
        const ProgramRun run = RunProgram(
            QStringLiteral(VIZPAIR_CLI), arguments(Choices { true }, newFolder(QStringLiteral("cli"))) << damaged.strFirst);
        QCOMPARE(run.exitCode, 1);
        // Takes everything after the first prefix: "vizpair-cli: a.jpg: reason" becomes "a.jpg:
        // reason". Without the prefix the result is empty, which the next check catches.
        const QString said = run.err.trimmed().section(QStringLiteral("vizpair-cli: "), 1);
        QVERIFY(!said.isEmpty());
        QVERIFY2(outcome(dialog, 1).endsWith(said), qPrintable(outcome(dialog, 1) + QStringLiteral(" / ") + said));
    }

    // An input in the output folder is never written over: its item fails as the converter refuses it.
    void neverWritesOverAnInput()
    {
        // Serves as both input and output folder, so outputs can collide with inputs: scene.jpg
        // would be written as scene.jpg.
        const QString folder = newFolder(QStringLiteral("inplace"));
        const DeskItem stereo = stereoFile(folder, QStringLiteral("scene"), 51);
        // The left picture of this pair has the name its output would take.
        const DeskItem named = pair(folder, QStringLiteral("twin"), 52);
        // The PNG inputs give an output called fresh_L.jpg, which differs from both of them by its
        // extension, so this is the one item that can be written.
        const DeskItem fresh = pngPair(folder, QStringLiteral("fresh"), 53);
        // Read before the batch runs, to prove afterwards that the two refused inputs are
        // unchanged byte for byte.
        const QByteArray stereoBytes = readAll(stereo.strFirst);
        const QByteArray namedBytes = readAll(named.strFirst);
        CBatchDialog dialog({ stereo, named, fresh }, frame());
        dialog.show();
        choose(dialog, Choices {}, folder);
        clickStart(dialog);
        QVERIFY(waitForSummary(dialog));
        QCOMPARE(control<QLabel>(dialog, "Summary")->text(), CBatchDialog::tr("完成：%1 项已写入，%2 项失败。").arg(1).arg(2));
        QCOMPARE(readAll(stereo.strFirst), stereoBytes);
        QCOMPARE(readAll(named.strFirst), namedBytes);
        QVERIFY2(outcome(dialog, 0).endsWith(QLatin1String("is one of the inputs")), qPrintable(outcome(dialog, 0)));
        QVERIFY2(outcome(dialog, 1).endsWith(QLatin1String("is one of the inputs")), qPrintable(outcome(dialog, 1)));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/fresh_L.jpg")));
    }

    // The 文件 menu's 批量处理 is enabled once a pair is shown and opens the dialog on it; the choices
    // made are offered again next time.
    void menuCommandAndRememberedChoices()
    {
        QCoreApplication::processEvents();
        QAction* pBatch = frame()->FindMenuAction(ID_FILE_BATCH);
        QVERIFY(pBatch);
        QVERIFY(frame()->menuBar()->actions().at(0)->menu()->actions().contains(pBatch));
        // Holds only while no picture has been opened in this window, so a test that opens one has
        // to come after this one.
        QVERIFY(!pBatch->isEnabled());

        const QString inputs = newFolder(QStringLiteral("open"));
        const DeskItem shown = pair(inputs, QStringLiteral("shown"), 61);
        QVERIFY(view()->OpenFiles({ shown.strFirst, shown.strSecond }));
        // Once the pair is read in full.
        QTRY_VERIFY_WITH_TIMEOUT(pBatch->isEnabled(), 30000);

        const QString output = newFolder(QStringLiteral("menu"));
        bool bSeen = false;
        // OnCommand() below does not return while the dialog is open, so the dialog has to be
        // worked from a timer that fires inside its event loop. Capturing by reference is fine
        // because the locals live until OnCommand() returns.
        QTimer::singleShot(0, frame(), [&] {
            auto* pDialog = qobject_cast<CBatchDialog*>(QApplication::activeModalWidget());
            if (!pDialog)
                return;
            // Tells the test that the dialog did open; without it, a command that did nothing
            // would only show up as a missing output.
            bSeen = true;
            QCOMPARE(control<QListWidget>(*pDialog, "Outcomes")->count(), 1);
            choose(*pDialog, Choices { false, true, false, QStringLiteral("jps"), 0, 0, 77 }, output);
            clickStart(*pDialog);
            QVERIFY(waitForSummary(*pDialog));
            // Closing the dialog ends its event loop and lets OnCommand() return.
            QTest::mouseClick(control<QPushButton>(*pDialog, "Close"), Qt::LeftButton);
        });
        QVERIFY(frame()->OnCommand(ID_FILE_BATCH));
        QVERIFY(bSeen);
        QCOMPARE(entries(output), QStringList { QStringLiteral("shown_L.jps") });

        // Nothing is set on this second dialog, so what its controls show can only be the choices
        // kept from the first.
        CBatchDialog again({ shown }, frame());
        QVERIFY(!control<QCheckBox>(again, "Align")->isChecked());
        QVERIFY(control<QCheckBox>(again, "MatchColour")->isChecked());
        QCOMPARE(control<QComboBox>(again, "Format")->currentText(), QStringLiteral("jps"));
        QCOMPARE(control<QLineEdit>(again, "Folder")->text(), output);
        QCOMPARE(control<QSpinBox>(again, "Quality")->value(), 77);
    }
};

// The application object comes first, as the tests reach it through AfxGetApp() and widgets need
// it. It gets an empty argument list while argv goes to qExec(), which keeps the test runner's
// options away from the program.
int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    // In the locale's language, as main() starts the program.
    InstallTranslations(ChooseUiLanguage(QLocale::system().uiLanguages()));
    TestAppBatch test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app_batch.moc"
