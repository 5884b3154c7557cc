#include "framework/ToolBar.h"

#include "framework/CommandTable.h"
#include "framework/FrameWnd.h"
#include "framework/Resources.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

CToolBar::CToolBar(QWidget* pParent)
    : QToolBar(pParent)
{ }

bool CToolBar::CreateEx(CFrameWnd* pParentWnd, unsigned nID)
{
    if (!pParentWnd)
        return false;
    m_pFrame = pParentWnd;
    setParent(pParentWnd);
    setProperty("controlBarId", nID);
    setObjectName(QStringLiteral("toolbar%1").arg(nID));
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
    return true;
}

bool CToolBar::LoadToolBar(int nIDResource)
{
    (void)nIDResource; // the command table holds the one toolbar
    const QList<ToolbarSlot> slotList = CCommandTable::Get().Toolbar();
    if (slotList.isEmpty() || !m_pFrame)
        return false;
    for (const ToolbarSlot& slot : slotList) {
        if (slot.nID == 0) {
            m_items << addSeparator();
            m_styles << TBSTYLE_SEP;
            continue;
        }
        const QIcon icon = AfxLoadIcon(slot.strImage);
        if (icon.isNull())
            return false;
        QAction* pAction = addAction(icon, QString());
        pAction->setData(slot.nID);
        pAction->setToolTip(AfxLoadToolTip(slot.nID));
        const unsigned nID = slot.nID;
        connect(pAction, &QAction::triggered, m_pFrame, [this, nID] { m_pFrame->OnCommand(nID); });
        if (QWidget* pButton = widgetForAction(pAction))
            pButton->installEventFilter(this);
        m_items << pAction;
        m_styles << TBSTYLE_BUTTON;
    }
    return true;
}

int CToolBar::GetCount() const
{
    return m_items.size();
}

int CToolBar::CommandToIndex(unsigned nID) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_styles[i] != TBSTYLE_SEP && m_items[i]->data().toUInt() == nID)
            return i;
    return -1;
}

unsigned CToolBar::GetItemID(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_items.size() || m_styles[nIndex] == TBSTYLE_SEP)
        return 0;
    return m_items[nIndex]->data().toUInt();
}

unsigned CToolBar::GetButtonStyle(int nIndex) const
{
    return m_styles.value(nIndex);
}

QToolButton* CToolBar::GetButton(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_items.size())
        return nullptr;
    return qobject_cast<QToolButton*>(widgetForAction(m_items[nIndex]));
}

void CToolBar::SetButtonStyle(int nIndex, unsigned nStyle)
{
    QToolButton* pButton = GetButton(nIndex);
    if (!pButton || m_styles[nIndex] == TBSTYLE_SEP)
        return;
    m_styles[nIndex] = nStyle;
    if (nStyle & TBSTYLE_DROPDOWN) {
        // The empty menu only makes the style draw the arrow part; presses on the arrow are taken
        // in eventFilter and raise dropDown, so the frame decides what to show.
        if (!pButton->menu())
            pButton->setMenu(new QMenu(pButton));
        pButton->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        pButton->setPopupMode(QToolButton::DelayedPopup);
        delete pButton->menu();
        pButton->setMenu(nullptr);
    }
}

QRect CToolBar::GetItemRect(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_items.size())
        return QRect();
    return actionGeometry(m_items[nIndex]);
}

QRect CToolBar::GetDropDownArrowRect(int nIndex) const
{
    QToolButton* pButton = GetButton(nIndex);
    if (!pButton || !(m_styles[nIndex] & TBSTYLE_DROPDOWN))
        return QRect();
    QStyleOptionToolButton option;
    option.initFrom(pButton);
    option.rect = pButton->rect();
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
    option.toolButtonStyle = pButton->toolButtonStyle();
    option.iconSize = pButton->iconSize();
    return pButton->style()->subControlRect(
        QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, pButton);
}

bool CToolBar::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    auto* pButton = qobject_cast<QToolButton*>(pWatched);
    if (!pButton || !pButton->defaultAction())
        return QToolBar::eventFilter(pWatched, pEvent);
    const unsigned nID = pButton->defaultAction()->data().toUInt();
    switch (pEvent->type()) {
    case QEvent::Enter:
        if (m_pFrame)
            m_pFrame->SetMessageText(AfxLoadPrompt(nID));
        break;
    case QEvent::Leave:
        if (m_pFrame)
            m_pFrame->SetIdleMessage();
        break;
    case QEvent::ToolTip:
        if (pButton->toolTip().isEmpty())
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const int nIndex = CommandToIndex(nID);
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (pMouse->button() == Qt::LeftButton
            && GetDropDownArrowRect(nIndex).contains(pMouse->position().toPoint())) {
            emit dropDown(nID);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QToolBar::eventFilter(pWatched, pEvent);
}
