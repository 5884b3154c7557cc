#include "engine/formats/RgbdReader.h"

#include "engine/formats/DepthMap.h"

#include <utility>

bool RgbdReader::Claims(const FileHead& head) const
{
    return DepthMap::IsRgbdName(head.strPath);
}

ResultOf<StereoEyes> RgbdReader::Read(const QString& strPath) const
{
    ResultOf<FormatReading::OnePicture> read = FormatReading::ReadOnePicture(strPath);
    if (!read)
        return read.Outcome();
    FormatReading::OnePicture& one = read.Value();
    StereoEyes eyes;
    if (const FileResult drawn = DepthMap::EyesOfRgbd(one.picture, eyes.left, eyes.right); !drawn.Ok())
        return drawn;
    // Both eyes of one picture share what the camera wrote into it.
    eyes.leftMetadata = one.metadata;
    eyes.rightMetadata = std::move(one.metadata);
    return eyes;
}
