#include "engine/formats/DepthPhotoReader.h"

#include "engine/formats/DepthMap.h"

#include <utility>

namespace {

// The GDepth namespace is bound in the standard XMP packet, where the depth map's properties (or the
// note of their extension) are: it comes before the picture's data.
constexpr qint64 kDepthHeadBytes = 1 << 17;

} // namespace

bool DepthPhotoReader::Claims(const FileHead& head) const
{
    return head.bytes.startsWith("\xFF\xD8")
        && head.bytes.left(kDepthHeadBytes).contains("http://ns.google.com/photos/1.0/depthmap/");
}

ResultOf<StereoEyes> DepthPhotoReader::Read(const QString& strPath) const
{
    ResultOf<FormatReading::OnePicture> read = FormatReading::ReadOnePicture(strPath);
    if (!read)
        return read.Outcome();
    FormatReading::OnePicture& one = read.Value();
    const ResultOf<QImage> nearness
        = DepthMap::GDepthNearness(one.metadata.xmp, qint64(one.picture.width()) * one.picture.height() * 4);
    if (!nearness)
        return FormatReading::Refusal(LoadError::NotAStereoFile, nearness.Sentence());
    StereoEyes eyes;
    if (const FileResult drawn = DepthMap::EyesOf(one.picture, nearness.Value(), eyes.left, eyes.right);
        !drawn.Ok())
        return drawn;
    // Both eyes of one picture share what the camera wrote into it.
    eyes.leftMetadata = one.metadata;
    eyes.rightMetadata = std::move(one.metadata);
    return eyes;
}
