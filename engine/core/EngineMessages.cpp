#include "engine/core/EngineMessages.h"

#include <cstdio>

namespace EngineMessages {

namespace {

    MessageBoxFunction& installed()
    {
        static MessageBoxFunction function;
        return function;
    }

} // namespace

MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function)
{
    MessageBoxFunction previous = std::move(installed());
    installed() = std::move(function);
    return previous;
}

void ShowMessage(const QString& strText)
{
    if (installed()) {
        installed()(strText);
        return;
    }
    std::fprintf(stderr, "Vizpair: %s\n", strText.toLocal8Bit().constData());
}

} // namespace EngineMessages
