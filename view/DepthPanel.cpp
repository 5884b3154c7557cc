#include "view/DepthPanel.h"

#include "engine/align/DepthReport.h"
#include "engine/align/DisplayDepth.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>

#include <algorithm>

namespace {

QString engineText(const EngineText& text)
{
    return text.source ? QCoreApplication::translate(EngineText::kContext, text.source) : QString();
}

const char* const kRows[]
    = { "near", "far", "span", "comfort", "violations", "eyes", "rows", "warnings", "display" };

} // namespace

CDepthPanel::CDepthPanel(QWidget* pParent)
    : QDockWidget(tr("深度"), pParent)
{
    setObjectName(QStringLiteral("DepthPanel"));
    auto* pBody = new QWidget(this);
    auto* pLayout = new QFormLayout(pBody);
    // Labels beside their values whatever the style prefers.
    pLayout->setRowWrapPolicy(QFormLayout::DontWrapRows);
    pLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const QString labels[] = { tr("近点："), tr("远点："), tr("景深："), tr("舒适度："), tr("窗口违例："),
        tr("左右图："), tr("行误差："), tr("提示："), tr("显示设备：") };
    int nLabelWidth = 0;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        auto* pLabel = new QLabel(labels[i], pBody);
        nLabelWidth = std::max(nLabelWidth, pLabel->sizeHint().width());
        auto* pValue = new QLabel(QStringLiteral("–"), pBody);
        pValue->setObjectName(QLatin1String(kRows[i]));
        // Only the warnings are sentences; a figure and its unit never part.
        pValue->setWordWrap(QLatin1String(kRows[i]) == QLatin1String("warnings")
            || QLatin1String(kRows[i]) == QLatin1String("display"));
        pValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pLayout->addRow(pLabel, pValue);
    }
    // A width of its own, wide enough for the widest figures, so that a new text never widens the
    // panel and with it rescales a fitted picture; longer warnings take more lines instead.
    const QFontMetrics metrics(pBody->font());
    int nValueWidth = 0;
    for (const QString& sample :
        { RowsText(-99.99, 999.99), Permille(-999.9), tr("无法测量"), tr("左边") + tr("、") + tr("右边") })
        nValueWidth = std::max(nValueWidth, metrics.horizontalAdvance(sample));
    for (DepthReport::Comfort comfort :
        { DepthReport::kComfortable, DepthReport::kStrong, DepthReport::kExcessive })
        nValueWidth
            = std::max(nValueWidth, metrics.horizontalAdvance(engineText(DepthReport::ComfortText(comfort))));
    for (DepthReport::Warning eyes : { DepthReport::kEyesSwapped, DepthReport::kFlat })
        nValueWidth = std::max(nValueWidth, metrics.horizontalAdvance(engineText(DepthReport::Text(eyes))));
    const QMargins margins = pLayout->contentsMargins();
    const int nSpacing = std::max(0, pLayout->horizontalSpacing());
    // A little room over the figures: the labels' own margins.
    pBody->setFixedWidth(
        margins.left() + nLabelWidth + nSpacing + nValueWidth + metrics.averageCharWidth() + margins.right());
    setWidget(pBody);
}

QString CDepthPanel::RowsText(double dMedian, double dP90)
{
    return tr("中位 %1 像素，90%：%2 像素")
        .arg(QString::number(dMedian, 'f', 2), QString::number(dP90, 'f', 2));
}

QLabel* CDepthPanel::Row(const QString& strName) const
{
    return widget()->findChild<QLabel*>(strName);
}

QString CDepthPanel::RowText(const QString& strName) const
{
    const QLabel* pLabel = Row(strName);
    return pLabel ? pLabel->text() : QString();
}

QString CDepthPanel::Permille(double value)
{
    return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 1)
        + QStringLiteral("‰");
}

