/*
 * Holds the steps the format readers have in common: rewinding the shared open file, wording a
 * refusal, reading a file of one picture and cutting a side-by-side picture into two eyes.
 * ReadOnePicture and Halves both report their failures through Refusal.
 */
#include "engine/formats/FormatReader.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/Raster.h"
#include "engine/core/ReasonWords.h"

#include <QIODevice>

#include <utility>

QIODevice* FileHead::FromStart() const
{
    // The readers share one open file, and its position is wherever the last one stopped.
    if (pFile)
        pFile->seek(0);
    return pFile;
}

namespace FormatReading {

FileResult Refusal(LoadError error, const QString& strSentence)
{
    return FileResult::Failure(
        error, QString(), strSentence.isEmpty() ? ReasonWords::Of(error) : strSentence);
}

ResultOf<StereoEyes> Halves(QImage picture, Metadata leftMetadata, Metadata rightMetadata)
{
    if (picture.width() < 2)
        return Refusal(LoadError::TooSmall);
    const int nWidth = picture.width() / 2, nHeight = picture.height();
    // A width of 2001 is scaled to 2000, so each eye gets 1000 columns.
    if (picture.width() != 2 * nWidth)
        picture = ImageCodec::Scale(picture, 2 * nWidth, nHeight);
    if (picture.isNull())
        return Refusal(LoadError::TooLarge);
    // Both halves keep the picture alive and may be drawn on: their columns do not overlap.
    CBitmap leftHalf, rightHalf;
    if (!leftHalf.ShareColumns(picture, 0, nWidth) || !rightHalf.ShareColumns(picture, nWidth, nWidth))
        return Refusal(LoadError::TooLarge);
    return StereoEyes { leftHalf.Image(), rightHalf.Image(), std::move(leftMetadata),
        std::move(rightMetadata) };
}

ResultOf<OnePicture> ReadOnePicture(const QString& strPath)
{
    ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    if (!file.Ok())
        return Refusal(file.Reason());
    OnePicture one;
    // Stored before decoding, because the picture and the metadata are both read from these bytes,
    // which then go along with the result.
    one.bytes = std::move(file).Value();
    ResultOf<QImage> decoded = ImageCodec::DecodeMemory(one.bytes);
    if (!decoded.Ok() || decoded->isNull())
        return Refusal(decoded.Reason());
    one.picture = std::move(decoded).Value();
    one.metadata = Metadata::Read(one.bytes);
    return one;
}

} // namespace FormatReading
