#pragma once

#include "framework/CmdTarget.h"
#include "view/DeskItem.h"
#include "view/DeskView.h"

#include <QObject>
#include <QPointer>
#include <QString>

class CFrameWnd;
class QMenu;
class CMyVizpairView;

// The desk in the main window: 打开文件夹 shows a folder as a desk in the editor's place; opening an
// item shows it in the editor, where Page Up and Page Down walk the desk's items and 返回桌面 brings
// the desk back as it was left. The frame asks it for every command before the view: while the desk
// is shown, Ctrl+Z undoes its last pairing change and the editor's own commands wait. An item opened
// goes into the recent-file list, a pair as one entry of its two files.
class CDeskCommands : public QObject, public CCmdTarget {
    Q_OBJECT
public:
    CDeskCommands(CFrameWnd* pFrame, CMyVizpairView* pView);

    bool OnCmdMsg(unsigned nID) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    bool OnUpdateCmdUI(CCmdUI* pCmdUI) override;

    // Shows the folder as the desk.
    void ShowFolder(const QString& strFolder);
    void ShowDesk();
    void ShowEditor();
    bool IsDeskShown() const;
    // Opens the item in the editor (after asking about unsaved work); false when it did not open.
    bool OpenItem(const DeskItem& item);
    // The editor shows an item of the desk (and not another file opened since).
    bool IsEditorFromDesk() const;
    CDeskView* Desk() const { return m_pDesk; }

private:
    CFrameWnd* m_pFrame;
    CMyVizpairView* m_pView;
    QPointer<CDeskView> m_pDesk;
    DeskItem m_shown; // the item the editor was given from the desk
    QString m_strShownPath; // the view's path then
    QString m_strPathBefore; // the view's path before a command that may open a file from the desk
    QString m_strEditorCaption; // the editor's caption and unsaved-work mark while the desk's is shown
    bool m_bEditorModified = false;
    QMenu* m_pItemMenu = nullptr; // the desk's items' context menu, the frame's (its commands' state)
    void SetEditorCaption();
    void ShowItemMenu(const QPoint& globalPos);
    // A folder dropped on the window becomes the desk; a file dropped on the desk opens in the editor.
    bool OnDrop(const QStringList& paths);
    void OnOpenFolder();
    void Walk(int nStep);
    void OnCommandRouted(unsigned nID);
};