void CDepthPanel::SetReport(const DepthReport& r, bool bLoaded)
{
    if (!bLoaded || !r.bMeasured) {
        const QString none = bLoaded ? tr("无法测量") : QStringLiteral("–");
        for (const char* pName : kRows)
            Row(QLatin1String(pName))->setText(none);
        if (bLoaded) {
            // No verdict on what was not measured, and the reason where the warnings go.
            Row(QStringLiteral("comfort"))
                ->setText(engineText(DepthReport::ComfortText(DepthReport::kUnknown)));
            QStringList reasons;
            for (DepthReport::Warning warning : r.warnings)
                reasons << engineText(DepthReport::Text(warning));
            if (!reasons.isEmpty())
                Row(QStringLiteral("warnings"))->setText(reasons.join(QLatin1Char('\n')));
            // Rows too far apart for the depth were measured all the same, and the eyes' order with them.
            if (r.bRowsTooFar) {
                Row(QStringLiteral("eyes"))
                    ->setText(r.bEyesSwapped ? engineText(DepthReport::Text(DepthReport::kEyesSwapped))
                                             : tr("正常"));
                Row(QStringLiteral("rows"))->setText(RowsText(r.dVerticalMedian, r.dVerticalP90));
            }
        }
        return;
    }
    Row(QStringLiteral("near"))->setText(Permille(r.dNearPermille));
    Row(QStringLiteral("far"))->setText(Permille(r.dFarPermille));
    Row(QStringLiteral("span"))->setText(QString::number(r.dDepthPermille, 'f', 1) + QStringLiteral("‰"));
    Row(QStringLiteral("comfort"))->setText(engineText(DepthReport::ComfortText(r.comfort)));
    QStringList violations;
    if (r.bViolationLeft)
        violations << tr("左边");
    if (r.bViolationRight)
        violations << tr("右边");
    Row(QStringLiteral("violations"))->setText(violations.isEmpty() ? tr("无") : violations.join(tr("、")));
    QString eyes = tr("正常");
    if (r.bEyesSwapped)
        eyes = engineText(DepthReport::Text(DepthReport::kEyesSwapped));
    else if (r.bFlat)
        eyes = engineText(DepthReport::Text(DepthReport::kFlat));
    Row(QStringLiteral("eyes"))->setText(eyes);
    Row(QStringLiteral("rows"))->setText(RowsText(r.dVerticalMedian, r.dVerticalP90));
    QStringList warnings;
    for (DepthReport::Warning warning : r.warnings)
        warnings << engineText(DepthReport::Text(warning));
    Row(QStringLiteral("warnings"))
        ->setText(warnings.isEmpty() ? tr("无") : warnings.join(QLatin1Char('\n')));
}

QString CDepthPanel::DisplayText(const DisplayJudgement& d)
{
    static const char* const kNames[] = { QT_TR_NOOP("手机"), QT_TR_NOOP("显示器"), QT_TR_NOOP("电视"),
        QT_TR_NOOP("影院"), QT_TR_NOOP("头显") };
    auto degrees = [](double value) {
        return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 2)
            + QStringLiteral("°");
    };
    QString text = tr("%1：近 %2，远 %3，%4")
                       .arg(tr(kNames[d.kind]), degrees(d.dNearDeg), degrees(d.dFarDeg),
                           engineText(DepthReport::ComfortText(d.comfort)));
    if (d.bDivergent)
        text += tr("，远处发散");
    if (d.kind == DisplayProfile::kHeadset)
        text += tr("（视场 %1°）").arg(QString::number(d.dFovDeg, 'f', 0));
    return text;
}

void CDepthPanel::SetDisplay(const DisplayJudgement& d, bool bChosen)
{
    QLabel* pRow = Row(QStringLiteral("display"));
    if (!bChosen)
        pRow->setText(tr("未选择"));
    else if (!d.bMeasured)
        pRow->setText(tr("无法测量"));
    else
        pRow->setText(DisplayText(d));
}

QString CDepthPanel::Summary(const DepthReport& r)
{
    // Short enough to follow the alignment's figures in pane 0; the panel has the sentences.
    if (!r.bMeasured) {
        // Rows too far apart for the depth still tell swapped eyes, from the features' side.
        QString unmeasured = r.bRowsTooFar ? tr("景深无法测量（行相距太远）") : tr("景深无法测量");
        if (r.bEyesSwapped)
            unmeasured += tr("，左右图互换？");
        return unmeasured;
    }
    // The verdict on the budget; its figures are in the panel, where they have room.
    QString text = engineText(DepthReport::ComfortText(r.comfort));
    for (DepthReport::Warning warning : r.warnings) {
        switch (warning) {
        case DepthReport::kInFront:
            text += tr("，前景过多");
            break;
        case DepthReport::kViolationLeft:
            text += tr("，左边违例");
            break;
        case DepthReport::kViolationRight:
            text += tr("，右边违例");
            break;
        case DepthReport::kEyesSwapped:
            text += tr("，左右图互换？");
            break;
        case DepthReport::kFlat:
            text += tr("，无景深");
            break;
        case DepthReport::kRowsOff:
            text += tr("，行未对齐");
            break;
        case DepthReport::kStrongDepth:
        case DepthReport::kExcessiveDepth:
            break; // the comfort says it
        case DepthReport::kNotMeasured:
        case DepthReport::kRowsTooFar:
        case DepthReport::kNoMemory:
            break; // a measured report has neither
        }
    }
    return text;
}
