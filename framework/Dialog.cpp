#include "framework/Dialog.h"

#include "framework/CommandIds.h"
#include "framework/DataExchange.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>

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

void CDialog::FitLabelsToText()
{
    QList<QLabel*> labels = findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    labels.removeIf([](const QLabel* pLabel) { return pLabel->text().isEmpty(); }); // pictures
    int nShortfall = 0;
    for (const QLabel* pLabel : std::as_const(labels))
        nShortfall = std::max(nShortfall, pLabel->sizeHint().width() - pLabel->width());
    if (nShortfall <= 0)
        return;
    // Decided on the template's places before anything moves.
    QList<QWidget*> moving;
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* pChild : children) {
        for (const QLabel* pLabel : std::as_const(labels)) {
            const QRect label = pLabel->geometry();
            const QRect child = pChild->geometry();
            const bool bSameRows = child.top() <= label.bottom() && label.top() <= child.bottom();
            if (pChild != pLabel && bSameRows && child.left() > label.left()) {
                moving << pChild;
                break;
            }
        }
    }
    for (QLabel* pLabel : std::as_const(labels))
        if (!moving.contains(pLabel))
            pLabel->resize(std::max(pLabel->width(), pLabel->sizeHint().width()), pLabel->height());
    for (QWidget* pChild : std::as_const(moving))
        pChild->move(pChild->x() + nShortfall, pChild->y());
    setFixedSize(width() + nShortfall, height());
}

void CDialog::DoDataExchange(CDataExchange*) { }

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
