#pragma once

#include "engine/core/FileResult.h"
#include "engine/formats/StereoInterchange.h"

#include <QString>

class CStereoPair;

// Loading a file into the pair through the reader StereoInterchange chooses for it.
namespace PairLoading {

// Loads the file with its reader and gives the pair's LastLoadResult: a failure leaves the pair as it
// was. A stereo photo file that cannot be opened raises CFileException, as its reader does, having
// recorded why.
FileResult Load(CStereoPair& pair, const QString& strPath);
// The same with the lower-cased extension given, for callers that take it otherwise than from the
// path's suffix, or with the reader already chosen.
FileResult Load(CStereoPair& pair, const QString& strPath, const QString& strLowerExt);
FileResult Load(CStereoPair& pair, const QString& strPath, StereoInterchange::Reader reader);
// Two pictures, one per eye, as LoadPair takes them; the result names the picture that failed.
FileResult LoadPair(CStereoPair& pair, const QString& strLeft, const QString& strRight);

} // namespace PairLoading
