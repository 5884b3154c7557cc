#pragma once

#include "framework/FrameWnd.h"

class CDepthPanel;
class CDeskCommands;
class CStatusBar;
class CToolBar;

// The main window: toolbar with the crop-ratio drop-down on the free-crop button, a status bar of
// three panes fed by the view, and a caption that only the view changes.
class CMainFrame : public CFrameWnd {
    Q_OBJECT
    DECLARE_MESSAGE_MAP(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    int OnCreate() override;

    // The view's status text: pane 0, 1 or 2; anything else is ignored.
    void OnStatusText(int nPane, const QString& strText);

    // Owned by the frame, as Qt children.
    CStatusBar* m_wndStatusBar = nullptr;
    CToolBar* m_wndToolBar = nullptr;
    // 查看 > 深度, docked at the right and hidden at start; the view keeps it current while shown.
    CDepthPanel* m_wndDepthPanel = nullptr;
    // The desk of a folder's pairs, asked for every command before the view.
    CDeskCommands* m_pDesk = nullptr;
    void OnViewDepth();
    void OnUpdateViewDepth(CCmdUI* pCmdUI);
};
