#pragma once

#include "CliOptions.h"

#include "engine/pair/StereoPairEdits.h"

// The edits --swap, --crop and --shift ask for, set over those the pair opened with (an offset its
// file records stays unless --shift gives another). The whole-picture path and the streamed one both
// take their edits from here, so that a job writes the same pair either way.
StereoPairEdits OptionEdits(const CliOptions& options, StereoPairEdits opened = StereoPairEdits());
