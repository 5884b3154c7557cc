#pragma once

#include "engine/core/SameFile.h"

#include <QByteArray>
#include <QList>

#include <vector>

// A file as the file system knows it: two names of one file (a link, another path) are one file.
using FileIdentity = SameFile::Identity;

// Whether names in the folder that differ only in case are one file, as on a camera's card: the
// converter's probe (SameFile::FoldsCase), made as a staging folder of its own inside it, so that
// nothing is left behind on the card. A folder that cannot be probed is taken to be so.
bool FoldsCase(const QByteArray& folder);

// Whether an existing output could be the input (SameFile::CouldBeOne with the converter's probe).
bool CouldBeOneFile(const FileIdentity& input, const FileIdentity& output);

// The files of these inputs ("-" is standard input, counted when it is a file): no output may be
// written over one of them. Names that do not exist are left out.
std::vector<FileIdentity> InputIdentities(const QList<QByteArray>& inputs);
