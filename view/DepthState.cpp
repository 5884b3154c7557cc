#include "view/DepthState.h"

#include "engine/pair/StereoPair.h"

bool CDepthState::Update(const CStereoPair& pair)
{
    if (m_bJudged && pair.Generation() == m_nGeneration)
        return false;
    m_bJudged = true;
    m_nGeneration = pair.Generation();
    m_bTinted = false;
    if (!pair.m_bLoaded) {
        m_measured = DepthMeasurement();
        m_overlay = DepthOverlay();
        m_report = DepthReport();
        return true;
    }
    if (!m_measured.FitsPair(pair)) {
        m_measured = DepthMeasurement::Measure(pair);
        m_overlay = DepthOverlay(m_measured.map);
    }
    m_report = DepthReport::Judge(pair, m_measured);
    return true;
}

const QImage* CDepthState::Overlay(const CStereoPair& pair, QRectF* pSource)
{
    Update(pair);
    if (m_overlay.IsNull() || pair.m_nOutWidth <= 0)
        return nullptr;
    if (!m_bTinted || m_nTinted != m_nGeneration) {
        m_overlay.Tint(pair.m_nShiftX, pair.m_bSwap, pair.m_nOutWidth,
            m_report.dNearPermille + DepthReport::kComfortableSpan);
        m_bTinted = true;
        m_nTinted = m_nGeneration;
    }
    *pSource = m_overlay.SourceRect(pair);
    return &m_overlay.Picture();
}
