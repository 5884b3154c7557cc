#include "view/VizpairView.h"

#include "framework/Resources.h"
#include "view/DepthState.h"
#include "view/EditCommands.h"
#include "view/EditStep.h"
#include "view/PendingPicture.h"
#include "view/Resource.h"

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

// Opening a file takes over from a first picture on screen; every other command waits for the full one.
BEGIN_MESSAGE_MAP(CMyVizpairView, CScrollView)
ON_COMMAND(ID_FILE_OPEN, CMyVizpairView::OnOpenFile)
ON_COMMAND(ID_FILE_OPEN_PAIR, CMyVizpairView::OnOpenPair)
ON_COMMAND(ID_FILE_SAVE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnSaveFile>)
ON_COMMAND(ID_FILE_EXPORT, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnExportFile>)
ON_COMMAND(ID_FILE_BATCH, CMyVizpairView::OnBatchProcess)
ON_UPDATE_COMMAND_UI(ID_FILE_BATCH, CMyVizpairView::OnUpdateBatchProcess)
ON_COMMAND(ID_CROP_FREE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnCropFree>)
ON_COMMAND(ID_CROP_1_1, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnCrop11>)
ON_COMMAND(ID_CROP_5_3, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnCrop53>)
ON_COMMAND(ID_CROP_4_3, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnCrop43>)
ON_COMMAND(ID_CROP_3_2, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnCrop32>)
ON_COMMAND(ID_CROP_RESET, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnCropReset>)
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
ON_COMMAND(ID_ZOOM_IN_TOOL, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnZoomInTool>)
ON_COMMAND(ID_ZOOM_OUT_TOOL, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnZoomOutTool>)
ON_COMMAND(ID_PREV_IMAGE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnPrevImage>)
ON_COMMAND(ID_NEXT_IMAGE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnNextImage>)
ON_COMMAND(ID_AUTO_ALIGN, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnAutoAlign>)
ON_COMMAND(ID_RIGHT_TURN_CW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnTurnRightEyeCw>)
ON_COMMAND(ID_RIGHT_TURN_CCW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnTurnRightEyeCcw>)
ON_COMMAND(ID_RIGHT_ENLARGE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnEnlargeRightEye>)
ON_COMMAND(ID_RIGHT_REDUCE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnReduceRightEye>)
ON_COMMAND(ID_VIEW_DUBOIS, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewDubois>)
ON_COMMAND(ID_VIEW_GRAY, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewGray>)
ON_COMMAND(ID_VIEW_WIGGLE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewWiggle>)
ON_COMMAND(ID_VIEW_FULL_SCREEN, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewFullScreen>)
ON_COMMAND(ID_VIEW_FULL_ROWS, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewFullRows>)
ON_COMMAND(ID_VIEW_FULL_COLUMNS, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewFullColumns>)
ON_COMMAND(
    ID_VIEW_FULL_CHECKERBOARD, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewFullCheckerboard>)
ON_COMMAND(ID_FILE_PRINT, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnFilePrint>)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnFilePrint>)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnFilePrint>)
ON_COMMAND(ID_EDIT_UNDO, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnEditUndo>)
ON_COMMAND(ID_EDIT_REDO, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnEditRedo>)
ON_COMMAND(ID_EDIT_COPY, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnEditCopy>)
ON_COMMAND(ID_EDIT_PASTE, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnEditPaste>)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, CMyVizpairView::OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, CMyVizpairView::OnUpdateEditRedo)
ON_UPDATE_COMMAND_UI(ID_VIEW_ANAGLYPH, CMyVizpairView::OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI(ID_VIEW_SIDE_BY_SIDE, CMyVizpairView::OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI(ID_VIEW_DUBOIS, CMyVizpairView::OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI(ID_VIEW_GRAY, CMyVizpairView::OnUpdateDisplayMode)
ON_UPDATE_COMMAND_UI(ID_VIEW_WIGGLE, CMyVizpairView::OnUpdateWiggle)
ON_UPDATE_COMMAND_UI(ID_VIEW_FIT_WINDOW, CMyVizpairView::OnUpdateFitWindow)
ON_UPDATE_COMMAND_UI(ID_ZOOM_IN_TOOL, CMyVizpairView::OnUpdateZoomTool)
ON_UPDATE_COMMAND_UI(ID_ZOOM_OUT_TOOL, CMyVizpairView::OnUpdateZoomTool)
ON_UPDATE_COMMAND_UI(ID_CROP_FREE, CMyVizpairView::OnUpdateCropTool)
ON_UPDATE_COMMAND_UI(ID_CROP_1_1, CMyVizpairView::OnUpdateCropTool)
ON_UPDATE_COMMAND_UI(ID_CROP_5_3, CMyVizpairView::OnUpdateCropTool)
ON_UPDATE_COMMAND_UI(ID_CROP_4_3, CMyVizpairView::OnUpdateCropTool)
ON_UPDATE_COMMAND_UI(ID_CROP_3_2, CMyVizpairView::OnUpdateCropTool)
ON_COMMAND(ID_SET_STEREO_WINDOW, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnSetStereoWindow>)
ON_COMMAND(ID_WINDOW_TOOL, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnWindowTool>)
ON_COMMAND(ID_MATCH_COLOUR, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnMatchColour>)
ON_COMMAND(ID_FLOAT_WINDOW_AUTO, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnFloatWindowAuto>)
ON_COMMAND(ID_FLOAT_WINDOW_HAND, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnFloatWindowByHand>)
ON_COMMAND(ID_WINDOW_SETTING, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnWindowSetting>)
ON_COMMAND(ID_VIEW_DEPTH_OVERLAY, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnViewDepthOverlay>)
ON_COMMAND(ID_DEPTH_BUDGET, CMyVizpairView::AfterFullPicture<&CMyVizpairView::OnDepthBudget>)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TOOL, CMyVizpairView::OnUpdateWindowTool)
ON_UPDATE_COMMAND_UI(ID_VIEW_DEPTH_OVERLAY, CMyVizpairView::OnUpdateDepthOverlay)
END_MESSAGE_MAP()

CMyVizpairView::CMyVizpairView(QWidget* pParent)
    : CScrollView(pParent)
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
    m_wiggleTimer.setInterval(kWiggleMs);
    connect(&m_wiggleTimer, &QTimer::timeout, this, &CMyVizpairView::OnWiggleTick);

    // Every step done, undone or redone shows at once; the caption's mark follows unsaved work.
    connect(&m_history, &CEditHistory::indexChanged, this, [this] {
        ShowCropInForce();
        Invalidate();
    });
    // What a step reported in pane 0 (an alignment's findings) goes with it when it is undone and
    // comes back when it is redone.
    connect(&m_history, &CEditHistory::stepUndone, this, [this](const CEditStep& step) {
        if (!step.text().isEmpty())
            emit statusText(MessagePane, QString());
    });
    connect(&m_history, &CEditHistory::stepRedone, this, [this](const CEditStep& step) {
        if (!step.text().isEmpty())
            emit statusText(MessagePane, step.text());
    });
    // A run of arrow presses continues only on the step its last press made.
    connect(&m_history, &CEditHistory::indexChanged, this, [this] {
        if (!m_bNudgingByKey)
            m_nRunKey = 0;
    });
    // The depth panel follows every step, done, undone or redone, and every new picture.
    connect(&m_history, &CEditHistory::indexChanged, this, &CMyVizpairView::DepthMayHaveChanged);
    connect(&m_depthWatcher, &QFutureWatcherBase::finished, this, &CMyVizpairView::OnDepthMeasured);
    connect(&m_history, &CEditHistory::cleanChanged, this,
        [this](bool bClean) { GetParentFrame()->setWindowModified(!bClean); });
}

CMyVizpairView::~CMyVizpairView() = default; // here, where CDepthState is complete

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
    if (m_pPending)
        return;
    OnMouseMove(pEvent->position().toPoint());
    UpdateCursor();
}

