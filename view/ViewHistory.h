#pragma once

#include "view/EditHistory.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

class CCmdUI;
class CEditStep;
class CMyVizpairView;
class CStereoPair;

// The view's editing history: every edit of the pair as one step, undo and redo, the question before
// unsaved work is dropped, the clipboard, and walking the pictures of the current file's folder.
class CViewHistory {
    Q_DECLARE_TR_FUNCTIONS(CMyVizpairView)
public:
    explicit CViewHistory(CMyVizpairView& view);

    // Applies an edit of the pair and keeps it as one step of the editing history (its redo runs
    // now). Every edit of the pair comes through here, later kinds of edit too; a step that keeps
    // what it changes (the previous eye picture of an alignment, say) undoes like any other.
    // Without a pair the edit is applied and not kept: there is no picture whose work it could lose.
    void PushEdit(std::unique_ptr<CEditStep> pCommand);
    const CEditHistory& Steps() const { return m_history; }
    CEditHistory& Steps() { return m_history; }
    void OnEditUndo();
    void OnEditRedo();
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnUpdateEditRedo(CCmdUI* pCmdUI);
    // Copies what the view shows (the composite) to the clipboard as a picture.
    void OnEditCopy();
    // Opens a picture on the clipboard as a side-by-side picture, as unsaved work.
    void OnEditPaste();
    // Asks about unsaved work; true when the caller may go on.
    bool SaveModified();
    // Page Up and Page Down: the picture before or after the current file in its folder.
    void OnPrevImage();
    void OnNextImage();
    // A new picture is shown: the history starts again. A picture the user opened is fitted to the
    // window when it is larger, else shown at 100 %; bOpened false keeps the zoom as it is.
    void OnPictureLoaded(bool bOpened);
    // A picture of the shown size W x H is new: fitted to the window when larger, else at 100 %.
    void FitNewPicture(qint64 nWidth, qint64 nHeight);
    // The title the question about unsaved work names: the file's name, or 无标题.
    QString GetTitle() const;

private:
    // Opens the picture nStep places on in the current file's folder, after asking about unsaved work.
    void OpenNeighbour(int nStep);
    CMyVizpairView& m_view;
    CStereoPair& m_pair; // the view's
    CEditHistory m_history;
};
