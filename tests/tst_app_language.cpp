#include "app/MainFrm.h"
#include "app/Translations.h"
#include "app/VizpairApp.h"
#include "app/VizpairDoc.h"
#include "framework/CommandTable.h"
#include "framework/DocTemplate.h"
#include "framework/MessageBox.h"
#include "framework/ToolBar.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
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
        QCOMPARE(pFrame->GetMessageText(), QStringLiteral("Ready"));

        QString question;
        SetMessageBoxResponder([&](const QString& strText, unsigned) {
            question = strText;
            return int(IDCANCEL);
        });
        auto* pView = static_cast<CMyVizpairView*>(pFrame->GetActiveView());
        QGuiApplication::clipboard()->setImage(QImage(QSize(4, 2), QImage::Format_RGB32));
        pView->OnEditPaste();
        QVERIFY(!pFrame->close());
        SetMessageBoxResponder({});
        QCOMPARE(question, QStringLiteral("Save changes to Untitled?"));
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
    TestLanguage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_language.moc"
