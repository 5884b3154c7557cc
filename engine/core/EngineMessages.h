#pragma once

#include <QString>

#include <functional>

// The engine's messages to the user (an OK box with an exclamation icon, titled with the program's
// name). The engine knows no widgets: the application installs the function that shows them; until
// then they go to standard error.
namespace EngineMessages {

using MessageBoxFunction = std::function<void(const QString& strText)>;

// Installs the function and gives the one it replaces; an empty function restores the default.
MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function);
void ShowMessage(const QString& strText);

} // namespace EngineMessages
