#include "JobMemory.h"
#include "InputFile.h"

#include "engine/core/MemoryBudget.h"
#include "engine/formats/DeclaredSize.h"

#include <algorithm>
#include <limits>

namespace {

// A file whose headers tell no size is judged by its size times this: a compressed picture rarely
// holds more than 8 pixels a byte, and a pair takes 8 bytes for each pixel of its picture.
constexpr qint64 kUnknownSizeFactor = 64;

// A HEVC encode holds about 8 bytes for each pixel of the eye it encodes beyond the pair (its source
// and reconstructed pictures and its analysis): a 12000 x 4000 side-by-side JPEG written as HEIC peaks
// near 22 bytes an eye pixel, the pair being counted at 16.
constexpr qint64 kHeicEncoderBytesPerPixel = 8;

} // namespace

qint64 DeclaredBytes(const InputFile& input, const InputFile* pRight, StereoInterchange::Reader reader)
{
    qint64 bytes = pRight ? DeclaredSize::PairBytes(input.Path(), pRight->Path())
                          : DeclaredSize::PairBytes(input.Path(), reader);
    if (bytes >= 0)
        return bytes;
    const qint64 fileBytes = input.Size() + (pRight ? pRight->Size() : 0);
    return std::min(fileBytes * kUnknownSizeFactor, MemoryBudget::LoadLimit());
}

qint64 EncoderBytes(const StereoExport::Format& format, const CliOptions& options, qint64 nPairBytes)
{
    if (format.kind != StereoExport::Format::Heic || nPairBytes < 0)
        return 0;
    const qint64 pixels = options.size.isValid() && !options.size.isEmpty()
        ? qint64(options.size.width()) * options.size.height()
        : nPairBytes / 16;
    return pixels > std::numeric_limits<qint64>::max() / kHeicEncoderBytesPerPixel
        ? std::numeric_limits<qint64>::max()
        : pixels * kHeicEncoderBytesPerPixel;
}
