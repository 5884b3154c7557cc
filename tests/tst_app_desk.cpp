#include "Fixtures.h"
#include "ProgramRun.h"
#include "StereoScene.h"
#include "WindowAnswers.h"

#include "app/MainFrm.h"
#include "app/VizpairApp.h"
#include "framework/FileDialog.h"
#include "framework/FolderDialog.h"
#include "framework/MessageBox.h"
#include "framework/RecentFileList.h"
#include "view/BatchDialog.h"
#include "view/BatchRunner.h"
#include "view/DeskCommands.h"
#include "view/DeskThumbnails.h"
#include "view/DeskVerdicts.h"
#include "view/DeskView.h"
#include "view/FirstPicture.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The desk of a folder's pairs, through the window's events: a folder opened from the command line
// and from the File menu, its items, pairing by hand and its undo, opening an item, walking the
// items in the editor and coming back, the thumbnails' cache, and the order by verdict.
class TestAppDesk : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_messages;

    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    CMainFrame* frame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    CMyVizpairView* view() const { return static_cast<CMyVizpairView*>(frame()->GetActiveView()); }
    CDeskView* desk() const { return frame()->m_pDesk->Desk(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The scene's eyes, the right one moved down by nDown rows.
    void writePair(const QString& left, const QString& right, int nDown, quint32 seed)
    {
        const StereoScene scene(480, 360, seed);
        QVERIFY(scene.Eye(0).save(path(left), "JPG", 92));
        QVERIFY(scene.Eye(1, QTransform::fromTranslate(0, nDown)).save(path(right), "JPG", 92));
    }
    void tagTime(const QString& name, const QString& subSeconds)
    {
        const ProgramRun tagged = RunProgram(QStringLiteral("exiftool"),
            { "-q", "-overwrite_original", "-Make=Maker", "-Model=Twin",
                "-DateTimeOriginal=2026:05:01 10:00:00", "-SubSecTimeOriginal=" + subSeconds, path(name) });
        QCOMPARE(tagged.exitCode, 0);
    }

    // The program started on the folder, its listing done.
    bool startOnFolder()
    {
        if (!StartProgram({ m_dir.path() }, QSize(1100, 800)))
            return false;
        return waitListed();
    }
    bool waitListed()
    {
        if (!desk())
            return false;
        return QTest::qWaitFor([this] { return !desk()->IsListing(); }, 20000) && desk()->ItemCount() > 0;
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (int i = 0; i < desk()->ItemCount(); ++i) {
            const DeskItem item = desk()->ItemAt(i);
            names << QFileInfo(item.strFirst).fileName()
                    + (item.strSecond.isEmpty() ? QString() : "+" + QFileInfo(item.strSecond).fileName());
        }
        return names;
    }
    int rowNamed(const QString& first) const
    {
        for (int i = 0; i < desk()->ItemCount(); ++i)
            if (QFileInfo(desk()->ItemAt(i).strFirst).fileName() == first)
                return i;
        return -1;
    }
    // A click on an item, with the keyboard's modifiers.
    void click(int nRow, Qt::KeyboardModifiers modifiers = {})
    {
        QListView* pList = desk()->List();
        const QRect at = pList->visualRect(pList->model()->index(nRow, 0));
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, modifiers, at.center());
    }
    void key(QWidget* pTarget, QKeySequence sequence)
    {
        QTest::keySequence(pTarget, sequence);
        QCoreApplication::processEvents();
    }
    void trigger(unsigned nID)
    {
        QAction* pAction = frame()->FindMenuAction(nID);
        QVERIFY(pAction);
        frame()->UpdateCommandUI();
        QVERIFY(pAction->isEnabled());
        pAction->trigger();
        QCoreApplication::processEvents();
    }
    bool deskShown() const { return frame()->centralWidget() == desk(); }

    // Dropped as the window system drops: the entry first, then the drop on the widget that took it.
    bool drop(QWidget* pTarget, const QString& strPath)
    {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(strPath) });
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pTarget, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pTarget, &dropped);
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }
    QStringList recentTop() const { return CRecentFileList::EntryPaths((*app()->GetRecentFileList())[0]); }
    // The context menu of a right click on a shown row, once it is up.
    QMenu* contextMenu(int nRow)
    {
        QListView* pList = desk()->List();
        const QPoint at = pList->visualRect(pList->model()->index(nRow, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, pList->viewport()->mapToGlobal(at));
        QApplication::sendEvent(pList->viewport(), &event);
        auto* pMenu = frame()->findChild<QMenu*>(QStringLiteral("DeskItemMenu"));
        if (!pMenu || !QTest::qWaitFor([pMenu] { return pMenu->isVisible(); }, 5000))
            return nullptr;
        return pMenu;
    }
    // Its entries as "text" or "text (greyed)".
    static QStringList entries(QMenu* pMenu)
    {
        QStringList texts;
        for (QAction* pAction : pMenu->actions())
            if (!pAction->isSeparator())
                texts << pAction->text() + (pAction->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
        return texts;
    }
    void choose(QMenu* pMenu, const QString& strText)
    {
        for (QAction* pAction : pMenu->actions())
            if (pAction->text() == strText) {
                QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pAction).center());
                QCoreApplication::processEvents();
                return;
            }
        QFAIL(qPrintable("no entry " + strText));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        SetMessageBoxResponder([this](const QString& strText, unsigned) {
            m_messages << strText;
            return int(IDNO);
        });
        writePair("a_L.jpg", "a_R.jpg", 4, 7); // rows 4 px apart
        writePair("b-left.jpg", "b-right.jpg", 0, 9);
        writePair("t1.jpg", "t2.jpg", 0, 11);
        tagTime("t1.jpg", "100");
        tagTime("t2.jpg", "600");
        const StereoScene scene(480, 360, 13);
        QImage sideBySide(960, 360, QImage::Format_RGB32);
        {
            QPainter painter(&sideBySide);
            painter.drawImage(0, 0, scene.Eye(0));
            painter.drawImage(480, 0, scene.Eye(1));
        }
        QVERIFY(sideBySide.save(path("sbs.jpg"), "JPG", 92));
        QVERIFY(StereoScene(480, 360, 15).Eye(0).save(path("lone.jpg"), "JPG", 92));
        QVERIFY(StereoScene(480, 360, 15).Eye(1).save(path("other.jpg"), "JPG", 92));
        QDir(CDeskThumbnails::CacheFolder()).removeRecursively();
    }
    void cleanup()
    {
        SetFolderDialogResponder({});
        CDeskThumbnails::SetCacheLimit(CDeskThumbnails::kCacheBytes);
        m_messages.clear();
        app()->ExitInstance();
    }

    // Pairs by name and by time, a side-by-side file of its own, lone pictures; in the folder's order.
    void itemsOfAFolder()
    {
        QVERIFY(startOnFolder());
        QVERIFY(deskShown());
        QCOMPARE(frame()->windowTitle(), "Vizpair - " + m_dir.path() + "[*]");
        QCOMPARE(shownNames(),
            QStringList({ "a_L.jpg+a_R.jpg", "b-left.jpg+b-right.jpg", "lone.jpg", "other.jpg", "sbs.jpg",
                "t1.jpg+t2.jpg" }));
        QCOMPARE(desk()->KindAt(2), CDeskModel::Lone);
        QCOMPARE(desk()->KindAt(4), CDeskModel::StereoFile);
        // Everything selected: the stereo items are what a batch would take, lone pictures not.
        desk()->List()->setFocus();
        key(desk()->List(), QKeySequence::SelectAll);
        QStringList selected;
        for (const DeskItem& item : desk()->SelectedItems())
            selected << QFileInfo(item.strFirst).fileName() + "|" + QFileInfo(item.strSecond).fileName();
        QCOMPARE(selected,
            QStringList({ "a_L.jpg|a_R.jpg", "b-left.jpg|b-right.jpg", "sbs.jpg|", "t1.jpg|t2.jpg" }));
        QVERIFY(m_messages.isEmpty());
    }

    // 批量处理 on the desk takes the items selected there (lone pictures are not items to convert) and
    // writes them into the folder chosen; with no stereo item selected there is nothing to process.
    void batchOnTheSelection()
    {
        QVERIFY(startOnFolder());
        click(rowNamed("lone.jpg"));
        frame()->UpdateCommandUI();
        QVERIFY(!frame()->FindMenuAction(ID_FILE_BATCH)->isEnabled());
        click(rowNamed("a_L.jpg"));
        click(rowNamed("sbs.jpg"), Qt::ControlModifier);
        QTemporaryDir output;
        QVERIFY(output.isValid());
        QStringList rows;
        QTimer::singleShot(0, frame(), [&] {
            auto* pDialog = qobject_cast<CBatchDialog*>(QApplication::activeModalWidget());
            if (!pDialog)
                return;
            auto* pOutcomes = pDialog->findChild<QListWidget*>(QStringLiteral("Outcomes"));
            auto* pFolder = pDialog->findChild<QLineEdit*>(QStringLiteral("Folder"));
            if (!pOutcomes || !pFolder)
                return;
            pFolder->clear();
            QTest::keyClicks(pFolder, output.path());
            QTest::mouseClick(pDialog->findChild<QPushButton*>(QStringLiteral("Start")), Qt::LeftButton);
            QDeadlineTimer deadline(120000);
            while (pDialog->Runner().IsRunning() && !deadline.hasExpired())
                QTest::qWait(20);
            for (int i = 0; i < pOutcomes->count(); ++i)
                rows << pOutcomes->item(i)->text();
            QTest::mouseClick(pDialog->findChild<QPushButton*>(QStringLiteral("Close")), Qt::LeftButton);
        });
        trigger(ID_FILE_BATCH);
        QCOMPARE(rows.size(), 2);
        QStringList written = QDir(output.path()).entryList(QDir::Files | QDir::Hidden);
        written.sort();
        QCOMPARE(written, QStringList({ "a_L.jpg", "sbs.jpg" }));
        // Side by side: each output holds both eyes (the pair's visible part once its rows are set).
        for (const QString& name : written) {
            const QSize size = QImage(output.filePath(name)).size();
            QVERIFY2(size.width() > 2 * 440 && size.height() > 330, qPrintable(name));
        }
        QVERIFY(deskShown());
    }

    void openFolderFromTheMenuKey()
    {
        QVERIFY(StartProgram({}, QSize(1100, 800)));
        QString asked;
        SetFolderDialogResponder([&](const QString& strStart) {
            asked = strStart;
            return m_dir.path();
        });
        QVERIFY(!desk());
        key(frame(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        QVERIFY(waitListed());
        QVERIFY(deskShown());
        QCOMPARE(desk()->ItemCount(), 6);
        // The editor's commands have nothing to act on while the desk is shown.
        frame()->UpdateCommandUI();
        QVERIFY(!frame()->FindMenuAction(ID_SWAP_EYES)->isEnabled());
        QVERIFY(frame()->FindMenuAction(ID_FILE_OPEN)->isEnabled());
    }

    // A file opened with the window's own command while the desk is shown is shown in the editor.
    void openAFileFromTheDesk()
    {
        QVERIFY(startOnFolder());
        CFileDialog::SetTestResponder([this](CFileDialog&, const QString&) { return path("sbs.jpg"); });
        key(frame(), QKeySequence(Qt::CTRL | Qt::Key_O));
        CFileDialog::SetTestResponder({});
        QVERIFY(!deskShown());
        QTRY_VERIFY(!view()->FirstPicture().IsFullPicturePending());
        QCOMPARE(view()->m_strPath, path("sbs.jpg"));
        // Not opened from the desk: Page Down walks the folder's pictures, not the desk's items.
        key(view(), QKeySequence(Qt::Key_PageDown));
        QCOMPARE(view()->m_strPath, path("t1.jpg"));
        QCOMPARE(view()->m_pair.m_bmpRight.Width(), 240); // t1.jpg's right half, no pair
    }

    // The verdict of each item is the converter's report of it.
    void verdictsAreTheReports()
    {
        QVERIFY(startOnFolder());
        QTRY_VERIFY_WITH_TIMEOUT(
            desk()->Verdicts().IsDone() && desk()->Model().HasVerdict(desk()->ItemAt(0)), 120000);
        for (int nRow : { 0, 4, 5 }) {
            const DeskItem item = desk()->ItemAt(nRow);
            QStringList arguments { "--report" };
            if (!item.strSecond.isEmpty())
                arguments << "--pairs" << item.strFirst << item.strSecond;
            else
                arguments << item.strFirst;
            const ProgramRun run = RunProgram(QStringLiteral(VIZPAIR_CLI), arguments);
            QCOMPARE(run.exitCode, 0);
            const QJsonObject report = QJsonDocument::fromJson(run.out).object();
            const DeskVerdict* pVerdict = desk()->Model().VerdictOf(item);
            QVERIFY(pVerdict);
            QCOMPARE(
                QString(DepthReport::ComfortName(pVerdict->report.comfort)), report["comfort"].toString());
            QCOMPARE(qRound(pVerdict->report.dVerticalMedian * 1000),
                qRound(report["vertical_error_px"].toObject()["median"].toDouble() * 1000));
            QCOMPARE(int(pVerdict->report.warnings.size()), report["warnings"].toArray().size());
        }
    }

    void pairByHandAndUndo()
    {
        QVERIFY(startOnFolder());
        click(rowNamed("lone.jpg"));
        click(rowNamed("other.jpg"), Qt::ControlModifier);
        trigger(ID_DESK_PAIR);
        QCOMPARE(shownNames(),
            QStringList({ "a_L.jpg+a_R.jpg", "b-left.jpg+b-right.jpg", "lone.jpg+other.jpg", "sbs.jpg",
                "t1.jpg+t2.jpg" }));
        QCOMPARE(desk()->CurrentRow(), 2);
        QCOMPARE(desk()->KindAt(2), CDeskModel::Pair);
        // A pair found by name split, then both changes undone with Ctrl+Z, the last first.
        click(0);
        trigger(ID_DESK_UNPAIR);
        QCOMPARE(shownNames().mid(0, 3), QStringList({ "a_L.jpg", "a_R.jpg", "b-left.jpg+b-right.jpg" }));
        key(desk()->List(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(shownNames().first(), QString("a_L.jpg+a_R.jpg"));
        key(desk()->List(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(shownNames(),
            QStringList({ "a_L.jpg+a_R.jpg", "b-left.jpg+b-right.jpg", "lone.jpg", "other.jpg", "sbs.jpg",
                "t1.jpg+t2.jpg" }));
        frame()->UpdateCommandUI();
        QVERIFY(!frame()->FindMenuAction(ID_EDIT_UNDO)->isEnabled());
        // A pair and a lone picture are no pair to make.
        click(0);
        click(2, Qt::ControlModifier);
        frame()->UpdateCommandUI();
        QVERIFY(!frame()->FindMenuAction(ID_DESK_PAIR)->isEnabled());
        // The editor's history is not the desk's: its pair was never touched.
        QVERIFY(!view()->m_pair.m_bLoaded);
    }

    void openWalkAndComeBack()
    {
        QVERIFY(startOnFolder());
        click(1);
        key(desk()->List(), QKeySequence(Qt::Key_Return));
        QVERIFY(!deskShown());
        QCOMPARE(frame()->centralWidget(), view());
        QCOMPARE(view()->m_strPath, path("b-left.jpg"));
        QVERIFY(view()->m_pair.m_bLoaded);
        // Esc brings the desk back with the item opened still the one selected.
        key(view(), QKeySequence(Qt::Key_Escape));
        QVERIFY(deskShown());
        QCOMPARE(desk()->CurrentRow(), 1);
        QCOMPARE(desk()->List()->selectionModel()->selectedIndexes().size(), 1);
        // The item still in the editor comes back as it was left, its edit kept.
        key(desk()->List(), QKeySequence(Qt::Key_Return));
        key(view(), QKeySequence(Qt::Key_Right));
        QCOMPARE(view()->m_pair.m_nShiftX, 1);
        key(view(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(frame()->windowTitle(), "Vizpair - " + m_dir.path() + "[*]");
        key(desk()->List(), QKeySequence(Qt::Key_Return));
        QCOMPARE(view()->m_pair.m_nShiftX, 1);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(frame()->isWindowModified());
        // Undone in the editor, the edit leaves nothing to ask about before walking on.
        key(view(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(view()->m_pair.m_nShiftX, 0);
        // Page Down walks the desk's items, a lone picture included, then back to the pair after it.
        key(view(), QKeySequence(Qt::Key_PageDown));
        QCOMPARE(view()->m_strPath, path("lone.jpg"));
        key(view(), QKeySequence(Qt::Key_PageDown));
        key(view(), QKeySequence(Qt::Key_PageDown));
        key(view(), QKeySequence(Qt::Key_PageDown));
        QCOMPARE(view()->m_strPath, path("t1.jpg"));
        QCOMPARE(view()->m_pair.m_bmpRight.Width(), 480); // the right eye is t2's, not t1's half
        key(view(), QKeySequence(Qt::Key_PageUp));
        QCOMPARE(view()->m_strPath, path("sbs.jpg"));
        key(view(), QKeySequence(Qt::Key_Escape));
        QVERIFY(deskShown());
        QCOMPARE(desk()->CurrentRow(), 4);
        QVERIFY(m_messages.isEmpty());
    }

    void doubleClickOpens()
    {
        QVERIFY(startOnFolder());
        QListView* pList = desk()->List();
        const QRect at = pList->visualRect(pList->model()->index(4, 0));
        // As the window system delivers a double click: press, release, double click, release.
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(pList->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseRelease(pList->viewport(), Qt::LeftButton, {}, at.center());
        QVERIFY(!deskShown());
        QTRY_VERIFY(!view()->FirstPicture().IsFullPicturePending());
        QCOMPARE(view()->m_strPath, path("sbs.jpg"));
        QCOMPARE(view()->m_pair.m_bmpLeft.Width(), 480);
    }

    void secondVisitFromTheCache()
    {
        QDir(CDeskThumbnails::CacheFolder()).removeRecursively();
        QVERIFY(startOnFolder());
        QTRY_VERIFY_WITH_TIMEOUT(desk()->Thumbnails().IsDone(), 20000);
        QCOMPARE(desk()->Thumbnails().DecodedCount(), 6);
        const QStringList cached = QDir(CDeskThumbnails::CacheFolder()).entryList({ "*.jpg" }, QDir::Files);
        QCOMPARE(cached.size(), 6);
        // Nothing is written beside the pictures.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 9);
        cleanup();
        QVERIFY(startOnFolder());
        QTRY_VERIFY_WITH_TIMEOUT(desk()->Thumbnails().IsDone(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(desk()->Thumbnails().DecodedCount(), 0);
        for (int i = 0; i < desk()->ItemCount(); ++i)
            QVERIFY(!desk()
                         ->List()
                         ->model()
                         ->index(i, 0)
                         .data(CDeskModel::ThumbnailRole)
                         .value<QPixmap>()
                         .isNull());
        // A changed picture is drawn again.
        QTest::qWait(20);
        QVERIFY(QImage(path("lone.jpg")).mirrored().save(path("lone.jpg"), "JPG", 92));
        desk()->OpenFolder(m_dir.path());
        QVERIFY(waitListed());
        QTRY_VERIFY_WITH_TIMEOUT(desk()->Thumbnails().IsDone(), 20000);
        QCOMPARE(desk()->Thumbnails().DecodedCount(), 1);
    }

    // The program's own stereo photo file shows its left eye, not the two records side by side.
    void thumbnailOfAStereoPhotoFile()
    {
        QTemporaryDir dir;
        const QString left = dir.filePath("l.png"), right = dir.filePath("r.png"),
                      vzp = dir.filePath("pair.vzp");
        QVERIFY(Fixtures::solid(400, 300, qRgb(200, 30, 30)).save(left));
        QVERIFY(Fixtures::solid(400, 300, qRgb(30, 30, 200)).save(right));
        QCOMPARE(RunProgram(QStringLiteral(VIZPAIR_CLI), { "--pairs", left, right, "-o", vzp }).exitCode, 0);
        bool bDecoded = false;
        const QImage thumbnail = CDeskThumbnails::Make(vzp, &bDecoded);
        QVERIFY(bDecoded);
        QCOMPARE(thumbnail.size(), QSize(200, 150));
        QVERIFY(qRed(thumbnail.pixel(100, 75)) > 150 && qBlue(thumbnail.pixel(100, 75)) < 80);
        // Drawn once: the second time it comes from the cache.
        QCOMPARE(CDeskThumbnails::Make(vzp, &bDecoded).size(), QSize(200, 150));
        QVERIFY(!bDecoded);
    }

    // The editor's own work has the pool while it is shown: the verdicts still missing wait for the
    // desk to be back.
    void verdictsWaitWhileEditing()
    {
        QDir(CDeskThumbnails::CacheFolder()).removeRecursively();
        QVERIFY(startOnFolder());
        const auto missing = [this] {
            int n = 0;
            for (int i = 0; i < desk()->ItemCount(); ++i)
                n += desk()->KindAt(i) != CDeskModel::Lone && !desk()->Model().HasVerdict(desk()->ItemAt(i));
            return n;
        };
        key(desk()->List(), QKeySequence(Qt::Key_Return));
        QVERIFY(!deskShown());
        const int nMissing = missing();
        QVERIFY(nMissing > 0);
        QTRY_VERIFY_WITH_TIMEOUT(desk()->Thumbnails().IsDone(), 20000);
        QTest::qWait(500);
        QCOMPARE(missing(), nMissing);
        key(view(), QKeySequence(Qt::Key_Escape));
        QTRY_COMPARE_WITH_TIMEOUT(missing(), 0, 60000);
    }

    // Two wide pictures whose names pair them are a pair, not two side-by-side files; a wide picture
    // without a partner is one.
    void wideNamePartnersAreAPair()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const StereoScene scene(512, 218, 21);
        QVERIFY(scene.Eye(0).save(dir.filePath("ambush-left.jpg"), "JPG", 90));
        QVERIFY(scene.Eye(1).save(dir.filePath("ambush-right.jpg"), "JPG", 90));
        QImage pano(512, 200, QImage::Format_RGB32);
        pano.fill(qRgb(40, 90, 160));
        QVERIFY(pano.save(dir.filePath("pano.jpg"), "JPG", 90));
        QVERIFY(StartProgram({ dir.path() }, QSize(1100, 800)));
        QVERIFY(waitListed());
        QCOMPARE(shownNames(), QStringList({ "ambush-left.jpg+ambush-right.jpg", "pano.jpg" }));
        QCOMPARE(desk()->KindAt(0), CDeskModel::Pair);
        QCOMPARE(desk()->KindAt(1), CDeskModel::StereoFile);
    }

    // A folder dropped on the editor or on the desk becomes the desk; a file dropped on the desk
    // opens in the editor, as a drop on the editor does.
    void dropAFolder()
    {
        QVERIFY(StartProgram({ path("sbs.jpg") }, QSize(1100, 800)));
        QTRY_VERIFY(!view()->FirstPicture().IsFullPicturePending());
        QVERIFY(!desk());
        QVERIFY(drop(view()->viewport(), m_dir.path()));
        QVERIFY(waitListed());
        QVERIFY(deskShown());
        QCOMPARE(desk()->Folder(), m_dir.path());
        QCOMPARE(desk()->ItemCount(), 6);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(drop(desk()->List()->viewport(), path("lone.jpg")));
        QVERIFY(!deskShown());
        QTRY_VERIFY(!view()->FirstPicture().IsFullPicturePending());
        QCOMPARE(view()->m_strPath, path("lone.jpg"));
        key(view(), QKeySequence(Qt::Key_Escape));
        QVERIFY(deskShown());
        QTemporaryDir other;
        QVERIFY(StereoScene(480, 360, 5).Eye(0).save(other.filePath("x_L.jpg"), "JPG", 90));
        QVERIFY(StereoScene(480, 360, 5).Eye(1).save(other.filePath("x_R.jpg"), "JPG", 90));
        QVERIFY(drop(desk()->List()->viewport(), other.path()));
        QVERIFY(waitListed());
        QCOMPARE(desk()->Folder(), other.path());
        QCOMPARE(shownNames(), QStringList({ "x_L.jpg+x_R.jpg" }));
        // On the bar above the items as well.
        QVERIFY(drop(desk(), m_dir.path()));
        QVERIFY(waitListed());
        QCOMPARE(desk()->Folder(), m_dir.path());
        QVERIFY(m_messages.isEmpty());
    }

    // An item opened from the desk, by Enter or by walking, is the recent-file list's top entry, a
    // pair as one entry of its two files.
    void openedItemsAreRecentFiles()
    {
        QVERIFY(startOnFolder());
        click(1);
        key(desk()->List(), QKeySequence(Qt::Key_Return));
        QVERIFY(!deskShown());
        QCOMPARE(recentTop(), QStringList({ path("b-left.jpg"), path("b-right.jpg") }));
        key(view(), QKeySequence(Qt::Key_PageDown));
        QCOMPARE(view()->m_strPath, path("lone.jpg"));
        QCOMPARE(recentTop(), QStringList({ path("lone.jpg") }));
        // And it opens again from there as the pair it was.
        QAction* pSecond = nullptr;
        for (QAction* pAction : frame()->findChildren<QAction*>())
            if (pAction->data().toUInt() == ID_FILE_MRU_FILE1 + 1)
                pSecond = pAction;
        QVERIFY(pSecond);
        pSecond->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(view()->m_strPath, path("b-left.jpg"));
        QCOMPARE(view()->m_pair.m_bmpRight.Width(), 480);
    }

    // A right click on an item offers the desk's commands, in the state the menus give them.
    void contextMenuOnItems()
    {
        QVERIFY(startOnFolder());
        const int nLone = rowNamed("lone.jpg");
        QMenu* pMenu = contextMenu(nLone);
        QVERIFY(pMenu);
        QCOMPARE(entries(pMenu),
            QStringList({ "打开", "配对 (greyed)", "取消配对 (greyed)", "批量处理... (greyed)" }));
        QCOMPARE(desk()->CurrentRow(), nLone);
        pMenu->close();
        // A right click inside the selection keeps it: the two lone pictures are paired.
        click(rowNamed("other.jpg"), Qt::ControlModifier);
        pMenu = contextMenu(rowNamed("other.jpg"));
        QVERIFY(pMenu);
        QCOMPARE(
            entries(pMenu), QStringList({ "打开", "配对", "取消配对 (greyed)", "批量处理... (greyed)" }));
        choose(pMenu, "配对");
        QCOMPARE(shownNames().at(2), QString("lone.jpg+other.jpg"));
        // A right click outside the selection acts on that item alone.
        pMenu = contextMenu(0);
        QVERIFY(pMenu);
        QCOMPARE(entries(pMenu), QStringList({ "打开", "配对 (greyed)", "取消配对", "批量处理..." }));
        QCOMPARE(desk()->SelectedItems().size(), 1);
        choose(pMenu, "取消配对");
        QCOMPARE(shownNames().mid(0, 2), QStringList({ "a_L.jpg", "a_R.jpg" }));
        pMenu = contextMenu(rowNamed("sbs.jpg"));
        QVERIFY(pMenu);
        choose(pMenu, "打开");
        QVERIFY(!deskShown());
        QTRY_VERIFY(!view()->FirstPicture().IsFullPicturePending());
        QCOMPARE(view()->m_strPath, path("sbs.jpg"));
    }

    // The cache keeps to its size: the entries used least recently go, in the background, once a
    // folder's thumbnails are drawn; an old entry used again is kept.
    void cacheKeptWithinItsLimit()
    {
        const QDir cache(CDeskThumbnails::CacheFolder());
        QDir(CDeskThumbnails::CacheFolder()).removeRecursively();
        QVERIFY(startOnFolder());
        QTRY_VERIFY_WITH_TIMEOUT(desk()->Thumbnails().IsDone(), 20000);
        cleanup();
        qint64 nInUse = 0;
        for (const QFileInfo& entry : cache.entryInfoList(QDir::Files))
            nInUse += entry.size();
        const auto setTime = [](const QString& strPath, const QDateTime& when) {
            QFile file(strPath);
            return file.open(QIODevice::ReadOnly)
                && file.setFileTime(when, QFileDevice::FileModificationTime);
        };
        // The lone picture's thumbnail was last used long ago, before four entries of no use now.
        const QString lone = CDeskThumbnails::CachePath(path("lone.jpg"));
        QVERIFY(setTime(lone, QDateTime(QDate(2019, 1, 1), QTime(12, 0), QTimeZone::utc())));
        QStringList junk;
        for (int i = 0; i < 4; ++i) {
            junk << cache.filePath(QStringLiteral("old%1.jpg").arg(i));
            QFile file(junk.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(64 * 1024, 'x'));
            file.close();
            QVERIFY(setTime(junk.last(), QDateTime(QDate(2021, 1, 1 + i), QTime(12, 0), QTimeZone::utc())));
        }
        CDeskThumbnails::SetCacheLimit(nInUse + 32 * 1024);
        QVERIFY(startOnFolder());
        QTRY_VERIFY_WITH_TIMEOUT(desk()->Thumbnails().IsDone(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::none_of(junk.begin(), junk.end(), [](const QString& p) { return QFile::exists(p); }), 10000);
        CDeskThumbnails::SetCacheLimit(CDeskThumbnails::kCacheBytes);
        QCOMPARE(desk()->Thumbnails().DecodedCount(), 0);
        for (int i = 0; i < desk()->ItemCount(); ++i)
            QVERIFY2(QFile::exists(CDeskThumbnails::CachePath(desk()->ItemAt(i).strFirst)),
                qPrintable(desk()->ItemAt(i).strFirst));
        QVERIFY(QFile::exists(lone));
    }

    void sortAndFilterByVerdict()
    {
        QVERIFY(startOnFolder());
        QTRY_VERIFY_WITH_TIMEOUT(
            desk()->Verdicts().IsDone() && desk()->Model().HasVerdict(desk()->ItemAt(0)), 120000);
        QCoreApplication::processEvents();
        const QString shifted = desk()->List()->model()->index(0, 0).data(CDeskModel::VerdictRole).toString();
        const QString aligned = desk()->List()->model()->index(1, 0).data(CDeskModel::VerdictRole).toString();
        QVERIFY2(shifted.contains("行误差 4") || shifted.contains("行误差 3"), qPrintable(shifted));
        QVERIFY2(aligned.contains("行误差 0"), qPrintable(aligned));
        auto* pSort = desk()->findChild<QComboBox*>("DeskSort");
        QVERIFY(pSort);
        pSort->setFocus();
        key(pSort, QKeySequence(Qt::Key_Down));
        key(pSort, QKeySequence(Qt::Key_Down));
        QCOMPARE(pSort->currentIndex(), int(CDeskView::ByRowsError));
        const QStringList sorted = shownNames();
        QCOMPARE(sorted.size(), 6);
        // The shifted pair after the aligned ones; the lone pictures, which have no verdict, last.
        QCOMPARE(sorted.indexOf("a_L.jpg+a_R.jpg"), 3);
        QCOMPARE(sorted.mid(4), QStringList({ "lone.jpg", "other.jpg" }));
        auto* pFilter = desk()->findChild<QComboBox*>("DeskFilter");
        pFilter->setCurrentIndex(CDeskView::LoneOnly);
        QCOMPARE(shownNames(), QStringList({ "lone.jpg", "other.jpg" }));
        pFilter->setCurrentIndex(CDeskView::WithWarnings);
        QVERIFY(shownNames().contains("a_L.jpg+a_R.jpg"));
        QVERIFY(!shownNames().contains("lone.jpg"));
    }
};

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    TestAppDesk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_desk.moc"
