#include "app/MainFrm.h"

#include "engine/align/DepthReport.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"
#include "view/DepthPanel.h"
#include "view/DeskCommands.h"
#include "view/Resource.h"
#include "view/ViewDepth.h"
#include "view/VizpairView.h"

#include <QMenu>

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_COMMAND(ID_VIEW_DEPTH, CMainFrame::OnViewDepth)
ON_UPDATE_COMMAND_UI(ID_VIEW_DEPTH, CMainFrame::OnUpdateViewDepth)
END_MESSAGE_MAP()

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("CMainFrame"));
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate()
{
    if (CFrameWnd::OnCreate() == -1)
        return -1;

    m_wndToolBar = new CToolBar(this);
    if (!m_wndToolBar->IsValid())
        return -1;
    auto* pRatioMenu = new QMenu(m_wndToolBar);
    LoadPopupMenu(IDR_CROP_RATIO_MENU, pRatioMenu);
    m_wndToolBar->SetDropDownMenu(ID_CROP_FREE, pRatioMenu);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    // Prompts and the idle text; picture size, offset and scale; crop rectangle.
    m_wndStatusBar = new CStatusBar(this,
        { QString(), CMyVizpairView::TypicalStatusText(CMyVizpairView::PicturePane),
            CMyVizpairView::TypicalStatusText(CMyVizpairView::CropPane) });
    SetIdleMessage();

    if (auto* pView = qobject_cast<CMyVizpairView*>(GetActiveView()))
        connect(pView, &CMyVizpairView::statusText, this, &CMainFrame::OnStatusText);

    m_pDesk = new CDeskCommands(this, qobject_cast<CMyVizpairView*>(GetActiveView()));
    SetCommandPane(m_pDesk);

    m_wndDepthPanel = new CDepthPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, m_wndDepthPanel);
    m_wndDepthPanel->hide();
    if (auto* pView = qobject_cast<CMyVizpairView*>(GetActiveView())) {
        connect(pView, &CMyVizpairView::depthChanged, m_wndDepthPanel, &CDepthPanel::SetReport);
        connect(pView, &CMyVizpairView::displayDepthChanged, m_wndDepthPanel, &CDepthPanel::SetDisplay);
        // Judged only while it is seen: a hidden panel costs no matching.
        connect(m_wndDepthPanel, &QDockWidget::visibilityChanged, pView, [this, pView](bool) {
            pView->Depth().SetDepthFollowed(m_wndDepthPanel->isVisible());
            if (m_wndDepthPanel->isVisible()) {
                m_wndDepthPanel->SetReport(pView->Depth().CurrentDepth(), pView->m_pair.m_bLoaded);
                bool bChosen = false;
                const DisplayJudgement judged = pView->Depth().CurrentDisplayDepth(&bChosen);
                m_wndDepthPanel->SetDisplay(judged, bChosen);
            }
        });
    }
    return 0;
}

void CMainFrame::OnViewDepth()
{
    if (m_wndDepthPanel)
        m_wndDepthPanel->setVisible(!m_wndDepthPanel->isVisible());
}

void CMainFrame::OnUpdateViewDepth(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_wndDepthPanel && m_wndDepthPanel->isVisible());
}

void CMainFrame::OnStatusText(int nPane, const QString& strText)
{
    if (!m_wndStatusBar)
        return;
    if (nPane == CMyVizpairView::PicturePane) {
        // The view sends it from inside its paint: show it once the paint is over.
        QMetaObject::invokeMethod(
            this, [this, strText] { m_wndStatusBar->SetPaneText(1, strText, true); }, Qt::QueuedConnection);
    } else if (nPane == CMyVizpairView::CropPane) {
        m_wndStatusBar->SetPaneText(2, strText, true);
    } else if (nPane == CMyVizpairView::MessagePane) {
        if (strText.isEmpty())
            SetIdleMessage();
        else
            SetMessageText(strText);
    }
}
