#pragma once

#include <QDockWidget>
#include <QString>

class QLabel;
struct DepthReport;
struct DisplayJudgement;

// 查看 > 深度: the depth budget of the pair as it is shown (near, far, span, comfort, violations,
// swapped or flat eyes, the rows' error left), as the view judged it after the last edit.
class CDepthPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit CDepthPanel(QWidget* pParent = nullptr);

    // Shows a judgement; without a pair (bLoaded false) every value is a dash.
    void SetReport(const DepthReport& report, bool bLoaded);
    // The angles on the display chosen in the window's setting (bChosen false: none is, the row says so).
    void SetDisplay(const DisplayJudgement& judged, bool bChosen);
    // The text of one row, by its object name ("near", "far", "span", "comfort", "violations",
    // "eyes", "rows", "warnings", "display").
    QString RowText(const QString& strName) const;

    // The short verdict that pane 0 shows after an alignment: the comfort and what is wrong.
    static QString Summary(const DepthReport& report);
    // The thousandths of the width with their sign, as the panel and the summary show them.
    static QString Permille(double value);
    // The display's name and its verdict, as the "display" row shows a measured judgement.
    static QString DisplayText(const DisplayJudgement& judged);

private:
    QLabel* Row(const QString& strName) const;
    // The rows' error left: median and 90th percentile, in eye pixels.
    static QString RowsText(double dMedian, double dP90);
};
