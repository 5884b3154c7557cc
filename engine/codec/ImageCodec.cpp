#include "engine/codec/ImageCodec.h"

#include "engine/codec/CmykJpeg.h"
#include "engine/codec/ExifOrientation.h"
#include "engine/codec/JpegDamage.h"
#include "engine/codec/JpegRestarts.h"
#include "engine/codec/JpegScanlineWriter.h"
#include "engine/codec/JpegSegments.h"
#include "engine/codec/TurboJpegHandle.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "engine/core/MemoryBudget.h"
#include "engine/core/Raster.h"
#include "engine/core/ReasonWords.h"
#include "engine/core/ThreadPool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <turbojpeg.h>

namespace ImageCodec {

namespace {

    QImage toRaster(QImage image)
    {
        if (image.isNull())
            return {};
        const QColorSpace space = image.colorSpace();
        if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
            // Indexed pictures cannot be converted in place; give them true colour first.
            if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
                || image.format() == QImage::Format_MonoLSB)
                image = image.convertToFormat(
                    image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            image.convertToColorSpace(QColorSpace::SRgb);
            if (image.isNull())
                return {};
        }
        if (image.format() == QImage::Format_RGB32) {
            // A reader's RGB32 picture may leave the byte above the colour as its memory held it
            // where the data ended (Qt's GIF reader does); the raster's is always 0xFF.
            MakeOpaque(image);
            return image;
        }
        if (!image.hasAlphaChannel())
            return image.convertToFormat(QImage::Format_RGB32);
        // Transparent parts are drawn over black.
        QImage flat(image.size(), QImage::Format_RGB32);
        if (flat.isNull())
            return {};
        flat.fill(0xFF000000u);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        return flat;
    }

    // The size in a JPEG's frame header, as TurboJPEG reads it.
    bool jpegHeaderSize(const QByteArray& data, int& nWidth, int& nHeight, int& colorspace)
    {
        const CTurboJpegHandle tj(CTurboJpegHandle::Decompressor);
        if (!tj)
            return false;
        int subsampling = 0;
        const bool ok
            = tjDecompressHeader3(tj, reinterpret_cast<const uchar*>(data.constData()),
                  static_cast<unsigned long>(data.size()), &nWidth, &nHeight, &subsampling, &colorspace)
                == 0
            && nWidth > 0 && nHeight > 0;
        return ok;
    }

    // TurboJPEG's pixel format for 0xFFRRGGBB words; it writes 0xFF into the unused byte.
    constexpr int kRasterPixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;

    // The size of a JPEG that TurboJPEG decodes to exactly the pixels Qt's reader gives: one without an
    // embedded colour profile (Qt converts those) and not CMYK. Anything else, or anything odd in the
    // markers, is left to Qt.
    bool plainJpegSize(const QByteArray& data, int& nWidth, int& nHeight)
    {
        // A head that does not run whole to the start of the scan is odd.
        const std::vector<JpegSegments::Segment> segments = JpegSegments::Read(data);
        if (segments.empty() || segments.back().marker != 0xDA)
            return false;
        static const char kIcc[] = "ICC_PROFILE";
        for (const JpegSegments::Segment& segment : segments)
            if (segment.marker == 0xE2 && JpegSegments::Starts(data, segment, kIcc, int(sizeof kIcc)))
                return false;
        int colorspace = 0;
        return jpegHeaderSize(data, nWidth, nHeight, colorspace) && colorspace != TJCS_CMYK
            && colorspace != TJCS_YCCK;
    }

    bool exceedsLimit(int nWidth, int nHeight)
    {
        return qint64(nWidth) * nHeight * 4 > qint64(kAllocationLimitMB) << 20;
    }

    // Whether a picture of w x h fits the load budget as a side-by-side pair, its halves the eyes.
    // A picture loaded as one eye is judged with its partner, before either is decoded.
    bool fitsBudget(qint64 nWidth, qint64 nHeight)
    {
        return MemoryBudget::FitsLoad((nWidth + 1) / 2, nHeight);
    }

