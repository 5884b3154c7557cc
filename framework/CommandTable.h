#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// The user-interface tables compiled in from res/: commands with their menu texts, prompts and
// toolbar slots (commands.tsv), menus (menus.txt), accelerators (accelerators.txt) and strings
// (strings.tsv). Menus, toolbar, prompts and accelerators are all built from these, so a command is
// added in one row.

struct CommandInfo {
    unsigned nID = 0;
    QString strName;
    QString strMenuText; // empty when the command has no entry in the main menu
    QString strString; // the command's string: prompt, then after a line break the tool tip
    bool bHasString = false;
    int nToolbarSlot = 0; // 1-based, 0 for none
    QString strImage; // file name under res/icons without extension
};

struct MenuEntry {
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    unsigned nID = 0;
    QString strText;
    bool bGreyed = false;
    QList<MenuEntry> children; // for a pop-up
};

struct AcceleratorEntry {
    QKeySequence key;
    unsigned nID = 0;
};

struct ToolbarSlot {
    unsigned nID = 0; // 0 (ID_SEPARATOR) for a separator
    QString strImage;
};

class CCommandTable {
public:
    static const CCommandTable& Get();

    const CommandInfo* Find(unsigned nID) const;
    // 0 when no command has the name.
    unsigned IdByName(const QString& strName) const;
    const QList<CommandInfo>& Commands() const { return m_commands; }

    // The top-level pop-ups of a menu resource; empty for an unknown resource.
    QList<MenuEntry> Menu(int nResourceId) const;
    // The accelerator table and the toolbar of the main window.
    const QList<AcceleratorEntry>& Accelerators() const { return m_accelerators; }
    QList<ToolbarSlot> Toolbar() const;

    // A string by number or by key ("100.caption"): commands' strings and the others. False when
    // there is none.
    bool LookupString(const QString& strKey, QString* pText) const;

    // Problems met while reading the tables (unknown names, bad lines); empty when all is well.
    const QStringList& Errors() const { return m_errors; }

private:
    CCommandTable();
    void ReadCommands();
    void ReadMenus();
    void ReadAccelerators();
    void ReadStrings();

    QList<CommandInfo> m_commands;
    QList<QPair<int, QList<MenuEntry>>> m_menus;
    QList<AcceleratorEntry> m_accelerators;
    QList<QPair<QString, QString>> m_strings;
    QStringList m_errors;
};

// A text of the tables in the interface's language: the tables are written in Chinese, and the
// installed translation gives the others (context "resources").
QString AfxTranslateResource(const QString& strText);

// The whole string of a number, translated; empty when there is none.
QString AfxLoadString(unsigned nID);
QString AfxLoadString(const QString& strKey);
// The part of a command's string shown in status pane 0 (before the first line break); empty when
// the command has no string.
QString AfxLoadPrompt(unsigned nID);
// The tool tip of a toolbar button (after the first line break); empty when there is none.
QString AfxLoadToolTip(unsigned nID);
