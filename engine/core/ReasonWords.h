#pragma once

#include "engine/core/FileException.h"
#include "engine/core/LoadError.h"

#include <QString>

// The converter's English words for why something failed, in one place: a few lower-case words that
// follow a path and a colon. The window says these things in its own (translated) sentences.
namespace ReasonWords {

// Why a load failed; empty for None.
QString Of(LoadError error);

// A file error's cause, led by the file's name (a missing file's words stand alone).
QString Of(CFileException::Cause cause, const QString& strFileName);

// A failed system call on a path the caller names: the errno said as a cause.
QString OfErrno(int error);

} // namespace ReasonWords
