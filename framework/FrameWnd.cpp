#include "framework/FrameWnd.h"

#include "framework/CommandIds.h"
#include "framework/CommandTable.h"
#include "framework/Document.h"
#include "framework/FileErrorReport.h"
#include "framework/RecentFileList.h"
#include "framework/Resources.h"
#include "framework/StatusBar.h"
#include "framework/View.h"
#include "framework/WinApp.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

BEGIN_MESSAGE_MAP(CFrameWnd, CCmdTarget)
ON_COMMAND_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, CFrameWnd::OnBarCheck)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

bool CFrameWnd::LoadFrame(int nIDResource, CView* pView)
{
    m_nIDResource = nIDResource;
    m_pViewActive = pView;
    if (pView)
        pView->setParent(this);

    // With the place of the unsaved-work mark from the start, like every caption the view sets.
    setWindowTitle(
        AfxLoadString(unsigned(nIDResource)).section(QLatin1Char('\n'), 0, 0) + QStringLiteral("[*]"));
    QIcon icon = AfxLoadIcon(QStringLiteral("vizpair"));
    for (int size : { 32, 48, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/vizpair-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);

    // Linux has no default size for a document window; three quarters of the screen is a
    // comfortable first size, where the layout's minimum would be a postage stamp.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size() * 3 / 4);

    if (OnCreate() == -1)
        return false;
    UpdateCheckMarks();
    return true;
}

int CFrameWnd::OnCreate()
{
    if (m_pViewActive) {
        setCentralWidget(m_pViewActive);
        m_pViewActive->setFocus();
        // Many changes in a row (a held arrow key, a drag) update the entries once.
        connect(m_pViewActive, &CView::changed, this, [this] {
            if (m_bCommandUIPending)
                return;
            m_bCommandUIPending = true;
            QMetaObject::invokeMethod(this, &CFrameWnd::UpdateCommandUI, Qt::QueuedConnection);
        });
    }

    for (const MenuEntry& popup : CCommandTable::Get().Menu(m_nIDResource)) {
        QMenu* pMenu = menuBar()->addMenu(AfxTranslateResource(popup.strText));
        BuildMenu(pMenu, popup.children);
    }

    for (const AcceleratorEntry& accel : CCommandTable::Get().Accelerators()) {
        auto* pAction = new QAction(this);
        pAction->setShortcut(accel.key);
        pAction->setShortcutContext(Qt::WindowShortcut);
        const unsigned nID = accel.nID;
        connect(pAction, &QAction::triggered, this, [this, nID] { OnCommand(nID); });
        addAction(pAction);
    }
    return 0;
}

void CFrameWnd::BuildMenu(QMenu* pMenu, const QList<MenuEntry>& entries)
{
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Separator) {
            pMenu->addSeparator();
            continue;
        }
        if (entry.kind == MenuEntry::Popup) {
            BuildMenu(pMenu->addMenu(AfxTranslateResource(entry.strText)), entry.children);
            continue;
        }
        QAction* pAction = pMenu->addAction(AfxTranslateResource(entry.strText));
        pAction->setData(entry.nID);
        pAction->setEnabled(!entry.bGreyed);
        if (entry.nID == ID_VIEW_TOOLBAR || entry.nID == ID_VIEW_STATUS_BAR)
            pAction->setCheckable(true);
        if (entry.nID == ID_FILE_MRU_FILE1) {
            m_pRecentFileMenu = pMenu;
            m_pRecentFilePlaceholder = pAction;
            m_strRecentFileText = pAction->text();
        }
    }
    ConnectMenu(pMenu);
}

void CFrameWnd::ConnectMenu(QMenu* pMenu)
{
    connect(pMenu, &QMenu::triggered, this, [this, pMenu](QAction* pAction) {
        // Sub-menus pass their triggers up; each menu routes only its own entries.
        if (pMenu->actions().contains(pAction) && pAction->data().isValid())
            OnCommand(pAction->data().toUInt());
    });
    connect(pMenu, &QMenu::hovered, this, [this](QAction* pAction) {
        SetMessageText(pAction->data().isValid() ? AfxLoadPrompt(pAction->data().toUInt()) : QString());
    });
    connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] {
        if (pMenu == m_pRecentFileMenu)
            UpdateRecentFileMenu();
        UpdateCheckMarks();
        UpdateCommandUI();
    });
    connect(pMenu, &QMenu::aboutToHide, this, [this] { SetIdleMessage(); });
}

void CFrameWnd::LoadPopupMenu(int nIDResource, QMenu* pMenu)
{
    const QList<MenuEntry> popups = CCommandTable::Get().Menu(nIDResource);
    if (!popups.isEmpty())
        BuildMenu(pMenu, popups.first().children);
}

void CFrameWnd::InitialUpdateFrame()
{
    if (m_pViewActive)
        m_pViewActive->OnInitialUpdate();
}

CDocument* CFrameWnd::GetActiveDocument() const
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

