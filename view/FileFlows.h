#pragma once

#include "engine/core/WarningLog.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <vector>

class CCmdUI;
class CMyVizpairView;
class CStereoPair;

// The file flows of the view: open, open a left and a right picture, save, export, drop and the
// command line; and what the open file was read from, which an export never replaces.
class CFileFlows {
    Q_DECLARE_TR_FUNCTIONS(CMyVizpairView)
public:
    explicit CFileFlows(CMyVizpairView& view);

    void OnOpenFile();
    void OnOpenPair();
    void OnSaveFile();
    // Writes the pair with its edits in a format chosen by file type (stereo photo file, MPO, JPS or a
    // picture for viewing) at the size and quality of the save options.
    void OnExportFile();
    // 批量处理: the pair shown, as one item.
    void OnBatchProcess();
    void OnUpdateBatchProcess(CCmdUI* pCmdUI);
    void OnDropFiles(const QStringList& paths);
    // The command line's file (or left and right picture), after the framework's initial update.
    void OpenCommandLine();
    // Loads the file by its content and extension (MPO, stereo photo file, JPS or side-by-side picture) and
    // captions the window with its path: drops, the command line and recent files.
    bool OpenFile(const QString& strPathName);
    // Two paths are a left and a right picture, opened as a pair (a recent entry of a pair).
    bool OpenPairFiles(const QStringList& paths);
    // The name patterns of the pictures and stereo files the open dialog offers.
    static QStringList OpenPatterns();
    // "Vizpair - " and the name, with the modified mark when the picture has unsaved work.
    void SetFileCaption(const QString& strName);
    // Loads a left and a right picture and, when that worked, makes the left one the view's file
    // under the caption strCaption; gives whether it worked (a failure has said why).
    bool OpenPairAs(const QString& strLeft, const QString& strRight, const QString& strCaption);
    // Opens the open file again when its right eye was drawn from a depth (after asking to save
    // unsaved work); false when it was not, or the user kept it.
    bool ReopenDrawnFromDepth();

    // The name of the picture shown; empty for none or a pasted one.
    const QString& Title() const { return m_strTitle; }
    // A picture that came from no file (a pasted one) is shown.
    void ForgetFile();

private:
    // The first picture, once its full decode is there, is taken as a plain load is.
    friend class CFirstPicture;

    // Loads strPath by the reader the extension chooses and, when that worked, makes it the view's
    // file under the caption strCaption; gives whether it worked (a failure has said why). With bRgbd
    // the picture is read as RGB-D whatever its name.
    bool OpenAs(
        const QString& strPath, const QString& strLowerExt, const QString& strCaption, bool bRgbd = false);
    // Makes the pair's last load the view's file under strCaption when it worked, else says why.
    bool TakeOpenedFile(const QString& strPath, const QString& strCaption);
    // The same for a pair opened from a left and a right picture.
    bool TakeOpenedPair(const QString& strLeft, const QString& strRight, const QString& strCaption);
    // What the load of the picture just taken had to make up (a damaged file), in pane 0; a new
    // picture without any takes away what an earlier one said there.
    void ShowLoadWarnings(const std::vector<CWarningLog::Warning>& warnings);
    // The offset between the eyes that an opened MPO or spatial HEIC records (a camera's parallax, a
    // spatial photo's window) as the first step of the history, so that the user can undo it; the
    // file as opened counts as saved.
    void TakeRecordedOffset(const QString& strPath);

    CMyVizpairView& m_view;
    CStereoPair& m_pair; // the view's
    // How the open file was opened, so that it can be opened again the same way (a new depth budget).
    bool m_bOpenedAsRgbd = false;
    QString m_strOpenedExt;
    QString m_strOpenedCaption;
    QString m_strTitle;
    QStringList m_sourcePaths; // the files the pair shown was read from, which an export never replaces
    bool m_bLoadWarningShown = false;
};
