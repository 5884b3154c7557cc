#include "view/VizpairView.h"

#include "view/DisplayModes.h"
#include "view/EditCommands.h"
#include "view/Resource.h"
#include "view/ViewTools.h"

#include <QCursor>
#include <QDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Rows of canvas rendered at a time while printing, so that a canvas far larger than the window
// never needs one raster of its own.
constexpr int kPrintBandRows = 256;

} // namespace

void CMyVizpairView::ResetSelection()
{
    Tools().ResetSelection();
}

void CMyVizpairView::OnSwapEyes()
{
    if (!m_pair.m_bLoaded)
        return;
    PushEdit(std::make_unique<SwapEyesCommand>(m_pair));
}

void CMyVizpairView::SetDisplayMode(int nMode)
{
    // Looking at the pair another way edits nothing: no step, no unsaved work.
    ResetSelection();
    Display().StopWiggle();
    m_pair.Edit([&](StereoPairEdits& edits) { edits.m_nMode = nMode; });
    Invalidate();
}

void CMyVizpairView::OnViewAnaglyph()
{
    if (m_pair.m_bLoaded)
        SetDisplayMode(CStereoPair::Anaglyph);
}

void CMyVizpairView::OnViewSideBySide()
{
    if (m_pair.m_bLoaded)
        SetDisplayMode(CStereoPair::SideBySide);
}

void CMyVizpairView::OnViewDubois()
{
    if (m_pair.m_bLoaded)
        SetDisplayMode(CStereoPair::Dubois);
}

void CMyVizpairView::OnViewGray()
{
    if (m_pair.m_bLoaded)
        SetDisplayMode(CStereoPair::Gray);
}

void CMyVizpairView::OnViewFitWindow()
{
    if (!m_pair.m_bLoaded)
        return;
    m_bFitWindow = true;
    ResetSelection();
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnViewActualSize()
{
    if (!m_pair.m_bLoaded)
        return;
    ResetSelection();
    m_pair.Compose();
    // As with Ctrl and the wheel, the picture point under the mouse stays where it is; with the mouse
    // elsewhere, the one at the window's centre.
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    ZoomAbout(kActualSizeIndex, viewport()->rect().contains(mouse) ? mouse : viewport()->rect().center());
}

// The nudges work without a pair: the offset is kept and the next load clears it.
void CMyVizpairView::OnShiftRight()
{
    PushEdit(std::make_unique<NudgeCommand>(m_pair, 1, 0));
}

void CMyVizpairView::OnShiftLeft()
{
    PushEdit(std::make_unique<NudgeCommand>(m_pair, -1, 0));
}

void CMyVizpairView::OnShiftDown()
{
    PushEdit(std::make_unique<NudgeCommand>(m_pair, 0, 1));
}

void CMyVizpairView::OnShiftUp()
{
    PushEdit(std::make_unique<NudgeCommand>(m_pair, 0, -1));
}

void CMyVizpairView::OnRotateCcw()
{
    Rotate(false);
}

void CMyVizpairView::OnRotateCw()
{
    Rotate(true);
}

void CMyVizpairView::Rotate(bool bClockwise)
{
    if (m_pair.m_bLoaded)
        PushEdit(std::make_unique<QuarterTurnCommand>(m_pair, bClockwise));
}

void CMyVizpairView::OnUpdateDisplayMode(CCmdUI* pCmdUI)
{
    int nMode = CStereoPair::SideBySide;
    switch (pCmdUI->m_nID) {
    case ID_VIEW_ANAGLYPH:
        nMode = CStereoPair::Anaglyph;
        break;
    case ID_VIEW_DUBOIS:
        nMode = CStereoPair::Dubois;
        break;
    case ID_VIEW_GRAY:
        nMode = CStereoPair::Gray;
        break;
    default:
        break;
    }
    pCmdUI->SetCheck(m_pair.m_bLoaded && m_pair.m_nMode == nMode && !Display().IsWiggling());
}

void CMyVizpairView::OnUpdateFitWindow(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pair.m_bLoaded && m_bFitWindow);
}

