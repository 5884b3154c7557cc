#pragma once

#include <QString>

// One item of a desk: a stereo file (strSecond empty) or a pair of two pictures, strFirst being
// the left eye's.
struct DeskItem {
    QString strFirst;
    QString strSecond;
};
