#pragma once

#include "CliOptions.h"

#include "engine/core/SameFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <vector>

// One conversion: a stereo picture (or a left and a right picture) read, edited as the options say and
// written to the output. Names are the file system's bytes; "-" is standard input or output.
struct ConversionJob {
    QByteArray input;
    QByteArray right; // empty for one stereo picture
    QByteArray output; // empty: nothing is written (--report alone)
};

// A file as the file system knows it: two names of one file (a link, another path) are one file.
using FileIdentity = SameFile::Identity;

// Whether names in the folder that differ only in case are one file, as on a camera's card: the
// converter's probe (SameFile::FoldsCase), made in a staging folder of its own inside it.
bool FoldsCase(const QByteArray& folder);

// The files of every input of the command (standard input's too when it is a file): no output may
// be written over one of them.
std::vector<FileIdentity> InputIdentities(const CliOptions& options);

struct ConversionFailure {
    QByteArray name; // the input, or the output when the output is refused
    QString reason;
};

// False with *pFailure saying why; nothing is written then. A job with no output only reads and
// judges. With --report, *pReport (when given) receives the input's JSON line. *pWarnings (when given)
// receives what the job had to make up or leave out, failed or not: a damaged input, metadata the
// output cannot hold.
bool Convert(const ConversionJob& job, const CliOptions& options, const std::vector<FileIdentity>& inputs,
    ConversionFailure* pFailure, QByteArray* pReport = nullptr, QStringList* pWarnings = nullptr);

// Where -d writes an input, and the format from the output's name when none was given.
QByteArray OutputInDirectory(const QByteArray& directory, const QByteArray& input, const CliOptions& options);
const StereoExport::Format& FormatFor(const QByteArray& output, const CliOptions& options);
