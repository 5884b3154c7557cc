#include "framework/ToolBar.h"

#include "framework/CommandTable.h"
#include "framework/FrameWnd.h"
#include "framework/Resources.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QToolButton>

CToolBar::CToolBar(CFrameWnd* pFrame)
    : QToolBar(pFrame)
    , m_pFrame(pFrame)
{
    setObjectName(QStringLiteral("toolbar"));
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));

    const QList<ToolbarSlot> slotList = CCommandTable::Get().Toolbar();
    m_bValid = !slotList.isEmpty();
    for (const ToolbarSlot& slot : slotList) {
        if (slot.nID == 0) {
            m_items << addSeparator();
            continue;
        }
        const QIcon icon = AfxLoadIcon(slot.strImage);
        m_bValid = m_bValid && !icon.isNull();
        QAction* pAction = addAction(icon, QString());
        pAction->setData(slot.nID);
        // The tool tip names the button; its prompt still shows in pane 0.
        const QString strToolTip = AfxLoadToolTip(slot.nID);
        pAction->setToolTip(strToolTip.isEmpty() ? AfxLoadPrompt(slot.nID) : strToolTip);
        const unsigned nID = slot.nID;
        connect(pAction, &QAction::triggered, m_pFrame, [this, nID] { m_pFrame->OnCommand(nID); });
        if (QWidget* pButton = widgetForAction(pAction))
            pButton->installEventFilter(this);
        m_items << pAction;
    }
}

int CToolBar::GetCount() const
{
    return m_items.size();
}

int CToolBar::CommandToIndex(unsigned nID) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (!m_items[i]->isSeparator() && m_items[i]->data().toUInt() == nID)
            return i;
    return -1;
}

QToolButton* CToolBar::GetButton(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_items.size())
        return nullptr;
    return qobject_cast<QToolButton*>(widgetForAction(m_items[nIndex]));
}

void CToolBar::SetDropDownMenu(unsigned nID, QMenu* pMenu)
{
    if (QToolButton* pButton = GetButton(CommandToIndex(nID))) {
        pButton->setMenu(pMenu);
        pButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

bool CToolBar::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    auto* pButton = qobject_cast<QToolButton*>(pWatched);
    if (!pButton || !pButton->defaultAction())
        return QToolBar::eventFilter(pWatched, pEvent);
    const unsigned nID = pButton->defaultAction()->data().toUInt();
    switch (pEvent->type()) {
    case QEvent::Enter:
        m_pFrame->SetMessageText(AfxLoadPrompt(nID));
        break;
    case QEvent::Leave:
        m_pFrame->SetIdleMessage();
        break;
    case QEvent::ToolTip:
        if (pButton->toolTip().isEmpty())
            return true;
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(pWatched, pEvent);
}
