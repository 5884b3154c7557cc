#include "view/VizpairView.h"

#include "framework/Resources.h"
#include "view/DisplayModes.h"
#include "view/EditStep.h"
#include "view/FileFlows.h"
#include "view/FirstPicture.h"
#include "view/Resource.h"
#include "view/ViewDepth.h"
#include "view/ViewHistory.h"
#include "view/ViewTools.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

const float CMyVizpairView::s_zoomTable[kZoomSteps] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f,
    1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f, 3.0f, 3.25f, 3.5f, 3.75f, 4.0f };

template <> CMyVizpairView& CMyVizpairView::Part<CMyVizpairView>()
{
    return *this;
}
template <> CFileFlows& CMyVizpairView::Part<CFileFlows>()
{
    return Files();
}
template <> CViewHistory& CMyVizpairView::Part<CViewHistory>()
{
    return History();
}
template <> CViewTools& CMyVizpairView::Part<CViewTools>()
{
    return Tools();
}
template <> CViewDepth& CMyVizpairView::Part<CViewDepth>()
{
    return Depth();
}
template <> CDisplayModes& CMyVizpairView::Part<CDisplayModes>()
{
    return Display();
}

// Opening a file takes over from a first picture on screen; every other command waits for the full one.
BEGIN_MESSAGE_MAP(CMyVizpairView, CScrollView)
ON_COMMAND(ID_FILE_OPEN, CMyVizpairView::Forward<&CFileFlows::OnOpenFile>)
ON_COMMAND(ID_FILE_OPEN_PAIR, CMyVizpairView::Forward<&CFileFlows::OnOpenPair>)
ON_COMMAND(ID_FILE_SAVE, CMyVizpairView::AfterFullPicture<&CFileFlows::OnSaveFile>)
ON_COMMAND(ID_FILE_EXPORT, CMyVizpairView::AfterFullPicture<&CFileFlows::OnExportFile>)
ON_COMMAND(ID_FILE_BATCH, CMyVizpairView::AfterFullPicture<&CFileFlows::OnBatchProcess>)
ON_UPDATE_COMMAND_UI(ID_FILE_BATCH, CMyVizpairView::ForwardUpdate<&CFileFlows::OnUpdateBatchProcess>)
ON_COMMAND(ID_CROP_FREE, CMyVizpairView::AfterFullPicture<&CViewTools::OnCropFree>)
ON_COMMAND(ID_CROP_1_1, CMyVizpairView::AfterFullPicture<&CViewTools::OnCrop11>)
ON_COMMAND(ID_CROP_5_3, CMyVizpairView::AfterFullPicture<&CViewTools::OnCrop53>)
ON_COMMAND(ID_CROP_4_3, CMyVizpairView::AfterFullPicture<&CViewTools::OnCrop43>)
ON_COMMAND(ID_CROP_3_2, CMyVizpairView::AfterFullPicture<&CViewTools::OnCrop32>)
ON_COMMAND(ID_CROP_RESET, CMyVizpairView::AfterFullPicture<&CViewTools::OnCropReset>)
ON_COMMAND(ID_SWAP_EYES, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnSwapEyes>)
ON_COMMAND(ID_SHIFT_RIGHT, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnShiftRight>)
ON_COMMAND(ID_SHIFT_LEFT, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnShiftLeft>)
ON_COMMAND(ID_SHIFT_DOWN, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnShiftDown>)
ON_COMMAND(ID_SHIFT_UP, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnShiftUp>)
ON_COMMAND(ID_ROTATE_CCW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnRotateCcw>)
ON_COMMAND(ID_ROTATE_CW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnRotateCw>)
ON_COMMAND(ID_VIEW_ANAGLYPH, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewAnaglyph>)
ON_COMMAND(ID_VIEW_SIDE_BY_SIDE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewSideBySide>)
ON_COMMAND(ID_VIEW_FIT_WINDOW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewFitWindow>)
ON_COMMAND(ID_VIEW_ACTUAL_SIZE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewActualSize>)
ON_COMMAND(ID_ZOOM_IN_TOOL, CMyVizpairView::AfterFullPicture<&CViewTools::OnZoomInTool>)
ON_COMMAND(ID_ZOOM_OUT_TOOL, CMyVizpairView::AfterFullPicture<&CViewTools::OnZoomOutTool>)
ON_COMMAND(ID_PREV_IMAGE, CMyVizpairView::AfterFullPicture<&CViewHistory::OnPrevImage>)
ON_COMMAND(ID_NEXT_IMAGE, CMyVizpairView::AfterFullPicture<&CViewHistory::OnNextImage>)
ON_COMMAND(ID_AUTO_ALIGN, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnAutoAlign>)
ON_COMMAND(ID_RIGHT_TURN_CW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnTurnRightEyeCw>)
ON_COMMAND(ID_RIGHT_TURN_CCW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnTurnRightEyeCcw>)
ON_COMMAND(ID_RIGHT_ENLARGE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnEnlargeRightEye>)
ON_COMMAND(ID_RIGHT_REDUCE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnReduceRightEye>)
ON_COMMAND(ID_VIEW_DUBOIS, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewDubois>)
ON_COMMAND(ID_VIEW_GRAY, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewGray>)
ON_COMMAND(ID_VIEW_WIGGLE, CMyVizpairView::AfterFullPicture<&CDisplayModes::OnViewWiggle>)
ON_COMMAND(ID_VIEW_FULL_SCREEN, CMyVizpairView::AfterFullPicture<&CDisplayModes::OnViewFullScreen>)
ON_COMMAND(ID_VIEW_FULL_ROWS, CMyVizpairView::AfterFullPicture<&CDisplayModes::OnViewFullRows>)
ON_COMMAND(ID_VIEW_FULL_COLUMNS, CMyVizpairView::AfterFullPicture<&CDisplayModes::OnViewFullColumns>)
ON_COMMAND(
    ID_VIEW_FULL_CHECKERBOARD, CMyVizpairView::AfterFullPicture<&CDisplayModes::OnViewFullCheckerboard>)
