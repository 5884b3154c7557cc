/*
 * Makes a stereo pair out of one colour picture and a grey map in which white is near. EyesOf is
 * where the ways meet: it checks the memory budget, keeps the colour as the left eye and has
 * SecondEye draw the right one by shifting pixels. EyesOfRgbd cuts its map from the right half of
 * a picture and goes on to EyesOf, while GDepthNearness takes one out of an XMP packet and hands
 * it back to its caller. The one shared state is the process-wide shift budget, which EyesOf reads
 * once per call.
 */
#include "engine/formats/DepthMap.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/MemoryBudget.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Atomic, so that it may be set on one thread while EyesOf reads it on another.
std::atomic<int> g_nBudgetPermille { DepthMap::kDefaultBudgetPermille };

const QString kNamespace = QStringLiteral("http://ns.google.com/photos/1.0/depthmap/");

FileResult failure(LoadError error, const QString& strSentence)
{
    return FileResult::Failure(error, QString(), strSentence);
}

// The grey levels of a picture at the given size (smooth scaling), as 8-bit grey.
QImage greyAt(const QImage& picture, QSize size)
{
    QImage grey = picture.format() == QImage::Format_Grayscale8
        ? picture
        : picture.convertToFormat(QImage::Format_Grayscale8);
    // The aspect ratio is not kept: SecondEye reads the colour row and the grey row with one x, so
    // both must have exactly the same size.
    if (!grey.isNull() && grey.size() != size)
        grey = grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return grey;
}

// A property of the GDepth namespace in the packet, written as an attribute or as an element.
QString property(const QByteArray& xmp, const QString& strPrefix, const char* name)
{
    const QString text = QString::fromUtf8(xmp);
    // Escaped because a prefix may hold a dot, which would otherwise match any character.
    const QString key = QRegularExpression::escape(strPrefix + QLatin1Char(':') + QLatin1String(name));
    const QRegularExpression attribute(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)')").arg(key));
    QRegularExpressionMatch m = attribute.match(text);
    // Group 2 holds a double-quoted value and group 3 a single-quoted one; the group whose
    // alternative took no part in the match comes back null.
    if (m.hasMatch())
        return m.captured(2).isNull() ? m.captured(3) : m.captured(2);
    const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(key));
    m = element.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The prefix the packet binds to the GDepth namespace.
