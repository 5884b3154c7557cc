#pragma once

#include "engine/formats/StereoInterchange.h"

#include <QString>

// What a file's headers say its pair will need, read without decoding, so that a batch can judge a
// job against the memory budget before it starts.
namespace DeclaredSize {

// The bytes of a pair loaded from the file (MemoryBudget::PairBytes of its eye size): for a stereo
// photo file and an MPO the size of the first picture; for one picture its two halves; for a HEIF
// the sizes its boxes give (a stereo pair group's pictures, else the primary picture's halves). -1
// when the headers do not tell.
qint64 PairBytes(const QString& strPath, StereoInterchange::Reader reader);
// A pair of a left and a right picture: the pair at the left picture's size and the right picture
// decoded beside it.
qint64 PairBytes(const QString& strLeft, const QString& strRight);

} // namespace DeclaredSize
