#pragma once

#include <QString>

// Whether two paths name the same file (SameFile::IsSameFile), with the window's own probe of a
// folder's way with case. False when either cannot be looked at (a name that does not exist yet).
bool IsSameFile(const QString& strFirst, const QString& strSecond);
