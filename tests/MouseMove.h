#pragma once

// A mouse move with no button held, delivered to the widget at once as the window system delivers
// one. QTest's own move without a button warps the pointer instead: on a real X server that move
// arrives some time later (or never, when the pointer was there already), so whatever a test
// checks next would still see the last position.

#include <QMouseEvent>
#include <QPointingDevice>
#include <QWidget>
#include <QtTest>

inline void MoveMouse(QWidget* pWidget, QPoint pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, pWidget->mapToGlobal(pos), Qt::NoButton,
        QTestPrivate::qtestMouseButtons, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(pWidget, &event);
}
