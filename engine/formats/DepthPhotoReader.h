#pragma once

#include "engine/formats/FormatReader.h"

// A JPEG whose XMP names a GDepth depth map: the right eye is drawn from the depth.
class DepthPhotoReader final : public FormatReader {
public:
    bool Claims(const FileHead& head) const override;
    ResultOf<StereoEyes> Read(const QString& strPath) const override;
};
