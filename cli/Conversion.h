#pragma once

#include "CliOptions.h"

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
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray path; // with links resolved; empty when it has none (a pipe on standard input)
};

// Whether an existing output could be the input: the same file, or a path of the same file system that
// differs only in case where its folder takes such names for one. A case-insensitive volume through
// FUSE (a camera's exFAT or FAT card) gives each spelling an inode of its own, so the identity alone
// cannot tell.
bool CouldBeOneFile(const FileIdentity& input, const FileIdentity& output);

// Whether names in the folder that differ only in case are one file, as on a camera's card: a folder
// made for the purpose is looked up with its name in upper case. A folder that cannot be probed is
// taken to be so.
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
