#include "framework/FolderDialog.h"

#include <QFileDialog>

namespace {
FolderDialogResponder& responder()
{
    static FolderDialogResponder s_responder;
    return s_responder;
}
} // namespace

QString ChooseFolder(QWidget* pParent, const QString& strTitle, const QString& strStart)
{
    if (responder())
        return responder()(strStart);
    return QFileDialog::getExistingDirectory(pParent, strTitle, strStart);
}

void SetFolderDialogResponder(FolderDialogResponder r)
{
    responder() = std::move(r);
}
