#pragma once

#include "engine/formats/FormatReader.h"

// A .vzp stereo photo file. It is read into a pair (LoadStereoFile), never as bare eyes: reading refuses.
class StereoFileReader final : public FormatReader {
public:
    bool Claims(const FileHead& head) const override;
    ResultOf<StereoEyes> Read(const QString& strPath) const override;
};