    // The size a picture's header declares, upright; invalid when no header says.
    QSize declaredSize(const QByteArray& data)
    {
        int nWidth = 0, nHeight = 0, colorspace = 0;
        QSize size;
        if (jpegHeaderSize(data, nWidth, nHeight, colorspace)) {
            size = QSize(nWidth, nHeight);
        } else {
            QBuffer buffer;
            buffer.setData(data);
            if (buffer.open(QIODevice::ReadOnly)) {
                QImageReader reader(&buffer);
                reader.setDecideFormatFromContent(true);
                size = reader.size();
            }
        }
        if (size.isValid() && ExifOrientation::Read(data) >= 5)
            size.transpose();
        return size;
    }

    // Decodes into w x h pixels whose rows lie `stride` pixels apart. A JPEG that ends early decodes as
    // far as its data goes, as with Qt's reader; only a broken stream fails.
    bool decodeJpegInto(const QByteArray& data, QRgb* pPixels, int nWidth, int nHeight, qsizetype stride)
    {
        const CTurboJpegHandle tj(CTurboJpegHandle::Decompressor);
        if (!tj)
            return false;
        const auto decompress = [&] {
            return tjDecompress2(tj, reinterpret_cast<const uchar*>(data.constData()),
                static_cast<unsigned long>(data.size()), reinterpret_cast<uchar*>(pPixels), nWidth,
                int(stride * qsizetype(sizeof(QRgb))), nHeight, kRasterPixelFormat, 0);
        };
        const int rc = decompress();
        const bool ok = rc == 0 || tjGetErrorCode(tj) == TJERR_WARNING;
        if (rc != 0 && ok) {
            // A stream that fails after a warning is reported as a warning, without saying how many
            // rows were written: decoded again onto black, the rows it never reached are black.
            for (int y = 0; y < nHeight; ++y)
                std::fill_n(pPixels + y * stride, nWidth, QRgb(0xFF000000u));
            decompress();
        }
        return ok;
    }

    ResultOf<QImage> fail(LoadError error)
    {
        return ResultOf<QImage>::Failed(error);
    }

    quint32 little(const QByteArray& data, qsizetype at, int nBytes)
    {
        quint32 value = 0;
        for (int i = nBytes - 1; i >= 0; --i)
            value = value << 8 | uchar(data[at + i]);
        return value;
    }

    // The most pixels that data of the format can code, from its densest coding; -1 when there is no
    // such bound. Qt's BMP and GIF readers make the whole picture a header claims before they look at
    // the data, so a few bytes would otherwise cost a raster of any size.
    qint64 mostCodedPixels(const QByteArray& format, const QByteArray& data)
    {
        if (format == "gif") {
            // LZW: a code of w bits stands for at most 2^w pixels, the most per bit at 12 bits.
            return qint64(data.size()) * 8 * 4096 / 12;
        }
        if (format != "bmp" || data.size() < 30)
            return -1;
        const quint32 pixelsAt = little(data, 10, 4);
        const quint32 headerSize = little(data, 14, 4);
        const qint64 bytes
            = std::max<qint64>(0, data.size() - qint64(std::min<quint32>(pixelsAt, quint32(data.size()))));
        const int bitsPerPixel = int(little(data, headerSize == 12 ? 24 : 28, 2));
        const quint32 compression = headerSize >= 40 && data.size() >= 34 ? little(data, 30, 4) : 0;
        if (compression == 1 || compression == 2) {
            // Run-length coded: a jump of 255 x 255 pixels in 4 bytes is the densest.
            return bytes * 255 * 255 / 4 + 255 * 255;
        }
        if ((compression == 0 || compression == 3 || compression == 6) && bitsPerPixel > 0)
            return bytes * 8 / bitsPerPixel;
        return -1;
    }

    // A picture whose data cannot code even a small part of the pixels its header claims is damaged,
    // refused before its raster is made. Small ones still show as far as their data goes.
    bool dataCanHold(const QByteArray& format, const QByteArray& data, QSize size)
    {
        constexpr qint64 kSmallPixels = qint64(1) << 22;
        constexpr qint64 kMissingPart = 64;
        const qint64 claimed = qint64(size.width()) * size.height();
        const qint64 most = mostCodedPixels(format, data);
        return most < 0 || claimed <= kSmallPixels || claimed / kMissingPart <= most;
    }

