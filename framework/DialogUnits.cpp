#include "framework/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average over the Latin letters, as dialog templates have always measured it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_nBaseX = qMax(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    m_nBaseY = qMax(1, metrics.height());
}

// Rounded to the nearest pixel, as dialog templates have always been laid out.
int CDialogUnits::X(int nUnits) const
{
    return (nUnits * m_nBaseX + 2) / 4;
}

int CDialogUnits::Y(int nUnits) const
{
    return (nUnits * m_nBaseY + 4) / 8;
}

QRect CDialogUnits::MapDialogRect(const QRect& rect) const
{
    return QRect(X(rect.x()), Y(rect.y()), X(rect.width()), Y(rect.height()));
}

QSize CDialogUnits::MapDialogSize(const QSize& size) const
{
    return QSize(X(size.width()), Y(size.height()));
}

QFont AfxDialogFont()
{
    QFont font = QApplication::font();
    // 宋体 is a Song (serif) face; Noto Serif CJK is its closest stand-in on Linux, and the sans
    // faces serve where it is missing.
    font.setFamilies({ QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei") });
    font.setPointSize(9);
    return font;
}
