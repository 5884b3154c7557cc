#include "engine/formats/StereoInterchange.h"

#include "engine/codec/ImageCodec.h"
#include "engine/codec/Metadata.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/Raster.h"
#include "engine/core/ReasonWords.h"
#include "engine/formats/DepthMap.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/PnsChunk.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/formats/Vr180.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <new>
#include <utility>

namespace {

// A HEIF file by its first bytes (an ftyp box of a HEIF brand).
// A JPEG that carries a JPS descriptor, whatever its name (standard input has none). The descriptor
// sits among the segments before the scan; a megabyte holds them but for giant colour profiles.
constexpr qint64 kJpsHeadBytes = 1 << 20;

// A JPEG whose opening segments bind the GDepth namespace: the standard XMP packet, where the depth
// map's properties (or the note of their extension) are, comes before the picture's data.
constexpr qint64 kDepthHeadBytes = 1 << 17;

bool isDepthPhoto(const QByteArray& head)
{
    return head.startsWith("\xFF\xD8")
        && head.left(kDepthHeadBytes).contains("http://ns.google.com/photos/1.0/depthmap/");
}

// A reader's refusal: the reason, said more closely by the sentence when given. ReadEyes adds the path.
FileResult failWith(LoadError error, const QString& strSentence = QString())
{
    return FileResult::Failure(
        error, QString(), strSentence.isEmpty() ? StereoInterchange::Reason(error) : strSentence);
}

// Both halves of a side-by-side picture, sharing its pixels. An odd width is squeezed by one column
// first, as the side-by-side loader does.
FileResult splitPicture(QImage picture, QImage& left, QImage& right)
{
    if (picture.width() < 2)
        return failWith(LoadError::TooSmall);
    const int nWidth = picture.width() / 2, nHeight = picture.height();
    if (picture.width() != 2 * nWidth)
        picture = ImageCodec::Scale(picture, 2 * nWidth, nHeight);
    if (picture.isNull())
        return failWith(LoadError::TooLarge);
    // Both halves keep the picture alive and may be drawn on: their columns do not overlap.
    CBitmap leftHalf, rightHalf;
    if (!leftHalf.ShareColumns(picture, 0, nWidth) || !rightHalf.ShareColumns(picture, nWidth, nWidth))
        return failWith(LoadError::TooLarge);
    left = leftHalf.Image();
    right = rightHalf.Image();
    return {};
}

// The metadata of one picture of a multi-picture file, its attributes included.
Metadata mpoPictureMetadata(const QByteArray& picture)
{
    Metadata metadata = Metadata::Read(picture);
    metadata.mpAttributes = Mpo::ReadAttributes(picture);
    return metadata;
}

FileResult readMpo(const QString& strPath, QImage& left, QImage& right, Metadata* pLeft, Metadata* pRight)
{
    const ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    if (!file.Ok())
        return failWith(file.Reason());
    const QByteArray& bytes = file.Value();
    Mpo::Index index = Mpo::ReadIndex(bytes, bytes.size());
    if (!index.valid)
        return failWith(LoadError::NotAStereoFile, QStringLiteral("not a multi-picture file"));
    if (const FileResult located = Mpo::Locate(bytes, index); !located.Ok())
        return located;
    // Views of the file's bytes: each picture is a JPEG from its start marker, nothing else.
    const QByteArray firstBytes
        = QByteArray::fromRawData(bytes.constData() + index.first.offset, index.first.size);
    const QByteArray secondBytes
        = QByteArray::fromRawData(bytes.constData() + index.second.offset, index.second.size);
    if (pLeft)
        *pLeft = mpoPictureMetadata(firstBytes);
    if (pRight)
        *pRight = mpoPictureMetadata(secondBytes);

    // The eyes are independent pictures and decode at once, into one picture when they can.
    ImageCodec::DecodedPair decoded = ImageCodec::DecodePair(firstBytes, secondBytes);
    if (decoded.firstError != LoadError::None)
        return failWith(decoded.firstError,
            QStringLiteral("its first picture cannot be decoded (%1)")
                .arg(StereoInterchange::Reason(decoded.firstError)));
    if (decoded.secondError != LoadError::None)
        return failWith(decoded.secondError,
            QStringLiteral("its second picture cannot be decoded (%1)")
                .arg(StereoInterchange::Reason(decoded.secondError)));
    if (decoded.combined.isNull()) {
        left = std::move(decoded.first);
        right = std::move(decoded.second);
        return {};
    }
    return splitPicture(std::move(decoded.combined), left, right);
}

// The eyes of a JPS or PNS picture as its file says: a JPS by its descriptor (a cross-eyed side by side
// without one), a PNS by its sTER chunk (cross-fuse without one).
FileResult cutCrossEyed(const QByteArray& bytes, QImage picture, QImage& left, QImage& right)
{
    const JpsDescriptor::Found found = JpsDescriptor::Read(bytes);
    if (!found.error.isEmpty())
        return failWith(LoadError::NotAStereoFile, found.error);
    const JpsDescriptor::Descriptor& descriptor = found.descriptor;
    if (descriptor.layout != JpsDescriptor::Descriptor::SideBySide || descriptor.halfWidth
        || descriptor.halfHeight) {
        const FileResult cut = JpsDescriptor::Eyes(picture, descriptor, left, right);
        if (!cut.Ok())
            return failWith(LoadError::TooSmall, cut.Sentence());
        return {};
    }
    // Full-size halves side by side share the picture's pixels, as a side-by-side picture's do.
    FileResult result = splitPicture(std::move(picture), left, right);
    const bool leftOnLeft
        = found.present ? descriptor.leftFirst : PnsChunk::LeftEyeOnLeft(PnsChunk::Read(bytes));
    if (result.Ok() && !leftOnLeft)
        std::swap(left, right);
    return result;
}

// A HEIF file's eyes with their metadata: a spatial HEIC's two pictures, or the halves of one picture.
FileResult readHeif(const QString& strPath, QImage& left, QImage& right, Metadata* pLeft, Metadata* pRight)
{
    const ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    if (!file.Ok())
        return failWith(file.Reason());
    const QByteArray& bytes = file.Value();
    ResultOf<SpatialHeic::Picture> read = SpatialHeic::Read(bytes);
    if (!read)
        return failWith(read.Reason(), read.Sentence());
    SpatialHeic::Picture& picture = read.Value();
    // The pixels are converted to sRGB and upright: only the Exif and XMP come along.
    const auto metadataOf = [](const SpatialHeic::Eye& eye) {
        Metadata metadata;
        metadata.exif = eye.exif;
        metadata.xmp = eye.xmp;
        return metadata;
    };
    const SpatialHeic::Eye& second = picture.stereo ? picture.right : picture.left;
    if (pLeft)
        *pLeft = metadataOf(picture.left);
    if (pRight)
        *pRight = metadataOf(second);
    if (!picture.stereo) {
        // One picture with a depth image of its own: the right eye is drawn from it.
        const ResultOf<QImage> depth = SpatialHeic::ReadDepth(bytes, MemoryBudget::LoadLimit() / 4);
        if (!depth)
            return failWith(LoadError::NotAStereoFile, depth.Sentence());
        if (!depth->isNull())
            return DepthMap::EyesOf(picture.left.image, depth.Value(), left, right);
        return splitPicture(std::move(picture.left.image), left, right);
    }
    left = std::move(picture.left.image);
    right = std::move(picture.right.image);
    return {};
}

// A VR180 photo's eyes as stored: the equirectangular crops, with the file's metadata.
FileResult readVr180(const QString& strPath, QImage& left, QImage& right, Metadata* pLeft, Metadata* pRight)
{
    const ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    if (!file.Ok())
        return failWith(file.Reason());
    ResultOf<Vr180::Picture> read = Vr180::Read(file.Value());
    if (!read)
        return failWith(read.Reason(), read.Sentence());
    Vr180::Picture& picture = read.Value();
    if (pLeft)
        *pLeft = std::move(picture.leftMetadata);
    if (pRight)
        *pRight = std::move(picture.rightMetadata);
    left = std::move(picture.left);
    right = std::move(picture.right);
    return {};
}

// ReadEyes, whose results get the path there.
FileResult readEyes(const QString& strPath, StereoInterchange::Reader reader, QImage& left, QImage& right,
    Metadata* pLeftMetadata, Metadata* pRightMetadata)
{
    using StereoInterchange::Reader;
    if (reader == Reader::Mpo)
        return readMpo(strPath, left, right, pLeftMetadata, pRightMetadata);
    if (reader == Reader::Heif)
        return readHeif(strPath, left, right, pLeftMetadata, pRightMetadata);
    if (reader == Reader::Vr180)
        return readVr180(strPath, left, right, pLeftMetadata, pRightMetadata);
    if (reader == Reader::StereoFile)
        return failWith(LoadError::NotAPicture, QStringLiteral("a stereo photo file is read into a pair"));
    const ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    const QByteArray& bytes = file.Value();
    ResultOf<QImage> decoded
        = file.Ok() ? ImageCodec::DecodeMemory(bytes) : ResultOf<QImage>::Failed(file.Reason());
    QImage picture = std::move(decoded).Value();
    if (picture.isNull())
        return failWith(decoded.Reason());
    // Both eyes of one picture share what the camera wrote into it.
    if (pLeftMetadata)
        *pLeftMetadata = Metadata::Read(bytes);
    if (pRightMetadata)
        *pRightMetadata = pLeftMetadata ? *pLeftMetadata : Metadata::Read(bytes);
    if (reader == Reader::CrossEyed)
        return cutCrossEyed(bytes, std::move(picture), left, right);
    if (reader == Reader::Rgbd)
        return DepthMap::EyesOfRgbd(picture, left, right);
    if (reader == Reader::DepthPhoto) {
        const Metadata metadata = pLeftMetadata ? *pLeftMetadata : Metadata::Read(bytes);
        const ResultOf<QImage> nearness
            = DepthMap::GDepthNearness(metadata.xmp, qint64(picture.width()) * picture.height() * 4);
        if (!nearness)
            return failWith(LoadError::NotAStereoFile, nearness.Sentence());
        return DepthMap::EyesOf(picture, nearness.Value(), left, right);
    }
    return splitPicture(std::move(picture), left, right);
}

} // namespace