ON_COMMAND(ID_FILE_PRINT, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnFilePrint>)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnFilePrint>)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnFilePrint>)
ON_COMMAND(ID_EDIT_UNDO, CMyVizpairView::AfterFullPicture<&CViewHistory::OnEditUndo>)
ON_COMMAND(ID_EDIT_REDO, CMyVizpairView::AfterFullPicture<&CViewHistory::OnEditRedo>)
ON_COMMAND(ID_EDIT_COPY, CMyVizpairView::AfterFullPicture<&CViewHistory::OnEditCopy>)
ON_COMMAND(ID_EDIT_PASTE, CMyVizpairView::AfterFullPicture<&CViewHistory::OnEditPaste>)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, CMyVizpairView::ForwardUpdate<&CViewHistory::OnUpdateEditUndo>)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, CMyVizpairView::ForwardUpdate<&CViewHistory::OnUpdateEditRedo>)
ON_UPDATE_COMMAND_UI(ID_VIEW_ANAGLYPH, CMyVizpairView::OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI(ID_VIEW_SIDE_BY_SIDE, CMyVizpairView::OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI(ID_VIEW_DUBOIS, CMyVizpairView::OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI(ID_VIEW_GRAY, CMyVizpairView::OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI(ID_VIEW_WIGGLE, CMyVizpairView::ForwardUpdate<&CDisplayModes::OnUpdateWiggle>)
ON_UPDATE_COMMAND_UI(ID_VIEW_FIT_WINDOW, CMyVizpairView::OnUpdateFitWindow)
ON_UPDATE_COMMAND_UI(ID_ZOOM_IN_TOOL, CMyVizpairView::ForwardUpdate<&CViewTools::OnUpdateZoomTool>)
ON_UPDATE_COMMAND_UI(ID_ZOOM_OUT_TOOL, CMyVizpairView::ForwardUpdate<&CViewTools::OnUpdateZoomTool>)
ON_UPDATE_COMMAND_UI(ID_CROP_FREE, CMyVizpairView::ForwardUpdate<&CViewTools::OnUpdateCropTool>)
ON_UPDATE_COMMAND_UI(ID_CROP_1_1, CMyVizpairView::ForwardUpdate<&CViewTools::OnUpdateCropTool>)
ON_UPDATE_COMMAND_UI(ID_CROP_5_3, CMyVizpairView::ForwardUpdate<&CViewTools::OnUpdateCropTool>)
ON_UPDATE_COMMAND_UI(ID_CROP_4_3, CMyVizpairView::ForwardUpdate<&CViewTools::OnUpdateCropTool>)
ON_UPDATE_COMMAND_UI(ID_CROP_3_2, CMyVizpairView::ForwardUpdate<&CViewTools::OnUpdateCropTool>)
ON_COMMAND(ID_SET_STEREO_WINDOW, CMyVizpairView::AfterFullPicture<&CViewDepth::OnSetStereoWindow>)
ON_COMMAND(ID_WINDOW_TOOL, CMyVizpairView::AfterFullPicture<&CViewTools::OnWindowTool>)
ON_COMMAND(ID_MATCH_COLOUR, CMyVizpairView::AfterFullPicture<&CViewDepth::OnMatchColour>)
ON_COMMAND(ID_FLOAT_WINDOW_AUTO, CMyVizpairView::AfterFullPicture<&CViewDepth::OnFloatWindowAuto>)
ON_COMMAND(ID_FLOAT_WINDOW_HAND, CMyVizpairView::AfterFullPicture<&CViewDepth::OnFloatWindowByHand>)
ON_COMMAND(ID_WINDOW_SETTING, CMyVizpairView::AfterFullPicture<&CViewDepth::OnWindowSetting>)
ON_COMMAND(ID_VIEW_DEPTH_OVERLAY, CMyVizpairView::AfterFullPicture<&CViewDepth::OnViewDepthOverlay>)
ON_COMMAND(ID_DEPTH_BUDGET, CMyVizpairView::AfterFullPicture<&CViewDepth::OnDepthBudget>)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TOOL, CMyVizpairView::ForwardUpdate<&CViewTools::OnUpdateWindowTool>)
ON_UPDATE_COMMAND_UI(ID_VIEW_DEPTH_OVERLAY, CMyVizpairView::ForwardUpdate<&CViewDepth::OnUpdateDepthOverlay>)
END_MESSAGE_MAP()

CMyVizpairView::CMyVizpairView(QWidget* pParent)
    : CScrollView(pParent)
    , m_pHistory(std::make_unique<CViewHistory>(*this))
    , m_pFiles(std::make_unique<CFileFlows>(*this))
    , m_pFirstPicture(std::make_unique<CFirstPicture>(*this))
    , m_pTools(std::make_unique<CViewTools>(*this))
    , m_pDepth(std::make_unique<CViewDepth>(*this))
    , m_pDisplay(std::make_unique<CDisplayModes>(*this))
{
    setObjectName(QStringLiteral("CMyVizpairView"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // The paint covers the whole window: never fill it with a background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    // Only the view takes dropped files.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    CEditHistory& history = m_pHistory->Steps();

    // Every step done, undone or redone shows at once; the caption's mark follows unsaved work.
    connect(&history, &CEditHistory::indexChanged, this, [this] {
        Tools().ShowCropInForce();
        Invalidate();
    });
    // What a step reported in pane 0 (an alignment's findings) goes with it when it is undone and
    // comes back when it is redone.
    connect(&history, &CEditHistory::stepUndone, this, [this](const CEditStep& step) {
        if (!step.text().isEmpty())
            emit statusText(MessagePane, QString());
    });
    connect(&history, &CEditHistory::stepRedone, this, [this](const CEditStep& step) {
        if (!step.text().isEmpty())
            emit statusText(MessagePane, step.text());
    });
    // A run of arrow presses continues only on the step its last press made.
    connect(&history, &CEditHistory::indexChanged, this, [this] {
        if (!m_bNudgingByKey)
            m_nRunKey = 0;
    });
    // The depth panel follows every step, done, undone or redone, and every new picture.
    connect(&history, &CEditHistory::indexChanged, this, [this] { Depth().DepthMayHaveChanged(); });
    connect(&history, &CEditHistory::cleanChanged, this,
        [this](bool bClean) { GetParentFrame()->setWindowModified(!bClean); });
}

CMyVizpairView::~CMyVizpairView() = default; // here, where the concerns are complete

bool CMyVizpairView::DeferWhilePending(std::function<void()> fn)
{
    return FirstPicture().DeferWhilePending(std::move(fn));
}

bool CMyVizpairView::HasPicture() const
{
    return m_pair.m_bLoaded || FirstPicture().IsFullPicturePending();
}

void CMyVizpairView::PushEdit(std::unique_ptr<CEditStep> pCommand)
{
    History().PushEdit(std::move(pCommand));
}

void CMyVizpairView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    OnDraw(&painter);
}

void CMyVizpairView::keyPressEvent(QKeyEvent* pEvent)
{
    const int nKey = pEvent->key();
    const ulong nTime = pEvent->timestamp();
    const auto handle = [this, nKey, nTime] {
        m_nKeyTime = nTime;
        OnKeyDown(nKey);
    };
    if (!DeferWhilePending(handle))
        handle();
    pEvent->accept();
}

void CMyVizpairView::mouseMoveEvent(QMouseEvent* pEvent)
{
    // The tools measure in the pair, which the first picture only stands for.
    if (FirstPicture().IsFullPicturePending())
        return;
    Tools().OnMouseMove(pEvent->position().toPoint());
    UpdateCursor();
}

void CMyVizpairView::mousePressEvent(QMouseEvent* pEvent)
{
    if (FirstPicture().IsFullPicturePending())
        return;
    const QPoint point = pEvent->position().toPoint();
    if (pEvent->button() == Qt::LeftButton)
        Tools().OnLButtonDown(point);
    else if (pEvent->button() == Qt::RightButton)
        Tools().OnRButtonDown(point);
    UpdateCursor();
}

void CMyVizpairView::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (FirstPicture().IsFullPicturePending())
        return;
    if (pEvent->button() == Qt::LeftButton)
        Tools().OnLButtonUp(pEvent->position().toPoint());
    UpdateCursor();
}

void CMyVizpairView::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    // A double click's second press is a notification of its own and is ignored; both releases
    // still arrive.
    pEvent->accept();
}

void CMyVizpairView::wheelEvent(QWheelEvent* pEvent)
{
    // Ctrl and the wheel zoom one step about the mouse; the wheel alone scrolls.
    if (!(pEvent->modifiers() & Qt::ControlModifier) || !m_pair.m_bLoaded
        || FirstPicture().IsFullPicturePending()) {
        CScrollView::wheelEvent(pEvent);
        return;
    }
    pEvent->accept();
    const int nDelta = pEvent->angleDelta().y();
    if (nDelta == 0)
        return;
    ZoomAbout(NextZoomIndex(nDelta > 0), pEvent->position().toPoint());
}

void CMyVizpairView::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
}

void CMyVizpairView::dragMoveEvent(QDragMoveEvent* pEvent)
{
    if (pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
}

void CMyVizpairView::dropEvent(QDropEvent* pEvent)
{
    QStringList paths;
    for (const QUrl& url : pEvent->mimeData()->urls())
        paths << (url.isLocalFile() ? url.toLocalFile() : QString());
    pEvent->acceptProposedAction();
    Files().OnDropFiles(paths);
}

void CMyVizpairView::UpdateCursor()
{
    if (!Tools().OnSetCursor())
        viewport()->unsetCursor();
}

void CMyVizpairView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    Files().OpenCommandLine();
}

bool CMyVizpairView::OpenFile(const QString& strPathName)
{
    return Files().OpenFile(strPathName);
}

bool CMyVizpairView::OpenFiles(const QStringList& paths)
{
    if (paths.size() != 2)
        return CScrollView::OpenFiles(paths);
    return Files().OpenPairFiles(paths);
}

bool CMyVizpairView::SaveModified()
{
    return History().SaveModified();
}
