#include "framework/StatusBar.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace {

// A pane that asks for its width but gives way in a narrow window.
class PaneLabel : public QLabel {
public:
    PaneLabel(int nWidth, QWidget* pParent)
        : QLabel(pParent)
        , m_nWidth(nWidth)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
    }
    QSize sizeHint() const override
    {
        const QSize size = QLabel::sizeHint();
        return m_nWidth > 0 ? QSize(m_nWidth, size.height()) : size;
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
    int m_nWidth;
};

} // namespace

CStatusBar::CStatusBar(QMainWindow* pFrame, int nPanes)
    : QStatusBar(pFrame)
{
    setSizeGripEnabled(true);
    pFrame->setStatusBar(this);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int quarter = screen ? screen->geometry().width() / 4 : 200;
    for (int i = 0; i < nPanes; ++i) {
        auto* pPane = new PaneLabel(i == 0 ? 0 : quarter, this);
        if (i == 0) {
            pPane->setFrameShape(QFrame::NoFrame);
            addWidget(pPane, 1);
        } else {
            pPane->setFrameShape(QFrame::StyledPanel);
            pPane->setFrameShadow(QFrame::Sunken);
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
