/*
 * Files are claimed by their lower-cased extension alone, and a request for bare eyes is refused.
 */
#include "engine/formats/StereoFileReader.h"

bool StereoFileReader::Claims(const FileHead& head) const
{
    return head.strLowerExt == QLatin1String("vzp");
}

ResultOf<StereoEyes> StereoFileReader::Read(const QString&) const
{
    return FormatReading::Refusal(
        LoadError::NotAPicture, QStringLiteral("a stereo photo file is read into a pair"));
}
