#pragma once

#include <QString>

// The command line after the program's name, as one string (the arguments joined with single
// spaces). The application sets it at start-up; the view reads it in its initial update.
void AfxSetCommandLine(const QString& strCommandLine);
QString AfxGetCommandLine();
