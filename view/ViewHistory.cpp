#include "view/ViewHistory.h"

#include "framework/CommandIds.h"
#include "framework/FileErrorReport.h"
#include "framework/MessageBox.h"
#include "framework/ReasonTexts.h"
#include "framework/WaitCursor.h"
#include "view/EditStep.h"
#include "view/FileFlows.h"
#include "view/FirstPicture.h"
#include "view/PictureFolder.h"
#include "view/ViewDepth.h"
#include "view/VizpairView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

CViewHistory::CViewHistory(CMyVizpairView& view)
    : m_view(view)
    , m_pair(view.m_pair)
{ }

void CViewHistory::PushEdit(std::unique_ptr<CEditStep> pCommand)
{
    if (!pCommand)
        return;
    if (!m_pair.m_bLoaded) {
        pCommand->redo();
        m_view.Invalidate();
        return;
    }
    // The history runs the step's redo and, through indexChanged, repaints.
    m_history.Push(std::move(pCommand));
}

void CViewHistory::OnEditUndo()
{
    if (m_history.CanUndo())
        m_history.Undo();
}

void CViewHistory::OnEditRedo()
{
    if (m_history.CanRedo())
        m_history.Redo();
}

void CViewHistory::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_history.CanUndo());
}

void CViewHistory::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_history.CanRedo());
}

QString CViewHistory::GetTitle() const
{
    return m_view.Files().Title().isEmpty() ? tr("无标题") : m_view.Files().Title();
}

bool CViewHistory::SaveModified()
{
    // While a first picture is shown, the user has already answered for the pair it replaces.
    if (!m_pair.m_bLoaded || m_history.IsClean() || m_view.FirstPicture().IsFullPicturePending())
        return true;
    switch (AfxSaveChangesBox(tr("保存对 %1 的更改吗？").arg(GetTitle()))) {
    case IDYES:
        // A save that is cancelled or fails keeps the work, and whatever was about to happen waits.
        m_view.Files().OnSaveFile();
        return m_history.IsClean();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void CViewHistory::OnPictureLoaded(bool bOpened)
{
    m_history.Clear();
    m_view.Depth().DepthMayHaveChanged();
    if (!bOpened)
        return;
    FitNewPicture(qint64(m_pair.m_nOutWidth) * (m_pair.m_nMode == CStereoPair::SideBySide ? 2 : 1),
        m_pair.m_nOutHeight);
}

void CViewHistory::FitNewPicture(qint64 nWidth, qint64 nHeight)
{
    // The first view of a picture: all of it when it is larger than the window, else its own pixels.
    const QSize client = m_view.ClientSizeFor(QSize(0, 0));
    m_view.m_bFitWindow = nWidth > client.width() || nHeight > client.height();
    if (!m_view.m_bFitWindow) {
        m_view.m_nZoomIndex = CMyVizpairView::kActualSizeIndex;
        m_view.m_fScale = CMyVizpairView::s_zoomTable[m_view.m_nZoomIndex];
    }
    m_view.Invalidate();
}

void CViewHistory::OnEditCopy()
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

void CViewHistory::OnEditPaste()
{
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    if (!pData || !pData->hasImage())
        return;
    const QImage picture = qvariant_cast<QImage>(pData->imageData());
    if (picture.isNull() || !m_view.SaveModified())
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
        m_view.Files().ForgetFile();
        OnPictureLoaded(true);
        // Nothing on disk holds this picture yet: it counts as unsaved work until saved.
        m_history.ResetClean();
        m_view.Files().SetFileCaption(GetTitle());
    });
}

void CViewHistory::OnPrevImage()
{
    OpenNeighbour(-1);
}

void CViewHistory::OnNextImage()
{
    OpenNeighbour(1);
}

void CViewHistory::OpenNeighbour(int nStep)
{
    if (m_view.m_strPath.isEmpty())
        return;
    const QString strPath = NeighbourPicture(m_view.m_strPath, nStep, CFileFlows::OpenPatterns());
    if (strPath.isEmpty() || !m_view.SaveModified())
        return;
    m_view.OpenFile(strPath);
}
