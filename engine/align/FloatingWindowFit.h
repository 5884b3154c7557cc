#pragma once

#include "engine/pair/FloatingWindow.h"

class CStereoPair;
struct DepthMeasurement;

// The floating window that the measured depth asks for.
namespace FloatingWindowFit {

// The masks just wide enough to bring the frame in front of what each edge cuts (none on an edge
// that cuts nothing), tilted when the cut parts lie mostly high or low, else straight. The
// measurement must fit the pair (else no mask).
FloatingWindow Automatic(const CStereoPair& pair, const DepthMeasurement& measured, bool bTilted = true);

} // namespace FloatingWindowFit
