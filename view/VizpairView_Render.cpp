#include "view/VizpairView.h"

#include "engine/core/ClampToInt.h"
#include "view/DisplayModes.h"
#include "view/FirstPicture.h"
#include "view/ViewDepth.h"
#include "view/ViewTools.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr QRgb kBlack = 0xFF000000u;

// Canvas coordinates are ints and get added together; keep every drawn extent well inside.
constexpr qint64 kMaxExtent = std::numeric_limits<int>::max() / 4;

int clampExtent(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, kMaxExtent));
}

} // namespace

QString CMyVizpairView::PictureText(
    qint64 nWidth, qint64 nHeight, int nShiftX, int nShiftY, int nScalePercent)
{
    return tr("width:%1  height:%2  x:%3  y:%4  Scale:%5%")
        .arg(QString::number(ClampToInt(nWidth)), QString::number(ClampToInt(nHeight)),
            QString::number(nShiftX), QString::number(nShiftY), QString::number(nScalePercent));
}

int CMyVizpairView::ScalePercent() const
{
    return ClampToInt(qint64(double(m_fScale) * 100.0));
}

QString CMyVizpairView::TypicalStatusText(StatusPane pane)
{
    // A pair of eyes a thousand pixels wide, its crop a little inside; a larger picture widens the
    // panes when it comes.
    switch (pane) {
    case PicturePane:
        return PictureText(2000, 1000, 0, 0, 100);
    case CropPane:
        return CCropTool::RectText(10, 10, 1000, 1000, 100);
    case MessagePane:
        break;
    }
    return QString();
}

QSize CMyVizpairView::LayoutCanvas(QSize clientSize)
{
    if (!HasPicture())
        return clientSize;

    const int cw = std::max(0, clientSize.width());
    const int ch = std::max(0, clientSize.height());
    const qint64 W = Display().ShownWidth();
    const qint64 H = ShownHeight();

    // A visible size of 0 or less draws nothing; the fit must not divide by it.
    qint64 drawnW = 0, drawnH = 0;
    if (W > 0 && H > 0) {
        if (m_bFitWindow) {
            drawnW = cw;
            drawnH = (qint64(cw) * H) / W;
            if (drawnH > ch) {
                drawnH = ch;
                drawnW = (qint64(ch) * W) / H;
            }
            // A window with no room keeps the last scale rather than a zero that later divides.
            if (drawnW > 0)
                m_fScale = float(drawnW) / float(W);
        } else {
            drawnW = qint64(double(W) * double(m_fScale));
            drawnH = qint64(double(H) * double(m_fScale));
        }
    }
    const int dw = clampExtent(drawnW);
    const int dh = clampExtent(drawnH);

    const bool bPending = FirstPicture().IsFullPicturePending();
    const int nShiftX = bPending ? 0 : m_pair.m_nShiftX, nShiftY = bPending ? 0 : m_pair.m_nShiftY;
    m_strStatus = PictureText(W, H, nShiftX, nShiftY, ScalePercent());

    const int canvasW = std::max(dw, cw);
    const int canvasH = std::max(dh, ch);
    // The odd pixel of a margin pair falls to the right or bottom.
    m_nImageLeft = std::max(0, (canvasW - dw) / 2);
    m_nImageTop = std::max(0, (canvasH - dh) / 2);
    m_nImageRight = m_nImageLeft + dw;
    m_nImageBottom = m_nImageTop + dh;
    m_canvasSize = QSize(canvasW, canvasH);
    return m_canvasSize;
}

QSize CMyVizpairView::LayoutForWindow()
{
    // Lay out for the whole viewport first; if the picture needs scroll bars, again for the room they
    // leave, so that a padded direction does not overflow by a bar's width and bring a second bar.
    const QSize full = ClientSizeFor(QSize(0, 0));
    QSize canvas = LayoutCanvas(full);
    const QSize client = ClientSizeFor(QSize(m_nImageRight - m_nImageLeft, m_nImageBottom - m_nImageTop));
    if (client != full)
        canvas = LayoutCanvas(client);
    return canvas;
}

void CMyVizpairView::OnClientResized()
{
    // The canvas follows the client size: set the ranges for the new size before the paint, so a
    // shrinking window does not flash scroll bars for the old canvas.
    if (HasPicture())
        SetScrollSizes(LayoutForWindow());
    else
        CScrollView::OnClientResized();
}

