#pragma once

// The frame stand-in for view tests: holds the view at a fixed client size and keeps the status
// texts it sends for panes 1 and 2.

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
        QObject::connect(
            m_pView, &CMyVizpairView::statusText, this, [this](int nPane, const QString& strText) {
                if (nPane == CMyVizpairView::PicturePane)
                    m_pictureTexts << strText;
                else if (nPane == CMyVizpairView::CropPane)
                    m_cropTexts << strText;
            });
    }

    CMyVizpairView* m_pView;
    QStringList m_pictureTexts;
    QStringList m_cropTexts;
};
