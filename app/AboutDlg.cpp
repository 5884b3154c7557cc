#include "app/AboutDlg.h"

#include "framework/CommandTable.h"
#include "framework/DialogUnits.h"
#include "framework/Resources.h"
#include "view/Resource.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* pParentWnd)
    : CDialog(pParentWnd)
{
    const QString key = QString::number(IDD_ABOUTBOX);
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(AfxLoadString(key + QStringLiteral(".caption")));
    // Laid out in the template's units, drawn in the window's font.
    const CDialogUnits dlu(AfxDialogFont());

    auto* pIcon = new QLabel(this);
    pIcon->setObjectName(QStringLiteral("icon"));
    const QRect iconRect = dlu.MapDialogRect(QRect(11, 17, 20, 20));
    pIcon->setGeometry(iconRect);
    pIcon->setAlignment(Qt::AlignCenter);
    const int side = qMin(32, qMin(iconRect.width(), iconRect.height()) + 8);
    pIcon->setPixmap(AfxLoadIcon(QStringLiteral("vizpair")).pixmap(QSize(side, side)));

    auto* pVersion = new QLabel(AfxLoadString(key + QStringLiteral(".line1")), this);
    pVersion->setObjectName(QStringLiteral("line1"));
    pVersion->setTextFormat(Qt::PlainText);
    pVersion->setGeometry(dlu.MapDialogRect(QRect(40, 10, 119, 8)));

    auto* pRights = new QLabel(AfxLoadString(key + QStringLiteral(".line2")), this);
    pRights->setObjectName(QStringLiteral("line2"));
    pRights->setTextFormat(Qt::PlainText);
    pRights->setGeometry(dlu.MapDialogRect(QRect(40, 25, 119, 8)));

    auto* pOk = new QPushButton(AfxLoadString(key + QStringLiteral(".ok")), this);
    pOk->setObjectName(QStringLiteral("IDOK"));
    pOk->setGeometry(dlu.MapDialogRect(QRect(178, 7, 50, 14)));
    pOk->setDefault(true);
    pOk->setAutoDefault(true);
    connect(pOk, &QPushButton::clicked, this, [this] { OnOK(); });

    setFixedSize(dlu.MapDialogSize(QSize(235, 55)));
    FitLabelsToText();
}

void CAboutDlg::DoDataExchange(CDataExchange*) { }
