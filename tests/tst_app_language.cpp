#include "StereoScene.h"

#include "app/AboutDlg.h"
#include "app/MainFrm.h"
#include "app/Translations.h"
#include "app/VizpairApp.h"
#include "app/VizpairDoc.h"
#include "framework/CommandTable.h"
#include "framework/DocTemplate.h"
#include "framework/MessageBox.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"
#include "view/Resource.h"
#include "view/SaveOptionsDlg.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// The interface's language: chosen from the user's locale, English from the program's own
// translation, Chinese with Qt's own dialogs and menus in Chinese too. CTest runs this test once
// under a Chinese (C) and once under an English locale; VIZPAIR_TEST_LANGUAGE says which.
class TestLanguage : public QObject {
    Q_OBJECT

private:
    static bool hasChinese(const QString& text)
    {
        for (QChar c : text)
            if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
                return true;
        return false;
    }

    // The first entry of a line edit's own context menu ("Undo"), as Qt shows it.
    static QString editMenuUndoText()
    {
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        return menu->actions().value(0) ? menu->actions().value(0)->text() : QString();
    }

private slots:
    void cleanup() { InstallTranslations(UiLanguage::Chinese); }

    void choose_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<bool>("english");
        QTest::newRow("C") << QStringList { "C" } << false;
        QTest::newRow("nothing") << QStringList() << false;
        QTest::newRow("Simplified Chinese") << QStringList { "zh-CN", "zh-Hans-CN" } << false;
        QTest::newRow("Chinese before English") << QStringList { "zh-TW", "en-US" } << false;
        QTest::newRow("English, US") << QStringList { "en-US", "en" } << true;
        QTest::newRow("English, Britain") << QStringList { "en-GB" } << true;
        QTest::newRow("English before Chinese") << QStringList { "en", "zh-CN" } << true;
        QTest::newRow("German only") << QStringList { "de-DE" } << false;
        QTest::newRow("German, then English") << QStringList { "de-DE", "de", "en-GB" } << true;
    }
    void choose()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(bool, english);
        QCOMPARE(ChooseUiLanguage(uiLanguages) == UiLanguage::English, english);
    }

    // Every text of the command tables that the user reads has its English.
    void tablesAreTranslated()
    {
        QVERIFY(InstallTranslations(UiLanguage::English));
        const CCommandTable& table = CCommandTable::Get();
        QStringList texts;
        for (const CommandInfo& info : table.Commands())
            texts << info.strMenuText << info.strString;
        std::function<void(const QList<MenuEntry>&)> addMenu = [&](const QList<MenuEntry>& entries) {
            for (const MenuEntry& entry : entries) {
                texts << entry.strText;
                addMenu(entry.children);
            }
        };
        for (int nMenu : { 128, 132 })
            addMenu(table.Menu(nMenu));
        QStringList untranslated;
        for (const QString& text : std::as_const(texts))
            if (hasChinese(text) && hasChinese(AfxTranslateResource(text)))
                untranslated << text;
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QStringLiteral(" | "))));
    }

    void qtsOwnTextsFollow()
    {
        QVERIFY(InstallTranslations(UiLanguage::Chinese));
        QVERIFY2(hasChinese(editMenuUndoText()), qPrintable(editMenuUndoText()));
        QVERIFY(InstallTranslations(UiLanguage::English));
        QVERIFY2(editMenuUndoText().startsWith(QStringLiteral("&Undo")), qPrintable(editMenuUndoText()));
    }

    // The window as an English user sees it: menus, entries with their keys, tool tips, the
    // question about unsaved work.
    void englishWindow()
    {
        QVERIFY(InstallTranslations(UiLanguage::English));
        QStandardPaths::setTestModeEnabled(true);
        CSingleDocTemplate<CMyVizpairDoc, CMainFrame, CMyVizpairView> docTemplate(IDR_MAINFRAME);
        QVERIFY(docTemplate.NewDocument());
        auto* pFrame = static_cast<CMainFrame*>(docTemplate.GetFrame());
        QStringList titles;
        for (QAction* pAction : pFrame->menuBar()->actions())
            titles << pAction->text();
        QCOMPARE(titles,
            (QStringList { QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&View"),
                QStringLiteral("&Help") }));
        QCOMPARE(pFrame->FindMenuAction(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo\tCtrl+Z"));
        QCOMPARE(
            pFrame->FindMenuAction(ID_ROTATE_CW)->text(), QStringLiteral("Rotate 90° Clockwise\tCtrl+R"));
        CToolBar* pBar = pFrame->m_wndToolBar;
        QCOMPARE(pBar->GetButton(pBar->CommandToIndex(ID_CROP_FREE))->toolTip(), QStringLiteral("Crop"));
        QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(0), QStringLiteral("Ready"));

        QString question;
        SetMessageBoxResponder([&](const QString& strText, unsigned) {
            question = strText;
            return int(IDCANCEL);
        });
        auto* pView = static_cast<CMyVizpairView*>(pFrame->GetActiveView());
        QGuiApplication::clipboard()->setImage(QImage(QSize(4, 2), QImage::Format_RGB32));
        pView->History().OnEditPaste();
        QVERIFY(!pFrame->close());
        SetMessageBoxResponder({});
        QCOMPARE(question, QStringLiteral("Save changes to Untitled?"));
    }

    void textsFit_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }
    // Every text is whole in either language: the labels and buttons of the save options and the
    // About box, and the status panes after an alignment (its findings in pane 0, the picture and
    // its crop in panes 1 and 2) in a window of the first size on a screen 1280 pixels wide.
    void textsFit()
    {
        QFETCH(bool, english);
        QVERIFY(InstallTranslations(english ? UiLanguage::English : UiLanguage::Chinese));

        CSaveOptionsDlg options;
        CAboutDlg about;
        for (QDialog* pDialog : { static_cast<QDialog*>(&options), static_cast<QDialog*>(&about) }) {
            const QList<QWidget*> controls
                = pDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget* pControl : controls) {
                const QString name = pDialog->objectName() + QLatin1Char('/') + pControl->objectName();
                QVERIFY2(pDialog->rect().contains(pControl->geometry()), qPrintable(name));
                if (auto* pLabel = qobject_cast<QLabel*>(pControl); pLabel && !pLabel->text().isEmpty())
                    QVERIFY2(
                        pLabel->width() >= pLabel->sizeHint().width(), qPrintable(name + pLabel->text()));
                if (auto* pButton = qobject_cast<QPushButton*>(pControl))
                    QVERIFY2(pButton->width() > pButton->fontMetrics().horizontalAdvance(pButton->text()),
                        qPrintable(name));
                for (QWidget* pOther : controls)
                    QVERIFY2(pOther == pControl || !pOther->geometry().intersects(pControl->geometry()),
                        qPrintable(name + QLatin1String(" overlaps ") + pOther->objectName()));
            }
        }

        QStandardPaths::setTestModeEnabled(true);
        CSingleDocTemplate<CMyVizpairDoc, CMainFrame, CMyVizpairView> docTemplate(IDR_MAINFRAME);
        QVERIFY(docTemplate.NewDocument());
        auto* pFrame = static_cast<CMainFrame*>(docTemplate.GetFrame());
        pFrame->resize(960, 675);
        pFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(pFrame));
        auto* pView = static_cast<CMyVizpairView*>(pFrame->GetActiveView());
        QTemporaryDir dir;
        const StereoScene scene(400, 300);
        const QString left = dir.filePath(QStringLiteral("l.png")),
                      right = dir.filePath(QStringLiteral("r.png"));
        QVERIFY(scene.Eye(0).save(left)
            && scene.Eye(1, scene.Misalignment(-1.25, 1.02, QPointF(0, -7))).save(right));
        CDC dc;
        pView->m_pair.LoadPair(left, right, &dc);
        QVERIFY(pView->m_pair.m_bLoaded);
        QStringList messages;
        SetMessageBoxResponder([&](const QString& strText, unsigned) {
            messages << strText;
            return int(IDOK);
        });
        QVERIFY(pView->OnCmdMsg(ID_AUTO_ALIGN));
        SetMessageBoxResponder({});
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
        // Panes 1 and 2 as the paint and the alignment left them.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        for (int nPane = 0; nPane < 3; ++nPane) {
            const QLabel* pPane = pFrame->m_wndStatusBar->GetPane(nPane);
            const QString text = pPane->text();
            QVERIFY2(text.contains(QLatin1Char(nPane == 2 ? ':' : '%')), qPrintable(text));
            QVERIFY2(pPane->contentsRect().width() - 2 * pPane->margin()
                    >= pPane->fontMetrics().horizontalAdvance(text),
                qPrintable(QStringLiteral("pane %1 (%2 pixels): %3")
                               .arg(nPane)
                               .arg(pPane->contentsRect().width())
                               .arg(text)));
        }
    }

    // What the locale the test runs under gives, the way the program starts.
    void systemLocale()
    {
        const QByteArray expected = qgetenv("VIZPAIR_TEST_LANGUAGE");
        if (expected.isEmpty())
            QSKIP("run by CTest under a chosen locale");
        const UiLanguage language = ChooseUiLanguage(QLocale::system().uiLanguages());
        QCOMPARE(language == UiLanguage::English, expected == "en");
        QVERIFY(InstallTranslations(language));
        QCOMPARE(AfxLoadString(57345), expected == "en" ? QStringLiteral("Ready") : QStringLiteral("就绪"));
    }
};

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({}); // the test's own arguments name no picture
    TestLanguage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_language.moc"
