/*
 * Routes the view's mouse input and tool commands to the crop, zoom and window tools. Presses and
 * moves go to the crop tool; a left release goes to it while crop mode is on, else to the window
 * tool if armed, and to the zoom tools when that is not armed or the click missed the picture. The
 * armed state of crop and zoom lies in the view, that of the window tool here, and the cursor and
 * the update handlers read the same flags. Crop resets and window clicks change the pair through
 * the view's history, so they can be undone.
 */
#include "view/ViewTools.h"

#include "engine/align/StereoWindow.h"
#include "framework/CmdTarget.h"
#include "framework/Resources.h"
#include "framework/WaitCursor.h"
#include "view/DepthCommands.h"
#include "view/EditCommands.h"
#include "view/Resource.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

CViewTools::CViewTools(CMyVizpairView& view)
    : m_view(view)
    , m_pair(view.m_pair)
    , m_cropTool(view)
{ }

void CViewTools::ResetSelection()
{
    m_cropTool.ResetSelection();
}

void CViewTools::OnCropFree()
{
    m_cropTool.Arm(CCropTool::Ratio::Free);
}

void CViewTools::OnCrop11()
{
    m_cropTool.Arm(CCropTool::Ratio::OneToOne);
}

void CViewTools::OnCrop53()
{
    m_cropTool.Arm(CCropTool::Ratio::FiveToThree);
}

void CViewTools::OnCrop43()
{
    m_cropTool.Arm(CCropTool::Ratio::FourToThree);
}

void CViewTools::OnCrop32()
{
    m_cropTool.Arm(CCropTool::Ratio::ThreeToTwo);
}

void CViewTools::ShowCropInForce()
{
    // Either size alone counts as a crop; with both zero the pane is emptied, whatever the offsets
    // hold.
    const bool bCropped = m_pair.m_nCropWidth > 0 || m_pair.m_nCropHeight > 0;
    // The scale the picture will be shown at, which a fitted picture's new size changes.
    if (bCropped && m_view.HasPicture())
        m_view.LayoutForWindow();
    emit m_view.statusText(CMyVizpairView::CropPane,
        bCropped ? CCropTool::RectText(m_pair.m_nCropX, m_pair.m_nCropY, m_pair.m_nCropWidth,
            m_pair.m_nCropHeight, m_view.ScalePercent())
                 : QString());
}

void CViewTools::OnCropReset()
{
    if (!m_pair.m_bLoaded)
        return;
    // The readout no longer names a crop in force.
    emit m_view.statusText(CMyVizpairView::CropPane, QString());
    // Only values that differ from zero are worth a step: all four are cleared through the
    // history, whose index change repaints. With nothing to reset, the pair is only composed and
    // drawn again.
    if (m_pair.m_nCropX || m_pair.m_nCropY || m_pair.m_nCropWidth || m_pair.m_nCropHeight) {
        m_view.History().PushEdit(std::make_unique<CropCommand>(m_pair, CropCommand::Rect {}));
        return;
    }
    m_pair.Compose();
    m_view.Invalidate();
}

void CViewTools::OnMouseMove(QPoint point)
{
    m_cropTool.MouseMove(point);
}

void CViewTools::OnLButtonDown(QPoint point)
{
    m_cropTool.Press(point);
}

void CViewTools::OnLButtonUp(QPoint point)
{
    if (m_view.m_bCropMode)
        m_cropTool.Release(point);
    else if (!(m_bWindowTool && WindowClick(point)))
        ZoomClick(true, point);
}

bool CViewTools::OnSetCursor()
{
    // The crop tool is asked first, and 0 means that it has no cursor for this position. A false
    // return makes UpdateCursor unset the viewport's cursor.
    int nCursor = m_cropTool.CursorId();
    if (!nCursor && m_view.m_bZoomOutTool)
        nCursor = IDC_ZOOM_OUT;
    else if (!nCursor && m_view.m_bZoomInTool)
        nCursor = IDC_ZOOM_IN;
    if (!nCursor && m_bWindowTool && m_pair.m_bLoaded) {
        m_view.viewport()->setCursor(Qt::CrossCursor);
        return true;
    }
    if (!nCursor)
        return false;
    m_view.viewport()->setCursor(AfxLoadCursor(nCursor));
    return true;
}

void CViewTools::OnUpdateCropTool(CCmdUI* pCmdUI)
{
    // The button stands for the tool whatever its ratio; the menu entries name the armed ratio.
    CCropTool::Ratio ratio = CCropTool::Ratio::Free;
    switch (pCmdUI->m_nID) {
    case ID_CROP_1_1:
        ratio = CCropTool::Ratio::OneToOne;
        break;
    case ID_CROP_5_3:
        ratio = CCropTool::Ratio::FiveToThree;
        break;
    case ID_CROP_4_3:
        ratio = CCropTool::Ratio::FourToThree;
        break;
    case ID_CROP_3_2:
        ratio = CCropTool::Ratio::ThreeToTwo;
        break;
    default:
        break;
    }
    // The ratios are compared exactly, so the armed one must be the very value RatioValue gives.
    // With 5:3 armed, the 5:3 entry is checked and so is the toolbar's ID_CROP_FREE button, but
    // not the free menu entry.
    const bool bThisRatio = m_view.m_fCropRatio == CCropTool::RatioValue(ratio);
    pCmdUI->SetCheck(
        m_view.m_bCropMode && (bThisRatio || (pCmdUI->m_bToolbar && pCmdUI->m_nID == ID_CROP_FREE)));
}

void CViewTools::OnUpdateZoomTool(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(pCmdUI->m_nID == ID_ZOOM_IN_TOOL ? m_view.m_bZoomInTool : m_view.m_bZoomOutTool);
}