bool CFrameWnd::OnCommand(unsigned nID)
{
    bool bHandled = false;
    AfxGuard([&] {
        if (m_pCommandPane && m_pCommandPane->OnCmdMsg(nID))
            bHandled = true;
        else if (CView* pView = GetActiveView(); pView && pView->OnCmdMsg(nID))
            bHandled = true;
        else if (CDocument* pDoc = GetActiveDocument(); pDoc && pDoc->OnCmdMsg(nID))
            bHandled = true;
        else if (OnCmdMsg(nID))
            bHandled = true;
        else if (CWinApp* pApp = AfxGetApp(); pApp && pApp->OnCmdMsg(nID))
            bHandled = true;
    });
    emit commandRouted(nID, bHandled);
    UpdateCommandUI();
    return bHandled;
}

bool CFrameWnd::RouteUpdate(CCmdUI* pCmdUI)
{
    if (m_pCommandPane && m_pCommandPane->OnUpdateCmdUI(pCmdUI))
        return true;
    if (CView* pView = GetActiveView(); pView && pView->OnUpdateCmdUI(pCmdUI))
        return true;
    if (CDocument* pDoc = GetActiveDocument(); pDoc && pDoc->OnUpdateCmdUI(pCmdUI))
        return true;
    if (OnUpdateCmdUI(pCmdUI))
        return true;
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnUpdateCmdUI(pCmdUI);
}

void CFrameWnd::UpdateCommandUI()
{
    m_bCommandUIPending = false;
    // Menu entries, drop-down entries and toolbar buttons carry their command id; the accelerators
    // carry none and follow no state.
    const QList<QAction*> actions = findChildren<QAction*>();
    for (QAction* pAction : actions) {
        if (!pAction->data().isValid() || pAction->menu() || pAction->isSeparator())
            continue;
        bool bToolbar = false;
        for (const QObject* pOwner : pAction->associatedObjects())
            bToolbar = bToolbar || qobject_cast<const QToolBar*>(pOwner);
        CCmdUI ui(pAction->data().toUInt(), bToolbar);
        if (!RouteUpdate(&ui))
            continue;
        pAction->setEnabled(ui.m_bEnabled);
        pAction->setCheckable(ui.m_bCheckable);
        pAction->setChecked(ui.m_bChecked);
    }
}

void CFrameWnd::SetMessageText(const QString& strText)
{
    if (auto* pBar = qobject_cast<CStatusBar*>(BarForCommand(ID_VIEW_STATUS_BAR)))
        pBar->SetPaneText(0, strText);
}

void CFrameWnd::SetIdleMessage()
{
    SetMessageText(AfxLoadString(AFX_IDS_IDLEMESSAGE));
}

QWidget* CFrameWnd::BarForCommand(unsigned nID) const
{
    if (nID == ID_VIEW_TOOLBAR)
        return findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (nID == ID_VIEW_STATUS_BAR)
        return findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

void CFrameWnd::ShowControlBar(QWidget* pBar, bool bShow)
{
    if (!pBar)
        return;
    pBar->setVisible(bShow);
    UpdateCheckMarks();
}

void CFrameWnd::OnBarCheck(unsigned nID)
{
    QWidget* pBar = BarForCommand(nID);
    if (pBar)
        ShowControlBar(pBar, pBar->isHidden());
    else
        UpdateCheckMarks();
}

void CFrameWnd::UpdateCheckMarks()
{
    for (unsigned nID : { unsigned(ID_VIEW_TOOLBAR), unsigned(ID_VIEW_STATUS_BAR) }) {
        QWidget* pBar = BarForCommand(nID);
        if (QAction* pAction = FindMenuAction(nID)) {
            pAction->setEnabled(pBar != nullptr);
            pAction->setChecked(pBar && !pBar->isHidden());
        }
    }
}

QAction* CFrameWnd::FindMenuAction(unsigned nID) const
{
    const QList<QMenu*> menus = menuBar()->findChildren<QMenu*>();
    for (QMenu* pMenu : menus)
        for (QAction* pAction : pMenu->actions())
            if (!pAction->menu() && pAction->data().isValid() && pAction->data().toUInt() == nID)
                return pAction;
    return nullptr;
}

void CFrameWnd::UpdateRecentFileMenu()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->GetRecentFileList())
        pApp->GetRecentFileList()->UpdateMenu(
            m_pRecentFileMenu, m_pRecentFilePlaceholder, m_strRecentFileText);
}

bool CFrameWnd::event(QEvent* pEvent)
{
    // Prompts come from the command strings, not from Qt's status tips, which would also blank
    // pane 0 whenever a menu closes.
    if (pEvent->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(pEvent);
}

void CFrameWnd::closeEvent(QCloseEvent* pEvent)
{
    if (m_pViewActive && !m_pViewActive->SaveModified())
        pEvent->ignore();
    else
        pEvent->accept();
}
