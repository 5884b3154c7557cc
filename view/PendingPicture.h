#pragma once

#include "engine/codec/Metadata.h"
#include "engine/core/FileResult.h"
#include "engine/core/LoadError.h"
#include "view/VizpairView.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

// A JPEG (side by side, or a multi-picture file) being opened, shown from its reduced decode while the
// full decode runs.
struct CMyVizpairView::PendingPicture {
    // What the full decode gives: one side-by-side picture, or the eyes of a multi-picture file as
    // its reader gives them (bEyes).
    struct FullDecode {
        QImage picture;
        LoadError error = LoadError::None;
        bool bEyes = false;
        FileResult read;
        QImage left, right;
        Metadata leftMetadata, rightMetadata;
    };

    QString strPath;
    QString strCaption;
    QByteArray bytes; // a side-by-side file, for its metadata once the full picture is there
    QImage preview; // the reduced decode, upright
    QSize size; // the composite the full picture will make: W x H, side by side
    QFutureWatcher<FullDecode> watcher;
    std::vector<std::function<void()>> waiting; // commands and keys, in the order they came
    QImage shown; // the preview's shown part at the drawn size
    QSize shownSize;
    int nShownColumn = -1;
};
