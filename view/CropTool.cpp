#include "view/CropTool.h"

#include "view/EditCommands.h"
#include "view/Resource.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include <QCoreApplication>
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
    if (view.m_pair.m_nMode == CStereoPair::SideBySide && u >= view.m_pair.m_nOutWidth)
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
    emit view.statusText(CMyVizpairView::CropPane, strText);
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

// The rectangle that applying the selection between canvas points a and b gives the pair, in eye
// pixels: the corners in either order, kept inside the visible eye.
CropCommand::Rect AppliedRect(const CMyVizpairView& v, QPoint a, QPoint b)
{
    // A ratio can put the end row above the picture: those rows are cut off at the edge, as rows
    // below the picture are.
    const QPoint topLeft(
        std::max(std::min(a.x(), b.x()), v.m_nImageLeft), std::max(std::min(a.y(), b.y()), v.m_nImageTop));
    const QPoint bottomRight(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    const QPoint eye = CanvasToEye(v, topLeft);
    CropCommand::Rect rect { eye.x(), eye.y(), MapSpan(bottomRight.x() - topLeft.x(), v.m_fScale),
        MapSpan(bottomRight.y() - topLeft.y(), v.m_fScale) };
    FitAxis(rect.x, rect.nWidth, v.m_pair.m_nOutWidth);
    FitAxis(rect.y, rect.nHeight, v.m_pair.m_nOutHeight);
    return rect;
}

// Pane 2 during a drag and once the rectangle is chosen: what the applying click will crop.
void SendSelectionText(CMyVizpairView& view, QPoint end)
{
    const CropCommand::Rect rect = AppliedRect(view, view.m_ptStart, end);
    SendCropText(view, CCropTool::RectText(rect.x, rect.y, rect.nWidth, rect.nHeight, view.ScalePercent()));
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

CCropTool::CCropTool(CMyVizpairView& view)
    : m_view(view)
{ }

float CCropTool::RatioValue(Ratio ratio)
{
    switch (ratio) {
    case Ratio::Free:
        break;
    case Ratio::OneToOne:
        return 1.0f;
    case Ratio::FiveToThree:
        return 0.6f;
    case Ratio::FourToThree:
        return 0.75f;
    case Ratio::ThreeToTwo:
        return 0.67f;
    }
    return 0.0f;
}

void CCropTool::Arm(Ratio ratio)
{
    m_view.m_fCropRatio = RatioValue(ratio);
    m_view.m_ptStart = QPoint(0, 0);
    if (m_view.m_pair.m_bLoaded) {
        m_view.m_nCropState = Idle;
        m_view.m_bCropMode = !m_view.m_bCropMode;
    } else {
        m_view.m_bCropMode = false;
    }
    m_view.Invalidate();
}

void CCropTool::ResetSelection()
{
    m_view.m_nCropState = Idle;
    m_view.m_ptStart = QPoint(0, 0);
}

void CCropTool::MouseMove(QPoint point)
{
    CMyVizpairView& v = m_view;
    if (!v.m_bCropMode)
        return;
    if (!IsOnPicture(v, point)) {
        v.m_bInImage = false;
        return;
    }
    v.m_ptMouse = point;
    v.m_bInImage = true;
    // Only the overlay moves: no command's state depends on the mouse.
    v.viewport()->update();

    const QPoint scroll(v.GetScrollPosX(), v.GetScrollPosY());
    const QPoint canvas = point + scroll;
    if (v.m_nCropState == Idle) {
        const QPoint eye = CanvasToEye(v, canvas);
        SendCropText(v, CCropTool::PointText(eye.x(), eye.y()));
    } else if (v.m_nCropState == Dragging) {
        v.m_ptEnd = canvas;
        // The crosshair and the readout follow the row the ratio will give.
        QPoint end = canvas;
        if (v.m_fCropRatio != 0.0f) {
            end.setY(ConstrainedRow(v, canvas.x()));
            v.m_ptMouse.setY(end.y() - scroll.y());
        }
        SendSelectionText(v, end);
    }
}

void CCropTool::Press(QPoint point)
{
    CMyVizpairView& v = m_view;
    if (!v.m_bCropMode || v.m_nCropState != Idle || !IsOnPicture(v, point))
        return;
    v.m_ptStart = point + QPoint(v.GetScrollPosX(), v.GetScrollPosY());
    v.m_nCropState = Dragging;
}

void CCropTool::Release(QPoint point)
{
    CMyVizpairView& v = m_view;
    if (!v.m_pair.m_bLoaded)
        return;

    if (v.m_nCropState == Dragging) {
        if (!IsOnPicture(v, point))
            return;
        const QPoint canvas = point + QPoint(v.GetScrollPosX(), v.GetScrollPosY());
        v.m_ptEnd.setX(canvas.x());
        v.m_ptEnd.setY(v.m_fCropRatio == 0.0f ? canvas.y() : ConstrainedRow(v, canvas.x()));
        v.m_nCropState = Selected;
        SendSelectionText(v, v.m_ptEnd);
    } else if (v.m_nCropState == Selected) {
        v.m_bInImage = false;
        v.m_bCropMode = false;
        // Dragging in any direction selects the same rectangle.
        v.History().PushEdit(std::make_unique<CropCommand>(v.m_pair, AppliedRect(v, v.m_ptStart, v.m_ptEnd)));
    }
}

void CCropTool::DrawOverlay(
    CDC* pDC, QPoint origin, int nCanvasWidth, int nCanvasHeight, int sx, int sy) const
{
    const CMyVizpairView& v = m_view;
    CBitmap* pBitmap = pDC ? pDC->GetBitmap() : nullptr;
    if (!pBitmap || pBitmap->IsNull())
        return;
    OverlayPen pen(pBitmap, origin);

    if (v.m_nCropState == Idle || v.m_nCropState == Dragging) {
        pen.Vertical(sx + v.m_ptMouse.x(), 0, nCanvasHeight, kCrosshairGrey);
        pen.Horizontal(sy + v.m_ptMouse.y(), 0, nCanvasWidth, kCrosshairGrey);
        if (v.m_nCropState == Dragging) {
            pen.Vertical(v.m_ptStart.x(), 0, nCanvasHeight, kCrosshairGrey);
            pen.Horizontal(v.m_ptStart.y(), 0, nCanvasWidth, kCrosshairGrey);
        }
    } else if (v.m_nCropState == Selected) {
        const int x0 = std::min(v.m_ptStart.x(), v.m_ptEnd.x());
        const int x1 = std::max(v.m_ptStart.x(), v.m_ptEnd.x());
        const int y0 = std::min(v.m_ptStart.y(), v.m_ptEnd.y());
        const int y1 = std::max(v.m_ptStart.y(), v.m_ptEnd.y());
        pen.Vertical(x0, y0, y1, kSelectionWhite);
        pen.Vertical(x1, y0, y1, kSelectionWhite);
        pen.Horizontal(y0, x0, x1, kSelectionWhite);
        pen.Horizontal(y1, x0, x1, kSelectionWhite);
    }
}

int CCropTool::CursorId() const
{
    if (!m_view.m_bInImage || !m_view.m_bCropMode)
        return 0;
    return m_view.m_nCropState == Selected ? IDC_CROP_DONE : IDC_CROP_CROSS;
}

QString CCropTool::RectText(int x, int y, int nWidth, int nHeight, int nScalePercent)
{
    return QCoreApplication::translate("CCropTool", "cx:%1;cy:%2;cw:%3;ch:%4 Scale:%5")
        .arg(QString::number(x), QString::number(y), QString::number(nWidth), QString::number(nHeight),
            QString::number(nScalePercent));
}

QString CCropTool::PointText(int x, int y)
{
    return QCoreApplication::translate("CCropTool", "cx:%1;cy:%2;cw:0;ch:0")
        .arg(QString::number(x), QString::number(y));
}
