#pragma once

#include "CliOptions.h"
#include "CliResult.h"

class CStereoPair;
struct AlignResult;
struct DepthMeasurement;

namespace PairEdits {

// The options' edits, in their order: colours, eyes' order, alignment, stereo window, turns, crop and
// offset. The visible eye size they leave must be at least one pixel. align receives what --align
// did; with --report a refused alignment is reported rather than failed. measured receives what
// --window measured, for the report when it still fits.
CliStatus Apply(CStereoPair& pair, const CliOptions& options, AlignResult& align, DepthMeasurement& measured);

// The floating window goes last: it is fitted to the frame the other edits left. The measurement is
// kept for the report.
void ApplyFloatingWindow(CStereoPair& pair, const CliOptions& options, DepthMeasurement& measured);

} // namespace PairEdits
