#include "framework/StatusBar.h"

#include <QFontMetrics>
#include <QMainWindow>

namespace {

// A pane that asks for the width its texts need but gives way in a narrow window. Pane 0 (fixed
// false) takes the spare width; the others widen to show any text whole and never narrow again, so
// that a readout that changes as the mouse moves does not shift its neighbours to and fro.
class PaneLabel : public QLabel {
public:
    PaneLabel(QWidget* pParent, bool bFixed)
        : QLabel(pParent)
        , m_bFixed(bFixed)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
    }
    // Makes the pane at least as wide as strText needs.
    void Fit(const QString& strText)
    {
        if (!m_bFixed)
            return;
        // The text, the frame and the label's margins, and a character to spare.
        const QFontMetrics metrics = fontMetrics();
        const int nWidth = metrics.horizontalAdvance(strText) + 2 * frameWidth() + 2 * margin()
            + metrics.averageCharWidth();
        if (nWidth <= m_nWidth)
            return;
        m_nWidth = nWidth;
        updateGeometry();
    }
    QSize sizeHint() const override
    {
        const QSize size = QLabel::sizeHint();
        return m_bFixed ? QSize(m_nWidth, size.height()) : size;
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
    bool m_bFixed;
    int m_nWidth = 0;
};

} // namespace

CStatusBar::CStatusBar(QMainWindow* pFrame, const QStringList& typicalTexts)
    : QStatusBar(pFrame)
{
    setSizeGripEnabled(true);
    pFrame->setStatusBar(this);
    for (int i = 0; i < typicalTexts.size(); ++i) {
        auto* pPane = new PaneLabel(this, i > 0);
        if (i == 0) {
            pPane->setFrameShape(QFrame::NoFrame);
            addWidget(pPane, 1);
        } else {
            pPane->setFrameShape(QFrame::StyledPanel);
            pPane->setFrameShadow(QFrame::Sunken);
            pPane->Fit(typicalTexts[i]);
            addPermanentWidget(pPane, 0);
        }
        m_panes << pPane;
    }
}

bool CStatusBar::SetPaneText(int nIndex, const QString& strText, bool bUpdate)
{
    QLabel* pPane = m_panes.value(nIndex);
    if (!pPane)
        return false;
    if (pPane->text() == strText)
        return true;
    static_cast<PaneLabel*>(pPane)->Fit(strText);
    pPane->setText(strText);
    if (bUpdate && pPane->isVisible())
        pPane->repaint();
    return true;
}

QString CStatusBar::GetPaneText(int nIndex) const
{
    QLabel* pPane = m_panes.value(nIndex);
    return pPane ? pPane->text() : QString();
}