void CMyVizpairView::OnKeyDown(int nKey)
{
    // Alt on the way to a menu mnemonic and F10 belong to the menu bar: they keep the selection.
    if (!m_pair.m_bLoaded || nKey == Qt::Key_Alt || nKey == Qt::Key_F10)
        return;
    // Every key, used or not, drops the selection and shows the pair composed anew.
    ResetSelection();
    // Another key ends a run of one arrow key; so does any other change of the history.
    const bool bContinuesRun = nKey == m_nRunKey && m_nKeyTime - m_nRunTime < kArrowRunMs;
    m_nRunKey = 0;
    switch (nKey) {
    case Qt::Key_Left:
        NudgeByKey(nKey, -1, 0, bContinuesRun);
        return;
    case Qt::Key_Up:
        NudgeByKey(nKey, 0, -1, bContinuesRun);
        return;
    case Qt::Key_Right:
        NudgeByKey(nKey, 1, 0, bContinuesRun);
        return;
    case Qt::Key_Down:
        NudgeByKey(nKey, 0, 1, bContinuesRun);
        return;
    case Qt::Key_F7:
        PushEdit(std::make_unique<SwapEyesCommand>(m_pair));
        return;
    case Qt::Key_F8:
        SetDisplayMode(CStereoPair::SideBySide);
        return;
    case Qt::Key_F9:
        SetDisplayMode(CStereoPair::Anaglyph);
        return;
    case Qt::Key_F11:
        SetDisplayMode(CStereoPair::Dubois);
        return;
    case Qt::Key_F12:
        SetDisplayMode(CStereoPair::Gray);
        return;
    default:
        break;
    }
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::NudgeByKey(int nKey, int dx, int dy, bool bContinuesRun)
{
    m_bNudgingByKey = true;
    PushEdit(std::make_unique<NudgeCommand>(m_pair, dx, dy, bContinuesRun));
    m_bNudgingByKey = false;
    m_nRunKey = nKey;
    m_nRunTime = m_nKeyTime;
}

int CMyVizpairView::NextZoomIndex(bool bIn) const
{
    if (!m_bFitWindow)
        return std::clamp(m_nZoomIndex + (bIn ? 1 : -1), 0, kZoomSteps - 1);
    // From the fitted scale to the first step beyond it, and no further than the table goes.
    int nIndex = bIn ? kZoomSteps - 1 : 0;
    for (int i = 0; i < kZoomSteps; ++i) {
        if (bIn && s_zoomTable[i] > m_fScale)
            return i;
        if (!bIn && s_zoomTable[i] < m_fScale)
            nIndex = i;
    }
    return nIndex;
}

void CMyVizpairView::ZoomAbout(int nIndex, QPoint point)
{
    // The picture point under the mouse, from the layout the user sees.
    LayoutForWindow();
    const double fOldScale = m_fScale;
    const double px = (point.x() + GetScrollPosX() - m_nImageLeft) / fOldScale;
    const double py = (point.y() + GetScrollPosY() - m_nImageTop) / fOldScale;

    m_bFitWindow = false;
    m_nZoomIndex = nIndex;
    m_fScale = s_zoomTable[m_nZoomIndex];
    SetScrollSizes(LayoutForWindow());
    horizontalScrollBar()->setValue(int(std::lround(px * m_fScale + m_nImageLeft - point.x())));
    verticalScrollBar()->setValue(int(std::lround(py * m_fScale + m_nImageTop - point.y())));
    Invalidate();
}

void CMyVizpairView::OnFilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintCanvas(&printer);
}

void CMyVizpairView::PrintCanvas(QPaintDevice* pDevice)
{
    const QSize canvas = LayoutCanvas(GetClientSize());
    QPainter painter;
    if (!painter.begin(pDevice))
        return;
    // One unit is one device dot, from the page's top-left.
    const QRect page(0, 0, pDevice->width(), pDevice->height());
    painter.setViewport(page);
    painter.setWindow(page);

    // Only the part of the canvas that lands on the page is rendered.
    const QRect area = QRect(QPoint(0, 0), canvas).intersected(page);
    for (int y = area.top(); y <= area.bottom(); y += kPrintBandRows) {
        const QRect band(area.left(), y, area.width(), std::min(kPrintBandRows, area.bottom() + 1 - y));
        CBitmap bitmap;
        if (!bitmap.CreateBitmap(band.width(), band.height()))
            break;
        CDC dc;
        dc.SelectObject(&bitmap);
        RenderCanvas(&dc, band);
        painter.drawImage(band.topLeft(), bitmap.Image());
    }
    painter.end();
}
