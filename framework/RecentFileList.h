#pragma once

#include <QString>
#include <QStringList>

class QAction;
class QMenu;

// The list of recently opened documents, kept in the application's settings under one section with one value
// per entry ("File1", "File2", ...), most recent first. An entry is one file, or several opened together
// (a left and a right picture), kept as a list of paths.
class CRecentFileList {
public:
    CRecentFileList(unsigned nStartID, const QString& strSection, const QString& strEntryFormat, int nSize,
        int nMaxDisplayLength);

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_arrNames.size(); }
    QString operator[](int nIndex) const { return m_arrNames.value(nIndex); }
    const QStringList& Names() const { return m_arrNames; }

    // Puts the path at the top, moving it there when it is listed already; the oldest falls off.
    void Add(const QString& strPathName);
    // The same for files opened together, in their order.
    void Add(const QStringList& paths);
    // The paths of an entry as operator[] and Names() give it.
    static QStringList EntryPaths(const QString& strEntry);
    void Remove(int nIndex);

    void ReadList();
    void WriteList() const;

    // The text of an entry in the menu: "&1 " and the path shortened to the display length, with any
    // "&" of the path doubled.
    QString GetDisplayName(int nIndex) const;
    // A path shortened to at most nMaxLength characters: the root, "...", and as many of the last
    // components as fit; a name too long on its own is cut and ends in "...".
    static QString AbbreviatePath(const QString& strPath, int nMaxLength);

    // Fills the menu from the placeholder entry on: the placeholder shows the first file (or its own
    // greyed text when the list is empty) and the other files follow it.
    void UpdateMenu(QMenu* pMenu, QAction* pPlaceholder, const QString& strEmptyText) const;

private:
    unsigned m_nStartID;
    QString m_strSection;
    QString m_strEntryFormat;
    int m_nSize;
    int m_nMaxDisplayLength;
    QStringList m_arrNames;
};
