#pragma once

// The edits of a stereo pair, and everything of it that an operation which must leave the pair alone
// could change.

#include "engine/pair/StereoPair.h"

#include <algorithm>

#include <QImage>
#include <QRect>
#include <QtTest>

// The user's edits of a pair, set together as the view's commands leave them.
struct PairEdits {
    QRect crop; // empty on an axis: no crop on that axis
    QPoint shift;
    int mode = CStereoPair::SideBySide;
    bool swap = false;

    void applyTo(CStereoPair& pair) const
    {
        pair.m_nCropX = crop.x();
        pair.m_nCropY = crop.y();
        pair.m_nCropWidth = crop.width();
        pair.m_nCropHeight = crop.height();
        pair.m_nShiftX = shift.x();
        pair.m_nShiftY = shift.y();
        pair.m_nMode = mode;
        pair.m_bSwap = swap;
    }
};

struct PairState {
    int outWidth, outHeight, cropX, cropY, cropWidth, cropHeight, shiftX, shiftY, mode, width, height;
    bool loaded, swap;
    QImage left, right, composite;

    explicit PairState(const CStereoPair& p)
        : outWidth(p.m_nOutWidth)
        , outHeight(p.m_nOutHeight)
        , cropX(p.m_nCropX)
        , cropY(p.m_nCropY)
        , cropWidth(p.m_nCropWidth)
        , cropHeight(p.m_nCropHeight)
        , shiftX(p.m_nShiftX)
        , shiftY(p.m_nShiftY)
        , mode(p.m_nMode)
        , width(p.m_nWidth)
        , height(p.m_nHeight)
        , loaded(p.m_bLoaded)
        , swap(p.m_bSwap)
        , left(p.m_bmpLeft.Image().copy())
        , right(p.m_bmpRight.Image().copy())
        , composite(p.m_bmpComposite.Image().copy())
    { }

    // Pixel by pixel, as QImage's own comparison also weighs format and colour space.
    static bool samePixels(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return false;
        return true;
    }

    bool operator==(const PairState& o) const
    {
        return outWidth == o.outWidth && outHeight == o.outHeight && cropX == o.cropX && cropY == o.cropY
            && cropWidth == o.cropWidth && cropHeight == o.cropHeight && shiftX == o.shiftX
            && shiftY == o.shiftY && mode == o.mode && width == o.width && height == o.height
            && loaded == o.loaded && swap == o.swap && samePixels(left, o.left) && samePixels(right, o.right)
            && samePixels(composite, o.composite);
    }
};

// The same comparison, field by field, so that a failure names what changed.
inline void compareState(const PairState& a, const PairState& b)
{
    QCOMPARE(a.outWidth, b.outWidth);
    QCOMPARE(a.outHeight, b.outHeight);
    QCOMPARE(QRect(a.cropX, a.cropY, a.cropWidth, a.cropHeight),
        QRect(b.cropX, b.cropY, b.cropWidth, b.cropHeight));
    QCOMPARE(QPoint(a.shiftX, a.shiftY), QPoint(b.shiftX, b.shiftY));
    QCOMPARE(a.mode, b.mode);
    QCOMPARE(QSize(a.width, a.height), QSize(b.width, b.height));
    QCOMPARE(a.loaded, b.loaded);
    QCOMPARE(a.swap, b.swap);
    QVERIFY(PairState::samePixels(a.left, b.left));
    QVERIFY(PairState::samePixels(a.right, b.right));
    QVERIFY(PairState::samePixels(a.composite, b.composite));
}

// The same, but of the composite only the part a composition shows: the rest of the composite raster
// holds whatever an earlier composition left, which a step that is undone cannot know.
inline void compareVisibleState(PairState a, PairState b)
{
    const QRect valid(0, 0, 2 * std::max(b.outWidth, 0), std::max(b.outHeight, 0));
    a.composite = a.composite.copy(valid);
    b.composite = b.composite.copy(valid);
    compareState(a, b);
}
