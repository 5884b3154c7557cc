#pragma once

#include <QPointer>
#include <QTimer>

class CCmdUI;
class CFullScreenView;
class CMyVizpairView;
class CStereoPair;

// The view's own ways of showing the pair, which are not edits: the wiggle (the first and the second
// eye window in turn) and the pair over the whole screen.
class CDisplayModes {
public:
    explicit CDisplayModes(CMyVizpairView& view);

    // The wiggle shows the other eye window every kWiggleMs. Any display mode of the pair ends it.
    static constexpr int kWiggleMs = 150;
    bool IsWiggling() const { return m_bWiggle; }
    void OnViewWiggle();
    void StopWiggle();
    void OnUpdateWiggle(CCmdUI* pCmdUI);

    // The composite's columns that the view shows: both windows side by side, one, or the wiggle's.
    qint64 ShownWidth() const;
    int ShownColumn() const;

    void OnViewFullScreen();
    void OnViewFullRows();
    void OnViewFullColumns();
    void OnViewFullCheckerboard();
    CFullScreenView* FullScreen() const;

private:
    // The pair over the whole screen, as the view shows it or interleaved (a CFullScreenView pattern).
    void ShowFullScreen(int nPattern);
    void OnWiggleTick();
    int EyeWidthShown() const;

    CMyVizpairView& m_view;
    CStereoPair& m_pair; // the view's
    bool m_bWiggle = false;
    int m_nWiggleEye = 0; // 0: the first eye window is shown, 1: the second
    QTimer m_wiggleTimer;
    QPointer<CFullScreenView> m_pFullScreen;
};
