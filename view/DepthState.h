#pragma once

#include "engine/align/DepthMeasurement.h"
#include "engine/align/DepthOverlay.h"
#include "engine/align/DepthReport.h"

#include <QImage>
#include <QRectF>

class CStereoPair;

// The view's judgement of the pair's depth, kept in step with the pair: measured again only when the
// eyes or the rows change (the dense matching), judged again whenever the composite changed (cheap),
// and the overlay tinted for the offset and swap shown.
class CDepthState {
public:
    // Brings the judgement up to date; true when it was judged again (the pair changed since).
    bool Update(const CStereoPair& pair);
    // The judgement of the pair as it was at the last Update (empty without a pair).
    const DepthReport& Report() const { return m_report; }
    const DepthMeasurement& Measurement() const { return m_measured; }
    // The overlay for the pair as it is, and the part of it under the left eye's window; null when
    // nothing could be measured.
    const QImage* Overlay(const CStereoPair& pair, QRectF* pSource);

private:
    DepthMeasurement m_measured;
    DepthReport m_report;
    DepthOverlay m_overlay;
    bool m_bJudged = false;
    quint64 m_nGeneration = 0; // the pair's when it was judged
    quint64 m_nTinted = 0; // and when the overlay was tinted
    bool m_bTinted = false;
};
