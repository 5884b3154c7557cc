#include "framework/StatusText.h"

#include <QCoreApplication>

CStatusTextEvent::CStatusTextEvent(unsigned wParam, const QChar* lParam)
    : QEvent(EventType())
    , m_wParam(wParam)
    , m_lParam(lParam)
{
}

QEvent::Type CStatusTextEvent::EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType(QEvent::User + 100));
    return type;
}

void PostStatusText(QObject* pFrame, unsigned wParam, const QChar* lParam)
{
    if (pFrame)
        QCoreApplication::postEvent(pFrame, new CStatusTextEvent(wParam, lParam));
}

void SendStatusText(QObject* pFrame, unsigned wParam, const QChar* lParam)
{
    if (!pFrame)
        return;
    CStatusTextEvent event(wParam, lParam);
    QCoreApplication::sendEvent(pFrame, &event);
}
