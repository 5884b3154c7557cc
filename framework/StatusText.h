#pragma once

#include <QEvent>

class QChar;
class QObject;

// The view's status text for the frame. The text is a zero-terminated UTF-16 string that the
// receiver copies when it handles the event: a poster points into a string it keeps, a sender may
// point into a temporary.
enum : unsigned {
    STATUS_PANE_PICTURE = 271, // pane 1: picture size, offset and scale
    STATUS_PANE_CROP = 272, // pane 2: mouse position and selection
};

class CStatusTextEvent : public QEvent {
public:
    CStatusTextEvent(unsigned wParam, const QChar* lParam);
    static QEvent::Type EventType();

    unsigned m_wParam;
    const QChar* m_lParam;
};

// Queued: handled after the caller has returned.
void PostStatusText(QObject* pFrame, unsigned wParam, const QChar* lParam);
// Handled before this returns.
void SendStatusText(QObject* pFrame, unsigned wParam, const QChar* lParam);
