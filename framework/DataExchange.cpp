#include "framework/DataExchange.h"

#include "framework/MessageBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isSpace(QChar c)
{
    return isBlank(c) || c == QLatin1Char('\n') || c == QLatin1Char('\v') || c == QLatin1Char('\f')
        || c == QLatin1Char('\r');
}

} // namespace

bool AfxSimpleScanInt(const QString& strText, int* pValue)
{
    const QString text = strText.left(31);
    int i = 0;
    const int n = int(text.size());
    while (i < n && isBlank(text[i]))
        ++i;
    const QChar first = i < n ? text[i] : QChar();

    // A decimal conversion in the manner of strtol: further white space, a sign, digits.
    int j = i;
    while (j < n && isSpace(text[j]))
        ++j;
    bool negative = false;
    if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) {
        negative = text[j] == QLatin1Char('-');
        ++j;
    }
    const int digitsStart = j;
    qint64 magnitude = 0;
    while (j < n && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9')) {
        magnitude = std::min<qint64>(magnitude * 10 + (text[j].unicode() - '0'), qint64(1) << 32);
        ++j;
    }
    int end = j;
    qint64 value = 0;
    if (j == digitsStart) {
        end = i; // nothing converted
    } else {
        value = negative ? -magnitude : magnitude;
        value = std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
    // A result of 0 only counts when the text began with the digit 0.
    if (value == 0 && first != QLatin1Char('0'))
        return false;
    while (end < n && isBlank(text[end]))
        ++end;
    if (end != n)
        return false;
    *pValue = int(value);
    return true;
}

CDataExchange::CDataExchange(QDialog* pDialog, bool bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate)
    , m_pDlgWnd(pDialog)
{ }

QLineEdit* CDataExchange::PrepareEditCtrl(int nIDC)
{
    m_pLastControl
        = m_pDlgWnd ? m_pDlgWnd->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(nIDC)) : nullptr;
    return m_pLastControl;
}

void CDataExchange::FocusFailedControl()
{
    if (!m_pLastControl)
        return;
    m_pLastControl->setFocus(Qt::OtherFocusReason);
    m_pLastControl->selectAll();
}

void CDataExchange::FailNow()
{
    throw Fail();
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    QLineEdit* edit = pDX->PrepareEditCtrl(nIDC);
    if (!edit)
        return;
    if (!pDX->m_bSaveAndValidate) {
        edit->setText(QString::number(value));
        return;
    }
    int parsed = 0;
    if (!AfxSimpleScanInt(edit->text(), &parsed)) {
        AfxMessageBox(QCoreApplication::translate("CDataExchange", "请键入一个整数。"), MB_ICONEXCLAMATION);
        pDX->FailNow();
    }
    value = parsed;
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    AfxMessageBox(QCoreApplication::translate("CDataExchange", "“请填入一个在%1和%2之间的整数。”")
                      .arg(minVal)
                      .arg(maxVal),
        MB_ICONEXCLAMATION);
    pDX->FailNow();
}
