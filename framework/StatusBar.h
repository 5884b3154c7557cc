#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QVector>

class QMainWindow;

// A status bar of panes: pane 0 takes the spare width; the others are as wide as their texts need
// (or what is left of it in a narrow window): wide enough for a typical text from the start, and
// wider once a longer one comes.
class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // Becomes the frame's status bar with a pane for each entry of typicalTexts; the first entry
    // (pane 0's) is not looked at.
    CStatusBar(QMainWindow* pFrame, const QStringList& typicalTexts);
    int GetCount() const { return m_panes.size(); }

    // An unchanged text is left alone; a new one is drawn at once when bUpdate is set.
    bool SetPaneText(int nIndex, const QString& strText, bool bUpdate = true);
    QString GetPaneText(int nIndex) const;
    QLabel* GetPane(int nIndex) const { return m_panes.value(nIndex); }

private:
    QVector<QLabel*> m_panes;
};
