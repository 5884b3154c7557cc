#pragma once

#include <QString>

// Whether two paths name the same file: the same device and inode, so that a symbolic link to a file
// and a hard link of it count as the file itself, or, on one file system, paths that differ only in
// case where the folder takes such names for one (a camera's exFAT or FAT card through FUSE gives
// each spelling an inode of its own). False when either cannot be looked at (a name that does not
// exist yet).
bool IsSameFile(const QString& strFirst, const QString& strSecond);
