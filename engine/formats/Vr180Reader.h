#pragma once

#include "engine/formats/FormatReader.h"

// A JPEG whose XMP holds a panorama's place and a second picture, whatever its name: the left eye is the
// JPEG's picture, the right the JPEG in its XMP, both the equirectangular crops as stored.
class Vr180Reader final : public FormatReader {
public:
    bool Claims(const FileHead& head) const override;
    ResultOf<StereoEyes> Read(const QString& strPath) const override;
};
