#include "view/NumbersDlg.h"

#include "framework/DataExchange.h"
#include "view/Resource.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

CNumbersDlg::CNumbersDlg(const QString& strTitle, std::vector<Field> fields, QWidget* pParent)
    : CDialog(pParent)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("IDD_%1").arg(IDD_NUMBERS));
    setWindowTitle(strTitle);
    auto* pLayout = new QFormLayout(this);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        auto* pEdit = new QLineEdit(this);
        pEdit->setObjectName(QStringLiteral("IDC_%1").arg(IDC_NUMBER_FIRST + int(i)));
        pLayout->addRow(m_fields[i].strLabel, pEdit);
    }
    auto* pButtons = new QDialogButtonBox(this);
    QPushButton* pOk = pButtons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    pOk->setObjectName(QStringLiteral("IDOK"));
    pOk->setDefault(true);
    pButtons->addButton(tr("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("IDCANCEL"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CNumbersDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CNumbersDlg::reject);
    pLayout->addRow(pButtons);
}

void CNumbersDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Field& field = m_fields[i];
        DDX_Text(pDX, IDC_NUMBER_FIRST + int(i), field.nValue);
        DDV_MinMaxInt(pDX, field.nValue, field.nMin, field.nMax);
    }
}
