#pragma once

#include "framework/Dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Dialog 133: output size and JPEG quality for a save. Its controls are laid out from dialog units,
// and OK is the first tab stop so that Enter at once accepts the proposed values. The width and the
// height are linked (保持宽高比, on at first): typing one side gives the other at the proportions of
// the size proposed, and a size of other proportions is said to distort the picture.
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
    // The other side follows a side the user typed, while the sides are linked.
    void OnSideEdited(bool bWidth);
    void OnKeepRatioToggled(bool bKeep);
    void ShowDistortion();
    // The proportions of the size proposed; 0 when there were none to keep.
    int m_nRatioWidth = 0;
    int m_nRatioHeight = 0;

    QPushButton* m_pOkButton = nullptr;
    QLineEdit* m_pWidth = nullptr;
    QLineEdit* m_pHeight = nullptr;
    QCheckBox* m_pKeepRatio = nullptr;
    QLabel* m_pDistortion = nullptr;
};
