// Bytes -> the readers of pictures with their depth: as a GDepth XMP packet (base64 data of any claimed
// size), as a HEIF file's depth image, and as a file opened as a depth photo or an RGB-D picture.

#include "FuzzSupport.h"

#include "engine/formats/DepthMap.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/StereoPair.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr qint64 kMaxPixels = 1 << 20;
    // A depth map is refused past its limit, whatever it claims.
    // and a refusal always says why.
    for (const ResultOf<QImage>& read :
        { DepthMap::GDepthNearness(bytes, kMaxPixels), SpatialHeic::ReadDepth(bytes, kMaxPixels) }) {
        if (!read && read.Sentence().isEmpty())
            std::abort();
        if (qint64(read->width()) * read->height() > kMaxPixels)
            std::abort();
    }

    if (!FuzzSupport::WriteScratch(data, size))
        return 0;
    for (StereoInterchange::Reader reader :
        { StereoInterchange::Reader::DepthPhoto, StereoInterchange::Reader::Rgbd }) {
        CStereoPair pair;
        pair.LoadDepthPicture(FuzzSupport::ScratchPath(), reader);
        if (!pair.m_bLoaded)
            continue;
        if (pair.m_nWidth <= 0 || pair.m_nHeight <= 0 || pair.m_bmpLeft.Rect() != pair.m_bmpRight.Rect())
            std::abort();
    }
    return 0;
}
