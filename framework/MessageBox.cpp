#include "framework/MessageBox.h"

#include "framework/CommandIds.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

MessageBoxResponder& responder()
{
    static MessageBoxResponder function;
    return function;
}

} // namespace

void SetMessageBoxResponder(MessageBoxResponder function)
{
    responder() = std::move(function);
}

int AfxMessageBox(const QString& strText, unsigned nType)
{
    if ((nType & 0xF0) == 0)
        nType |= MB_ICONEXCLAMATION;
    if (responder())
        return responder()(strText, nType);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setText(strText);
    switch (nType & 0xF0) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    if ((nType & 0x0F) == MB_YESNO) {
        QPushButton* yes
            = box.addButton(QCoreApplication::translate("AfxMessageBox", "是(&Y)"), QMessageBox::YesRole);
        box.addButton(QCoreApplication::translate("AfxMessageBox", "否(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.exec();
        return box.clickedButton() == static_cast<QAbstractButton*>(yes) ? IDYES : IDNO;
    }
    box.addButton(QCoreApplication::translate("AfxMessageBox", "确定"), QMessageBox::AcceptRole);
    box.exec();
    return IDOK;
}

int AfxSaveChangesBox(const QString& strText)
{
    const unsigned nType = MB_YESNOCANCEL | MB_ICONEXCLAMATION;
    if (responder())
        return responder()(strText, nType);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setText(strText);
    box.setIcon(QMessageBox::Warning);
    QPushButton* save
        = box.addButton(QCoreApplication::translate("AfxMessageBox", "保存(&S)"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(
        QCoreApplication::translate("AfxMessageBox", "不保存(&N)"), QMessageBox::DestructiveRole);
    QPushButton* cancel
        = box.addButton(QCoreApplication::translate("AfxMessageBox", "取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == static_cast<QAbstractButton*>(save))
        return IDYES;
    if (box.clickedButton() == static_cast<QAbstractButton*>(discard))
        return IDNO;
    return IDCANCEL;
}
