#pragma once

#include "framework/CmdTarget.h"

#include <QObject>

// The document of the single-document template: a stop on the command route between the view and
// the frame, and the modified flag. The pictures themselves live in the view's pair.
class CDocument : public QObject, public CCmdTarget {
    Q_OBJECT
public:
    CDocument();
    ~CDocument() override;

    // Empties the document for a new one; false ends the new-document road.
    virtual bool OnNewDocument();
    virtual void DeleteContents();

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

private:
    bool m_bModified = false;
};
