#include "view/VizpairView.h"

#include "app/Resource.h"
#include "framework/Resources.h"
#include "framework/StatusText.h"

#include <QString>

#include <algorithm>

namespace {

constexpr QRgb kOpaque = 0xFF000000u;
constexpr QRgb kCrosshairGrey = 0xFF808080u;
constexpr QRgb kSelectionWhite = 0xFFFFFFFFu;

// Canvas pixels to eye-image pixels: the quotient in double precision, truncated toward zero.
int MapSpan(int nCanvasPixels, float fScale)
{
    if (!(fScale > 0.0f))
        return 0;
    return static_cast<int>(double(nCanvasPixels) / double(fScale));
}

// The eye-image point under a canvas point; side by side, the second eye folds onto the first.
QPoint CanvasToEye(const CMyVizpairView& view, QPoint canvas)
{
    int u = MapSpan(canvas.x() - view.m_nImageLeft, view.m_fScale);
    const int v = MapSpan(canvas.y() - view.m_nImageTop, view.m_fScale);
    if (view.m_pair.m_nMode == 0 && u >= view.m_pair.m_nOutWidth)
        u -= view.m_pair.m_nOutWidth;
    return QPoint(u, v);
}

// Client and canvas positions are compared alike: where the view scrolls the picture starts at 0
// and spans the whole canvas, elsewhere the scroll position is 0. The far edges count.
bool IsOnPicture(const CMyVizpairView& view, QPoint client)
{
    return view.m_nImageLeft <= client.x() && client.x() <= view.m_nImageRight
        && view.m_nImageTop <= client.y() && client.y() <= view.m_nImageBottom;
}

// The row that a fixed ratio gives the selection's end at canvas column nColumn.
int ConstrainedRow(const CMyVizpairView& view, int nColumn)
{
    return static_cast<int>(
        double(view.m_ptStart.y()) + double(nColumn - view.m_ptStart.x()) * double(view.m_fCropRatio));
}

void SendCropText(CMyVizpairView& view, const QString& strText)
{
    SendStatusText(view.GetParentFrame(), STATUS_PANE_CROP, strText.constData());
}

void ArmCrop(CMyVizpairView& view, float fRatio)
{
    view.m_fCropRatio = fRatio;
    view.m_ptStart = QPoint(0, 0);
    if (view.m_pair.m_bLoaded) {
        view.m_nCropState = 0;
        view.m_bCropMode = !view.m_bCropMode;
    } else {
        view.m_bCropMode = false;
    }
    view.Invalidate();
}

// Keeps one axis of the applied rectangle inside the visible eye; an empty span means no crop on
// that axis, so its origin goes back to the eye's edge as well.
void FitAxis(int& nPos, int& nLength, int nLimit)
{
    if (nLength <= 0 || nLimit <= 0) {
        nPos = 0;
        nLength = 0;
        return;
    }
    nPos = std::clamp(nPos, 0, nLimit - 1);
    nLength = std::min(nLength, nLimit - nPos);
}

// One-pixel lines combined with the canvas as colour AND NOT pixel, clipped to the raster, which
// holds the canvas from `origin` on.
class OverlayPen {
public:
    OverlayPen(CBitmap* pBitmap, QPoint origin)
        : m_pBitmap(pBitmap)
        , m_origin(origin)
    { }

    void Vertical(int nColumn, int nRowFrom, int nRowTo, QRgb color)
    {
        const int x = nColumn - m_origin.x();
        if (x < 0 || x >= m_pBitmap->Width())
            return;
        const int y0 = std::max(nRowFrom - m_origin.y(), 0);
        const int y1 = std::min(nRowTo - m_origin.y(), m_pBitmap->Height());
        for (int y = y0; y < y1; ++y) {
            QRgb& pixel = m_pBitmap->Row(y)[x];
            pixel = kOpaque | (color & ~pixel);
        }
    }

    void Horizontal(int nRow, int nColumnFrom, int nColumnTo, QRgb color)
    {
        const int y = nRow - m_origin.y();
        if (y < 0 || y >= m_pBitmap->Height())
            return;
        const int x0 = std::max(nColumnFrom - m_origin.x(), 0);
        const int x1 = std::min(nColumnTo - m_origin.x(), m_pBitmap->Width());
        QRgb* row = m_pBitmap->Row(y);
        for (int x = x0; x < x1; ++x)
            row[x] = kOpaque | (color & ~row[x]);
    }

private:
    CBitmap* m_pBitmap;
    QPoint m_origin;
};

} // namespace

void CMyVizpairView::OnCropFree()
{
    ArmCrop(*this, 0.0f);
}

void CMyVizpairView::OnCrop11()
{
    ArmCrop(*this, 1.0f);
}

void CMyVizpairView::OnCrop53()
{
    ArmCrop(*this, 0.6f);
}

void CMyVizpairView::OnCrop43()
{
    ArmCrop(*this, 0.75f);
}

void CMyVizpairView::OnCrop32()
{
    ArmCrop(*this, 0.67f);
}

void CMyVizpairView::OnCropReset()
{
    if (!m_pair.m_bLoaded)
        return;
    m_pair.m_nCropX = 0;
    m_pair.m_nCropY = 0;
    m_pair.m_nCropWidth = 0;
    m_pair.m_nCropHeight = 0;
    m_pair.Compose();
    Invalidate();
}

