#include "view/VizpairView.h"

#include "framework/WaitCursor.h"

#include <QDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <optional>

namespace {

// Eyes of this many pixels or more take long enough to turn that the user should see it.
constexpr qint64 kLargeEyePixels = 4'000'000;

// Rows of canvas rendered at a time while printing, so that a canvas far larger than the window
// never needs one raster of its own.
constexpr int kPrintBandRows = 256;

} // namespace

void CMyVizpairView::ResetSelection()
{
    m_cropTool.ResetSelection();
}

void CMyVizpairView::OnSwapEyes()
{
    if (!m_pair.m_bLoaded)
        return;
    m_pair.m_bSwap = !m_pair.m_bSwap;
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnViewAnaglyph()
{
    if (!m_pair.m_bLoaded)
        return;
    m_pair.m_nMode = CStereoPair::Anaglyph;
    ResetSelection();
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnViewSideBySide()
{
    if (!m_pair.m_bLoaded)
        return;
    m_pair.m_nMode = CStereoPair::SideBySide;
    ResetSelection();
    m_pair.Compose();
    Invalidate();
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
    m_bFitWindow = false;
    m_nZoomIndex = kActualSizeIndex;
    m_fScale = s_zoomTable[m_nZoomIndex];
    ResetSelection();
    m_pair.Compose();
    Invalidate();
}

// The nudges work without a pair: the offset is kept and the next load clears it.
void CMyVizpairView::OnShiftRight()
{
    ++m_pair.m_nShiftX;
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnShiftLeft()
{
    --m_pair.m_nShiftX;
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnShiftDown()
{
    ++m_pair.m_nShiftY;
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnShiftUp()
{
    --m_pair.m_nShiftY;
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnRotateCcw()
{
    Rotate(&CStereoPair::RotateLeft);
}

void CMyVizpairView::OnRotateCw()
{
    Rotate(&CStereoPair::RotateRight);
}

void CMyVizpairView::Rotate(void (CStereoPair::*pfnTurn)())
{
    if (!m_pair.m_bLoaded)
        return;
    std::optional<CWaitCursor> wait;
    if (qint64(m_pair.m_nWidth) * m_pair.m_nHeight >= kLargeEyePixels)
        wait.emplace();
    (m_pair.*pfnTurn)();
    Invalidate();
}

// The zoom tools change only what the next mouse move's cursor and the clicks do.
void CMyVizpairView::OnZoomInTool()
{
    m_bZoomInTool = !m_bZoomInTool;
    if (m_bZoomInTool)
        m_bZoomOutTool = false;
}

void CMyVizpairView::OnZoomOutTool()
{
    if (!m_pair.m_bLoaded)
        return;
    m_bZoomOutTool = !m_bZoomOutTool;
    if (m_bZoomOutTool)
        m_bZoomInTool = false;
}

void CMyVizpairView::OnPrevImage() { }

void CMyVizpairView::OnNextImage() { }

void CMyVizpairView::OnKeyDown(int nKey)
{
    // Alt on the way to a menu mnemonic and F10 belong to the menu bar: they keep the selection.
    if (!m_pair.m_bLoaded || nKey == Qt::Key_Alt || nKey == Qt::Key_F10)
        return;
    switch (nKey) {
    case Qt::Key_Left:
        --m_pair.m_nShiftX;
        break;
    case Qt::Key_Up:
        --m_pair.m_nShiftY;
        break;
    case Qt::Key_Right:
        ++m_pair.m_nShiftX;
        break;
    case Qt::Key_Down:
        ++m_pair.m_nShiftY;
        break;
    case Qt::Key_F7:
        m_pair.m_bSwap = !m_pair.m_bSwap;
        break;
    case Qt::Key_F8:
        m_pair.m_nMode = CStereoPair::SideBySide;
        break;
    case Qt::Key_F9:
        m_pair.m_nMode = CStereoPair::Anaglyph;
        break;
    default:
        break;
    }
    // Every key, used or not, drops the selection and recomposes.
    ResetSelection();
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::ZoomClick(bool bForward)
{
    if (!m_pair.m_bLoaded)
        return;
    // The left button zooms the armed tool's way, the right button the other way.
    int nStep;
    if (m_bZoomInTool)
        nStep = bForward ? 1 : -1;
    else if (m_bZoomOutTool)
        nStep = bForward ? -1 : 1;
    else
        return;
    m_nZoomIndex = std::clamp(m_nZoomIndex + nStep, 0, kZoomSteps - 1);
    m_fScale = s_zoomTable[m_nZoomIndex];
    Invalidate();
}

void CMyVizpairView::OnRButtonDown(QPoint)
{
    ZoomClick(false);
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
