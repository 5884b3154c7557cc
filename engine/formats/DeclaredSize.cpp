#include "engine/formats/DeclaredSize.h"

#include "engine/codec/JpegSegments.h"
#include "engine/core/MemoryBudget.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/SpatialHeic.h"

#include <QFile>
#include <QImageReader>
#include <QSize>
#include <QtEndian>

#include <limits>

namespace {

// Enough of a JPEG's head to reach its frame header past the Exif and other APP segments.
constexpr qint64 kJpegHeadBytes = 512 * 1024;
// The stereo photo file's first record size field.
constexpr qint64 kFirstSizeOffset = 14;

// The size in the frame header of the JPEG at that offset; invalid when its head holds none.
QSize jpegSizeAt(QFile& file, qint64 nOffset)
{
    if (nOffset < 0 || !file.seek(nOffset))
        return {};
    const QByteArray head = file.read(kJpegHeadBytes);
    return JpegSegments::FrameSize(head, JpegSegments::Read(head));
}

// A picture's own size: from the JPEG frame header, else from the reader of its type.
QSize pictureSize(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QSize jpeg = jpegSizeAt(file, 0);
    if (jpeg.isValid())
        return jpeg;
    file.seek(0);
    QImageReader reader(&file);
    return reader.size();
}

// The eye size of a pair from the file, or an invalid size.
QSize eyeSize(const QString& strPath, StereoInterchange::Reader reader)
{
    using Reader = StereoInterchange::Reader;
    if (reader == Reader::DepthPhoto)
        return pictureSize(strPath);
    if (reader == Reader::SideBySide || reader == Reader::Rgbd) {
        const QSize picture = pictureSize(strPath);
        return picture.isValid() ? QSize(picture.width() / 2, picture.height()) : QSize();
    }
    if (reader == Reader::CrossEyed) {
        // A JPS's eyes are as its descriptor lays them out, halved ones stretched back.
        const QSize picture = pictureSize(strPath);
        if (!picture.isValid())
            return {};
        QFile file(strPath);
        constexpr qint64 kHeadBytes = 1 << 16;
        const JpsDescriptor::Descriptor d = file.open(QIODevice::ReadOnly)
            ? JpsDescriptor::Read(file.read(kHeadBytes)).Value().value_or(JpsDescriptor::Descriptor())
            : JpsDescriptor::Descriptor();
        const bool across = d.layout == JpsDescriptor::Descriptor::SideBySide;
        const int w = across ? picture.width() / 2 : picture.width();
        const int h = across ? picture.height() : picture.height() / 2;
        return QSize(d.halfWidth ? 2 * w : w, d.halfHeight ? 2 * h : h);
    }
    // Both eyes of a VR180 photo are of the JPEG's own size.
    if (reader == Reader::Vr180)
        return pictureSize(strPath);
    if (reader == Reader::Heif) {
        // The boxes give the pictures' sizes, a grid's whole output included; the file is read whole
        // since its `meta` may come after the pictures' data.
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        bool stereo = false;
        const QSize picture = SpatialHeic::DeclaredPictureSize(file.readAll(), &stereo);
        if (!picture.isValid() || stereo)
            return picture;
        return QSize((picture.width() + 1) / 2, picture.height());
    }
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSize first, second;
    if (reader == Reader::Mpo) {
        const Found<Mpo::Index> index = Mpo::ReadIndex(file);
        if (!index.Ok() || !index.Value())
            return {};
        first = jpegSizeAt(file, index.Value()->first.offset);
        second = jpegSizeAt(file, index.Value()->second.offset);
    } else {
        // Two JPEG records back to back, the first's size in its head.
        first = jpegSizeAt(file, 0);
        if (!file.seek(kFirstSizeOffset))
            return {};
        const QByteArray field = file.read(4);
        if (field.size() == 4)
            second = jpegSizeAt(file, qFromBigEndian<qint32>(field.constData()));
    }
    if (!first.isValid())
        return second;
    // The eyes are held at one size: the larger of the two.
    return second.isValid() ? first.expandedTo(second) : first;
}

} // namespace

namespace DeclaredSize {

qint64 PairBytes(const QString& strPath, StereoInterchange::Reader reader)
{
    const QSize eye = eyeSize(strPath, reader);
    return eye.isValid() ? MemoryBudget::PairBytes(eye.width(), eye.height()) : -1;
}

qint64 PairBytes(const QString& strLeft, const QString& strRight)
{
    const QSize left = pictureSize(strLeft), right = pictureSize(strRight);
    if (!left.isValid() || !right.isValid())
        return -1;
    const qint64 pair = MemoryBudget::PairBytes(left.width(), left.height());
    const qint64 rightPicture = MemoryBudget::PairBytes(right.width(), right.height());
    if (pair < 0 || rightPicture < 0)
        return -1;
    // A pair takes four pictures of an eye; the right picture decoded beside it one more.
    if (rightPicture / 4 > std::numeric_limits<qint64>::max() - pair)
        return std::numeric_limits<qint64>::max();
    return pair + rightPicture / 4;
}

} // namespace DeclaredSize
