#pragma once

#include "framework/Dialog.h"

#include <QString>
#include <vector>

// A small dialog of a few whole numbers, each with its label and range, checked in order when OK is
// pressed: the floating window's widths, the window's setting.
class CNumbersDlg : public CDialog {
    Q_OBJECT
public:
    struct Field {
        QString strLabel;
        int nMin = 0;
        int nMax = 0;
        int nValue = 0;
    };
    CNumbersDlg(const QString& strTitle, std::vector<Field> fields, QWidget* pParent = nullptr);

    int Value(size_t i) const { return m_fields[i].nValue; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    std::vector<Field> m_fields;
};