    ResultOf<QImage> decode(QImageReader& reader, const QByteArray& data)
    {
        reader.setAutoTransform(false);
        if (!reader.canRead())
            return fail(LoadError::NotAPicture);
        const QSize size = reader.size();
        if (size.isValid() && size.isEmpty())
            return fail(LoadError::NotAPicture);
        if (size.isValid()
            && (exceedsLimit(size.width(), size.height()) || !fitsBudget(size.width(), size.height())))
            return fail(LoadError::TooLarge);
        if (size.isValid() && !dataCanHold(reader.format(), data, size))
            return fail(LoadError::Truncated);
        // Qt's BMP reader makes the whole picture before it reads the pixels, stops where short data
        // ends and leaves the rows it never reached as the memory held them; given a black picture of
        // the size and format it makes, it reads into that one. (Others find out about missing data
        // before they allocate: they must not be given a picture of the size a header claims.)
        QImage image;
        if (size.isValid() && reader.format() == "bmp") {
            image = QImage(size, reader.imageFormat());
            image.fill(Qt::black);
        }
        if (!reader.read(&image))
            return fail(LoadError::Truncated);
        image = toRaster(std::move(image));
        if (image.isNull())
            return fail(LoadError::TooLarge);
        return image;
    }

} // namespace

bool PlainJpegSize(const QByteArray& data, int& nWidth, int& nHeight)
{
    return plainJpegSize(data, nWidth, nHeight);
}

void Startup()
{
    QImageReader::setAllocationLimit(kAllocationLimitMB);
}

LoadError OpenError(const QString& strPath)
{
    const QFileInfo info(strPath);
    if (strPath.isEmpty() || !info.exists())
        return LoadError::NotFound;
    if (info.isDir())
        return LoadError::IsFolder;
    return LoadError::CannotRead;
}

ResultOf<QByteArray> ReadFile(const QString& strPath)
{
    QFile file(strPath);
    if (QFileInfo(strPath).isDir() || !file.open(QIODevice::ReadOnly))
        return ResultOf<QByteArray>::Failed(OpenError(strPath));
    QByteArray bytes;
    try {
        bytes = file.readAll();
    } catch (const std::bad_alloc&) {
        return ResultOf<QByteArray>::Failed(LoadError::TooLarge);
    }
    if (file.error() != QFileDevice::NoError)
        return ResultOf<QByteArray>::Failed(LoadError::CannotRead);
    return bytes;
}

ResultOf<QImage> DecodeFile(const QString& strPath)
{
    const ResultOf<QByteArray> file = ReadFile(strPath);
    if (!file.Ok())
        return fail(file.Reason());
    return DecodeMemory(file.Value());
}

ResultOf<QImage> DecodeMemory(const QByteArray& data)
{
    Startup();
    int nWidth = 0, nHeight = 0;
    if (plainJpegSize(data, nWidth, nHeight)) {
        if (exceedsLimit(nWidth, nHeight) || !fitsBudget(nWidth, nHeight))
            return fail(LoadError::TooLarge);
        QImage image = NewRasterImage(nWidth, nHeight);
        if (image.isNull())
            return fail(LoadError::TooLarge);
        if (!decodeJpegInto(data, reinterpret_cast<QRgb*>(image.bits()), nWidth, nHeight, nWidth))
            return fail(LoadError::Truncated);
        JpegDamage::Check(data);
        return ExifOrientation::Upright(std::move(image), ExifOrientation::Read(data));
    }
    if (CmykJpeg::ProfiledSize(data, nWidth, nHeight)) {
        if (exceedsLimit(nWidth, nHeight) || !fitsBudget(nWidth, nHeight))
            return fail(LoadError::TooLarge);
        QImage image = CmykJpeg::Decode(data);
        if (!image.isNull()) {
            JpegDamage::Check(data);
            return ExifOrientation::Upright(std::move(image), ExifOrientation::Read(data));
        }
    }
    // Qt's reader for everything else: the other formats, RGB colour profiles, CMYK without a profile.
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return fail(LoadError::TooLarge);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    ResultOf<QImage> decoded = decode(reader, data);
    if (!decoded->isNull())
        JpegDamage::Check(data);
    decoded.Value() = ExifOrientation::Upright(std::move(decoded).Value(), ExifOrientation::Read(data));
    return decoded;
}

