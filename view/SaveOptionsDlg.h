#pragma once

#include "framework/Dialog.h"

class QPushButton;

// Dialog 133: output size and JPEG quality for a save. Its controls are laid out from dialog units,
// and OK is the first tab stop so that Enter at once accepts the proposed values.
class CSaveOptionsDlg : public CDialog {
    Q_OBJECT
public:
    explicit CSaveOptionsDlg(QWidget* pParent = nullptr);

    int m_nSaveQuality;
    int m_nSaveWidth;
    int m_nSaveHeight;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    QPushButton* m_pOkButton = nullptr;
};
