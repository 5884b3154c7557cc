#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>
#include <vector>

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

// The files of these inputs ("-" is standard input, counted when it is a file): no output may be
// written over one of them. Names that do not exist are left out.
std::vector<FileIdentity> InputIdentities(const QList<QByteArray>& inputs);
