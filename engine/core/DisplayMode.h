#pragma once

// How the composite shows the eyes: what the pair's m_nMode holds (CStereoPair names them too).
// Here, below every folder, so that the anaglyphs' pixel work and the writers agree on the numbers
// without knowing the pair.
namespace Modes {

// Anaglyph: red from the eye shown first, green and blue from the other; Dubois: the least-squares
// red-cyan mix; Gray: the luma of each eye.
enum DisplayMode : int { SideBySide = 0, Anaglyph = 1, Dubois = 2, Gray = 3 };

} // namespace Modes
