#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks for a folder. Tests answer it without a window through SetFolderDialogResponder.
// Gives the folder chosen, or an empty string when the user cancelled.
QString ChooseFolder(QWidget* pParent, const QString& strTitle, const QString& strStart = QString());

// The responder gets the folder the dialog would start in and gives the folder chosen (empty: cancel).
using FolderDialogResponder = std::function<QString(const QString& strStart)>;
void SetFolderDialogResponder(FolderDialogResponder responder);
