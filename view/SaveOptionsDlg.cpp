#include "view/SaveOptionsDlg.h"

#include "framework/DataExchange.h"
#include "framework/DialogUnits.h"
#include "view/Resource.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

#include <algorithm>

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

// A side typed in the dialog; 0 when it is not a whole number above 0.
int SideOf(const QLineEdit* pEdit)
{
    bool bOk = false;
    const int n = pEdit->text().trimmed().toInt(&bOk);
    return bOk && n > 0 ? n : 0;
}

// The side that keeps nRatioTo : nRatioFrom with nFrom, rounded to the nearest pixel, at least 1.
int Proportional(int nFrom, int nRatioTo, int nRatioFrom)
{
    return int(std::max<qint64>(1, (qint64(nFrom) * nRatioTo * 2 + nRatioFrom) / (2 * qint64(nRatioFrom))));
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
    setFixedSize(du.MapDialogSize(QSize(132, 95)));

    // Created in template order, which is also the Tab order.
    m_pOkButton = addButton(this, du, QStringLiteral("IDOK"), tr("保存"), QRect(10, 74, 50, 14));
    QPushButton* cancel = addButton(this, du, QStringLiteral("IDCANCEL"), tr("取消"), QRect(69, 74, 50, 14));
    addLabel(this, du, tr("图片大小："), QRect(6, 7, 40, 8));
    m_pWidth = addEdit(this, du, IDC_WIDTH, QRect(48, 6, 21, 12));
    addLabel(this, du, QStringLiteral("X"), QRect(73, 7, 8, 8));
    m_pHeight = addEdit(this, du, IDC_HEIGHT, QRect(82, 6, 20, 12));
    m_pKeepRatio = new QCheckBox(tr("保持宽高比"), this);
    m_pKeepRatio->setObjectName(QStringLiteral("IDC_%1").arg(IDC_KEEP_RATIO));
    m_pKeepRatio->setGeometry(du.MapDialogRect(QRect(48, 21, 78, 10)));
    m_pKeepRatio->setFocusPolicy(Qt::StrongFocus);
    m_pKeepRatio->setChecked(true);
    addLabel(this, du, tr("图片质量："), QRect(6, 37, 42, 9));
    QLineEdit* quality = addEdit(this, du, IDC_QUALITY, QRect(48, 35, 20, 12));
    m_pDistortion = addLabel(this, du, tr("宽和高的比例与画面不同，图片会变形。"), QRect(6, 52, 120, 18));
    m_pDistortion->setObjectName(QStringLiteral("IDC_%1").arg(IDC_DISTORTION));
    m_pDistortion->setWordWrap(true);
    m_pDistortion->hide();

    FitLabelsToText();

    setTabOrder(m_pOkButton, cancel);
    setTabOrder(cancel, m_pWidth);
    setTabOrder(m_pWidth, m_pHeight);
    setTabOrder(m_pHeight, m_pKeepRatio);
    setTabOrder(m_pKeepRatio, quality);

    // Only what the user types moves the other side: the exchange's own writes do not.
    connect(m_pWidth, &QLineEdit::textEdited, this, [this] { OnSideEdited(true); });
    connect(m_pHeight, &QLineEdit::textEdited, this, [this] { OnSideEdited(false); });
    connect(m_pWidth, &QLineEdit::textChanged, this, &CSaveOptionsDlg::ShowDistortion);
    connect(m_pHeight, &QLineEdit::textChanged, this, &CSaveOptionsDlg::ShowDistortion);
    connect(m_pKeepRatio, &QCheckBox::toggled, this, &CSaveOptionsDlg::OnKeepRatioToggled);

    m_pOkButton->setDefault(true);
    connect(m_pOkButton, &QPushButton::clicked, this, &CSaveOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSaveOptionsDlg::reject);
}

bool CSaveOptionsDlg::OnInitDialog()
{
    if (!CDialog::OnInitDialog())
        return false;
    m_nRatioWidth = std::max(0, m_nSaveWidth);
    m_nRatioHeight = std::max(0, m_nSaveHeight);
    ShowDistortion();
    m_pOkButton->setFocus(Qt::OtherFocusReason);
    return true;
}

void CSaveOptionsDlg::OnSideEdited(bool bWidth)
{
    if (!m_pKeepRatio->isChecked() || m_nRatioWidth <= 0 || m_nRatioHeight <= 0)
        return;
    const int nSide = SideOf(bWidth ? m_pWidth : m_pHeight);
    if (nSide <= 0)
        return;
    if (bWidth)
        m_pHeight->setText(QString::number(Proportional(nSide, m_nRatioHeight, m_nRatioWidth)));
    else
        m_pWidth->setText(QString::number(Proportional(nSide, m_nRatioWidth, m_nRatioHeight)));
}

void CSaveOptionsDlg::OnKeepRatioToggled(bool bKeep)
{
    // Linked again: the height follows the width as it stands.
    if (bKeep)
        OnSideEdited(true);
}

void CSaveOptionsDlg::ShowDistortion()
{
    const int nWidth = SideOf(m_pWidth), nHeight = SideOf(m_pHeight);
    // Either side may be the one rounded: the size keeps the proportions when one of them is what
    // the other gives.
    const bool bDistorts = m_nRatioWidth > 0 && m_nRatioHeight > 0 && nWidth > 0 && nHeight > 0
        && nHeight != Proportional(nWidth, m_nRatioHeight, m_nRatioWidth)
        && nWidth != Proportional(nHeight, m_nRatioWidth, m_nRatioHeight);
    m_pDistortion->setVisible(bDistorts);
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
