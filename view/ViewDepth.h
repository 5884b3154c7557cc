#pragma once

#include "engine/align/DisplayDepth.h"
#include "engine/align/StereoWindow.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

class CBitmap;
class CCmdUI;
class CDepthState;
class CMyVizpairView;
class CStereoPair;
struct DepthReport;
struct FloatingWindow;

// The depth of the pair as the view follows it for the depth panel (measured on the pool, judged
// again after every change), its overlay, and the commands that place the pair in depth: the stereo
// window, the colours of the right eye, the floating window and the settings they go by.
class CViewDepth {
    Q_DECLARE_TR_FUNCTIONS(CMyVizpairView)
public:
    explicit CViewDepth(CMyVizpairView& view);
    ~CViewDepth();

    // 设置立体窗口: the window from the dense depth, the rows untouched; one step.
    void OnSetStereoWindow();
    void OnMatchColour();
    void OnFloatWindowAuto();
    void OnFloatWindowByHand();
    // Where the nearest point goes: at the window or some thousandths behind it, by the nearest or
    // the frame rule; and the display the depth is also judged for (settings).
    void OnWindowSetting();
    static WindowSetting SavedWindowSetting();
    // The depth judged for the chosen display as the pair is now; *pChosen false without one.
    DisplayJudgement CurrentDisplayDepth(bool* pChosen);
    // How far the nearest point moves in a right eye drawn from a depth (a setting, ‰ of the width):
    // the next such picture opened takes it, and an open one is opened again with it.
    void OnDepthBudget();
    static int SavedDepthBudget();

    // The overlay of the depth over the picture, shown or not.
    void OnViewDepthOverlay();
    void OnUpdateDepthOverlay(CCmdUI* pCmdUI);
    bool IsOverlayShown() const { return m_bDepthOverlay; }
    // Tints the picture part (canvas rectangle) of a raster whose top-left is canvas point origin.
    void DrawDepthOverlay(CBitmap& target, const QRect& part, QPoint origin);

    // The judgement of the pair as it is now, measured again when the eyes or rows changed.
    const DepthReport& CurrentDepth();
    // While followed (the depth panel is shown) every change of the pair sends depthChanged. A change
    // of the eyes or of the rows is measured on the pool while the window shows the pair at once; the
    // judgement follows when the measurement of the pair as it is then is done.
    void SetDepthFollowed(bool bFollowed);
    void DepthMayHaveChanged();
    // Whether a measurement of the depth runs (or waits to be taken in).
    bool IsDepthMeasuring() const { return m_pDepthJob != nullptr; }
    // For tests: while held, a finished measurement of the depth waits to be taken in until released.
    void HoldDepthMeasurement(bool bHold);

private:
    // The floating window as one step (none when it is the one in force).
    void SetFloatingWindow(const FloatingWindow& mask);
    // The display chosen in the setting; none: the ‰ band alone.
    static std::optional<DisplayProfile> SavedDisplay();
    CDepthState& State();
    void MeasureDepthInBackground();
    void OnDepthMeasured();

    CMyVizpairView& m_view;
    CStereoPair& m_pair; // the view's
    std::unique_ptr<CDepthState> m_pDepth;
    bool m_bDepthOverlay = false;
    bool m_bDepthFollowed = false;
    // The measurement running on the pool, at most one: what it measures and what it found.
    struct DepthJob;
    std::shared_ptr<DepthJob> m_pDepthJob;
    QFutureWatcher<void> m_depthWatcher;
    bool m_bHoldDepthMeasurement = false;
};
