#include "engine/formats/StereoExport.h"

#include "engine/anaglyph/MixedAnaglyph.h"
#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/Parallel.h"
#include "engine/formats/Mpo.h"
#include "engine/pair/StereoPair.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <cstring>
#include <new>

namespace {

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kCyan = 0xFF00FFFFu;

// Two pictures of one size side by side, or one above the other.
QImage joined(const QImage& a, const QImage& b, bool bVertical)
{
    const int w = a.width(), h = a.height();
    QImage out(bVertical ? w : 2 * w, bVertical ? 2 * h : h, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const size_t rowBytes = size_t(w) * sizeof(QRgb);
    for (int y = 0; y < h; ++y) {
        uchar* first = out.scanLine(y);
        uchar* second = bVertical ? out.scanLine(h + y) : first + rowBytes;
        std::memcpy(first, a.constScanLine(y), rowBytes);
        std::memcpy(second, b.constScanLine(y), rowBytes);
    }
    return out;
}

QImage sideBySide(QImage first, const QImage& second)
{
    return joined(first, second, false);
}

QImage crossed(QImage first, const QImage& second)
{
    return joined(second, first, false);
}

QImage overUnder(QImage first, const QImage& second)
{
    return joined(first, second, true);
}

// The view's red-cyan: red from the first eye, green and blue from the second, drawn over the first
// eye's pixels (a copy of them when they are shared).
QImage redCyan(QImage first, const QImage& second)
{
    if (first.format() != QImage::Format_RGB32)
        first = first.convertToFormat(QImage::Format_RGB32);
    const int w = first.width(), h = first.height();
    for (int y = 0; y < h; ++y) {
        QRgb* a = reinterpret_cast<QRgb*>(first.scanLine(y));
        if (!a)
            return {}; // the copy could not be had
        const QRgb* b = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[x] = (a[x] & kRed) | (b[x] & kCyan);
    }
    return first;
}

// The view's mixing anaglyphs, drawn over the first eye's pixels as the red-cyan one is.
QImage dubois(QImage first, const QImage& second)
{
    return MixedAnaglyph::Compose(CStereoPair::Dubois, std::move(first), second);
}

QImage gray(QImage first, const QImage& second)
{
    return MixedAnaglyph::Compose(CStereoPair::Gray, std::move(first), second);
}

QImage firstOnly(QImage first, const QImage&)
{
    return first;
}

QImage secondOnly(QImage, const QImage& second)
{
    return second;
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

QString tooLarge(int nWidth, int nHeight)
{
    return QStringLiteral("the output size %1x%2 is too large for the memory").arg(nWidth).arg(nHeight);
}

void writeFile(const QString& strPath, const QByteArray& bytes)
{
    CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
    file.Write(bytes.constData(), bytes.size());
    file.Close();
}

} // namespace

namespace StereoExport {

const std::vector<Format>& Formats()
{
    static const std::vector<Format> formats = {
        { "vzp", "vzp", Format::StereoFile, nullptr },
        { "mpo", "mpo", Format::MultiPicture, nullptr },
        { "jps", "jps", Format::Picture, crossed },
        { "sbs", "jpg", Format::Picture, sideBySide },
        { "cross", "jpg", Format::Picture, crossed },
        { "over-under", "jpg", Format::Picture, overUnder },
        { "anaglyph", "jpg", Format::Picture, redCyan },
        { "dubois", "jpg", Format::Picture, dubois },
        { "gray", "jpg", Format::Picture, gray },
        { "left", "jpg", Format::Picture, firstOnly },
        { "right", "jpg", Format::Picture, secondOnly },
    };
    return formats;
}

const Format* Find(const QString& strName)
{
    for (const Format& format : Formats())
        if (strName == QLatin1String(format.name))
            return &format;
    return nullptr;
}

const Format& ForPath(const QString& strPath)
{
    const QString ext = QFileInfo(strPath).suffix().toLower();
    for (const char* own : { "vzp", "mpo", "jps" })
        if (ext == QLatin1String(own))
            return *Find(QLatin1String(own));
    return *Find(QStringLiteral("sbs"));
}

bool WritesPng(const QString& strPath)
{
    const QString ext = QFileInfo(strPath).suffix().toLower();
    return ext == QLatin1String("png") || ext == QLatin1String("pns");
}

QImage Compose(const Format& format, QImage first, const QImage& second)
{
    if (first.isNull() || second.isNull() || first.size() != second.size())
        return {};
    return format.layout ? format.layout(std::move(first), second) : first;
}

namespace {

    // The picture of a side-by-side or cross-eyed layout when the eye windows already lie in it, next to
    // each other in one block of rows at the output size (an unedited pair whose eyes were decoded into
    // one picture): a view over them, encoded without composing a copy. Null otherwise.
    QImage alreadyJoined(
        const Format& format, const QImage& first, const QImage& second, int nWidth, int nHeight)
    {
        const QLatin1String name(format.name);
        const bool crossed = name == QLatin1String("cross") || name == QLatin1String("jps");
        if (format.kind != Format::Picture || (name != QLatin1String("sbs") && !crossed) || first.isNull()
            || first.size() != second.size() || first.size() != QSize(nWidth, nHeight)
            || first.format() != QImage::Format_RGB32 || second.format() != QImage::Format_RGB32
            || first.bytesPerLine() != second.bytesPerLine())
            return {};
        const QImage& leftHalf = crossed ? second : first;
        const QImage& rightHalf = crossed ? first : second;
        if (leftHalf.constBits() + qsizetype(nWidth) * qsizetype(sizeof(QRgb)) != rightHalf.constBits()
            || leftHalf.bytesPerLine() < qsizetype(2 * nWidth) * qsizetype(sizeof(QRgb)))
            return {};
        return QImage(
            leftHalf.constBits(), 2 * nWidth, nHeight, leftHalf.bytesPerLine(), QImage::Format_RGB32);
    }

} // namespace

bool WriteEyes(QImage first, QImage second, const QString& strPath, const Format& format, int nWidth,
    int nHeight, int nQuality, QString* pError, const Metadata& firstMetadata, const Metadata& secondMetadata)
{
    if (nWidth <= 0 || nHeight <= 0) {
        nWidth = first.width();
        nHeight = first.height();
    }
    if (!MemoryBudget::FitsOutput(nWidth, nHeight)) {
        if (pError)
            *pError = tooLarge(nWidth, nHeight);
        return false;
    }
    QByteArray bytes;
    try {
        if (format.kind == Format::MultiPicture) {
            QByteArray firstJpeg, secondJpeg;
            const QByteArray heads[2]
                = { firstMetadata.JpegHead(nWidth, nHeight), secondMetadata.JpegHead(nWidth, nHeight) };
            if (RunInParallel(2, [&](int i) {
                    (i == 0 ? firstJpeg : secondJpeg) = ImageCodec::EncodeJpeg(
                        ImageCodec::Scale(i == 0 ? first : second, nWidth, nHeight), nQuality, heads[i]);
                }))
                bytes = Mpo::Build(
                    firstJpeg, secondJpeg, firstMetadata.mpAttributes, secondMetadata.mpAttributes);
        } else if (const QImage joined = alreadyJoined(format, first, second, nWidth, nHeight);
                   !joined.isNull() && !WritesPng(strPath)) {
            bytes = ImageCodec::EncodeJpeg(
                joined, nQuality, firstMetadata.JpegHead(joined.width(), joined.height()));
        } else if (format.kind == Format::Picture) {
            if (!RunInParallel(2, [&](int i) {
                    QImage& eye = i == 0 ? first : second;
                    eye = ImageCodec::Scale(eye, nWidth, nHeight);
                }))
                first = QImage(); // nothing to compose
            const QImage picture = Compose(format, std::move(first), second);
            second = QImage();
            const Metadata& metadata = format.layout == secondOnly ? secondMetadata : firstMetadata;
            const int w = picture.width(), h = picture.height();
            bytes = WritesPng(strPath) ? metadata.IntoPng(encodePng(picture), w, h)
                                       : ImageCodec::EncodeJpeg(picture, nQuality, metadata.JpegHead(w, h));
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    if (bytes.isEmpty()) {
        if (pError)
            *pError = QStringLiteral("the picture cannot be encoded (too large for the memory?)");
        return false;
    }
    writeFile(strPath, bytes);
    return true;
}

bool Write(CStereoPair& pair, const QString& strPath, const Format& format, int nWidth, int nHeight,
    int nQuality, QString* pError)
{
    auto fail = [pError](const QString& text) {
        if (pError)
            *pError = text;
        return false;
    };
    if (!pair.m_bLoaded || pair.m_nOutWidth <= 0 || pair.m_nOutHeight <= 0)
        return fail(QStringLiteral("nothing is visible to write"));
    if (nWidth <= 0 || nHeight <= 0) {
        nWidth = pair.m_nOutWidth;
        nHeight = pair.m_nOutHeight;
    }
    const bool fits = MemoryBudget::FitsOutput(nWidth, nHeight);
    if (format.kind == Format::StereoFile) {
        // Its writer refuses a size that does not fit itself, with its own message.
        if (pair.SaveStereoFile(strPath, nWidth, nHeight, nQuality) == 1)
            return true;
        return fail(
            fits ? QStringLiteral("the stereo photo file cannot be written") : tooLarge(nWidth, nHeight));
    }
    if (!fits)
        return fail(tooLarge(nWidth, nHeight));
    QImage first, second;
    if (!pair.CutEyeWindows(first, second))
        return fail(QStringLiteral("too large for the memory"));
    return WriteEyes(std::move(first), std::move(second), strPath, format, nWidth, nHeight, nQuality, pError,
        pair.FirstEyeMetadata(), pair.SecondEyeMetadata());
}

} // namespace StereoExport
