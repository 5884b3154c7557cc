// The editing history, the question before unsaved work is dropped, the clipboard, and walking the
// pictures of the current file's folder.
#include "view/VizpairView.h"

#include "framework/CommandIds.h"
#include "framework/FileErrorReport.h"
#include "framework/MessageBox.h"
#include "framework/ReasonTexts.h"
#include "framework/WaitCursor.h"
#include "view/EditStep.h"
#include "view/PictureFolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void CMyVizpairView::PushEdit(std::unique_ptr<CEditStep> pCommand)
{
    if (!pCommand)
        return;
    if (!m_pair.m_bLoaded) {
        pCommand->redo();
        Invalidate();
        return;
    }
    // The history runs the step's redo and, through indexChanged, repaints.
    m_history.Push(std::move(pCommand));
}

void CMyVizpairView::OnEditUndo()
{
    if (m_history.CanUndo())
        m_history.Undo();
}

void CMyVizpairView::OnEditRedo()
{
    if (m_history.CanRedo())
        m_history.Redo();
}

void CMyVizpairView::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_history.CanUndo());
}

void CMyVizpairView::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_history.CanRedo());
}

QString CMyVizpairView::GetTitle() const
{
    return m_strTitle.isEmpty() ? tr("无标题") : m_strTitle;
}

bool CMyVizpairView::SaveModified()
{
    // While a first picture is shown, the user has already answered for the pair it replaces.
    if (!m_pair.m_bLoaded || m_history.IsClean() || m_pPending)
        return true;
    switch (AfxSaveChangesBox(tr("保存对 %1 的更改吗？").arg(GetTitle()))) {
    case IDYES:
        // A save that is cancelled or fails keeps the work, and whatever was about to happen waits.
        OnSaveFile();
        return m_history.IsClean();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void CMyVizpairView::OnPictureLoaded(bool bOpened)
{
    m_history.Clear();
    DepthMayHaveChanged();
    if (!bOpened)
        return;
    FitNewPicture(qint64(m_pair.m_nOutWidth) * (m_pair.m_nMode == CStereoPair::SideBySide ? 2 : 1),
        m_pair.m_nOutHeight);
}

void CMyVizpairView::FitNewPicture(qint64 nWidth, qint64 nHeight)
{
    // The first view of a picture: all of it when it is larger than the window, else its own pixels.
    const QSize client = ClientSizeFor(QSize(0, 0));
    m_bFitWindow = nWidth > client.width() || nHeight > client.height();
    if (!m_bFitWindow) {
        m_nZoomIndex = kActualSizeIndex;
        m_fScale = s_zoomTable[m_nZoomIndex];
    }
    Invalidate();
}

void CMyVizpairView::OnEditCopy()
{
    if (!m_pair.m_bLoaded)
        return;
    const CBitmap* pComposite = m_pair.GetCompositeDC()->GetBitmap();
    const int nWidth = m_pair.m_nOutWidth * (m_pair.m_nMode == CStereoPair::SideBySide ? 2 : 1);
    const int nHeight = m_pair.m_nOutHeight;
    if (!pComposite || nWidth <= 0 || nHeight <= 0 || nWidth > pComposite->Width()
        || nHeight > pComposite->Height())
        return;
    QGuiApplication::clipboard()->setImage(pComposite->Image().copy(0, 0, nWidth, nHeight));
}

void CMyVizpairView::OnEditPaste()
{
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    if (!pData || !pData->hasImage())
        return;
    const QImage picture = qvariant_cast<QImage>(pData->imageData());
    if (picture.isNull() || !SaveModified())
        return;
    AfxGuard([&] {
        CWaitCursor wait;
        m_pair.LoadSideBySide(picture, QString());
        if (m_pair.LastLoadError() != LoadError::None) {
            // No file to name: say what was pasted.
            AfxMessageBox(
                tr("无法粘贴剪贴板上的图片：%1").arg(LoadErrorReason(m_pair.LastLoadError())), MB_ICONSTOP);
            return;
        }
        m_strPath.clear();
        m_sourcePaths.clear();
        m_strTitle.clear();
        OnPictureLoaded(true);
        // Nothing on disk holds this picture yet: it counts as unsaved work until saved.
        m_history.ResetClean();
        SetFileCaption(GetTitle());
    });
}

void CMyVizpairView::OnPrevImage()
{
    OpenNeighbour(-1);
}

void CMyVizpairView::OnNextImage()
{
    OpenNeighbour(1);
}

void CMyVizpairView::OpenNeighbour(int nStep)
{
    if (m_strPath.isEmpty())
        return;
    const QString strPath = NeighbourPicture(m_strPath, nStep, OpenPatterns());
    if (strPath.isEmpty() || !SaveModified())
        return;
    OpenFile(strPath);
}
