#pragma once

#include "engine/core/FileException.h"
#include "framework/ReasonTexts.h"

// The top-level handler for file errors: a stop box with AfxFileExceptionText's words for the cause.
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
