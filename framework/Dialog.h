#pragma once

#include <QDialog>

class CDataExchange;

// A modal dialog with data exchange: DoModal writes the fields into the controls, and OK reads
// them back and validates them in order before the dialog closes.
class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(QWidget* pParentWnd = nullptr);

    // IDOK or IDCANCEL. With no parent the main window owns the dialog.
    virtual int DoModal();

    // bSaveAndValidate false: fields to controls; true: controls to fields with validation. Gives
    // false when a value was refused (the refusal has been shown and the focus set).
    bool UpdateData(bool bSaveAndValidate = true);

protected:
    // After the controls are placed from the template: where a label's text needs more room than
    // its rectangle gives (a translation longer than the original), every control right of the
    // labels on their rows moves over by the widest shortfall and the dialog grows by as much.
    void FitLabelsToText();

    virtual void DoDataExchange(CDataExchange* pDX);
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
    void EndDialog(int nResult);

private:
    int m_nResult = 0;
};
