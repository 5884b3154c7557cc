/*
 * Turns a JPEG that carries a multi-picture index into a left and a right eye. A file is claimed
 * by the index in its segments, not by its name. Reading loads the whole file, locates the first
 * two pictures as views into those bytes, takes each one's metadata and then decodes both.
 */
#include "engine/formats/MpoReader.h"

#include "engine/codec/ImageCodec.h"
#include "engine/formats/Mpo.h"

#include <utility>

using FormatReading::Refusal;

namespace {

// The metadata of one picture of a multi-picture file, its attributes included.
Metadata pictureMetadata(const QByteArray& picture)
{
    Metadata metadata = Metadata::Read(picture);
    metadata.mpAttributes = Mpo::ReadAttributes(picture);
    return metadata;
}

} // namespace

bool MpoReader::Claims(const FileHead& head) const
{
    QIODevice* pFile = head.FromStart();
    return pFile && IsPresent(Mpo::ReadIndex(*pFile));
}

ResultOf<MpoReader::Pictures> MpoReader::PicturesOf(const QByteArray& bytes)
{
    Found<Mpo::Index> found = Mpo::ReadIndex(bytes, bytes.size());
    if (!found.Ok())
        return found.Outcome();
    if (!found.Value())
        return Refusal(LoadError::NotAStereoFile, QStringLiteral("not a multi-picture file"));
    Mpo::Index& index = *found.Value();
    // Must come before the views are made: it corrects the index in place, since a declared offset
    // or size may miss the picture or run past the data.
    if (const FileResult located = Mpo::Locate(bytes, index); !located.Ok())
        return located;
    // fromRawData copies nothing, so both arrays dangle once the caller's bytes are gone.
    return Pictures { QByteArray::fromRawData(bytes.constData() + index.first.offset, index.first.size),
        QByteArray::fromRawData(bytes.constData() + index.second.offset, index.second.size) };
}

ResultOf<StereoEyes> MpoReader::Read(const QString& strPath) const
{
    // Has to stay alive until decoding is done, because the pictures only point into it.
    const ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    if (!file.Ok())
        return Refusal(file.Reason());
    const ResultOf<Pictures> pictures = PicturesOf(file.Value());
    if (!pictures)
        return pictures.Outcome();
    const QByteArray& firstBytes = pictures->first;
    const QByteArray& secondBytes = pictures->second;
    Metadata leftMetadata = pictureMetadata(firstBytes);
    Metadata rightMetadata = pictureMetadata(secondBytes);

    // The eyes are independent pictures and decode at once, into one picture when they can.
    ResultOf<ImageCodec::DecodedPair> read = ImageCodec::DecodePair(firstBytes, secondBytes);
    if (!read)
        return read.Outcome();
    ImageCodec::DecodedPair& decoded = read.Value();
    // The second picture's failure is reported apart from the pair's own result.
    if (!decoded.secondOutcome.Ok())
        return decoded.secondOutcome;
    if (decoded.combined.isNull())
        return StereoEyes { std::move(decoded.first), std::move(decoded.second), std::move(leftMetadata),
            std::move(rightMetadata) };
    return FormatReading::Halves(
        std::move(decoded.combined), std::move(leftMetadata), std::move(rightMetadata));
}
