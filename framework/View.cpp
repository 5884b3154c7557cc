#include "framework/View.h"

#include <QResizeEvent>
#include <QScrollBar>

CView::CView(QWidget* pParent)
    : QAbstractScrollArea(pParent)
{
}

void CView::OnInitialUpdate()
{
    Invalidate();
}

QWidget* CView::GetParentFrame() const
{
    return window();
}

void CView::Invalidate()
{
    viewport()->update();
}

CScrollView::CScrollView(QWidget* pParent)
    : CView(pParent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void CScrollView::SetScrollSizes(QSize sizeTotal, QSize sizePage, QSize sizeLine)
{
    m_totalSize = sizeTotal.expandedTo(QSize(0, 0));
    m_pageSize = sizePage;
    m_lineSize = sizeLine;
    UpdateScrollBars();
}

int CScrollView::GetScrollPosX() const
{
    return horizontalScrollBar()->value();
}

int CScrollView::GetScrollPosY() const
{
    return verticalScrollBar()->value();
}

QSize CScrollView::GetClientSize() const
{
    return viewport()->size();
}

void CScrollView::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    UpdateScrollBars();
}

void CScrollView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CScrollView::UpdateScrollBars()
{
    const QSize client = viewport()->size();
    const QSize page(m_pageSize.width() > 0 ? m_pageSize.width() : m_totalSize.width() / 10,
        m_pageSize.height() > 0 ? m_pageSize.height() : m_totalSize.height() / 10);
    const QSize line(m_lineSize.width() > 0 ? m_lineSize.width() : page.width() / 10,
        m_lineSize.height() > 0 ? m_lineSize.height() : page.height() / 10);

    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, qMax(0, m_totalSize.width() - client.width()));
    v->setRange(0, qMax(0, m_totalSize.height() - client.height()));
    h->setPageStep(qMax(1, page.width()));
    v->setPageStep(qMax(1, page.height()));
    h->setSingleStep(qMax(1, line.width()));
    v->setSingleStep(qMax(1, line.height()));
}
