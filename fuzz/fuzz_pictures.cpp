// Bytes -> LoadSideBySide: truncated, corrupt or oversized JPEG, PNG, GIF and BMP pictures.

#include "FuzzSupport.h"

#include "engine/pair/StereoPair.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!FuzzSupport::WriteScratch(data, size))
        return 0;
    CStereoPair pair;
    CDC dc;
    pair.LoadSideBySide(FuzzSupport::ScratchPath(), &dc);
    if (!pair.m_bLoaded)
        return 0;
    if (pair.m_nWidth <= 0 || pair.m_nHeight <= 0 || pair.m_bmpLeft.Width() != pair.m_nWidth
        || pair.m_bmpRight.Height() != pair.m_nHeight || pair.m_bmpComposite.Width() != 2 * pair.m_nWidth)
        std::abort();
    // A quarter turn and back touches every pixel of both eyes. Headers may honestly claim pictures
    // of up to 1 GB, which load in seconds but turn for minutes under the sanitizers: turn only
    // pairs of photograph size.
    if (qint64(pair.m_nWidth) * pair.m_nHeight > (qint64(1) << 24))
        return 0;
    pair.RotateLeft();
    pair.RotateRight();
    return 0;
}
