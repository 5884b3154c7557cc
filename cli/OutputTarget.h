#pragma once

#include "CliResult.h"
#include "InputIdentities.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <vector>

// Where the output goes: the file a name (or a link) leads to.
struct OutputTarget {
    QByteArray path; // after links
    bool bExists = false;
    mode_t mode = 0;
};

// Refused when it is one of the inputs, not a regular file, a link to nothing or not writable.
CliResult<OutputTarget> ResolveOutput(const QByteArray& name, const std::vector<FileIdentity>& inputs);

// Moves the finished file from the staging folder to its place (a file written over keeps its
// permissions), or copies it to standard output when the output is "-".
CliStatus Publish(
    const QByteArray& staged, const QString& stagedForQt, const QByteArray& output, const OutputTarget& target);
