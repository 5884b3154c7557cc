#include "app/MainFrm.h"

#include "app/Resource.h"
#include "framework/StatusBar.h"
#include "framework/StatusText.h"
#include "framework/ToolBar.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

namespace {

const unsigned indicators[] = {
    ID_SEPARATOR, // prompts and the idle text
    ID_SEPARATOR, // picture size, offset and scale
    ID_SEPARATOR, // crop rectangle
};

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("CMainFrame"));
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // The view owns the caption; the frame never writes the document's title into it.
    cs.style &= ~FWS_ADDTOTITLE;
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CCreateContext* pContext)
{
    if (CFrameWnd::OnCreate(pContext) == -1)
        return -1;

    m_wndToolBar = new CToolBar(this);
    if (!m_wndToolBar->CreateEx(this, AFX_IDW_TOOLBAR) || !m_wndToolBar->LoadToolBar(IDR_MAINFRAME))
        return -1;
    const int nCropFree = m_wndToolBar->CommandToIndex(ID_CROP_FREE);
    m_wndToolBar->SetButtonStyle(nCropFree, m_wndToolBar->GetButtonStyle(nCropFree) | TBSTYLE_DROPDOWN);
    connect(m_wndToolBar, &CToolBar::dropDown, this, &CMainFrame::OnToolbarDropDown);

    m_wndStatusBar = new CStatusBar(this);
    if (!m_wndStatusBar->Create(this, 0, AFX_IDW_STATUS_BAR)
        || !m_wndStatusBar->SetIndicators(indicators, int(std::size(indicators))))
        return -1;
    SetIdleMessage();

    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(m_wndToolBar);
    return 0;
}

bool CMainFrame::event(QEvent* pEvent)
{
    if (pEvent->type() == CStatusTextEvent::EventType()) {
        auto* pStatus = static_cast<CStatusTextEvent*>(pEvent);
        OnStatusText(pStatus->m_wParam, pStatus->m_lParam);
        return true;
    }
    return CFrameWnd::event(pEvent);
}

long CMainFrame::OnStatusText(unsigned wParam, const QChar* lParam)
{
    int nPane = 0;
    if (wParam == STATUS_PANE_PICTURE)
        nPane = 1;
    else if (wParam == STATUS_PANE_CROP)
        nPane = 2;
    if (nPane && lParam && m_wndStatusBar)
        m_wndStatusBar->SetPaneText(
            nPane, QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam)), true);
    return 0;
}

void CMainFrame::OnToolbarDropDown(unsigned nID)
{
    if (nID != ID_CROP_FREE || !m_wndToolBar)
        return;
    QMenu menu(this);
    LoadPopupMenu(IDR_CROP_RATIO_MENU, &menu);

    QToolButton* pButton = m_wndToolBar->GetButton(m_wndToolBar->CommandToIndex(nID));
    if (!pButton)
        return;
    const QRect button(pButton->mapToGlobal(QPoint(0, 0)), pButton->size());
    QPoint at(button.left(), button.bottom() + 1);
    // Where there is no room below, the menu opens above the button rather than covering it.
    const QScreen* screen = pButton->screen();
    const int height = menu.sizeHint().height();
    if (screen && at.y() + height > screen->availableGeometry().bottom() + 1)
        at.setY(button.top() - height);
    menu.exec(at);
}
