#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog layouts are given in dialog units: a quarter of the dialog font's average character width
// across, an eighth of its height down.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int X(int nUnits) const;
    int Y(int nUnits) const;
    QRect MapDialogRect(const QRect& rect) const;
    QSize MapDialogSize(const QSize& size) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};

// The font the dialog templates are measured in (their dialog units): a Simplified Chinese face at
// 9 points where one is installed. The dialogs draw in the window's font: the Song face's stand-in
// gives digits and Latin letters serifs that nothing else in the window has.
QFont AfxDialogFont();
