#include "view/ViewDepth.h"

#include "engine/align/ColourMatch.h"
#include "engine/align/FloatingWindowFit.h"
#include "engine/align/StereoWindow.h"
#include "engine/core/ThreadPool.h"
#include "engine/formats/DepthMap.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "view/DepthCommands.h"
#include "view/DepthPanel.h"
#include "view/DepthState.h"
#include "view/FileFlows.h"
#include "view/NumbersDlg.h"
#include "view/Resource.h"
#include "view/RightEyeCommands.h"
#include "view/ViewHistory.h"
#include "view/ViewTools.h"
#include "view/VizpairView.h"

#include <QPainter>
#include <QPromise>
#include <QSettings>

#include <cmath>

namespace {

const QString kWindowBehindKey = QStringLiteral("Depth/WindowBehindPermille");
const QString kWindowRuleKey = QStringLiteral("Depth/WindowRule"); // 0 nearest, 1 frame
const QString kDisplayKey = QStringLiteral("Depth/Display"); // 0 none, else DisplayProfile::Kind + 1
const QString kHeadsetFovKey = QStringLiteral("Depth/HeadsetFovDegrees"); // 0: the picture's own
const QString kDepthBudgetKey = QStringLiteral("Depth/BudgetPermille"); // a right eye drawn from a depth
constexpr int kMostBehindPermille = 100;
constexpr int kDisplayCount = DisplayProfile::kHeadset + 1;
// The floating window's masks by hand, in thousandths of the eye window's width.
constexpr int kMostMaskPermille = 500;

int permille(double share)
{
    return int(std::lround(share * 1000));
}

} // namespace

WindowSetting CViewDepth::SavedWindowSetting()
{
    WindowSetting setting;
    setting.dBehindPermille
        = std::clamp(QSettings().value(kWindowBehindKey, 0).toInt(), 0, kMostBehindPermille);
    setting.rule
        = QSettings().value(kWindowRuleKey, 0).toInt() == 1 ? WindowSetting::kFrame : WindowSetting::kNearest;
    return setting;
}

std::optional<DisplayProfile> CViewDepth::SavedDisplay()
{
    const int nChoice = QSettings().value(kDisplayKey, 0).toInt();
    if (nChoice < 1 || nChoice > kDisplayCount)
        return std::nullopt;
    DisplayProfile display = DisplayProfile::Of(DisplayProfile::Kind(nChoice - 1));
    const int nFov = QSettings().value(kHeadsetFovKey, 0).toInt();
    if (display.kind == DisplayProfile::kHeadset && nFov >= 1 && nFov <= 179)
        display.fovDeg = nFov;
    return display;
}

DisplayJudgement CViewDepth::CurrentDisplayDepth(bool* pChosen)
{
    const std::optional<DisplayProfile> display = SavedDisplay();
    *pChosen = display.has_value();
    if (!display)
        return {};
    return DisplayJudgement::Judge(CurrentDepth(), *display, m_pair);
}

CViewDepth::CViewDepth(CMyVizpairView& view)
    : m_view(view)
    , m_pair(view.m_pair)
{
    QObject::connect(&m_depthWatcher, &QFutureWatcherBase::finished, &m_view, [this] { OnDepthMeasured(); });
}

CViewDepth::~CViewDepth() = default; // here, where CDepthState is complete

CDepthState& CViewDepth::State()
{
    if (!m_pDepth)
        m_pDepth = std::make_unique<CDepthState>();
    return *m_pDepth;
}

const DepthReport& CViewDepth::CurrentDepth()
{
    State().Update(m_pair);
    return State().Report();
}

void CViewDepth::SetDepthFollowed(bool bFollowed)
{
    m_bDepthFollowed = bFollowed;
    DepthMayHaveChanged();
}

