#pragma once

#include "engine/formats/FormatReader.h"

// Any other picture: its halves side by side, left eye on the left. It claims every file, so it comes last.
class SideBySideReader final : public FormatReader {
public:
    bool Claims(const FileHead& head) const override;
    ResultOf<StereoEyes> Read(const QString& strPath) const override;
};
