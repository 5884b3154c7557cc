#pragma once

#include <QString>

class QDialog;
class QLineEdit;

// One exchange between a dialog's fields and its controls. Controls are found by their object name,
// "IDC_<number>" for the control with that resource number.
class CDataExchange {
public:
    // Thrown by a refusing check to end the exchange at the first refused value.
    struct Fail { };

    CDataExchange(QDialog* pDialog, bool bSaveAndValidate);

    const bool m_bSaveAndValidate;
    QDialog* const m_pDlgWnd;

    // The edit control with that number, remembered as the one to focus when a check refuses.
    QLineEdit* PrepareEditCtrl(int nIDC);
    // Shows nothing itself; puts the focus into the prepared control with its text selected.
    void FocusFailedControl();
    [[noreturn]] void FailNow();

private:
    QLineEdit* m_pLastControl = nullptr;
};

// Field <-> edit control as a whole decimal number.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// Refuses a value outside [minVal, maxVal] when reading back.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);

// Reads a whole decimal number the way the dialogs do: at most the first 31 characters, blanks and
// tabs around the number allowed, an optional sign; values beyond 32 bits saturate. False when the
// text is not such a number.
bool AfxSimpleScanInt(const QString& strText, int* pValue);
