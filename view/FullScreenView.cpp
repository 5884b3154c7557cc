#include "view/FullScreenView.h"

#include "view/DisplayModes.h"
#include "view/VizpairView.h"

#include <QKeyEvent>
#include <QPainter>

CFullScreenView::CFullScreenView(CMyVizpairView& view, Pattern pattern)
    // A window of its own, owned by the view: it never outlives the pair it shows.
    : QWidget(&view, Qt::Window)
    , m_view(view)
    , m_pattern(pattern)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(view.window()->windowTitle());
    setFocusPolicy(Qt::StrongFocus);
}

int CFullScreenView::EyeAt(Pattern pattern, int x, int y)
{
    switch (pattern) {
    case Pattern::Rows:
        return y & 1;
    case Pattern::Columns:
        return x & 1;
    case Pattern::Checkerboard:
        return (x + y) & 1;
    case Pattern::None:
        break;
    }
    return 0;
}

namespace {

// The largest size of source's aspect inside room.
QSize fitted(QSize source, QSize room)
{
    return source.isEmpty() ? QSize() : source.scaled(room, Qt::KeepAspectRatio);
}

} // namespace

QImage CFullScreenView::Render(QSize size, QPoint origin) const
{
    QImage canvas(size, QImage::Format_RGB32);
    if (canvas.isNull())
        return canvas;
    canvas.fill(Qt::black);
    const CStereoPair& pair = m_view.m_pair;
    if (!pair.m_bLoaded)
        return canvas;
    if (m_pattern == Pattern::None) {
        const CDC* pComposite = pair.GetCompositeDC();
        if (!pComposite || !pComposite->GetBitmap())
            return canvas;
        const QImage& composite = pComposite->GetBitmap()->Image();
        const int w = m_view.Display().ShownWidth(), h = pair.m_nOutHeight,
                  column = m_view.Display().ShownColumn();
        if (w <= 0 || h <= 0 || column + w > composite.width() || h > composite.height())
            return canvas;
        const QImage shown(composite.constBits() + size_t(column) * sizeof(QRgb), w, h,
            composite.bytesPerLine(), QImage::Format_RGB32);
        const QSize drawn = fitted(shown.size(), size);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            QRect(QPoint((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
            shown);
        return canvas;
    }
    QImage first, second;
    if (!pair.CutEyeWindows(first, second))
        return canvas;
    const QSize drawn = fitted(first.size(), size);
    if (drawn.isEmpty())
        return canvas;
    first = first.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
    second = second.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB32);
    const QPoint at((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2);
    for (int y = 0; y < drawn.height(); ++y) {
        const QRgb* eyes[2] = { reinterpret_cast<const QRgb*>(first.constScanLine(y)),
            reinterpret_cast<const QRgb*>(second.constScanLine(y)) };
        QRgb* out = reinterpret_cast<QRgb*>(canvas.scanLine(at.y() + y)) + at.x();
        const int screenY = origin.y() + at.y() + y;
        for (int x = 0; x < drawn.width(); ++x)
            out[x] = eyes[EyeAt(m_pattern, origin.x() + at.x() + x, screenY)][x];
    }
    return canvas;
}

void CFullScreenView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // One picture pixel per device pixel, so that a row of the pattern is a row of the screen.
    const qreal ratio = devicePixelRatioF();
    const QSize size = (QSizeF(this->size()) * ratio).toSize();
    QImage picture = Render(size, (QPointF(mapToGlobal(QPoint(0, 0))) * ratio).toPoint());
    picture.setDevicePixelRatio(ratio);
    painter.drawImage(QPoint(0, 0), picture);
}

bool CFullScreenView::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Escape) {
        pEvent->accept();
        return true;
    }
    return QWidget::event(pEvent);
}

void CFullScreenView::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(pEvent);
}
