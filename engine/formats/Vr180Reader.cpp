/*
 * Recognises a file by its content and passes both eyes on with their metadata, leaving out the
 * panorama's place.
 */
#include "engine/formats/Vr180Reader.h"

#include "engine/codec/ImageCodec.h"
#include "engine/formats/Vr180.h"

#include <utility>

using FormatReading::Refusal;

bool Vr180Reader::Claims(const FileHead& head) const
{
    QIODevice* pFile = head.FromStart();
    // Without an open file there is nothing to look into, and the claim fails.
    return pFile && Vr180::IsVr180(*pFile);
}

ResultOf<StereoEyes> Vr180Reader::Read(const QString& strPath) const
{
    const ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    if (!file.Ok())
        return Refusal(file.Reason());
    ResultOf<Vr180::Picture> read = Vr180::Read(file.Value());
    if (!read)
        return Refusal(read.Reason(), read.Sentence());
    // A reference, so the pictures are moved out of the local result.
    Vr180::Picture& picture = read.Value();
    return StereoEyes { std::move(picture.left), std::move(picture.right), std::move(picture.leftMetadata),
        std::move(picture.rightMetadata) };
}
