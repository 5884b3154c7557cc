#pragma once

#include "engine/formats/FormatReader.h"

// JPS and PNS files (or any JPEG with a JPS descriptor): the eyes as the descriptor (APP3 _JPSJPS_) or the
// sTER chunk says, and cross-eyed side by side when they have none.
class CrossEyedReader final : public FormatReader {
public:
    bool Claims(const FileHead& head) const override;
    ResultOf<StereoEyes> Read(const QString& strPath) const override;
};
