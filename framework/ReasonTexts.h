#pragma once

#include "engine/core/FileException.h"
#include "engine/core/LoadError.h"

#include <QString>

// The window's words for why something failed, in one place: Chinese source texts, translated in
// their contexts "LoadError" and "AfxFileException".

// Why a load failed, as a sentence for the user; empty for None.
QString LoadErrorReason(LoadError error);

// The user's message for a load that left the pair as it was: names the file and says why.
QString LoadErrorText(LoadError error, const QString& strPath);

// The top-level handler's text for a file error's cause, such as "没有找到 %1。" with the path for
// a missing file.
QString AfxFileExceptionText(const CFileException& e);
