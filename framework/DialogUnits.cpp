#include "framework/DialogUnits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average over the Latin letters, as dialog templates have always measured it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_nBaseX = qMax(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    m_nBaseY = qMax(1, metrics.height());
}

QRect CDialogUnits::MapDialogRect(const QRect& rect) const
{
    return QRect(rect.x() * m_nBaseX / 4, rect.y() * m_nBaseY / 8, rect.width() * m_nBaseX / 4,
        rect.height() * m_nBaseY / 8);
}

QSize CDialogUnits::MapDialogSize(const QSize& size) const
{
    return QSize(size.width() * m_nBaseX / 4, size.height() * m_nBaseY / 8);
}

QFont AfxDialogFont()
{
    QFont font = QApplication::font();
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const char* name :
        { "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "Source Han Sans SC" }) {
        if (families.contains(QString::fromLatin1(name))) {
            font.setFamily(QString::fromLatin1(name));
            break;
        }
    }
    font.setPointSize(9);
    return font;
}
