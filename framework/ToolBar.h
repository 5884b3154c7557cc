#pragma once

#include <QToolBar>

class CFrameWnd;
class QMenu;
class QToolButton;

// A toolbar built from the command table: 16 x 16 images, no text, a tool tip from the command's
// string (its tool-tip part, else its prompt); the mouse resting on a button shows its prompt in
// status pane 0.
class CToolBar : public QToolBar {
    Q_OBJECT
public:
    // Fills the bar from the command table, routing its buttons through the frame. IsValid tells
    // whether every image was found.
    explicit CToolBar(CFrameWnd* pFrame);
    bool IsValid() const { return m_bValid; }

    int GetCount() const;
    // The slot (0-based, separators counted) of the button of a command; -1 when there is none.
    int CommandToIndex(unsigned nID) const;
    QToolButton* GetButton(int nIndex) const;
    // Gives the command's button an arrow part of its own that opens the menu; its main part keeps
    // sending the command.
    void SetDropDownMenu(unsigned nID, QMenu* pMenu);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CFrameWnd* m_pFrame;
    QList<QAction*> m_items; // one per slot; separators included
    bool m_bValid = true;
};
