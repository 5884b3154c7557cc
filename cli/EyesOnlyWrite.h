#pragma once

#include "CliOptions.h"
#include "CliResult.h"

#include "engine/formats/StereoInterchange.h"

#include <QString>

#include <optional>

class InputFile;

namespace EyesOnlyWrite {

// Whether the job has nothing to edit but the eyes' order, so that its eyes can go from the decoded
// picture to the output without the rasters and the composite of a pair.
bool Fits(const InputFile* pRight, const StereoExport::Format& format, StereoInterchange::Reader reader,
    const CliOptions& options);

// Writes the eyes of a job that Fits. Nothing when the file records an offset between its eyes: it
// then opens with that offset as a pair's, the pair's way.
std::optional<CliStatus> Write(const InputFile& input, const QString& strOutput,
    const StereoExport::Output& output, StereoInterchange::Reader reader, const CliOptions& options);

} // namespace EyesOnlyWrite
