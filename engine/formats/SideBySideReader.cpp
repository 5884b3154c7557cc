#include "engine/formats/SideBySideReader.h"

#include <utility>

bool SideBySideReader::Claims(const FileHead&) const
{
    return true;
}

ResultOf<StereoEyes> SideBySideReader::Read(const QString& strPath) const
{
    ResultOf<FormatReading::OnePicture> read = FormatReading::ReadOnePicture(strPath);
    if (!read)
        return read.Outcome();
    FormatReading::OnePicture& one = read.Value();
    // Both eyes of one picture share what the camera wrote into it.
    Metadata metadata = one.metadata;
    return FormatReading::Halves(std::move(one.picture), std::move(metadata), std::move(one.metadata));
}