const QImage* CMyVizpairView::ReducedPicture(int nWidth, int nHeight, QSize drawn)
{
    const quint64 generation = m_pair.Generation();
    const int nColumn = Display().ShownColumn();
    if (!m_reduced.isNull() && m_nReducedGeneration == generation && m_reducedSize == drawn
        && m_reducedSource == QSize(nWidth, nHeight) && m_nReducedColumn == nColumn)
        return &m_reduced;

    // Let the old copy go first: for a large pair the two may not fit together.
    m_reduced = QImage();
    const QImage& composite = m_pair.GetCompositeDC()->GetBitmap()->Image();
    // The drawn region as an image over the composite's own pixels, without a copy.
    const QImage region(composite.constBits() + size_t(nColumn) * sizeof(QRgb), nWidth, nHeight,
        composite.bytesPerLine(), QImage::Format_RGB32);
    QImage scaled = region.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.isNull() && scaled.format() != QImage::Format_RGB32)
        scaled = scaled.convertToFormat(QImage::Format_RGB32);
    if (scaled.isNull())
        return nullptr;
    m_reduced = std::move(scaled);
    m_nReducedGeneration = generation;
    m_reducedSize = drawn;
    m_reducedSource = QSize(nWidth, nHeight);
    m_nReducedColumn = nColumn;
    return &m_reduced;
}

void CMyVizpairView::RenderCanvas(CDC* pDC, const QRect& area)
{
    CBitmap* pTarget = pDC ? pDC->GetBitmap() : nullptr;
    if (!pTarget || pTarget->IsNull())
        return;
    // Canvas rectangle that the raster holds.
    const QRect held(area.topLeft(), area.size().boundedTo(QSize(pTarget->Width(), pTarget->Height())));

    const int W = ClampToInt(Display().ShownWidth());
    const int nColumn = Display().ShownColumn();
    const int H = ClampToInt(ShownHeight());
    const int dw = m_nImageRight - m_nImageLeft;
    const int dh = m_nImageBottom - m_nImageTop;
    const CDC* pCompositeDC = m_pair.GetCompositeDC();
    const CBitmap* pComposite = pCompositeDC ? pCompositeDC->GetBitmap() : nullptr;
    const bool bDrawable = !FirstPicture().IsFullPicturePending() && m_pair.m_bLoaded && W > 0 && H > 0
        && dw > 0 && dh > 0 && pComposite && !pComposite->IsNull() && pComposite->Width() >= nColumn + W
        && pComposite->Height() >= H;

    QRect part; // canvas rectangle of the picture inside the raster
    if (bDrawable || (FirstPicture().IsFullPicturePending() && dw > 0 && dh > 0))
        part = QRect(m_nImageLeft, m_nImageTop, dw, dh).intersected(held);

    const int ox = held.left(), oy = held.top();
    const size_t rowBytes = size_t(std::max(0, part.width())) * sizeof(QRgb);
    // A reduced copy that no longer serves only holds memory.
    if (!bDrawable || (dw >= W && dh >= H))
        m_reduced = QImage();
    if (!part.isEmpty() && FirstPicture().IsFullPicturePending()) {
        // The first picture, at the place and size the full one takes.
        const QImage* pShown = FirstPicture().PictureAt(QSize(dw, dh));
        if (!pShown) {
            part = QRect();
        } else {
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const QRgb* s = reinterpret_cast<const QRgb*>(pShown->constScanLine(y - m_nImageTop));
                std::memcpy(
                    pTarget->Row(y - oy) + (part.left() - ox), s + (part.left() - m_nImageLeft), rowBytes);
            }
        }
    } else if (!part.isEmpty()) {
        if (dw == W && dh == H) {
            for (int y = part.top(); y <= part.bottom(); ++y)
                std::memcpy(pTarget->Row(y - oy) + (part.left() - ox),
                    pComposite->Row(y - m_nImageTop) + nColumn + (part.left() - m_nImageLeft), rowBytes);
        } else if (dw < W || dh < H) {
            // Reduction averages; the reduced picture is kept, so a repaint only copies.
            const QImage* pReduced = ReducedPicture(W, H, QSize(dw, dh));
            if (!pReduced) {
                part = QRect();
            } else {
                for (int y = part.top(); y <= part.bottom(); ++y) {
                    const QRgb* s = reinterpret_cast<const QRgb*>(pReduced->constScanLine(y - m_nImageTop));
                    std::memcpy(pTarget->Row(y - oy) + (part.left() - ox), s + (part.left() - m_nImageLeft),
                        rowBytes);
                }
            }
        } else {
            // Enlargement repeats composite pixels, straight from the composite for the visible part
            // only: the canvas at 400 % is never made.
            std::vector<int> columns(size_t(part.width()));
            for (int i = 0; i < part.width(); ++i)
                columns[size_t(i)] = nColumn + int((qint64(part.left() + i - m_nImageLeft) * W) / dw);
            int lastSource = -1;
            const QRgb* lastRow = nullptr;
            for (int y = part.top(); y <= part.bottom(); ++y) {
                QRgb* d = pTarget->Row(y - oy) + (part.left() - ox);
                const int sourceRow = int((qint64(y - m_nImageTop) * H) / dh);
                if (sourceRow == lastSource) {
                    std::memcpy(d, lastRow, rowBytes);
                    continue;
                }
                const QRgb* s = pComposite->Row(sourceRow);
                for (size_t i = 0; i < columns.size(); ++i)
                    d[i] = s[columns[i]];
                lastSource = sourceRow;
                lastRow = d;
            }
        }
    }

    // Black around the picture part (or everywhere when there is none).
    const int rasterW = pTarget->Width(), rasterH = pTarget->Height();
    if (part.isEmpty()) {
        pDC->FillSolidRect(0, 0, rasterW, rasterH, kBlack);
    } else {
        const QRect p = part.translated(-ox, -oy);
        pDC->FillSolidRect(0, 0, rasterW, p.top(), kBlack);
        pDC->FillSolidRect(0, p.bottom() + 1, rasterW, rasterH - (p.bottom() + 1), kBlack);
        pDC->FillSolidRect(0, p.top(), p.left(), p.height(), kBlack);
        pDC->FillSolidRect(p.right() + 1, p.top(), rasterW - (p.right() + 1), p.height(), kBlack);
    }

    if (bDrawable && Depth().IsOverlayShown() && !part.isEmpty())
        Depth().DrawDepthOverlay(*pTarget, part, held.topLeft());
    if (!FirstPicture().IsFullPicturePending() && m_pair.m_bLoaded && m_bCropMode)
        Tools().Crop().DrawOverlay(pDC, area.topLeft(), m_canvasSize.width(), m_canvasSize.height(),
            GetScrollPosX(), GetScrollPosY());
}

