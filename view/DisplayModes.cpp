#include "view/DisplayModes.h"

#include "framework/CmdTarget.h"
#include "view/FirstPicture.h"
#include "view/FullScreenView.h"
#include "view/Resource.h"
#include "view/ViewTools.h"
#include "view/VizpairView.h"

#include <QScreen>

CDisplayModes::CDisplayModes(CMyVizpairView& view)
    : m_view(view)
    , m_pair(view.m_pair)
{
    m_wiggleTimer.setInterval(kWiggleMs);
    QObject::connect(&m_wiggleTimer, &QTimer::timeout, &m_view, [this] { OnWiggleTick(); });
}

qint64 CDisplayModes::ShownWidth() const
{
    // A first picture stands for a pair just loaded: side by side, unedited.
    const bool bBoth
        = (m_view.FirstPicture().IsFullPicturePending() || m_pair.m_nMode == CStereoPair::SideBySide)
        && !m_bWiggle;
    return qint64(EyeWidthShown()) * (bBoth ? 2 : 1);
}

int CDisplayModes::ShownColumn() const
{
    return m_bWiggle && m_nWiggleEye == 1 ? std::max(0, EyeWidthShown()) : 0;
}

int CDisplayModes::EyeWidthShown() const
{
    return m_view.FirstPicture().IsFullPicturePending() ? m_view.FirstPicture().Size().width() / 2
                                                        : m_pair.m_nOutWidth;
}

void CDisplayModes::OnViewWiggle()
{
    if (!m_pair.m_bLoaded)
        return;
    // The composite side by side holds both eye windows; the wiggle shows one of them at a time.
    m_view.Tools().ResetSelection();
    m_pair.Edit([](StereoPairEdits& edits) { edits.m_nMode = CStereoPair::SideBySide; });
    m_bWiggle = true;
    m_nWiggleEye = 0;
    if (!m_wiggleTimer.isActive())
        m_wiggleTimer.start();
    m_view.Invalidate();
    if (m_pFullScreen)
        m_pFullScreen->update();
}

void CDisplayModes::StopWiggle()
{
    m_bWiggle = false;
    m_nWiggleEye = 0;
    m_wiggleTimer.stop();
}

void CDisplayModes::OnWiggleTick()
{
    if (!m_bWiggle || !m_pair.m_bLoaded) {
        StopWiggle();
        return;
    }
    m_nWiggleEye = 1 - m_nWiggleEye;
    m_view.Invalidate();
    if (m_pFullScreen)
        m_pFullScreen->update();
}

void CDisplayModes::OnUpdateWiggle(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pair.m_bLoaded && m_bWiggle);
}

void CDisplayModes::ShowFullScreen(int nPattern)
{
    if (!m_pair.m_bLoaded)
        return;
    if (m_pFullScreen)
        m_pFullScreen->close();
    m_pFullScreen
        = new CFullScreenView(m_view, CFullScreenView::Pattern(nPattern)); // deletes itself on close
    // On the view's screen, and over all of it also where no window manager makes it full screen.
    if (QScreen* pScreen = m_view.screen()) {
        m_pFullScreen->setScreen(pScreen);
        m_pFullScreen->setGeometry(pScreen->geometry());
    }
    m_pFullScreen->showFullScreen();
    m_pFullScreen->activateWindow();
    m_pFullScreen->setFocus();
}

CFullScreenView* CDisplayModes::FullScreen() const
{
    return m_pFullScreen.data();
}

void CDisplayModes::OnViewFullScreen()
{
    ShowFullScreen(int(CFullScreenView::Pattern::None));
}

void CDisplayModes::OnViewFullRows()
{
    ShowFullScreen(int(CFullScreenView::Pattern::Rows));
}

void CDisplayModes::OnViewFullColumns()
{
    ShowFullScreen(int(CFullScreenView::Pattern::Columns));
}

void CDisplayModes::OnViewFullCheckerboard()
{
    ShowFullScreen(int(CFullScreenView::Pattern::Checkerboard));
}
