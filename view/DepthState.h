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
    // What a measurement was taken of: the eyes' pixels and the rows matched. The horizontal offset,
    // the crop and the swap of the rows aside, it does not depend on the other edits.
    struct Source {
        QImage left, right; // share the pair's pixels, so that another thread can read them
        double dRowOffset = 0;
        static Source Of(const CStereoPair& pair);
        // Whether it is what the pair shows now (its eyes' very pixels and its rows).
        bool Matches(const CStereoPair& pair) const;
    };

    // Brings the judgement up to date, measuring here when the measurement no longer fits; true when it
    // was judged again (the pair changed since).
    bool Update(const CStereoPair& pair);
    // Whether Update would only judge (no pair, or the measurement was taken of the pair as it is).
    bool Fits(const CStereoPair& pair) const;
    // Takes a measurement made elsewhere of that source; the next Update judges with it.
    void Install(const Source& source, DepthMeasurement measured);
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
    // What m_measured was taken of, by address only: keeping the pixels would keep replaced eyes alive.
    const void* m_pMeasuredLeft = nullptr;
    const void* m_pMeasuredRight = nullptr;
    QSize m_measuredSize;
    double m_dMeasuredRowOffset = 0;
    bool m_bMeasured = false;
    bool m_bJudged = false;
    quint64 m_nGeneration = 0; // the pair's when it was judged
    quint64 m_nTinted = 0; // and when the overlay was tinted
    bool m_bTinted = false;
};
