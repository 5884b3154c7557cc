#pragma once

#include "framework/CmdTarget.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class CDocument;
class CView;
class QAction;
class QMenu;
class QStatusBar;
class QToolBar;

enum : unsigned {
    AFX_IDS_APP_TITLE = 57344,
    AFX_IDS_IDLEMESSAGE = 57345,
};

// The main window: menu, accelerators, bars and the view as its client, built from a resource
// number. Every command from the menu, the toolbar, a drop-down or an accelerator goes to the active
// view first, then to the document, to the frame and last to the application.
class CFrameWnd : public QMainWindow, public CCmdTarget {
    Q_OBJECT
    DECLARE_MESSAGE_MAP(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the window around the view (which it then owns): caption, icon, first size, then
    // OnCreate. False when OnCreate refused.
    bool LoadFrame(int nIDResource, CView* pView);
    // Puts the view in, builds the menu and the accelerators; 0 on success, -1 otherwise.
    virtual int OnCreate();

    // The view's initial update.
    void InitialUpdateFrame();

    CView* GetActiveView() const { return m_pViewActive; }
    // A target asked for every command and its state before the view (a pane that stands in the
    // view's place for a while); null for none. Not owned.
    void SetCommandPane(CCmdTarget* pPane) { m_pCommandPane = pPane; }
    CDocument* GetActiveDocument() const;

    // Routes a command; true when some handler ran. A file error escaping the handler is reported
    // and ends only that command.
    bool OnCommand(unsigned nID);

    // Status pane 0: a prompt, or the idle text.
    void SetMessageText(const QString& strText);
    void SetIdleMessage();

    // The bar that ID_VIEW_TOOLBAR or ID_VIEW_STATUS_BAR shows and hides; null when the frame has
    // none.
    QWidget* BarForCommand(unsigned nID) const;
    void ShowControlBar(QWidget* pBar, bool bShow);
    // Toggles the bar named by ID_VIEW_TOOLBAR or ID_VIEW_STATUS_BAR and its check mark.
    void OnBarCheck(unsigned nID);

    // Asks the command route (view, document, frame, application) for the state of every menu entry
    // and toolbar button; a command without an update handler keeps its state. Runs after every
    // routed command, before a menu opens, and soon after the view changed.
    void UpdateCommandUI();

    // The menu entry of a command in the main menu (the first, when there are several).
    QAction* FindMenuAction(unsigned nID) const;
    // Fills the File menu's recent-file entries from the application's list.
    void UpdateRecentFileMenu();

    // Builds a menu resource's first pop-up into pMenu (the crop-ratio drop-down and the like); the
    // entries route their commands and show their prompts.
    void LoadPopupMenu(int nIDResource, QMenu* pMenu);

    // No context menu of bar toggles over the toolbar or the menu bar: the View menu has them.
    QMenu* createPopupMenu() override { return nullptr; }

signals:
    // After every routed command, for whoever watches the frame.
    void commandRouted(unsigned nID, bool bHandled);

protected:
    bool event(QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    bool RouteUpdate(CCmdUI* pCmdUI);
    void BuildMenu(QMenu* pMenu, const QList<struct MenuEntry>& entries);
    void ConnectMenu(QMenu* pMenu);
    void UpdateCheckMarks();

    int m_nIDResource = 0;
    CView* m_pViewActive = nullptr;
    CCmdTarget* m_pCommandPane = nullptr;
    QPointer<QMenu> m_pRecentFileMenu;
    QPointer<QAction> m_pRecentFilePlaceholder;
    QString m_strRecentFileText;
    bool m_bCommandUIPending = false;
};
