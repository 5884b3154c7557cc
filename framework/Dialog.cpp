#include "framework/Dialog.h"

#include "framework/CommandIds.h"
#include "framework/DataExchange.h"

#include <QApplication>

CDialog::CDialog(QWidget* pParentWnd)
    : QDialog(pParentWnd ? pParentWnd : QApplication::activeWindow())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

int CDialog::DoModal()
{
    m_nResult = IDCANCEL;
    if (!OnInitDialog())
        return IDCANCEL;
    QDialog::exec();
    return m_nResult;
}

bool CDialog::OnInitDialog()
{
    return UpdateData(false);
}

bool CDialog::UpdateData(bool bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CDataExchange::Fail&) {
        dx.FocusFailedControl();
        return false;
    }
    return true;
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

void CDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    done(nResult == IDOK ? QDialog::Accepted : QDialog::Rejected);
}