void CMyVizpairView::OnDraw(QPainter* pPainter)
{
    if (!HasPicture()) {
        pPainter->fillRect(QRect(QPoint(0, 0), GetClientSize()), Qt::black);
        return;
    }

    const QSize canvas = LayoutForWindow();
    emit statusText(PicturePane, m_strStatus);
    // Whatever composed since the last paint, the depth panel shows the pair as it is painted.
    Depth().DepthMayHaveChanged();
    SetScrollSizes(canvas);

    // Setting the sizes may have shown or hidden a bar and moved the scroll position into the new range.
    const QSize client = GetClientSize();
    if (client.isEmpty())
        return;
    if (m_bmpWindow.Width() != client.width() || m_bmpWindow.Height() != client.height()) {
        if (!m_bmpWindow.CreateBitmap(client.width(), client.height())) {
            pPainter->fillRect(QRect(QPoint(0, 0), client), Qt::black);
            return;
        }
    }
    m_dcWindow.SelectObject(&m_bmpWindow);
    RenderCanvas(&m_dcWindow, QRect(QPoint(GetScrollPosX(), GetScrollPosY()), client));

    // One canvas pixel per logical pixel; on a high-density screen each is repeated, never smoothed.
    pPainter->save();
    pPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    pPainter->drawImage(QPoint(0, 0), m_bmpWindow.Image());
    pPainter->restore();
    // Shown: a large pair just opened or turned now readies its first edit on the pool.
    if (!FirstPicture().IsFullPicturePending())
        m_pair.PrepareForEdits();
}

qint64 CMyVizpairView::ShownHeight() const
{
    return FirstPicture().IsFullPicturePending() ? FirstPicture().Size().height() : m_pair.m_nOutHeight;
}
