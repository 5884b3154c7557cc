/*
 * Takes a picture's eyes straight from the decoder to the encoder when no option needs a pair. A
 * caller asks Fits first, then calls Write, which ends in one of three ways: an empty optional
 * when the file records an offset, before any output is made; a failure with its reason; or
 * success.
 */
#include "EyesOnlyWrite.h"
#include "InputFile.h"
#include "WriteErrorText.h"

#include "engine/codec/Metadata.h"
#include "engine/formats/RecordedOffset.h"

#include <QImage>

#include <utility>

namespace EyesOnlyWrite {

bool Fits(const InputFile* pRight, const StereoExport::Format& format, StereoInterchange::Reader reader,
    const CliOptions& options)
{
    // A swap, an output size, a quality and a frame time do not rule the job out, because Write
    // handles them itself.
    return !pRight && !options.bAlign && !options.crop && !options.shift && options.turns.empty()
        && !options.bReport && !options.bMatchColour && !options.floatWindow && !options.windowRule
        && format.kind != StereoExport::Format::StereoFile && reader != StereoInterchange::Reader::StereoFile;
}

std::optional<CliStatus> Write(const InputFile& input, const QString& strOutput,
    const StereoExport::Output& output, StereoInterchange::Reader reader, const CliOptions& options)
{
    ResultOf<StereoEyes> read = StereoInterchange::ReadEyes(input.Path(), reader);
    if (!read.Ok())
        return CliStatus::Failure(StereoInterchange::Reason(read.Outcome()));
    StereoEyes& eyes = read.Value();
    QImage& left = eyes.left;
    QImage& right = eyes.right;
    Metadata& leftMetadata = eyes.leftMetadata;
    Metadata& rightMetadata = eyes.rightMetadata;
    const bool recorded = (reader == StereoInterchange::Reader::Mpo || reader == StereoInterchange::Reader::Heif)
        && RecordedOffset(leftMetadata, rightMetadata, left.width());
    if (recorded)
        return std::nullopt;
    // The metadata changes places with the pictures, so each eye keeps its own.
    if (options.bSwap) {
        std::swap(left, right);
        std::swap(leftMetadata, rightMetadata);
    }
    const FileResult written = StereoExport::WriteEyes(std::move(left), std::move(right), strOutput, output,
        options.size.width(), options.size.height(), options.nQuality, leftMetadata, rightMetadata,
        options.nFrameMs);
    if (!written.Ok())
        return CliStatus::Failure(WriteErrorText(written));
    return CliStatus();
}

} // namespace EyesOnlyWrite