// The zoom tools change only what the next mouse move's cursor and the clicks do.
void CViewTools::OnZoomInTool()
{
    // Arming one zoom tool disarms the other, so a click has one direction; the same command again
    // disarms the tool.
    m_view.m_bZoomInTool = !m_view.m_bZoomInTool;
    if (m_view.m_bZoomInTool)
        m_view.m_bZoomOutTool = false;
    emit m_view.changed();
}

void CViewTools::OnZoomOutTool()
{
    if (!m_pair.m_bLoaded)
        return;
    m_view.m_bZoomOutTool = !m_view.m_bZoomOutTool;
    if (m_view.m_bZoomOutTool)
        m_view.m_bZoomInTool = false;
    emit m_view.changed();
}

void CViewTools::ZoomClick(bool bForward, QPoint point)
{
    if (!m_pair.m_bLoaded)
        return;
    // The left button zooms the armed tool's way, the right button the other way.
    bool bIn;
    // With the zoom-out tool armed, a left click (bForward true) gives bIn false and a right click
    // gives true.
    if (m_view.m_bZoomInTool)
        bIn = bForward;
    else if (m_view.m_bZoomOutTool)
        bIn = !bForward;
    else
        return;
    m_view.ZoomAbout(m_view.NextZoomIndex(bIn), point);
}

void CViewTools::OnRButtonDown(QPoint point)
{
    ZoomClick(false, point);
}

void CViewTools::OnWindowTool()
{
    if (!m_pair.m_bLoaded)
        return;
    // A command need not be followed by a mouse move, so the cursor is brought up to date here.
    m_bWindowTool = !m_bWindowTool;
    m_view.UpdateCursor();
    emit m_view.changed();
}

void CViewTools::OnUpdateWindowTool(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bWindowTool);
}

bool CViewTools::WindowClick(QPoint point)
{
    // W is the composite's width in its own pixels, both eyes when side by side; dw and dh are the
    // picture's size as shown.
    const int W = m_pair.m_nOutWidth * (m_pair.m_nMode == CStereoPair::SideBySide ? 2 : 1);
    const int dw = m_view.m_nImageRight - m_view.m_nImageLeft,
              dh = m_view.m_nImageBottom - m_view.m_nImageTop;
    // The image bounds are canvas coordinates, so the scroll position is added to the client
    // point. The checks on dw and dh also keep the divisions below from dividing by zero.
    const QPoint canvas = point + QPoint(m_view.GetScrollPosX(), m_view.GetScrollPosY());
    if (!m_pair.m_bLoaded || W <= 0 || dw <= 0 || dh <= 0 || canvas.x() < m_view.m_nImageLeft
        || canvas.x() >= m_view.m_nImageRight || canvas.y() < m_view.m_nImageTop
        || canvas.y() >= m_view.m_nImageBottom)
        return false;
    // Composite pixels, then the eye pixels of the window clicked (the first unless side by side
    // and in the right half).
    double x = (canvas.x() - m_view.m_nImageLeft + 0.5) * double(W) / dw;
    // The half aims at the middle of the clicked pixel. Side by side, with eyes 1000 wide and both
    // shown in 1000 pixels, an offset of 700 gives x = 700.5 * 2000 / 1000 = 1401: the second
    // half, at 401.
    const double y = (canvas.y() - m_view.m_nImageTop + 0.5) * double(m_pair.m_nOutHeight) / dh;
    const bool bSecond = m_pair.m_nMode == CStereoPair::SideBySide && x >= m_pair.m_nOutWidth;
    if (bSecond)
        x -= m_pair.m_nOutWidth;
    // A positive shift starts the first window that far into its picture, a negative one the
    // second: -12 gives 0 for the first and 12 for the second, 12 the reverse.
    const int nShiftX = bSecond ? -std::min(m_pair.m_nShiftX, 0) : std::max(m_pair.m_nShiftX, 0);
    const int nShiftY = bSecond ? -std::min(m_pair.m_nShiftY, 0) : std::max(m_pair.m_nShiftY, 0);
    const QPointF eye(m_pair.m_nCropX + nShiftX + x, m_pair.m_nCropY + nShiftY + y);
    // Reached only by a click on the picture, so a miss leaves the tool armed, while a click that
    // finds no match still uses it up.
    m_bWindowTool = false; // one click: its button is no longer checked
    emit m_view.changed();
    std::optional<StereoWindow::PointMatch> match;
    {
        CWaitCursor wait;
        // Swapped eyes flip the flag: with m_bSwap set, a click in the first half passes true and
        // one in the second half false.
        match = StereoWindow::OffsetAtPoint(m_pair, eye, bSecond != m_pair.m_bSwap);
    }
    if (!match) {
        emit m_view.statusText(CMyVizpairView::MessagePane, tr("立体窗口工具：该点附近没有可以匹配的细节。"));
        return true;
    }
    emit m_view.statusText(CMyVizpairView::MessagePane, tr("立体窗口工具：偏移 %1 像素").arg(match->nShiftX));
    // An offset already in force makes no step, nor does one for which EditsForOffset has no
    // answer. The result is true all the same, so the click does not zoom as well.
    if (match->nShiftX != m_pair.m_nShiftX) {
        // The crop keeps to what the eyes have, as 设置立体窗口 keeps it.
        if (const std::optional<StereoPairEdits> edits = StereoWindow::EditsForOffset(m_pair, match->nShiftX))
            m_view.History().PushEdit(std::make_unique<EditsCommand>(m_pair, *edits));
    }
    return true;
}
