// Placeholder until the rendering lands: paints the window black.
#include "view/VizpairView.h"

#include <QPainter>

void CMyVizpairView::OnDraw(QPainter* pPainter)
{
    pPainter->fillRect(QRect(QPoint(0, 0), GetClientSize()), Qt::black);
}

QSize CMyVizpairView::LayoutCanvas(QSize clientSize)
{
    return clientSize;
}

void CMyVizpairView::RenderCanvas(CDC*, const QRect&)
{
}