// DecodePair, each picture's failure told by its reason alone.
struct PairDecode {
    DecodedPair pair;
    LoadError firstError = LoadError::None;
    LoadError secondError = LoadError::None;
};
static PairDecode decodePair(const QByteArray& first, const QByteArray& second)
{
    PairDecode decode;
    DecodedPair& result = decode.pair;
    LoadError& firstError = decode.firstError;
    LoadError& secondError = decode.secondError;
    // The pair's eyes are as large as the larger picture at most: judged by what the headers say,
    // before anything is decoded. When the first alone would fit, only the second fails.
    const QSize firstSize = declaredSize(first), secondSize = declaredSize(second);
    if ((firstSize.isValid() || secondSize.isValid())
        && !MemoryBudget::FitsLoad(std::max(firstSize.width(), secondSize.width()),
            std::max(firstSize.height(), secondSize.height()))) {
        if (firstSize.isValid() && !MemoryBudget::FitsLoad(firstSize.width(), firstSize.height())) {
            firstError = LoadError::TooLarge;
            return decode;
        }
        secondError = LoadError::TooLarge;
        ResultOf<QImage> decoded = DecodeMemory(first);
        result.first = std::move(decoded).Value();
        firstError = decoded.Reason();
        return decode;
    }
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    // Straight into the halves only when neither picture must be turned upright first.
    if (plainJpegSize(first, w1, h1) && plainJpegSize(second, w2, h2) && w1 == w2 && h1 == h2
        && ExifOrientation::Read(first) == 1 && ExifOrientation::Read(second) == 1 && !exceedsLimit(w1, h1)
        && qint64(w1) * 2 <= std::numeric_limits<int>::max()) {
        QImage combined = NewRasterImage(2 * w1, h1);
        if (combined.isNull()) {
            firstError = LoadError::TooLarge;
            return decode;
        }
        QRgb* pixels = reinterpret_cast<QRgb*>(combined.bits());
        const qsizetype stride = 2 * qsizetype(w1);
        bool decoded[2] = { false, false };
        // A task that fails leaves its flag false.
        (void)ThreadPool::ForEach(2, [&](int i) {
            decoded[i] = decodeJpegInto(i == 0 ? first : second, pixels + i * w1, w1, h1, stride);
        });
        if (!decoded[0]) {
            firstError = LoadError::Truncated;
            return decode;
        }
        JpegDamage::Check(first);
        if (decoded[1])
            JpegDamage::Check(second);
        if (!decoded[1]) {
            // A second picture that fails leaves its eye black.
            secondError = LoadError::Truncated;
            for (int y = 0; y < h1; ++y)
                std::fill_n(pixels + y * stride + w1, w1, QRgb(0xFF000000u));
        }
        result.combined = std::move(combined);
        return decode;
    }
    // Loads the codec plugins here, before two readers look for them at once.
    QImageReader::supportedImageFormats();
    (void)ThreadPool::ForEach(2, [&](int i) {
        LoadError& error = i == 0 ? firstError : secondError;
        // What stays when the decoder throws (out of memory): the picture null, and this.
        error = LoadError::TooLarge;
        ResultOf<QImage> decoded = DecodeMemory(i == 0 ? first : second);
        (i == 0 ? result.first : result.second) = std::move(decoded).Value();
        error = decoded.Reason();
    });
    if (result.first.isNull())
        result.second = QImage();
    return decode;
}

ResultOf<DecodedPair> DecodePair(const QByteArray& first, const QByteArray& second)
{
    Startup();
    PairDecode decode = decodePair(first, second);
    if (decode.firstError != LoadError::None)
        return ResultOf<DecodedPair>::Failed(decode.firstError,
            QStringLiteral("its first picture cannot be decoded (%1)")
                .arg(ReasonWords::Of(decode.firstError)));
    if (decode.secondError != LoadError::None)
        decode.pair.secondOutcome = FileResult::Failure(decode.secondError, QString(),
            QStringLiteral("its second picture cannot be decoded (%1)")
                .arg(ReasonWords::Of(decode.secondError)));
    return std::move(decode.pair);
}

