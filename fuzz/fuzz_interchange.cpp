// Bytes -> the MPO and JPS readers: multi-picture indexes in either byte order whose directories,
// entries and picture offsets point anywhere, Exif segments with any orientation, truncated heads;
// and the VR180 reader: XMP extensions whose lengths, offsets and base64 are anything.

#include "FuzzSupport.h"

#include "engine/codec/ExifOrientation.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/Vr180.h"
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
    Found<Mpo::Index> found = Mpo::ReadIndex(bytes, bytes.size());
    if (!found.Ok() && found.Sentence().isEmpty())
        std::abort();
    Mpo::Index index = found.Value().value_or(Mpo::Index());
    // Whatever the file claims, pictures that were found lie inside the file.
    if (found.Value() && Mpo::Locate(bytes, index).Ok()
        && (index.second.offset < 0 || index.second.size <= 0
            || index.second.offset + index.second.size > bytes.size() || index.first.size > bytes.size()))
        std::abort();
    const int orientation = ExifOrientation::Read(bytes);
    if (orientation < 1 || orientation > 8)
        std::abort();

    const ResultOf<Vr180::Picture> vr = Vr180::Read(bytes);
    if (vr ? vr->left.isNull() || vr->left.size() != vr->right.size() : vr.Sentence().isEmpty())
        std::abort();

    if (!FuzzSupport::WriteScratch(data, size))
        return 0;
    for (int reader : { 0, 1, 2 }) {
        CStereoPair pair;
        if (reader == 0)
            pair.LoadMpo(FuzzSupport::ScratchPath());
        else if (reader == 1)
            pair.LoadCrossEyed(FuzzSupport::ScratchPath());
        else
            pair.LoadVr180(FuzzSupport::ScratchPath());
        if (!pair.m_bLoaded)
            continue;
        if (pair.m_nWidth <= 0 || pair.m_nHeight <= 0 || pair.m_bmpLeft.Width() != pair.m_nWidth
            || pair.m_bmpRight.Height() != pair.m_nHeight || pair.m_bmpComposite.Width() != 2 * pair.m_nWidth)
            std::abort();
        pair.m_nMode = CStereoPair::Anaglyph;
        pair.Compose();
    }
    return 0;
}