namespace StereoInterchange {

Reader ReaderFor(const QString& strPath, const QString& strLowerExt)
{
    // One open and one read of the head serve every look at the content.
    QFile file(strPath);
    const bool bOpen = file.open(QIODevice::ReadOnly);
    const QByteArray head = bOpen ? file.read(kJpsHeadBytes) : QByteArray();
    auto fromStart = [&]() -> QIODevice& {
        file.seek(0);
        return file;
    };
    if (bOpen && Mpo::ReadIndex(fromStart()).valid)
        return Reader::Mpo;
    if (SpatialHeic::IsHeif(head.left(64)))
        return Reader::Heif;
    if (bOpen && Vr180::IsVr180(fromStart()))
        return Reader::Vr180;
    if (DepthMap::IsRgbdName(strPath))
        return Reader::Rgbd;
    if (strLowerExt == QLatin1String("vzp"))
        return Reader::StereoFile;
    if (strLowerExt == QLatin1String("jps") || strLowerExt == QLatin1String("pns")
        || JpsDescriptor::Read(head).present)
        return Reader::CrossEyed;
    if (strLowerExt == QLatin1String("heic") || strLowerExt == QLatin1String("heif"))
        return Reader::Heif;
    if (isDepthPhoto(head))
        return Reader::DepthPhoto;
    return Reader::SideBySide;
}

Reader ReaderFor(const QString& strPath)
{
    return ReaderFor(strPath, QFileInfo(strPath).suffix().toLower());
}

QString Reason(LoadError error)
{
    return ReasonWords::Of(error);
}

QString Reason(const FileResult& result)
{
    return result.Sentence().isEmpty() ? Reason(result.Reason()) : result.Sentence();
}

FileResult ReadEyes(const QString& strPath, Reader reader, QImage& left, QImage& right,
    Metadata* pLeftMetadata, Metadata* pRightMetadata)
{
    const FileResult result = readEyes(strPath, reader, left, right, pLeftMetadata, pRightMetadata);
    return result.Ok() ? result : FileResult::Failure(result.Reason(), strPath, result.Sentence());
}

} // namespace StereoInterchange
