#pragma once

#include "engine/core/FileException.h"

// The top-level handler for file errors: a stop box with the text for the error's cause, such as
// "没有找到 %1。" with the path for a missing file.
QString AfxFileExceptionText(const CFileException& e);
void AfxReportFileException(const CFileException& e);

// Runs a handler and reports a file error that escapes it; the program carries on.
template <class Function> void AfxGuard(Function function)
{
    try {
        function();
    } catch (const CFileException& e) {
        AfxReportFileException(e);
    }
}
