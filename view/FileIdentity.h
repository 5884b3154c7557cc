#pragma once

#include <QString>

// Whether two paths name the same file: the same device and inode, so that a symbolic link to a
// file and a hard link of it count as the file itself. False when either cannot be looked at (a
// name that does not exist yet).
bool IsSameFile(const QString& strFirst, const QString& strSecond);
