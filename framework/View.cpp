#include "framework/View.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

CView::CView(QWidget* pParent)
    : QAbstractScrollArea(pParent)
{ }

void CView::OnInitialUpdate()
{
    Invalidate();
}

bool CView::OpenFile(const QString&)
{
    return false;
}

bool CView::OpenFiles(const QStringList& paths)
{
    return paths.size() == 1 && OpenFile(paths.constFirst());
}

bool CView::SaveModified()
{
    return true;
}

QWidget* CView::GetParentFrame() const
{
    return window();
}

void CView::Invalidate()
{
    viewport()->update();
    emit changed();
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

QSize CScrollView::ClientSizeFor(QSize sizeContent) const
{
    // The viewport with no scroll bar shown.
    const QSize full = maximumViewportSize();
    int hExtent = horizontalScrollBar()->sizeHint().height();
    int vExtent = verticalScrollBar()->sizeHint().width();
    if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this))
        hExtent = vExtent = 0; // overlay bars take no room
    bool bNeedH = sizeContent.width() > full.width();
    bool bNeedV = sizeContent.height() > full.height();
    if (bNeedH && !bNeedV)
        bNeedV = sizeContent.height() > full.height() - hExtent;
    if (bNeedV && !bNeedH)
        bNeedH = sizeContent.width() > full.width() - vExtent;
    return QSize(
        qMax(0, full.width() - (bNeedV ? vExtent : 0)), qMax(0, full.height() - (bNeedH ? hExtent : 0)));
}

void CScrollView::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    OnClientResized();
}

void CScrollView::OnClientResized()
{
    UpdateScrollBars();
}

void CScrollView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CScrollView::UpdateScrollBars()
{
    // Ranges against the client size the bars will leave, not the one before they appear or go:
    // otherwise a bar that appears makes the other direction overflow by its own width for a moment.
    const QSize client = ClientSizeFor(m_totalSize);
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
