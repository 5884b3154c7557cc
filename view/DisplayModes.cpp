// The display modes of the view itself: the wiggle, and the full-screen view.
#include "view/VizpairView.h"

#include "view/FullScreenView.h"
#include "view/PendingPicture.h"
#include "view/Resource.h"

#include <QScreen>

qint64 CMyVizpairView::ShownWidth() const
{
    // A first picture stands for a pair just loaded: side by side, unedited.
    const bool bBoth = (m_pPending || m_pair.m_nMode == CStereoPair::SideBySide) && !m_bWiggle;
    return qint64(EyeWidthShown()) * (bBoth ? 2 : 1);
}

int CMyVizpairView::ShownColumn() const
{
    return m_bWiggle && m_nWiggleEye == 1 ? std::max(0, EyeWidthShown()) : 0;
}

int CMyVizpairView::EyeWidthShown() const
{
    return m_pPending ? m_pPending->size.width() / 2 : m_pair.m_nOutWidth;
}

void CMyVizpairView::OnViewWiggle()
{
    if (!m_pair.m_bLoaded)
        return;
    // The composite side by side holds both eye windows; the wiggle shows one of them at a time.
    ResetSelection();
    m_pair.m_nMode = CStereoPair::SideBySide;
    m_pair.Compose();
    m_bWiggle = true;
    m_nWiggleEye = 0;
    if (!m_wiggleTimer.isActive())
        m_wiggleTimer.start();
    Invalidate();
    if (m_pFullScreen)
        m_pFullScreen->update();
}

void CMyVizpairView::StopWiggle()
{
    m_bWiggle = false;
    m_nWiggleEye = 0;
    m_wiggleTimer.stop();
}

void CMyVizpairView::OnWiggleTick()
{
    if (!m_bWiggle || !m_pair.m_bLoaded) {
        StopWiggle();
        return;
    }
    m_nWiggleEye = 1 - m_nWiggleEye;
    Invalidate();
    if (m_pFullScreen)
        m_pFullScreen->update();
}

void CMyVizpairView::OnUpdateWiggle(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pair.m_bLoaded && m_bWiggle);
}

void CMyVizpairView::ShowFullScreen(int nPattern)
{
    if (!m_pair.m_bLoaded)
        return;
    if (m_pFullScreen)
        m_pFullScreen->close();
    m_pFullScreen = new CFullScreenView(*this, CFullScreenView::Pattern(nPattern)); // deletes itself on close
    // On the view's screen, and over all of it also where no window manager makes it full screen.
    if (QScreen* pScreen = screen()) {
        m_pFullScreen->setScreen(pScreen);
        m_pFullScreen->setGeometry(pScreen->geometry());
    }
    m_pFullScreen->showFullScreen();
    m_pFullScreen->activateWindow();
    m_pFullScreen->setFocus();
}

CFullScreenView* CMyVizpairView::FullScreen() const
{
    return m_pFullScreen.data();
}

void CMyVizpairView::OnViewFullScreen()
{
    ShowFullScreen(int(CFullScreenView::Pattern::None));
}

void CMyVizpairView::OnViewFullRows()
{
    ShowFullScreen(int(CFullScreenView::Pattern::Rows));
}

void CMyVizpairView::OnViewFullColumns()
{
    ShowFullScreen(int(CFullScreenView::Pattern::Columns));
}

void CMyVizpairView::OnViewFullCheckerboard()
{
    ShowFullScreen(int(CFullScreenView::Pattern::Checkerboard));
}
