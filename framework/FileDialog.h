#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// The open and save file dialogs, taking the program's filter strings ("Text|*.a;*.b|Text|*.*||").
// Tests answer them without a window through SetTestResponder.
class CFileDialog {
public:
    // bOpenFileDialog: true for an open dialog (a name that does not exist is accepted and handed
    // on), false for a save dialog (asks before replacing an existing file).
    CFileDialog(bool bOpenFileDialog, const QString& strFilter, QWidget* pParentWnd = nullptr);
    ~CFileDialog();

    // IDOK when the user confirmed a name, else IDCANCEL. The same object shown again starts in
    // the folder of the last confirmed choice, with its name and filter selected; a new one starts
    // in the folder of the last name confirmed in any file dialog, which the settings keep.
    int DoModal();

    // What the dialog asks for, as its title; empty leaves the platform's own ("Open", "Save As").
    void SetTitle(const QString& strTitle) { m_strTitle = strTitle; }
    const QString& GetTitle() const { return m_strTitle; }
    // The folder the dialog starts in; empty when nothing was chosen yet (the working folder).
    QString GetInitialFolder() const;

    // The name the dialog offers when it opens (in that file's folder); empty offers none.
    void SetPathName(const QString& strPathName) { m_strPathName = strPathName; }
    QString GetPathName() const; // full path
    QString GetFileName() const; // name with extension, no folder
    QString GetFileExt() const; // extension without the point; empty when the name has none
    QString GetFileTitle() const; // name without folder and without its last point and what follows

    // The file type chosen in the dialog: the index of its pair in the filter string, from 0. Set
    // before showing, it is the type the dialog starts with.
    int GetFilterIndex() const { return m_nFilterIndex; }
    void SetFilterIndex(int nIndex) { m_nFilterIndex = nIndex; }

    bool IsOpenDialog() const { return m_bOpen; }
    // Whether a save dialog asks before a file of the chosen name is replaced (it does unless told
    // otherwise; a caller that may refuse the name asks once it knows).
    void SetOverwritePrompt(bool bPrompt) { m_bOverwritePrompt = bPrompt; }
    const QString& Filter() const { return m_strFilter; }

    // The filter in Qt's syntax: "Text (*.a *.b);;Text (*)".
    static QStringList ConvertFilter(const QString& strFilter);

    // A responder answers every dialog instead of a window: it gets the dialog and the path it starts
    // with (the last confirmed choice, or the name offered; empty when none) and gives the path chosen, or an
    // empty string to cancel; it may choose a file type with SetFilterIndex.
    using Responder = std::function<QString(CFileDialog& dialog, const QString& strLastPath)>;
    static void SetTestResponder(Responder responder);

private:
    bool m_bOpen;
    QString m_strFilter;
    QWidget* m_pParentWnd;
    QString m_strTitle;
    QString m_strPathName;
    int m_nFilterIndex = 0;
    bool m_bOverwritePrompt;
};