void CMyVizpairView::mousePressEvent(QMouseEvent* pEvent)
{
    if (m_pPending)
        return;
    const QPoint point = pEvent->position().toPoint();
    if (pEvent->button() == Qt::LeftButton)
        OnLButtonDown(point);
    else if (pEvent->button() == Qt::RightButton)
        OnRButtonDown(point);
    UpdateCursor();
}

void CMyVizpairView::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (m_pPending)
        return;
    if (pEvent->button() == Qt::LeftButton)
        OnLButtonUp(pEvent->position().toPoint());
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
    if (!(pEvent->modifiers() & Qt::ControlModifier) || !m_pair.m_bLoaded || m_pPending) {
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
    OnDropFiles(paths);
}

void CMyVizpairView::UpdateCursor()
{
    if (!OnSetCursor())
        viewport()->unsetCursor();
}

void CMyVizpairView::OnCropFree()
{
    m_cropTool.Arm(CCropTool::Ratio::Free);
}

void CMyVizpairView::OnCrop11()
{
    m_cropTool.Arm(CCropTool::Ratio::OneToOne);
}

void CMyVizpairView::OnCrop53()
{
    m_cropTool.Arm(CCropTool::Ratio::FiveToThree);
}

void CMyVizpairView::OnCrop43()
{
    m_cropTool.Arm(CCropTool::Ratio::FourToThree);
}

void CMyVizpairView::OnCrop32()
{
    m_cropTool.Arm(CCropTool::Ratio::ThreeToTwo);
}

void CMyVizpairView::ShowCropInForce()
{
    const bool bCropped = m_pair.m_nCropWidth > 0 || m_pair.m_nCropHeight > 0;
    // The scale the picture will be shown at, which a fitted picture's new size changes.
    if (bCropped && HasPicture())
        LayoutForWindow();
    emit statusText(CropPane,
        bCropped ? CCropTool::RectText(
            m_pair.m_nCropX, m_pair.m_nCropY, m_pair.m_nCropWidth, m_pair.m_nCropHeight, ScalePercent())
                 : QString());
}

void CMyVizpairView::OnCropReset()
{
    if (!m_pair.m_bLoaded)
        return;
    // The readout no longer names a crop in force.
    emit statusText(CropPane, QString());
    if (m_pair.m_nCropX || m_pair.m_nCropY || m_pair.m_nCropWidth || m_pair.m_nCropHeight) {
        PushEdit(std::make_unique<CropCommand>(m_pair, CropCommand::Rect {}));
        return;
    }
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnMouseMove(QPoint point)
{
    m_cropTool.MouseMove(point);
}

void CMyVizpairView::OnLButtonDown(QPoint point)
{
    m_cropTool.Press(point);
}

void CMyVizpairView::OnLButtonUp(QPoint point)
{
    if (m_bCropMode)
        m_cropTool.Release(point);
    else if (!(m_bWindowTool && WindowClick(point)))
        ZoomClick(true, point);
}

bool CMyVizpairView::OnSetCursor()
{
    int nCursor = m_cropTool.CursorId();
    if (!nCursor && m_bZoomOutTool)
        nCursor = IDC_ZOOM_OUT;
    else if (!nCursor && m_bZoomInTool)
        nCursor = IDC_ZOOM_IN;
    if (!nCursor && m_bWindowTool && m_pair.m_bLoaded) {
        viewport()->setCursor(Qt::CrossCursor);
        return true;
    }
    if (!nCursor)
        return false;
    viewport()->setCursor(AfxLoadCursor(nCursor));
    return true;
}
