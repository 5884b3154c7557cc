#include "engine/formats/CrossEyedReader.h"

#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/PnsChunk.h"

#include <utility>

using FormatReading::Refusal;

bool CrossEyedReader::Claims(const FileHead& head) const
{
    return head.strLowerExt == QLatin1String("jps") || head.strLowerExt == QLatin1String("pns")
        || IsPresent(JpsDescriptor::Read(head.bytes));
}

ResultOf<StereoEyes> CrossEyedReader::Read(const QString& strPath) const
{
    ResultOf<FormatReading::OnePicture> read = FormatReading::ReadOnePicture(strPath);
    if (!read)
        return read.Outcome();
    FormatReading::OnePicture& one = read.Value();
    // Both eyes of one picture share what the camera wrote into it.
    Metadata leftMetadata = one.metadata;
    Metadata rightMetadata = std::move(one.metadata);

    // A JPS by its descriptor (a cross-eyed side by side without one), a PNS by its sTER chunk
    // (cross-fuse without one).
    const Found<JpsDescriptor::Descriptor> found = JpsDescriptor::Read(one.bytes);
    if (!found.Ok())
        return Refusal(LoadError::NotAStereoFile, found.Sentence());
    const JpsDescriptor::Descriptor descriptor = found.Value().value_or(JpsDescriptor::Descriptor());
    if (descriptor.layout != JpsDescriptor::Descriptor::SideBySide || descriptor.halfWidth
        || descriptor.halfHeight) {
        StereoEyes eyes { QImage(), QImage(), std::move(leftMetadata), std::move(rightMetadata) };
        const FileResult cut = JpsDescriptor::Eyes(one.picture, descriptor, eyes.left, eyes.right);
        if (!cut.Ok())
            return Refusal(LoadError::TooSmall, cut.Sentence());
        return eyes;
    }
    // Full-size halves side by side share the picture's pixels, as a side-by-side picture's do.
    ResultOf<StereoEyes> halves
        = FormatReading::Halves(std::move(one.picture), std::move(leftMetadata), std::move(rightMetadata));
    const bool leftOnLeft
        = found.Value() ? descriptor.leftFirst : PnsChunk::LeftEyeOnLeft(PnsChunk::Read(one.bytes));
    if (halves.Ok() && !leftOnLeft)
        std::swap(halves.Value().left, halves.Value().right);
    return halves;
}
