#pragma once

#include <QToolBar>

class CFrameWnd;
class QToolButton;

enum : unsigned {
    TBSTYLE_BUTTON = 0x00,
    TBSTYLE_SEP = 0x01,
    TBSTYLE_DROPDOWN = 0x08,
};

// A toolbar built from the command table: 16 x 16 images, no text and no tool tips unless the
// command's string has one; the mouse resting on a button shows its prompt in status pane 0.
// A button given TBSTYLE_DROPDOWN gets an arrow part of its own that raises dropDown.
class CToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CToolBar(QWidget* pParent = nullptr);

    bool CreateEx(CFrameWnd* pParentWnd, unsigned nID);
    bool LoadToolBar(int nIDResource);

    int GetCount() const;
    // The slot (0-based, separators counted) of the button of a command; -1 when there is none.
    int CommandToIndex(unsigned nID) const;
    unsigned GetItemID(int nIndex) const;
    unsigned GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, unsigned nStyle);
    QToolButton* GetButton(int nIndex) const;
    // The button's rectangle in the toolbar's coordinates.
    QRect GetItemRect(int nIndex) const;
    // The arrow part of a drop-down button, in the button's coordinates; empty for other buttons.
    QRect GetDropDownArrowRect(int nIndex) const;

signals:
    void dropDown(unsigned nID);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CFrameWnd* m_pFrame = nullptr;
    QList<QAction*> m_items; // one per slot; separators included
    QList<unsigned> m_styles;
};
