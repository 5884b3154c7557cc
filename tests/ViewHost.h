#pragma once

// The frame stand-in for view tests: holds the view at a fixed client size and keeps the status
// texts it receives for panes 1 and 2.

#include "framework/StatusText.h"
#include "view/VizpairView.h"

#include <QStringList>
#include <QWidget>

class ViewHost : public QWidget {
public:
    explicit ViewHost(QSize client)
    {
        m_pView = new CMyVizpairView(this);
        m_pView->setGeometry(QRect(QPoint(0, 0), client));
        resize(client);
    }

    CMyVizpairView* m_pView;
    QStringList m_pictureTexts;
    QStringList m_cropTexts;

protected:
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() == CStatusTextEvent::EventType()) {
            const auto* pText = static_cast<CStatusTextEvent*>(pEvent);
            if (pText->m_wParam == STATUS_PANE_PICTURE)
                m_pictureTexts << QString(pText->m_lParam);
            else if (pText->m_wParam == STATUS_PANE_CROP)
                m_cropTexts << QString(pText->m_lParam);
            return true;
        }
        return QWidget::event(pEvent);
    }
};
