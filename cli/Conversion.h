#pragma once

#include "CliOptions.h"

#include <QString>

// One conversion: a stereo picture (or a left and a right picture) read, edited as the options say and
// written to the output. False with *pError saying why; nothing is written then.
struct ConversionJob {
    QString input;
    QString right; // empty for one stereo picture
    QString output;
};

bool Convert(const ConversionJob& job, const CliOptions& options, QString* pError);

// Where -d writes an input, and the format from the output's name when none was given.
QString OutputInDirectory(const QString& strDirectory, const QString& strInput, const CliOptions& options);
const StereoExport::Format& FormatFor(const QString& strOutput, const CliOptions& options);
