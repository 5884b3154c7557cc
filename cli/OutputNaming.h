#pragma once

#include "CliOptions.h"

#include <QByteArray>
#include <QString>

// The format of an output: the one given, else from the output's name.
const StereoExport::Format& FormatFor(const QByteArray& output, const CliOptions& options);
// Where -d writes an input: its base name with the format's extension (the side-by-side's when no
// format is given).
QByteArray OutputInDirectory(const QByteArray& directory, const QByteArray& input, const CliOptions& options);
// The name the engine writes in the staging folder: its extension picks the encoding.
QString StagedName(const QByteArray& output, const StereoExport::Format& format);
// Makes the folder and those above it, by the file system's bytes. False when no folder is there after.
bool MakeFolders(const QByteArray& path);
