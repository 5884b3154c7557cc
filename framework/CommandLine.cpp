#include "framework/CommandLine.h"

namespace {

QString& commandLine()
{
    static QString text;
    return text;
}

} // namespace

void AfxSetCommandLine(const QString& strCommandLine)
{
    commandLine() = strCommandLine;
}

QString AfxGetCommandLine()
{
    return commandLine();
}