static ResultOf<QByteArray> notEncoded()
{
    return ResultOf<QByteArray>::Failed(QStringLiteral("the picture cannot be encoded"));
}

static ResultOf<QByteArray> encodedOrNot(QByteArray bytes)
{
    if (bytes.isEmpty())
        return notEncoded();
    return bytes;
}

ResultOf<QByteArray> EncodeJpeg(const QImage& image, int nQuality, const QByteArray& head)
{
    if (image.isNull())
        return notEncoded();
    const QImage raster
        = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    if (raster.isNull())
        return notEncoded();
    return EncodeJpeg(reinterpret_cast<const QRgb*>(raster.constBits()), raster.width(), raster.height(),
        raster.bytesPerLine() / qsizetype(sizeof(QRgb)), nQuality, head);
}

namespace {

// Rows encoded as a JPEG of their own, with the head after its JFIF segment: a run of a large
// picture, or a whole picture (with the restart interval of its runs). libjpeg is driven directly
// rather than through TurboJPEG, whose compressor takes Huffman optimisation, restart markers,
// progressive and arithmetic coding from the environment: what is written must not depend on it.
QByteArray encodeRows(
    const QRgb* pPixels, int nWidth, int nHeight, qsizetype stride, int nQuality, const QByteArray& head)
{
    QByteArray bytes;
    std::vector<const QRgb*> rows;
    try {
        rows.resize(size_t(nHeight));
        bytes.reserve(head.size() + qsizetype(nWidth) * nHeight / 4 + 4096);
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (int y = 0; y < nHeight; ++y)
        rows[size_t(y)] = pPixels + qsizetype(y) * stride;
    // Nothing may be thrown through libjpeg: a failed append stops the encoder instead.
    const CJpegScanlineWriter::Sink append = [&bytes](const char* data, qsizetype size) {
        try {
            bytes.append(data, size);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    CJpegScanlineWriter writer;
    if (!writer.Start(nWidth, nHeight, nQuality, append, head) || !writer.WriteRows(rows.data(), nHeight)
        || !writer.Finish())
        return {};
    return bytes;
}

} // namespace

ResultOf<QByteArray> EncodeJpeg(
    const QRgb* pPixels, int nWidth, int nHeight, qsizetype stride, int nQuality, const QByteArray& head)
{
    if (!pPixels || nWidth <= 0 || nHeight <= 0 || nQuality < 1 || nQuality > 100
        || stride * qsizetype(sizeof(QRgb)) > std::numeric_limits<int>::max())
        return notEncoded();
    const int rows = JpegRestarts::RowsPerInterval(nWidth, nHeight);
    if (rows <= 0)
        return encodedOrNot(encodeRows(pPixels, nWidth, nHeight, stride, nQuality, head));
    // A large picture: its runs of rows encode at once, each starting its entropy-coded data afresh,
    // and are joined with restart markers.
    std::vector<QByteArray> runs(size_t((nHeight + rows - 1) / rows));
    const bool encoded = ThreadPool::ForEach(int(runs.size()), [&](int i) {
        const int y = i * rows;
        runs[size_t(i)]
            = encodeRows(pPixels + qsizetype(y) * stride, nWidth, std::min(rows, nHeight - y), stride, nQuality, {});
    });
    if (!encoded || std::any_of(runs.begin(), runs.end(), [](const QByteArray& run) { return run.isEmpty(); }))
        return notEncoded();
    ResultOf<QByteArray> joined
        = JpegRestarts::Join(runs, nHeight, JpegRestarts::IntervalMcus(nWidth, nHeight), head);
    if (joined)
        return joined;
    // Runs that cannot be joined (their tables differ) are written again as one: the same layout,
    // on one thread.
    runs.clear();
    return encodedOrNot(encodeRows(pPixels, nWidth, nHeight, stride, nQuality, head));
}

QImage Scale(const QImage& image, int nWidth, int nHeight)
{
    if (image.isNull() || nWidth <= 0 || nHeight <= 0)
        return {};
    if (image.width() == nWidth && image.height() == nHeight)
        return image;
    QImage scaled = image.scaled(nWidth, nHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return {};
    return scaled.format() == QImage::Format_RGB32 ? scaled : scaled.convertToFormat(QImage::Format_RGB32);
}

} // namespace ImageCodec
