#pragma once

#include "CliOptions.h"
#include "InputIdentities.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

// One conversion: a stereo picture (or a left and a right picture) read, edited as the options say and
// written to the output. Names are the file system's bytes; "-" is standard input or output.
struct ConversionJob {
    QByteArray input;
    QByteArray right; // empty for one stereo picture
    QByteArray output; // empty: nothing is written (--report alone)
};

// What a conversion came to: done, with the input's report line when --report asked for one, or
// failed with the name concerned (the input, or the output when the output was refused) and why. Either
// way, what the job had to make up or leave out: a damaged input, metadata the output cannot hold.
struct ConversionResult {
    bool Ok() const { return reason.isEmpty(); }

    QByteArray report;
    QByteArray failedName;
    QString reason;
    QStringList warnings;
};

// Nothing is written when it fails. A job with no output only reads and judges. The output is made
// in a staging folder beside it and moved into place when whole; inputs lists the files no output may
// be written over. When *pCancelled turns true before the output is moved into place, the staged
// file is removed and the job fails with kCancelled.
ConversionResult Convert(const ConversionJob& job, const CliOptions& options, const std::vector<FileIdentity>& inputs,
    const std::atomic<bool>* pCancelled = nullptr);

// The reason of a job given up by its caller.
extern const char* const kCancelled;