QString prefixOf(const QByteArray& xmp)
{
    // The address must fill the quotes entirely, so a longer namespace that merely begins with it
    // is passed over. The first binding in the text counts.
    const QRegularExpression binding(QStringLiteral("xmlns:([A-Za-z_][\\w.-]*)\\s*=\\s*[\"']%1[\"']")
                                         .arg(QRegularExpression::escape(kNamespace)));
    const QRegularExpressionMatch m = binding.match(QString::fromUtf8(xmp));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

namespace DepthMap {

void SetBudgetPermille(int nPermille)
{
    // Values out of range go to the nearer limit: 500 is stored as 200, -5 as 0.
    g_nBudgetPermille = std::clamp(nPermille, 0, kMaxBudgetPermille);
}

int BudgetPermille()
{
    return g_nBudgetPermille.load();
}

bool IsRgbdName(const QString& strPath)
{
    const QString name = QFileInfo(strPath).fileName().toLower();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Without a dot, or with just a leading one, there is no base name before an extension to look
    // at.
    if (dot <= 0)
        return false;
    const QString base = name.left(dot);
    return base.endsWith(QLatin1String("_rgbd")) || base.endsWith(QLatin1String(".rgbd"));
}

// Works row by row: source pixels are first sent to their shifted places, then the runs of places
// that none reached are filled. Null input, a failed conversion and a failed allocation all come
// back as a null image.
QImage SecondEye(const QImage& colour, const QImage& nearness, int nBudgetPermille)
{
    if (colour.isNull() || nearness.isNull())
        return {};
    try {
        const QImage source
            = colour.format() == QImage::Format_RGB32 ? colour : colour.convertToFormat(QImage::Format_RGB32);
        const QImage grey = greyAt(nearness, source.size());
        const int w = source.width(), h = source.height();
        QImage out(w, h, QImage::Format_RGB32);
        // QImage reports a failed allocation by being null, not by throwing, so the catch below
        // would not notice it.
        if (source.isNull() || grey.isNull() || out.isNull())
            return {};
        // Shift of a grey level g: g / 255 of the budget, in pixels.
        const double perLevel
            = double(std::clamp(nBudgetPermille, 0, kMaxBudgetPermille)) * w / 1000.0 / 255.0;
        // One shift per grey level, worked out once. At a width of 1000 and a budget of 30, white
        // (255) shifts by 30 pixels and grey 128 by 15.06, rounded to 15.
        std::vector<int> shiftOf(256);
        for (int g = 0; g < 256; ++g)
            shiftOf[size_t(g)] = int(std::lround(g * perLevel));
        std::vector<int> drawn(static_cast<size_t>(w)); // the grey level that holds each pixel, -1 none
        for (int y = 0; y < h; ++y) {
            const QRgb* src = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            const uchar* g = grey.constScanLine(y);
            QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
            // -1 lies below grey level 0, so the first pixel to land on a place is accepted even
            // when it is black in the map.
            std::fill(drawn.begin(), drawn.end(), -1);
            for (int x = 0; x < w; ++x) {
                // With a shift of 15, x = 100 lands on 85, while x = 5 would land on -10 and is
                // dropped by the test below.
                const int to = x - shiftOf[g[x]];
                // The nearer pixel wins where two land on one place.
                if (to >= 0 && to < w && g[x] >= drawn[size_t(to)]) {
                    drawn[size_t(to)] = g[x];
                    dst[to] = src[x];
                }
            }
            // Holes open behind near parts: they take the farther of the pixels at their ends.
            int x = 0;
            while (x < w) {
                if (drawn[size_t(x)] >= 0) {
                    ++x;
                    continue;
                }
                const int a = x;
                while (x < w && drawn[size_t(x)] < 0)
                    ++x;
                // A hole at the left edge has no pixel before it, one at the right edge none after
                // it. Between grey 40 on the left and 200 on the right the left colour fills the
                // hole, and on a tie the left one does too.
                const bool hasBefore = a > 0, hasAfter = x < w;
                QRgb fill = 0xFF000000u;
                if (hasBefore && hasAfter)
                    fill = drawn[size_t(a - 1)] <= drawn[size_t(x)] ? dst[a - 1] : dst[x];
                else if (hasBefore)
                    fill = dst[a - 1];
                else if (hasAfter)
                    fill = dst[x];
                // The filled places keep -1 in drawn. The ends compared above are still real
                // pixels, since a run stops only at a drawn place or at the edge.
                std::fill(dst + a, dst + x, fill);
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// The outputs are not touched until the second eye exists, so a failure leaves left and right as
// the caller had them.
FileResult EyesOf(const QImage& colour, const QImage& nearness, QImage& left, QImage& right)
{
    if (colour.isNull() || nearness.isNull())
        return failure(LoadError::NotAPicture, QStringLiteral("the picture or its depth map is missing"));
    if (!MemoryBudget::FitsLoad(colour.width(), colour.height()))
        return failure(LoadError::TooLarge, QStringLiteral("the picture is too large for the memory"));
    QImage second = SecondEye(colour, nearness, BudgetPermille());
    if (second.isNull())
        return failure(LoadError::TooLarge,
            QStringLiteral("the second eye cannot be drawn (too large for the memory?)"));
    // A colour picture already in RGB32 is shared here, not copied, as QImage shares its pixels
    // until one side writes.
    left = colour.format() == QImage::Format_RGB32 ? colour : colour.convertToFormat(QImage::Format_RGB32);
    right = std::move(second);
    return {};
}

FileResult EyesOfRgbd(const QImage& picture, QImage& left, QImage& right)
{
    // A null picture has width 0 and is refused here as well.
    if (picture.width() < 2)
        return failure(LoadError::TooSmall, QStringLiteral("an RGB-D picture needs two halves"));
    const int w = picture.width() / 2, h = picture.height();
    const QImage colour = picture.copy(0, 0, w, h);
    // Counted from the right edge: at a width of 2001 the halves are 1000 wide, the depth starts
    // at column 1001, and the middle column 1000 belongs to neither.
    const QImage depth = picture.copy(picture.width() - w, 0, w, h);
    if (colour.isNull() || depth.isNull())
        return failure(LoadError::TooLarge, QStringLiteral("the picture is too large for the memory"));
    return EyesOf(colour, depth, left, right);
}

bool HasGDepth(const QByteArray& xmp)
{
    // The plain byte search spares packets without the namespace the conversion to text and the
    // regular expressions.
    if (!xmp.contains(kNamespace.toLatin1()))
        return false;
    const QString prefix = prefixOf(xmp);
    return !prefix.isEmpty() && !property(xmp, prefix, "Data").isEmpty();
}

ResultOf<QImage> GDepthNearness(const QByteArray& xmp, qint64 nMaxPixels)
{
    const auto fail = [](const QString& reason) { return ResultOf<QImage>::Failed(reason); };
    const QString prefix = prefixOf(xmp);
    if (prefix.isEmpty())
        return fail(QStringLiteral("no depth map in its XMP"));
    // By default fromBase64 skips characters outside its alphabet, so line breaks inside the data
    // do no harm.
    const QByteArray data = QByteArray::fromBase64(property(xmp, prefix, "Data").toLatin1());
    if (data.isEmpty())
        return fail(QStringLiteral("its depth map holds no data"));
    // The declared size first: a small packet may claim a huge picture.
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return fail(QStringLiteral("its depth map is not a picture"));
    // Multiplied in 64 bits, since 50000x50000 would overflow an int.
    if (qint64(declared.width()) * declared.height() > nMaxPixels)
        return fail(QStringLiteral("its depth map (%1x%2) is too large")
                        .arg(declared.width())
                        .arg(declared.height()));
    QImage depth = reader.read();
    if (depth.isNull())
        return fail(QStringLiteral("its depth map cannot be decoded"));
    depth = depth.convertToFormat(QImage::Format_Grayscale8);
    if (depth.isNull())
        return fail(QStringLiteral("its depth map is too large for the memory"));

    const QString format = property(xmp, prefix, "Format");
    // A missing or unreadable number becomes 0, which fails the linear test below, so the map is
    // then read by the 1 - v rule.
    const double nearDistance = property(xmp, prefix, "Near").toDouble();
    const double farDistance = property(xmp, prefix, "Far").toDouble();
    // The grey value v in 0..1 gives a distance between Near (0) and Far (1); its nearness is how
    // far 1 / distance lies from 1 / Far towards 1 / Near, which is what a shift between the eyes
    // follows. For RangeInverse that is 1 - v whatever Near and Far are.
    std::vector<uchar> lut(256);
    const bool linear
        = format == QLatin1String("RangeLinear") && nearDistance > 0 && farDistance > nearDistance;
    for (int g = 0; g < 256; ++g) {
        const double v = g / 255.0;
        double nearness = 1 - v;
        if (linear) {
            // With Near 1 and Far 5, g = 51 is v = 0.2 and a distance of 1.8: (0.5556 - 0.2) / 0.8
            // = 0.444, stored as 113, where 1 - v would give 204.
            const double distance = nearDistance + v * (farDistance - nearDistance);
            nearness = (1 / distance - 1 / farDistance) / (1 / nearDistance - 1 / farDistance);
        }
        lut[size_t(g)] = uchar(std::clamp(int(std::lround(nearness * 255)), 0, 255));
    }
    for (int y = 0; y < depth.height(); ++y) {
        uchar* row = depth.scanLine(y);
        for (int x = 0; x < depth.width(); ++x)
            row[x] = lut[row[x]];
    }
    return depth;
}

} // namespace DepthMap
