#pragma once

#include "framework/CmdTarget.h"

#include <QObject>
#include <QString>

class CArchive;

// A document of the single-document template: its path, its modified flag and its contents, read
// through Serialize.
class CDocument : public QObject, public CCmdTarget {
    Q_OBJECT
public:
    CDocument();
    ~CDocument() override;

    // Empties the document for a new one; false ends the new-document road.
    virtual bool OnNewDocument();
    // Opens the file for reading, hands it to Serialize when it is not empty and closes it.
    // A file that cannot be opened or read raises CFileException.
    virtual bool OnOpenDocument(const QString& strPathName);
    virtual void DeleteContents();
    virtual void Serialize(CArchive& ar);

    const QString& GetPathName() const { return m_strPathName; }
    // Records the path; with bAddToMRU it goes to the top of the recent-file list.
    virtual void SetPathName(const QString& strPathName, bool bAddToMRU = true);
    const QString& GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& strTitle) { m_strTitle = strTitle; }

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

private:
    QString m_strPathName;
    QString m_strTitle;
    bool m_bModified = false;
};
