#pragma once

#include <QString>

#include <functional>

class QWidget;

// The application's message box, titled with the application's display name.
enum : unsigned {
    MB_OK = 0x0,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};

// Shows the box modally over the active window and gives IDOK, IDYES or IDNO. A box that names no
// icon gets the exclamation icon.
int AfxMessageBox(const QString& strText, unsigned nType = MB_OK);

// The question before edited work is closed or replaced, with the buttons 保存(&S), 不保存(&N) and
// 取消 (also Escape). Gives IDYES to save, IDNO to go on without saving, IDCANCEL to keep everything.
// A responder sees it as MB_YESNOCANCEL | MB_ICONEXCLAMATION.
int AfxSaveChangesBox(const QString& strText);

// Tests answer boxes without a window: the responder gets the text and type and gives the result.
using MessageBoxResponder = std::function<int(const QString& strText, unsigned nType)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
