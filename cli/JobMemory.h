#pragma once

#include "CliOptions.h"

#include "engine/formats/StereoInterchange.h"

#include <QtGlobal>

class InputFile;

// The memory a job's pictures will need, from the headers; a guess from the file size when they tell
// nothing.
qint64 DeclaredBytes(const InputFile& input, const InputFile* pRight, StereoInterchange::Reader reader);

// What the job's encoder holds on top of its pictures, for the output eye size (the declared eyes'
// when no size is given).
qint64 EncoderBytes(const StereoExport::Format& format, const CliOptions& options, qint64 nPairBytes);
