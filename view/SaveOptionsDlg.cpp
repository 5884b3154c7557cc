#include "view/SaveOptionsDlg.h"

#include "framework/DataExchange.h"
#include "framework/DialogUnits.h"
#include "view/Resource.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

namespace {

constexpr int kMaxJpegSide = 65500;

QLabel* addLabel(QWidget* pParent, const CDialogUnits& du, const QString& strText, QRect rect)
{
    auto* label = new QLabel(strText, pParent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(du.MapDialogRect(rect));
    return label;
}

QLineEdit* addEdit(QWidget* pParent, const CDialogUnits& du, int nID, QRect rect)
{
    auto* edit = new QLineEdit(pParent);
    edit->setObjectName(QStringLiteral("IDC_%1").arg(nID));
    edit->setGeometry(du.MapDialogRect(rect));
    edit->setFocusPolicy(Qt::StrongFocus);
    return edit;
}

QPushButton* addButton(
    QWidget* pParent, const CDialogUnits& du, const QString& strName, const QString& strText, QRect rect)
{
    auto* button = new QPushButton(strText, pParent);
    button->setObjectName(strName);
    button->setGeometry(du.MapDialogRect(rect));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

CSaveOptionsDlg::CSaveOptionsDlg(QWidget* pParent)
    : CDialog(pParent)
    , m_nSaveQuality(0)
    , m_nSaveWidth(0)
    , m_nSaveHeight(0)
{
    setObjectName(QStringLiteral("IDD_%1").arg(IDD_SAVE_OPTIONS));
    setWindowTitle(tr("保存选项"));
    // Laid out in the template's units, drawn in the window's font.
    const CDialogUnits du(AfxDialogFont());
    setFixedSize(du.MapDialogSize(QSize(132, 71)));

    // Created in template order, which is also the Tab order.
    m_pOkButton = addButton(this, du, QStringLiteral("IDOK"), tr("保存"), QRect(10, 46, 50, 14));
    QPushButton* cancel = addButton(this, du, QStringLiteral("IDCANCEL"), tr("取消"), QRect(69, 46, 50, 14));
    addLabel(this, du, tr("图片大小："), QRect(6, 7, 40, 8));
    QLineEdit* width = addEdit(this, du, IDC_WIDTH, QRect(48, 6, 21, 12));
    addLabel(this, du, QStringLiteral("X"), QRect(73, 7, 8, 8));
    QLineEdit* height = addEdit(this, du, IDC_HEIGHT, QRect(82, 6, 20, 12));
    addLabel(this, du, tr("图片质量："), QRect(6, 25, 42, 9));
    QLineEdit* quality = addEdit(this, du, IDC_QUALITY, QRect(48, 23, 20, 12));

    FitLabelsToText();

    setTabOrder(m_pOkButton, cancel);
    setTabOrder(cancel, width);
    setTabOrder(width, height);
    setTabOrder(height, quality);

    m_pOkButton->setDefault(true);
    connect(m_pOkButton, &QPushButton::clicked, this, &CSaveOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSaveOptionsDlg::reject);
}

bool CSaveOptionsDlg::OnInitDialog()
{
    if (!CDialog::OnInitDialog())
        return false;
    m_pOkButton->setFocus(Qt::OtherFocusReason);
    return true;
}

void CSaveOptionsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_QUALITY, m_nSaveQuality);
    DDV_MinMaxInt(pDX, m_nSaveQuality, 1, 100);
    // Up to the largest side a JPEG can hold, so that any picture can be saved at its own size.
    DDX_Text(pDX, IDC_WIDTH, m_nSaveWidth);
    DDV_MinMaxInt(pDX, m_nSaveWidth, 1, kMaxJpegSide);
    DDX_Text(pDX, IDC_HEIGHT, m_nSaveHeight);
    DDV_MinMaxInt(pDX, m_nSaveHeight, 1, kMaxJpegSide);
}
