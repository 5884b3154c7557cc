/*
 * Lays the options over the edits a pair opened with: the swap is replaced in either case, while
 * crop and shift replace the opened values only when given.
 */
#include "OptionEdits.h"

StereoPairEdits OptionEdits(const CliOptions& options, StereoPairEdits opened)
{
    StereoPairEdits edits = opened;
    edits.m_bSwap = options.bSwap;
    if (options.crop) {
        edits.m_nCropX = options.crop->x();
        edits.m_nCropY = options.crop->y();
        edits.m_nCropWidth = options.crop->width();
        edits.m_nCropHeight = options.crop->height();
    }
    if (options.shift) {
        edits.m_nShiftX = options.shift->x();
        edits.m_nShiftY = options.shift->y();
    }
    return edits;
}
