/*
 * Reads a HEIF file into two eyes in one of three ways. Two pictures are taken as they are, one
 * picture with a depth image has its right eye drawn by DepthMap, and one without is cut into
 * halves. Both classes share Read and differ only in Claims: one looks at the leading bytes, the
 * other at the extension.
 */
#include "engine/formats/HeifReader.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/MemoryBudget.h"
#include "engine/formats/DepthMap.h"
#include "engine/formats/SpatialHeic.h"

#include <utility>

using FormatReading::Refusal;

bool HeifReader::Claims(const FileHead& head) const
{
    return SpatialHeic::IsHeif(head.bytes.left(64));
}

bool HeifByNameReader::Claims(const FileHead& head) const
{
    return head.strLowerExt == QLatin1String("heic") || head.strLowerExt == QLatin1String("heif");
}

ResultOf<StereoEyes> HeifReader::Read(const QString& strPath) const
{
    const ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    if (!file.Ok())
        return Refusal(file.Reason());
    const QByteArray& bytes = file.Value();
    ResultOf<SpatialHeic::Picture> read = SpatialHeic::Read(bytes);
    if (!read)
        return Refusal(read.Reason(), read.Sentence());
    SpatialHeic::Picture& picture = read.Value();
    // The pixels are converted to sRGB and upright: only the Exif and XMP come along.
    const auto metadataOf = [](const SpatialHeic::Eye& eye) {
        Metadata metadata;
        metadata.exif = eye.exif;
        metadata.xmp = eye.xmp;
        return metadata;
    };
    StereoEyes eyes;
    eyes.leftMetadata = metadataOf(picture.left);
    // A single picture describes both eyes, so its Exif and XMP go to each side.
    eyes.rightMetadata = metadataOf(picture.stereo ? picture.right : picture.left);
    if (!picture.stereo) {
        // One picture with a depth image of its own: the right eye is drawn from it.
        const ResultOf<QImage> depth = SpatialHeic::ReadDepth(bytes, MemoryBudget::LoadLimit() / 4);
        if (!depth)
            return Refusal(LoadError::NotAStereoFile, depth.Sentence());
        // A null image in a successful result stands for no depth image, and the picture is then
        // cut into halves below; a failed result has already ended the reading.
        if (!depth->isNull()) {
            // EyesOf sets only the two images, so the metadata filled in above stays with them.
            const FileResult drawn
                = DepthMap::EyesOf(picture.left.image, depth.Value(), eyes.left, eyes.right);
            if (!drawn.Ok())
                return drawn;
            return eyes;
        }
        return FormatReading::Halves(
            std::move(picture.left.image), std::move(eyes.leftMetadata), std::move(eyes.rightMetadata));
    }
    eyes.left = std::move(picture.left.image);
    eyes.right = std::move(picture.right.image);
    return eyes;
}
