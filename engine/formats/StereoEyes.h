#pragma once

#include "engine/codec/Metadata.h"

#include <QImage>

// Both eyes of a stereo file, decoded and upright, with what the camera wrote into each eye's picture:
// what a format's reader gives, as a plain value that knows nothing of the pair. The eyes of one
// side-by-side picture share its pixels (their rows are longer than they are wide).
struct StereoEyes {
    QImage left;
    QImage right;
    Metadata leftMetadata;
    Metadata rightMetadata;
};
