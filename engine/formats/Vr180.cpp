/*
 * Splits a panorama JPEG with a second picture in its XMP into two eyes, and builds such a JPEG
 * from two flat eyes. Recognition searches raw APP1 payloads, while reading takes the whole file:
 * XMP values first, then the base64 text, both decodes in parallel, and the metadata last. Writing
 * runs the other way: the field of view fixes one crop, both eyes are mapped onto it, and the
 * right eye is encoded first because its bytes go into the left eye's head. The functions share
 * only constants, so no call depends on an earlier one.
 */
#include "engine/formats/Vr180.h"

#include "engine/codec/ImageCodec.h"
#include "engine/codec/JpegSegments.h"
#include "engine/core/ThreadPool.h"
#include "engine/formats/SpatialHeic.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Vr180 {

const char kPanoNamespace[] = "http://ns.google.com/photos/1.0/panorama/";
const char kImageNamespace[] = "http://ns.google.com/photos/1.0/image/";
const char kAudioNamespace[] = "http://ns.google.com/photos/1.0/audio/";

} // namespace Vr180

namespace {

const char kXmpId[] = "http://ns.adobe.com/xap/1.0/"; // with its zero byte
const char kXmpExtensionId[] = "http://ns.adobe.com/xmp/extension/"; // with its zero byte
constexpr int kHeadSegments = 256;
constexpr double kPi = 3.14159265358979323846;

// The payload of a segment read from the device; empty when it cannot be read.
QByteArray payloadOf(QIODevice& device, const JpegSegments::Segment& segment)
{
    if (!device.seek(segment.payload))
        return {};
    return device.read(segment.size);
}

// The length is tested first, as memcmp would otherwise read past the end of a short payload.
bool startsWith(const QByteArray& payload, const char* id, int nLength)
{
    return payload.size() >= nLength && std::memcmp(payload.constData(), id, size_t(nLength)) == 0;
}

// A missing name and a text that is no whole number both give 0, so a caller cannot tell them from
// a stored 0: " 4000 " gives 4000, "4000.5" gives 0.
int intValue(const std::map<QByteArray, QByteArray>& values, const char* name)
{
    const auto it = values.find(name);
    if (it == values.end())
        return 0;
    bool ok = false;
    const int value = it->second.trimmed().toInt(&ok);
    return ok ? value : 0;
}

ResultOf<Vr180::Picture> failed(LoadError error, const QString& reason)
{
    return ResultOf<Vr180::Picture>::Failed(error, reason);
}

QString decodeFailure(const char* eye, LoadError error)
{
    return error == LoadError::TooLarge
        ? QStringLiteral("the %1 eye is too large for the memory").arg(QLatin1String(eye))
        : QStringLiteral("the %1 eye cannot be decoded").arg(QLatin1String(eye));
}

// A colour sample between pixels (bilinear), the flat eye's edge pixels repeated half a pixel out.
QRgb sample(const QImage& image, double x, double y)
{
    const int w = image.width(), h = image.height();
    // Pixel centres lie at half coordinates, so 0.5 is the middle of pixel 0. In a row of 4 pixels
    // x = 2.25 becomes 1.75: a quarter of pixel 1 and three quarters of pixel 2.
    x = std::clamp(x - 0.5, 0.0, double(w - 1));
    y = std::clamp(y - 0.5, 0.0, double(h - 1));
    const int x0 = int(x), y0 = int(y);
    // The last column and row are their own neighbours; without the limit, x = w would read one
    // pixel past the row.
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    // The cast holds for 32-bit pixels only, which is why ToEquirectangular converts the picture
    // before it samples.
    const QRgb* r0 = reinterpret_cast<const QRgb*>(image.constScanLine(y0));
    const QRgb* r1 = reinterpret_cast<const QRgb*>(image.constScanLine(y1));
    const QRgb p[4] = { r0[x0], r0[x1], r1[x0], r1[x1] };
    const double weights[4] = { (1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy };
    double c[3] = { 0, 0, 0 };
    for (int i = 0; i < 4; ++i) {
        c[0] += weights[i] * qRed(p[i]);
        c[1] += weights[i] * qGreen(p[i]);
        c[2] += weights[i] * qBlue(p[i]);
    }
    // The four weights add up to one, so each sum stays within 0 to 255 and adding a half before
    // the cut rounds to the nearest value.
    return qRgb(int(c[0] + 0.5), int(c[1] + 0.5), int(c[2] + 0.5));
}

} // namespace

namespace Vr180 {

bool IsVr180(QIODevice& device)
{
    const std::vector<JpegSegments::Segment> segments = JpegSegments::Read(device, kHeadSegments);
    // sizeof counts the closing zero byte, so the comparison covers the zero that ends the
    // identifier in the segment too.
    constexpr int kXmpIdLength = int(sizeof kXmpId), kExtensionIdLength = int(sizeof kXmpExtensionId);
    QByteArray main, firstPortion;
    for (const JpegSegments::Segment& s : segments) {
        // APP1 carries Exif as well as XMP, so the marker only narrows the choice and the
        // identifier decides.
        if (s.marker != 0xE1)
            continue;
        // Once both packets are found, the remaining segments are passed over without reading
        // their payloads.
        if (main.isEmpty() || firstPortion.isEmpty()) {
            const QByteArray payload = payloadOf(device, s);
            if (main.isEmpty() && startsWith(payload, kXmpId, kXmpIdLength))
                main = payload;
            else if (firstPortion.isEmpty() && startsWith(payload, kXmpExtensionId, kExtensionIdLength))
                firstPortion = payload;
        }
    }
    // A plain text search, with no XML parsed: the panorama has to be named in the main packet,
    // the second picture in either one.
    return main.contains(kPanoNamespace)
        && (main.contains(kImageNamespace) || firstPortion.contains(kImageNamespace));
}

ResultOf<Picture> Read(const QByteArray& file)
{
    if (!file.startsWith("\xFF\xD8"))
        return failed(LoadError::NotAPicture, QStringLiteral("not a JPEG"));
    Metadata metadata = Metadata::Read(file);
    const std::map<QByteArray, QByteArray> image = Metadata::XmpValues(metadata.xmp, kImageNamespace);
    const auto data = image.find("Data");
    // A missing property and an empty one are refused alike, before anything is decoded.
    if (data == image.end() || data->second.isEmpty())
        return failed(LoadError::NotAStereoFile,
            QStringLiteral("the right eye (GImage:Data in the extended XMP) is missing or incomplete"));
    const auto mime = image.find("Mime");
    // A file that names no type is taken to hold a JPEG.
    const QByteArray mimeType = mime == image.end() ? QByteArray("image/jpeg") : mime->second.trimmed();
    if (mimeType != "image/jpeg" && mimeType != "image/png")
        return failed(LoadError::NotAStereoFile,
            QStringLiteral("the right eye is of type %1, not a JPEG")
                .arg(QString::fromUtf8(mimeType.left(40))));

    QByteArray rightBytes;
    try {
        QByteArray base64 = data->second;
        // Decoding aborts at the first character outside the base64 alphabet, so line breaks and
        // blanks in the XMP text have to go first. The work is done on a copy, and the map keeps
        // its value.
        base64.replace(' ', QByteArray()).replace('\n', QByteArray()).replace('\r', QByteArray());
        base64.replace('\t', QByteArray());
        const QByteArray::FromBase64Result decoded
            = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return failed(LoadError::NotAStereoFile, QStringLiteral("the right eye's base64 is damaged"));
        rightBytes = decoded.decoded;
    } catch (const std::bad_alloc&) {
        return failed(LoadError::TooLarge, QStringLiteral("too large for the memory"));
    }

    // The packet's digest vouches for the extension, so a right eye that ends early was written so: it
    // is refused rather than shown with made-up rows.
    if (mimeType == "image/jpeg" && JpegSegments::End(rightBytes, 0) < 0)
        return failed(LoadError::NotAStereoFile, QStringLiteral("the right eye is cut short or damaged"));

    Picture picture;
    ResultOf<QImage> eyes[2] = { QImage(), QImage() };
    const QByteArray* sources[2] = { &file, &rightBytes };
    // Each task writes only its own slot and reads only its own source, so the two decodes need no
    // lock.
    if (!ThreadPool::ForEach(2, [&](int i) { eyes[i] = ImageCodec::DecodeMemory(*sources[i]); }))
        return failed(LoadError::TooLarge, QStringLiteral("too large for the memory"));
    if (eyes[0].Value().isNull())
        return failed(eyes[0].Reason(), decodeFailure("left", eyes[0].Reason()));
    // The left eye's reason is passed on as it is. Here the JPEG's own picture has decoded, so a
    // bad right eye means the file is no stereo file, unless memory ran out.
    if (eyes[1].Value().isNull())
        return failed(
            eyes[1].Reason() == LoadError::TooLarge ? LoadError::TooLarge : LoadError::NotAStereoFile,
            decodeFailure("right", eyes[1].Reason()));
    if (eyes[0].Value().size() != eyes[1].Value().size())
        return failed(LoadError::NotAStereoFile,
            QStringLiteral("the eyes differ in size (%1x%2 and %3x%4)")
                .arg(eyes[0].Value().width())
                .arg(eyes[0].Value().height())
                .arg(eyes[1].Value().width())
                .arg(eyes[1].Value().height()));

    // Has to come before the namespaces are taken out of the XMP below; afterwards all six values
    // would read as 0.
    const std::map<QByteArray, QByteArray> pano = Metadata::XmpValues(metadata.xmp, kPanoNamespace);
    picture.panorama.cropWidth = intValue(pano, "CroppedAreaImageWidthPixels");
    picture.panorama.cropHeight = intValue(pano, "CroppedAreaImageHeightPixels");
    picture.panorama.fullWidth = intValue(pano, "FullPanoWidthPixels");
    picture.panorama.fullHeight = intValue(pano, "FullPanoHeightPixels");
    picture.panorama.cropLeft = intValue(pano, "CroppedAreaLeftPixels");
    picture.panorama.cropTop = intValue(pano, "CroppedAreaTopPixels");

    // The right eye and the panorama's place describe this file only: an output written from the
    // pair gets them anew. The sound stays with the left eye's metadata.
    metadata.xmp = Metadata::XmpWithout(metadata.xmp, { kImageNamespace, kPanoNamespace });
    Metadata right = Metadata::Read(rightBytes);
    right.xmp = Metadata::XmpWithout(right.xmp, { kImageNamespace, kPanoNamespace, kAudioNamespace });
    // Tested after the removal above. The fallback copies the left eye's metadata, already
    // stripped, and drops the sound, which would otherwise be held twice.
    if (right.IsEmpty()) {
        right = metadata;
        right.xmp = Metadata::XmpWithout(right.xmp, { kAudioNamespace });
    }
    picture.left = std::move(eyes[0]).Value();
    picture.right = std::move(eyes[1]).Value();
    // Moved only now, because the fallback above may still copy from it.
    picture.leftMetadata = std::move(metadata);
    picture.rightMetadata = std::move(right);
    return picture;
}

// Example: 2000 x 1000 at 90 degrees gives a focal length of 1000 pixels, a full panorama of 6283
// x 3141, a crop of 1571 x 927, and its corner at 2356, 1107.
Panorama PanoramaFor(int nWidth, int nHeight, double horizontalFovDegrees)
{
    Panorama panorama;
    // The tangent of half the angle is 0 at 0 degrees and grows without bound towards 180, so the
    // limits keep the focal length finite and above zero. ToEquirectangular applies the same
    // limits, and the two must agree.
    const double fov = std::clamp(horizontalFovDegrees, 1.0, 179.0) * kPi / 180;
    // Pixels per radian at the flat eye's centre, kept on the sphere.
    const double focal = nWidth / 2.0 / std::tan(fov / 2);
    const double verticalFov = 2 * std::atan(nHeight / 2.0 / focal);
    // A full turn is 2 pi radians and pole to pole is half of that, hence a height of half the
    // width. Neither falls below 1, since ToEquirectangular divides by both.
    panorama.fullWidth = std::max(1, int(std::lround(2 * kPi * focal)));
    panorama.fullHeight = std::max(1, panorama.fullWidth / 2);
    panorama.cropWidth = std::clamp(int(std::lround(fov * focal)), 1, panorama.fullWidth);
    panorama.cropHeight = std::clamp(int(std::lround(verticalFov * focal)), 1, panorama.fullHeight);
    // Equal margins on both sides put the middle of the crop at longitude and latitude 0.
    panorama.cropLeft = (panorama.fullWidth - panorama.cropWidth) / 2;
    panorama.cropTop = (panorama.fullHeight - panorama.cropHeight) / 2;
    return panorama;
}

// Works backwards: for each pixel of the crop it finds the direction on the sphere, then the point
// of the flat eye seen there, so the result has no holes. A null picture means unusable input or
// no memory.
QImage ToEquirectangular(const QImage& flatIn, double horizontalFovDegrees, const Panorama& panorama)
{
    const QImage flat
        = flatIn.format() == QImage::Format_RGB32 ? flatIn : flatIn.convertToFormat(QImage::Format_RGB32);
    if (flat.isNull() || panorama.cropWidth <= 0 || panorama.cropHeight <= 0 || panorama.fullWidth <= 0
        || panorama.fullHeight <= 0)
        return {};
    QImage out(panorama.cropWidth, panorama.cropHeight, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    const double fov = std::clamp(horizontalFovDegrees, 1.0, 179.0) * kPi / 180;
    const double focal = flat.width() / 2.0 / std::tan(fov / 2);
    const double cx = flat.width() / 2.0, cy = flat.height() / 2.0;
    // Longitude depends on the column alone, so its sine and cosine are worked out once here and
    // not again for every row.
    std::vector<double> sinLon(size_t(panorama.cropWidth)), cosLon(size_t(panorama.cropWidth));
    for (int i = 0; i < panorama.cropWidth; ++i) {
        // The half takes the pixel's centre. With a full width of 6283 and a left edge of 2356,
        // column 785 gives 3141.5 / 6283, exactly half, and so longitude 0.
        const double lon = (panorama.cropLeft + i + 0.5) / panorama.fullWidth * 2 * kPi - kPi;
        sinLon[size_t(i)] = std::sin(lon);
        cosLon[size_t(i)] = std::cos(lon);
    }
    for (int j = 0; j < panorama.cropHeight; ++j) {
        // Latitude falls from the north pole at the top row to the south pole at the bottom.
        const double lat = kPi / 2 - (panorama.cropTop + j + 0.5) / panorama.fullHeight * kPi;
        const double sinLat = std::sin(lat), cosLat = std::cos(lat);
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(j));
        for (int i = 0; i < panorama.cropWidth; ++i) {
            const double z = cosLat * cosLon[size_t(i)];
            // Black is set first, so both skips below leave a defined, opaque pixel.
            row[i] = 0xFF000000u;
            if (z <= 1e-9)
                continue; // behind the camera
            // Projection onto the flat picture, with v subtracted because rows run downwards. In
            // the 2000-pixel example column 0 lies at about -44.98 degrees, so u is about 1000 -
            // 999.25 = 0.75, just inside the left edge.
            const double u = cx + focal * cosLat * sinLon[size_t(i)] / z;
            const double v = cy - focal * sinLat / z;
            // The far edges themselves are let through, as sample clamps them to the last pixel.
            if (u < 0 || v < 0 || u > flat.width() || v > flat.height())
                continue;
            row[i] = sample(flat, u, v);
        }
    }
    return out;
}

ResultOf<QByteArray> Write(const QImage& left, const QImage& right, const Metadata& leftMetadata,
    const Metadata& rightMetadata, int nQuality)
{
    const auto fail = [](const QString& reason) { return ResultOf<QByteArray>::Failed(reason); };
    if (left.isNull() || right.isNull() || left.size() != right.size())
        return fail(QStringLiteral("the two eyes must be pictures of one size"));
    const double fov = SpatialHeic::FieldOfViewFromExif(leftMetadata.exif, left.width(), left.height())
                           .value_or(SpatialHeic::kDefaultFovDegrees);
    // One crop serves both eyes, so the panorama values written into the left eye's XMP hold for
    // the right one too.
    const Panorama panorama = PanoramaFor(left.width(), left.height(), fov);
    QByteArray encoded[2];
    try {
        Metadata rightOwn = rightMetadata;
        rightOwn.xmp
            = Metadata::XmpWithout(rightOwn.xmp, { kImageNamespace, kPanoNamespace, kAudioNamespace });
        // The head is given the crop's size, since that is the picture being encoded, not the flat
        // one.
        const QByteArray rightHead = rightOwn.JpegHead(panorama.cropWidth, panorama.cropHeight);
        QImage eyes[2];
        if (!ThreadPool::ForEach(
                2, [&](int i) { eyes[i] = ToEquirectangular(i == 0 ? left : right, fov, panorama); }))
            return fail(
                QStringLiteral("the eyes cannot be mapped onto the sphere (too large for the memory?)"));
        // A mapping that fails returns a null picture without stopping the tasks, so success of
        // the loop alone is not enough.
        if (eyes[0].isNull() || eyes[1].isNull())
            return fail(
                QStringLiteral("the eyes cannot be mapped onto the sphere (too large for the memory?)"));
        // Has to precede the left eye, whose XMP takes these bytes as text.
        encoded[1] = ImageCodec::EncodeJpeg(eyes[1], nQuality, rightHead).Value();
        if (encoded[1].isEmpty())
            return fail(QStringLiteral("the right eye cannot be encoded"));
        Metadata leftOwn = leftMetadata;
        // Old panorama and picture properties are removed before the new ones go in, so none
        // appears twice; the sound is left in place.
        leftOwn.xmp = Metadata::XmpWith(
            Metadata::XmpWithout(leftOwn.xmp, { kImageNamespace, kPanoNamespace }),
            {
                { kPanoNamespace, "GPano", "ProjectionType", "equirectangular" },
                { kPanoNamespace, "GPano", "CroppedAreaImageWidthPixels",
                    QByteArray::number(panorama.cropWidth) },
                { kPanoNamespace, "GPano", "CroppedAreaImageHeightPixels",
                    QByteArray::number(panorama.cropHeight) },
                { kPanoNamespace, "GPano", "FullPanoWidthPixels", QByteArray::number(panorama.fullWidth) },
                { kPanoNamespace, "GPano", "FullPanoHeightPixels", QByteArray::number(panorama.fullHeight) },
                { kPanoNamespace, "GPano", "CroppedAreaLeftPixels", QByteArray::number(panorama.cropLeft) },
                { kPanoNamespace, "GPano", "CroppedAreaTopPixels", QByteArray::number(panorama.cropTop) },
                { kImageNamespace, "GImage", "Mime", "image/jpeg" },
                { kImageNamespace, "GImage", "Data", encoded[1].toBase64() },
            });
        if (leftOwn.xmp.isEmpty())
            return fail(QStringLiteral("the right eye cannot be put into the XMP"));
        encoded[0] = ImageCodec::EncodeJpeg(
            eyes[0], nQuality, leftOwn.JpegHead(panorama.cropWidth, panorama.cropHeight))
                         .Value();
    } catch (const std::bad_alloc&) {
        // Base64 turns every 3 bytes into 4, and the text is held beside the encoded eye and both
        // mapped pictures, so memory can run out at several steps above.
        return fail(QStringLiteral("too large for the memory"));
    }
    if (encoded[0].isEmpty())
        return fail(QStringLiteral("the left eye cannot be encoded"));
    // A head that lost the right eye (XMP that could not be written) would make a one-eyed file.
    if (!encoded[0].contains(kImageNamespace))
        return fail(QStringLiteral("the right eye does not fit the file's XMP"));
    return encoded[0];
}

} // namespace Vr180