void CViewDepth::DepthMayHaveChanged()
{
    if (!m_bDepthFollowed)
        return;
    // New eyes or rows take the matcher a tenth of a second on large eyes: not on the window's thread.
    if (!State().Fits(m_pair)) {
        MeasureDepthInBackground();
        return;
    }
    if (State().Update(m_pair)) {
        emit m_view.depthChanged(State().Report(), m_pair.m_bLoaded);
        bool bChosen = false;
        const DisplayJudgement judged = CurrentDisplayDepth(&bChosen);
        emit m_view.displayDepthChanged(judged, bChosen);
    }
}

struct CViewDepth::DepthJob {
    CDepthState::Source source;
    DepthMeasurement measured;
};

void CViewDepth::MeasureDepthInBackground()
{
    // One at a time: when it ends, the pair as it is then is looked at again.
    if (m_pDepthJob)
        return;
    auto pJob = std::make_shared<DepthJob>();
    pJob->source = CDepthState::Source::Of(m_pair);
    auto promise = std::make_shared<QPromise<void>>();
    m_depthWatcher.setFuture(promise->future());
    m_pDepthJob = pJob;
    // The job holds the eyes it measures (shared, so an edit of the pair's eyes copies them first)
    // and outlives a closed view harmlessly.
    ThreadPool::Pool()->start([promise, pJob] {
        promise->start();
        // Half the pool at most: the keys that come meanwhile compose and paint on the rest.
        const ThreadPool::ShareLimit share(std::max(1, ThreadPool::ThreadCount() / 2));
        try {
            pJob->measured = DepthMeasurement::MeasureEyes(
                pJob->source.left, pJob->source.right, pJob->source.dRowOffset);
        } catch (const std::bad_alloc&) {
            pJob->measured = DepthMeasurement();
            pJob->measured.bNoMemory = true;
        }
        promise->finish();
    });
}

void CViewDepth::HoldDepthMeasurement(bool bHold)
{
    m_bHoldDepthMeasurement = bHold;
    if (!bHold)
        OnDepthMeasured();
}

void CViewDepth::OnDepthMeasured()
{
    if (!m_pDepthJob || !m_depthWatcher.isFinished() || m_bHoldDepthMeasurement)
        return;
    std::shared_ptr<DepthJob> pDone = std::move(m_pDepthJob);
    m_pDepthJob.reset();
    m_depthWatcher.setFuture(QFuture<void>());
    // A measurement of eyes or rows the pair no longer shows is dropped.
    if (pDone->source.Matches(m_pair) && !State().Fits(m_pair))
        State().Install(pDone->source, std::move(pDone->measured));
    pDone.reset(); // lets the eyes it held go
    DepthMayHaveChanged();
}

