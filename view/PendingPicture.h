#pragma once

#include "engine/core/LoadError.h"
#include "view/VizpairView.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

// A JPEG being opened, shown from its reduced decode while the full decode runs.
struct CMyVizpairView::PendingPicture {
    // What the full decode gives.
    struct FullDecode {
        QImage picture;
        LoadError error = LoadError::None;
    };

    QString strPath;
    QString strCaption;
    QByteArray bytes; // the file, for its metadata once the full picture is there
    QImage preview; // the reduced decode, upright
    QSize size; // the composite the full picture will make: W x H, side by side
    QFutureWatcher<FullDecode> watcher;
    std::vector<std::function<void()>> waiting; // commands and keys, in the order they came
    QImage shown; // the preview's shown part at the drawn size
    QSize shownSize;
    int nShownColumn = -1;
};
