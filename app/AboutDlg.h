#pragma once

#include "framework/Dialog.h"

// Dialog 100: the program's icon, its name and version, and the rights line, with an OK button.
class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParentWnd = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
