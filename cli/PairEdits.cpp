#include "PairEdits.h"
#include "OptionEdits.h"

#include "engine/align/AutoAlign.h"
#include "engine/align/ColourMatch.h"
#include "engine/align/DepthMeasurement.h"
#include "engine/align/FloatingWindowFit.h"
#include "engine/align/StereoWindow.h"
#include "engine/pair/StereoPair.h"

namespace PairEdits {

CliStatus Apply(CStereoPair& pair, const CliOptions& options, AlignResult& align, DepthMeasurement& measured)
{
    if (options.bMatchColour && ColourMatch::MatchRightEye(pair).outcome == ColourMatch::Result::kNoMemory)
        return CliStatus::Failure(QStringLiteral("too large for the memory to match the colours"));
    // Alignment and the stereo window look at which eye is shown first; otherwise the swap is set with
    // the crop and the offset, at the end, and composed once with them.
    if ((options.bAlign || options.windowRule) && options.bSwap != pair.m_bSwap)
        pair.Edit([&](StereoPairEdits& edits) { edits.m_bSwap = options.bSwap; });
    if (options.bAlign) {
        RightEyeState asCame;
        align = AutoAlign::Align(pair, &asCame);
        // A result judged off is no alignment: reported, the pair is reported as it came.
        if (align.outcome == AlignResult::kJudgedOff && options.bReport)
            AutoAlign::Restore(pair, asCame);
        if (!align.Aligned() && !options.bReport) {
            // The engine's sentence without its closing stop, after the input's name.
            QString text = align.Text().english ? align.English() : QStringLiteral("cannot be aligned");
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
            text.replace(0, 1, text.at(0).toLower());
            return CliStatus::Failure(text);
        }
    }
    // --align sets the nearest rule's window; another rule, or the window alone, is set after it.
    const bool bAligned = options.bAlign && align.Aligned();
    if (options.windowRule && (!options.bAlign || bAligned)
        && (*options.windowRule != WindowSetting::kNearest || !options.bAlign)) {
        WindowSetting setting;
        setting.rule = *options.windowRule;
        measured = DepthMeasurement::Measure(pair);
        const StereoWindow::Result set = StereoWindow::Set(pair, setting, &measured);
        if (!set.Set() && !options.bReport)
            return CliStatus::Failure(set.outcome == StereoWindow::Result::kNoMemory
                    ? QStringLiteral("too large for the memory to set the stereo window")
                    : QStringLiteral("too little of the picture matched to set the stereo window"));
    }
    for (bool clockwise : options.turns) {
        const quint64 before = pair.Generation();
        clockwise ? pair.RotateRight() : pair.RotateLeft();
        if (pair.Generation() == before)
            return CliStatus::Failure(QStringLiteral("too large for the memory to turn"));
    }
    if (options.crop) {
        const QRect eye(0, 0, pair.m_nWidth, pair.m_nHeight);
        if (!eye.contains(*options.crop))
            return CliStatus::Failure(QStringLiteral("the crop reaches outside the %1x%2 eye")
                                          .arg(pair.m_nWidth)
                                          .arg(pair.m_nHeight));
    }
    if (const StereoPairEdits edits = OptionEdits(options, pair.Edits()); edits != pair.Edits())
        pair.SetEdits(edits);
    if (pair.m_nOutWidth <= 0 || pair.m_nOutHeight <= 0)
        return CliStatus::Failure(QStringLiteral("the offset leaves nothing visible"));
    return {};
}

void ApplyFloatingWindow(CStereoPair& pair, const CliOptions& options, DepthMeasurement& measured)
{
    if (!options.floatWindow)
        return;
    FloatingWindow mask = options.floatWindow->mask;
    if (options.floatWindow->bAutomatic) {
        if (!measured.FitsPair(pair))
            measured = DepthMeasurement::Measure(pair);
        mask = FloatingWindowFit::Automatic(pair, measured);
    }
    pair.Edit([&](StereoPairEdits& edits) { edits.m_floatingWindow = mask; });
}

} // namespace PairEdits
