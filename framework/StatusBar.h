#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QVector>

class QMainWindow;

// A status bar of panes: pane 0 takes the spare width; the others are a quarter of the screen wide
// (or what is left of it in a narrow window).
class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // Becomes the frame's status bar with nPanes panes.
    CStatusBar(QMainWindow* pFrame, int nPanes);
    int GetCount() const { return m_panes.size(); }

    // An unchanged text is left alone; a new one is drawn at once when bUpdate is set.
    bool SetPaneText(int nIndex, const QString& strText, bool bUpdate = true);
    QString GetPaneText(int nIndex) const;
    QLabel* GetPane(int nIndex) const { return m_panes.value(nIndex); }

private:
    QVector<QLabel*> m_panes;
};
