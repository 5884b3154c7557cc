#include "view/VizpairView.h"

#include "engine/align/AutoAlign.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "view/DepthPanel.h"
#include "view/RightEyeCommands.h"
#include "view/ViewDepth.h"
#include "view/ViewHistory.h"

#include <QCoreApplication>

namespace {

// The fine hand's steps.
constexpr double kTurnStepDegrees = 0.1;
constexpr double kScaleStep = 0.001;

QString signedNumber(double value, int nDecimals)
{
    return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', nDecimals);
}

} // namespace

void CMyVizpairView::OnAutoAlign()
{
    if (!m_pair.m_bLoaded)
        return;
    ResetSelection();
    AlignResult result;
    RightEyeState before;
    {
        CWaitCursor wait;
        const WindowSetting setting = CViewDepth::SavedWindowSetting();
        result = AutoAlign::Align(m_pair, &before, AutoAlign::kFeatureSide, setting);
        // The alignment sets the nearest rule's window; the frame rule's follows in the same step.
        if (result.Aligned() && setting.rule != WindowSetting::kNearest)
            StereoWindow::Set(m_pair, setting);
    }
    if (result.outcome == AlignResult::kNotLoaded)
        return;
    QString strText;
    if (result.outcome == AlignResult::kJudgedOff) {
        // Kept as a step, so that it can be undone at once, but said to be no alignment.
        strText = QCoreApplication::translate(EngineText::kContext, result.Text().source)
                      .arg(QString::number(result.dJudgedP90, 'f', 1));
        auto pStep = std::make_unique<AlignCommand>(m_pair, std::move(before));
        pStep->setText(strText);
        PushEdit(std::move(pStep));
    } else if (result.Aligned()) {
        // The offset it set shows in pane 1; the depth budget it leaves follows the figures.
        strText = tr("自动对齐：旋转 %1°，缩放 %2%，上下 %3")
                      .arg(signedNumber(result.dRotation, 2), QString::number(result.dScale * 100, 'f', 2),
                          signedNumber(result.dShiftY, 1));
        strText = tr("%1；%2").arg(strText, CDepthPanel::Summary(Depth().CurrentDepth()));
        // The step says it again when it is redone, and takes it back when it is undone.
        auto pStep = std::make_unique<AlignCommand>(m_pair, std::move(before));
        pStep->setText(strText);
        PushEdit(std::move(pStep));
    } else {
        // The refusal's true reason, as the engine tells it.
        strText = QCoreApplication::translate(EngineText::kContext, result.Text().source);
    }
    emit statusText(MessagePane, strText);
    if (!result.Aligned())
        AfxMessageBox(strText, MB_OK | MB_ICONEXCLAMATION);
}

void CMyVizpairView::AdjustRightEye(double dDegrees, double dScale)
{
    if (!m_pair.m_bLoaded)
        return;
    ResetSelection();
    // A press that follows one of the same kind continues its run (the history merges the two);
    // after a save the run starts again, as the history keeps the saved step apart.
    const FineAdjustCommand* pRun = nullptr;
    if (History().Steps().Index() > 0 && History().Steps().Index() != History().Steps().CleanIndex())
        pRun = dynamic_cast<const FineAdjustCommand*>(History().Steps().Step(History().Steps().Index() - 1));
    if (pRun)
        PushEdit(std::make_unique<FineAdjustCommand>(
            m_pair, pRun->Before(), pRun->Degrees() + dDegrees, pRun->Scale() * dScale));
    else
        PushEdit(std::make_unique<FineAdjustCommand>(m_pair, AutoAlign::Snapshot(m_pair), dDegrees, dScale));
}

void CMyVizpairView::OnTurnRightEyeCw()
{
    AdjustRightEye(kTurnStepDegrees, 1.0);
}

void CMyVizpairView::OnTurnRightEyeCcw()
{
    AdjustRightEye(-kTurnStepDegrees, 1.0);
}

void CMyVizpairView::OnEnlargeRightEye()
{
    AdjustRightEye(0, 1.0 + kScaleStep);
}

void CMyVizpairView::OnReduceRightEye()
{
    AdjustRightEye(0, 1.0 - kScaleStep);
}
