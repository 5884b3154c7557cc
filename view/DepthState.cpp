#include "view/DepthState.h"

#include "engine/align/DenseDisparity.h"
#include "engine/pair/StereoPair.h"

CDepthState::Source CDepthState::Source::Of(const CStereoPair& pair)
{
    return { pair.m_bmpLeft.Image(), pair.m_bmpRight.Image(), DenseDisparity::RowOffsetOf(pair) };
}

bool CDepthState::Source::Matches(const CStereoPair& pair) const
{
    return pair.m_bLoaded && left.constBits() == pair.m_bmpLeft.Image().constBits()
        && right.constBits() == pair.m_bmpRight.Image().constBits()
        && left.size() == pair.m_bmpLeft.Image().size() && right.size() == pair.m_bmpRight.Image().size()
        && dRowOffset == DenseDisparity::RowOffsetOf(pair);
}

bool CDepthState::Fits(const CStereoPair& pair) const
{
    if (!pair.m_bLoaded)
        return true;
    // Also a measurement that found nothing (flat eyes, no memory) stands until its source changes.
    return m_bMeasured && m_pMeasuredLeft == pair.m_bmpLeft.Image().constBits()
        && m_pMeasuredRight == pair.m_bmpRight.Image().constBits()
        && m_measuredSize == pair.m_bmpLeft.Image().size() && m_measuredSize == pair.m_bmpRight.Image().size()
        && m_dMeasuredRowOffset == DenseDisparity::RowOffsetOf(pair);
}

void CDepthState::Install(const Source& source, DepthMeasurement measured)
{
    m_measured = std::move(measured);
    m_overlay = DepthOverlay(m_measured.map);
    m_pMeasuredLeft = source.left.constBits();
    m_pMeasuredRight = source.right.constBits();
    m_measuredSize = source.left.size();
    m_dMeasuredRowOffset = source.dRowOffset;
    m_bMeasured = true;
    m_bJudged = false;
}

bool CDepthState::Update(const CStereoPair& pair)
{
    if (m_bJudged && pair.Generation() == m_nGeneration && Fits(pair))
        return false;
    m_bJudged = true;
    m_nGeneration = pair.Generation();
    m_bTinted = false;
    if (!pair.m_bLoaded) {
        m_measured = DepthMeasurement();
        m_overlay = DepthOverlay();
        m_report = DepthReport();
        m_bMeasured = false;
        return true;
    }
    if (!Fits(pair)) {
        const Source source = Source::Of(pair);
        Install(source, DepthMeasurement::MeasureEyes(source.left, source.right, source.dRowOffset));
        m_bJudged = true;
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
