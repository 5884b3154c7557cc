// Bytes -> LoadStereoFile: record sizes that are negative, huge, past the end or overflowing, and
// records that are not pictures.

#include "FuzzSupport.h"

#include "engine/core/FileException.h"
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
    try {
        pair.LoadStereoFile(FuzzSupport::ScratchPath(), &dc);
    } catch (const CFileException&) {
        return 0; // a refused file is a correct outcome
    }
    if (!pair.m_bLoaded)
        return 0;
    // A loaded pair must be consistent enough for the rest of the program to work on it.
    if (pair.m_nWidth <= 0 || pair.m_nHeight <= 0 || pair.m_bmpLeft.Width() != pair.m_nWidth
        || pair.m_bmpRight.Height() != pair.m_nHeight || pair.m_bmpComposite.Width() != 2 * pair.m_nWidth)
        std::abort();
    pair.m_nMode = 1;
    pair.Compose();
    return 0;
}
