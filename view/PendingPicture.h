#pragma once

#include "engine/codec/Metadata.h"
#include "engine/core/FileResult.h"
#include "engine/core/LoadError.h"
#include "engine/core/WarningLog.h"
#include "engine/pair/StereoPair.h"
#include "view/FirstPicture.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

// A picture being opened (a side-by-side JPEG, a multi-picture file, a stereo photo file, or a left and
// a right JPEG), shown from its reduced decode while the full decode runs.
struct CFirstPicture::PendingPicture {
    // What the full decode gives: one side-by-side picture, the eyes of a multi-picture file as its
    // reader gives them, or a pair as CStereoPair::ReadPair (or DecodeStereoFileRecords) gives it.
    struct FullDecode {
        enum Kind { SideBySide, Eyes, Pair } kind = SideBySide;
        QImage picture;
        LoadError error = LoadError::None;
        FileResult read;
        QImage left, right;
        Metadata leftMetadata, rightMetadata;
        CStereoPair::PairRead pair;
        std::vector<CWarningLog::Warning> warnings; // what the decode had to make up
        // What a decode of that kind gives when the memory of the full picture cannot be had.
        static FullDecode TooLarge(Kind kind, const QString& strPath);
    };

    QString strPath; // the file, or the left picture of a pair
    QString strRightPath; // a pair's right picture; empty for one file
    QString strCaption;
    QByteArray bytes; // a side-by-side file, for its metadata once the full picture is there
    QImage preview; // the reduced decode, upright
    QSize size; // the composite the full picture will make: W x H, side by side
    FullDecode::Kind kind = FullDecode::SideBySide;
    std::function<FullDecode()> decode; // the full decode of that kind, handed to the pool
    QFutureWatcher<FullDecode> watcher;
    std::vector<std::function<void()>> waiting; // commands and keys, in the order they came
    QImage shown; // the preview's shown part at the drawn size
    QSize shownSize;
    int nShownColumn = -1;
};
