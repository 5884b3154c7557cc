#pragma once

#include "engine/formats/FormatReader.h"

// A JPEG with a multi-picture index of two or more pictures, whatever its name: its first two pictures as
// left and right, each with its own metadata and multi-picture attributes.
class MpoReader final : public FormatReader {
public:
    // The first two pictures' bytes, each a JPEG from its start marker: views of the file's bytes,
    // which must outlive them. A failure (NotAStereoFile) saying why when the file has no usable index.
    struct Pictures {
        QByteArray first;
        QByteArray second;
    };
    static ResultOf<Pictures> PicturesOf(const QByteArray& file);

    bool Claims(const FileHead& head) const override;
    ResultOf<StereoEyes> Read(const QString& strPath) const override;
};
