#pragma once

#include "engine/formats/FormatReader.h"

// A picture named _rgbd.<ext> or .rgbd.<ext>: a colour eye with its depth map on the right half, the right
// eye drawn from the depth.
class RgbdReader final : public FormatReader {
public:
    bool Claims(const FileHead& head) const override;
    ResultOf<StereoEyes> Read(const QString& strPath) const override;
};
