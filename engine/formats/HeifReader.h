#pragma once

#include "engine/formats/FormatReader.h"

// A HEIF file by its first bytes (an ftyp box of a HEIF brand), whatever its name: a spatial HEIC's two
// eyes, or a one-picture HEIF as a side-by-side picture (or, with a depth image, the right eye drawn
// from it). Only the Exif and XMP come along as metadata.
class HeifReader : public FormatReader {
public:
    bool Claims(const FileHead& head) const override;
    ResultOf<StereoEyes> Read(const QString& strPath) const override;
};

// The same reading for a file named .heic or .heif whose bytes did not say HEIF: it is asked after
// the readers that look at names and descriptors.
class HeifByNameReader final : public HeifReader {
public:
    bool Claims(const FileHead& head) const override;
};
