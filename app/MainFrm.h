#pragma once

#include "framework/FrameWnd.h"

class CStatusBar;
class CToolBar;

// The main window: toolbar with the crop-ratio drop-down on the free-crop button, a status bar of
// three panes fed by the view, and a caption that only the view changes.
class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    bool PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CCreateContext* pContext) override;

    // The view's status text: 271 goes to pane 1, 272 to pane 2, anything else is ignored.
    long OnStatusText(unsigned wParam, const QChar* lParam);
    // The free-crop button's arrow: the ratio menu just below the button, left edges aligned.
    void OnToolbarDropDown(unsigned nID);

    // Owned by the frame, as Qt children.
    CStatusBar* m_wndStatusBar = nullptr;
    CToolBar* m_wndToolBar = nullptr;

protected:
    bool event(QEvent* pEvent) override;
};