void CViewDepth::OnSetStereoWindow()
{
    if (!m_pair.m_bLoaded)
        return;
    m_view.Tools().ResetSelection();
    RightEyeState before;
    StereoWindow::Result result;
    {
        CWaitCursor wait;
        State().Update(m_pair);
        result = StereoWindow::Set(m_pair, SavedWindowSetting(), &State().Measurement(), &before);
    }
    if (!result.Set()) {
        const QString strText = result.outcome == StereoWindow::Result::kNoMemory
            ? tr("无法设置立体窗口：内存不足。")
            : tr("无法设置立体窗口：图中可以匹配的部分太少。");
        emit m_view.statusText(CMyVizpairView::MessagePane, strText);
        AfxMessageBox(strText, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (before.right.IsNull()) { // the pair is where the setting puts it already
        emit m_view.statusText(
            CMyVizpairView::MessagePane, tr("立体窗口：已在位置上，偏移 %1 像素").arg(result.nShiftX));
        return;
    }
    const QString strText = result.bFloating ? tr("立体窗口：偏移 %1 像素，加浮动窗口").arg(result.nShiftX)
                                             : tr("立体窗口：偏移 %1 像素").arg(result.nShiftX);
    auto pStep = std::make_unique<AlignCommand>(m_pair, std::move(before));
    pStep->setText(strText);
    m_view.History().PushEdit(std::move(pStep));
    emit m_view.statusText(CMyVizpairView::MessagePane, strText);
}

void CViewDepth::OnMatchColour()
{
    if (!m_pair.m_bLoaded)
        return;
    RightEyeState before;
    ColourMatch::Result result;
    {
        CWaitCursor wait;
        result = ColourMatch::MatchRightEye(m_pair, &before);
    }
    if (!result.Matched()) {
        if (result.outcome == ColourMatch::Result::kNoMemory)
            AfxMessageBox(tr("无法匹配颜色：内存不足。"), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto pStep = std::make_unique<AlignCommand>(m_pair, std::move(before));
    pStep->setText(tr("匹配颜色：红 %1，绿 %2，蓝 %3 级 → %4，%5，%6 级")
                       .arg(result.before[0], 0, 'f', 1)
                       .arg(result.before[1], 0, 'f', 1)
                       .arg(result.before[2], 0, 'f', 1)
                       .arg(result.after[0], 0, 'f', 1)
                       .arg(result.after[1], 0, 'f', 1)
                       .arg(result.after[2], 0, 'f', 1));
    emit m_view.statusText(CMyVizpairView::MessagePane, pStep->text());
    m_view.History().PushEdit(std::move(pStep));
}

void CViewDepth::SetFloatingWindow(const FloatingWindow& mask)
{
    if (mask == m_pair.m_floatingWindow)
        return;
    StereoPairEdits edits = m_pair.Edits();
    edits.m_floatingWindow = mask;
    m_view.History().PushEdit(std::make_unique<EditsCommand>(m_pair, edits));
}

void CViewDepth::OnFloatWindowAuto()
{
    if (!m_pair.m_bLoaded)
        return;
    FloatingWindow mask;
    {
        CWaitCursor wait;
        State().Update(m_pair);
        mask = FloatingWindowFit::Automatic(m_pair, State().Measurement());
    }
    emit m_view.statusText(CMyVizpairView::MessagePane,
        mask.IsNull() ? tr("浮动窗口：边框没有切断立体窗口前的物体，不需要黑边。")
                      : tr("浮动窗口：左 %1‰/%2‰，右 %3‰/%4‰")
                            .arg(permille(mask.dLeftTop))
                            .arg(permille(mask.dLeftBottom))
                            .arg(permille(mask.dRightTop))
                            .arg(permille(mask.dRightBottom)));
    SetFloatingWindow(mask);
}

void CViewDepth::OnFloatWindowByHand()
{
    if (!m_pair.m_bLoaded)
        return;
    const FloatingWindow& now = m_pair.m_floatingWindow;
    CNumbersDlg dialog(tr("浮动窗口"),
        { { tr("左图左边，上（‰）："), 0, kMostMaskPermille, permille(now.dLeftTop) },
            { tr("左图左边，下（‰）："), 0, kMostMaskPermille, permille(now.dLeftBottom) },
            { tr("右图右边，上（‰）："), 0, kMostMaskPermille, permille(now.dRightTop) },
            { tr("右图右边，下（‰）："), 0, kMostMaskPermille, permille(now.dRightBottom) } },
        &m_view);
    if (dialog.DoModal() != IDOK)
        return;
    SetFloatingWindow({ dialog.Value(0) / 1000.0, dialog.Value(1) / 1000.0, dialog.Value(2) / 1000.0,
        dialog.Value(3) / 1000.0 });
}

void CViewDepth::OnWindowSetting()
{
    const WindowSetting now = SavedWindowSetting();
    const int nDisplay = std::clamp(QSettings().value(kDisplayKey, 0).toInt(), 0, kDisplayCount);
    const int nFov = std::clamp(QSettings().value(kHeadsetFovKey, 0).toInt(), 0, 179);
    CNumbersDlg dialog(tr("立体窗口位置"),
        { { tr("最近点位于立体窗口之后（‰，0 为窗口上）："), 0, kMostBehindPermille,
              int(now.dBehindPermille) },
            { tr("窗口规则（0 最近点，1 边框）："), 0, 1, now.rule == WindowSetting::kFrame ? 1 : 0 },
            { tr("显示设备（0 无，1 手机，2 显示器，3 电视，4 影院，5 头显）："), 0, kDisplayCount,
                nDisplay },
            { tr("头显视场角（°，0 为照片自带）："), 0, 179, nFov } },
        &m_view);
    if (dialog.DoModal() != IDOK)
        return;
    const bool bChanged = dialog.Value(0) != int(now.dBehindPermille)
        || dialog.Value(1) != (now.rule == WindowSetting::kFrame ? 1 : 0);
    const bool bDisplayChanged = dialog.Value(2) != nDisplay || dialog.Value(3) != nFov;
    QSettings().setValue(kWindowBehindKey, dialog.Value(0));
    QSettings().setValue(kWindowRuleKey, dialog.Value(1));
    QSettings().setValue(kDisplayKey, dialog.Value(2));
    QSettings().setValue(kHeadsetFovKey, dialog.Value(3));
    // The open pair moves to the new place at once, as one step.
    if (bChanged && m_pair.m_bLoaded)
        OnSetStereoWindow();
    if (bDisplayChanged && m_bDepthFollowed) {
        bool bChosen = false;
        const DisplayJudgement judged = CurrentDisplayDepth(&bChosen);
        emit m_view.displayDepthChanged(judged, bChosen);
    }
}

int CViewDepth::SavedDepthBudget()
{
    return std::clamp(QSettings().value(kDepthBudgetKey, DepthMap::kDefaultBudgetPermille).toInt(), 0,
        DepthMap::kMaxBudgetPermille);
}

void CViewDepth::OnDepthBudget()
{
    const int nNow = SavedDepthBudget();
    CNumbersDlg dialog(tr("深度图立体感"),
        { { tr("由深度绘制右图时，最近点移动（‰，0 至 %1）：").arg(DepthMap::kMaxBudgetPermille), 0,
            DepthMap::kMaxBudgetPermille, nNow } },
        &m_view);
    if (dialog.DoModal() != IDOK)
        return;
    QSettings().setValue(kDepthBudgetKey, dialog.Value(0));
    DepthMap::SetBudgetPermille(dialog.Value(0));
    // The pair keeps no depth once drawn: an open picture with one is read again with the new budget
    // (its edits go, after the question to save them).
    if (dialog.Value(0) != nNow)
        m_view.Files().ReopenDrawnFromDepth();
}

void CViewDepth::OnViewDepthOverlay()
{
    m_bDepthOverlay = !m_bDepthOverlay;
    m_view.Invalidate();
}

void CViewDepth::OnUpdateDepthOverlay(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bDepthOverlay);
}

void CViewDepth::DrawDepthOverlay(CBitmap& target, const QRect& part, QPoint origin)
{
    QRectF source;
    const QImage* pOverlay = State().Overlay(m_pair, &source);
    if (!pOverlay || part.isEmpty())
        return;
    // Over the left eye's window: the first, or the second when swapped; the whole of an anaglyph.
    const double dw = m_view.m_nImageRight - m_view.m_nImageLeft,
                 dh = m_view.m_nImageBottom - m_view.m_nImageTop;
    QRectF onCanvas(m_view.m_nImageLeft, m_view.m_nImageTop, dw, dh);
    if (m_pair.m_nMode == CStereoPair::SideBySide) {
        onCanvas.setWidth(dw / 2);
        if (m_pair.m_bSwap)
            onCanvas.moveLeft(m_view.m_nImageLeft + dw / 2);
    }
    QImage canvas(reinterpret_cast<uchar*>(target.Row(0)), target.Width(), target.Height(),
        target.Stride() * qsizetype(sizeof(QRgb)), QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.translate(-origin);
    painter.setClipRect(part);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(onCanvas, *pOverlay, source);
}