void CMyVizpairView::OnMouseMove(QPoint point)
{
    if (!m_bCropMode)
        return;
    if (!IsOnPicture(*this, point)) {
        m_bInImage = false;
        return;
    }
    m_ptMouse = point;
    m_bInImage = true;
    Invalidate();

    const QPoint scroll(GetScrollPosX(), GetScrollPosY());
    const QPoint canvas = point + scroll;
    if (m_nCropState == 0) {
        const QPoint eye = CanvasToEye(*this, canvas);
        SendCropText(*this, QString::asprintf("cx:%d;cy:%d;cw:0;ch:0", eye.x(), eye.y()));
    } else if (m_nCropState == 1) {
        m_ptEnd = canvas;
        // The crosshair follows the row the ratio will give; the readout keeps the mouse's own.
        if (m_fCropRatio != 0.0f)
            m_ptMouse.setY(ConstrainedRow(*this, canvas.x()) - scroll.y());
        const QPoint eye = CanvasToEye(*this, m_ptStart);
        SendCropText(*this,
            QString::asprintf("cx:%d;cy:%d;cw:%d;ch:%d Scale:%d", eye.x(), eye.y(),
                MapSpan(m_ptEnd.x() - m_ptStart.x(), m_fScale),
                MapSpan(m_ptEnd.y() - m_ptStart.y(), m_fScale), 0));
    }
}

void CMyVizpairView::OnLButtonDown(QPoint point)
{
    if (!m_bCropMode || m_nCropState != 0 || !IsOnPicture(*this, point))
        return;
    m_ptStart = point + QPoint(GetScrollPosX(), GetScrollPosY());
    m_nCropState = 1;
}

void CMyVizpairView::OnLButtonUp(QPoint point)
{
    if (!m_bCropMode) {
        ZoomClick(true);
        return;
    }
    if (!m_pair.m_bLoaded)
        return;

    if (m_nCropState == 1) {
        if (!IsOnPicture(*this, point))
            return;
        const QPoint canvas = point + QPoint(GetScrollPosX(), GetScrollPosY());
        m_ptEnd.setX(canvas.x());
        m_ptEnd.setY(m_fCropRatio == 0.0f ? canvas.y() : ConstrainedRow(*this, canvas.x()));
        m_nCropState = 2;
    } else if (m_nCropState == 2) {
        // Dragging in any direction selects the same rectangle.
        const QPoint topLeft(std::min(m_ptStart.x(), m_ptEnd.x()), std::min(m_ptStart.y(), m_ptEnd.y()));
        const QPoint bottomRight(std::max(m_ptStart.x(), m_ptEnd.x()), std::max(m_ptStart.y(), m_ptEnd.y()));
        const QPoint eye = CanvasToEye(*this, topLeft);
        int x = eye.x();
        int y = eye.y();
        int nWidth = MapSpan(bottomRight.x() - topLeft.x(), m_fScale);
        int nHeight = MapSpan(bottomRight.y() - topLeft.y(), m_fScale);
        FitAxis(x, nWidth, m_pair.m_nOutWidth);
        FitAxis(y, nHeight, m_pair.m_nOutHeight);

        m_pair.m_nCropX = x;
        m_pair.m_nCropY = y;
        m_pair.m_nCropWidth = nWidth;
        m_pair.m_nCropHeight = nHeight;
        m_pair.Compose();

        m_bInImage = false;
        m_bCropMode = !m_bCropMode;
        Invalidate();
    }
}

void CMyVizpairView::DrawCropOverlay(
    CDC* pDC, QPoint origin, int nCanvasWidth, int nCanvasHeight, int sx, int sy)
{
    CBitmap* pBitmap = pDC ? pDC->GetBitmap() : nullptr;
    if (!pBitmap || pBitmap->IsNull())
        return;
    OverlayPen pen(pBitmap, origin);

    if (m_nCropState == 0 || m_nCropState == 1) {
        pen.Vertical(sx + m_ptMouse.x(), 0, nCanvasHeight, kCrosshairGrey);
        pen.Horizontal(sy + m_ptMouse.y(), 0, nCanvasWidth, kCrosshairGrey);
        if (m_nCropState == 1) {
            pen.Vertical(m_ptStart.x(), 0, nCanvasHeight, kCrosshairGrey);
            pen.Horizontal(m_ptStart.y(), 0, nCanvasWidth, kCrosshairGrey);
        }
    } else if (m_nCropState == 2) {
        const int x0 = std::min(m_ptStart.x(), m_ptEnd.x());
        const int x1 = std::max(m_ptStart.x(), m_ptEnd.x());
        const int y0 = std::min(m_ptStart.y(), m_ptEnd.y());
        const int y1 = std::max(m_ptStart.y(), m_ptEnd.y());
        pen.Vertical(x0, y0, y1, kSelectionWhite);
        pen.Vertical(x1, y0, y1, kSelectionWhite);
        pen.Horizontal(y0, x0, x1, kSelectionWhite);
        pen.Horizontal(y1, x0, x1, kSelectionWhite);
    }
}

bool CMyVizpairView::OnSetCursor()
{
    if (m_bInImage && m_bCropMode) {
        viewport()->setCursor(AfxLoadCursor(m_nCropState == 2 ? IDC_CROP_DONE : IDC_CROP_CROSS));
        return true;
    }
    if (m_bZoomOutTool) {
        viewport()->setCursor(AfxLoadCursor(IDC_ZOOM_OUT));
        return true;
    }
    if (m_bZoomInTool) {
        viewport()->setCursor(AfxLoadCursor(IDC_ZOOM_IN));
        return true;
    }
    return false;
}
