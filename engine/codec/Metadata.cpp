#include "engine/codec/Metadata.h"

#include "engine/codec/JpegSegments.h"
#include "engine/codec/TiffReader.h"
#include "engine/core/WarningLog.h"

#include <QCryptographicHash>

#include <QColorSpace>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

const char kExifId[6] = { 'E', 'x', 'i', 'f', 0, 0 };
const char kXmpId[] = "http://ns.adobe.com/xap/1.0/"; // with its zero byte
const char kXmpExtensionId[] = "http://ns.adobe.com/xmp/extension/"; // with its zero byte
const char kIccId[] = "ICC_PROFILE"; // with its zero byte
constexpr int kXmpIdLength = int(sizeof kXmpId);
constexpr int kXmpExtensionIdLength = int(sizeof kXmpExtensionId);
constexpr int kIccIdLength = int(sizeof kIccId);
constexpr qsizetype kMaxSegmentPayload = 65533;
// An extension segment: its identifier, the GUID of the whole extension (32 hex digits), the
// extension's length and this portion's offset in it (32 bits each, big-endian), then the portion.
constexpr int kGuidLength = 32;
constexpr qsizetype kExtensionHeader = kXmpExtensionIdLength + kGuidLength + 8;
// The portion of the extension each segment carries, as the XMP toolkit writes it.
constexpr qsizetype kExtensionPortion = 65400;
const char kHasExtendedXmp[] = "Xmp.xmpNote.HasExtendedXMP";
// A profile chunk: identifier, its number and the number of chunks.
constexpr qsizetype kIccChunk = kMaxSegmentPayload - kIccIdLength - 2;

// exiv2 talks on standard error about every odd file, and its XMP toolkit needs a lock to be used
// from several threads (a batch converts several files at once).
std::mutex g_xmpMutex;

void lockXmp(void*, bool bLock)
{
    if (bLock)
        g_xmpMutex.lock();
    else
        g_xmpMutex.unlock();
}

void setUp()
{
    static const bool done = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, nullptr);
        // The note that names the extension of XMP too large for one JPEG segment.
        Exiv2::XmpProperties::registerNs("http://ns.adobe.com/xmp/note/", "xmpNote");
        return true;
    }();
    (void)done;
}

bool isPng(const QByteArray& d)
{
    return d.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8));
}

bool isTiff(const QByteArray& d)
{
    return d.startsWith(QByteArray("II*\0", 4)) || d.startsWith(QByteArray("MM\0*", 4));
}

bool isWebp(const QByteArray& d)
{
    return d.size() >= 12 && d.startsWith("RIFF") && d.mid(8, 4) == "WEBP";
}

QByteArray segment(unsigned char marker, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + 4);
    out.append(char(0xFF));
    out.append(char(marker));
    out.append(char((payload.size() + 2) >> 8));
    out.append(char((payload.size() + 2) & 0xFF));
    return out + payload;
}

// Whether the decoders leave pixels in this profile: they convert every RGB profile they understand
// to sRGB, and other colour models (CMYK, grey) end as RGB pixels the profile no longer describes.
bool pixelsStayIn(const QByteArray& icc)
{
    if (icc.size() < 20 || icc.mid(16, 4) != "RGB ")
        return false;
    const QColorSpace space = QColorSpace::fromIccProfile(icc);
    return !space.isValid() || space == QColorSpace(QColorSpace::SRgb);
}

// The profile split over APP2 segments, put back in the order of their numbers.
QByteArray jpegProfile(const QByteArray& jpeg, const std::vector<JpegSegments::Segment>& segments)
{
    std::map<int, QByteArray> chunks;
    for (const JpegSegments::Segment& s : segments) {
        if (s.marker != 0xE2 || s.size < kIccIdLength + 2
            || !JpegSegments::Starts(jpeg, s, kIccId, kIccIdLength))
            continue;
        const int number = uchar(jpeg[s.payload + kIccIdLength]);
        chunks.emplace(number, jpeg.mid(s.payload + kIccIdLength + 2, s.size - kIccIdLength - 2));
    }
    QByteArray icc;
    for (const auto& chunk : chunks)
        icc += chunk.second;
    return icc;
}

quint32 bigEndian32(const QByteArray& data, qsizetype at)
{
    return (quint32(uchar(data[at])) << 24) | (quint32(uchar(data[at + 1])) << 16)
        | (quint32(uchar(data[at + 2])) << 8) | quint32(uchar(data[at + 3]));
}

QByteArray bigEndian32(quint32 value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    return QByteArray(bytes, 4);
}

bool decodeXmp(Exiv2::XmpData& xmp, const QByteArray& packet)
{
    setUp();
    return Exiv2::XmpParser::decode(xmp, packet.toStdString()) == 0;
}

QByteArray encodeXmp(const Exiv2::XmpData& xmp, bool bWrapped)
{
    std::string packet;
    const uint16_t options
        = Exiv2::XmpParser::useCompactFormat | (bWrapped ? 0 : Exiv2::XmpParser::omitPacketWrapper);
    if (Exiv2::XmpParser::encode(packet, xmp, options) != 0)
        return {};
    return QByteArray::fromStdString(packet);
}

// The standard packet with the extension that its HasExtendedXMP names put back into it: the XMP
// that did not fit one segment, whole again. The standard packet alone when the extension is missing,
// incomplete or not the one named (its digest differs).
QByteArray withExtension(
    const QByteArray& jpeg, const std::vector<JpegSegments::Segment>& segments, const QByteArray& standard)
{
    // Most packets name no extension: they are not parsed here.
    if (!standard.contains("HasExtendedXMP"))
        return standard;
    try {
        Exiv2::XmpData xmp;
        if (!decodeXmp(xmp, standard))
            return standard;
        const auto named = xmp.findKey(Exiv2::XmpKey(kHasExtendedXmp));
        if (named == xmp.end())
            return standard;
        const QByteArray guid = QByteArray::fromStdString(named->toString());
        QByteArray extension;
        qsizetype covered = 0;
        for (const JpegSegments::Segment& s : segments) {
            if (s.marker != 0xE1 || s.size < kExtensionHeader
                || !JpegSegments::Starts(jpeg, s, kXmpExtensionId, kXmpExtensionIdLength)
                || jpeg.mid(s.payload + kXmpExtensionIdLength, kGuidLength) != guid)
                continue;
            const quint32 length = bigEndian32(jpeg, s.payload + kXmpExtensionIdLength + kGuidLength);
            const quint32 offset = bigEndian32(jpeg, s.payload + kXmpExtensionIdLength + kGuidLength + 4);
            const qsizetype portion = s.size - kExtensionHeader;
            // A length beyond what the file's segments could hold is no extension of this file.
            if (length > quint32(jpeg.size()) || qint64(offset) + portion > qint64(length))
                continue;
            if (extension.isEmpty())
                extension = QByteArray(qsizetype(length), '\0');
            if (extension.size() != qsizetype(length))
                continue;
            std::copy_n(jpeg.constData() + s.payload + kExtensionHeader, portion, extension.data() + offset);
            covered += portion;
        }
        if (extension.isEmpty() || covered != extension.size()
            || QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper() != guid) {
            CWarningLog::MetadataLeftOut(QStringLiteral("the extended XMP, incomplete in the input"));
            return standard;
        }
        Exiv2::XmpData extended;
        if (!decodeXmp(extended, extension))
            return standard;
        xmp.erase(xmp.findKey(Exiv2::XmpKey(kHasExtendedXmp)));
        for (const Exiv2::Xmpdatum& datum : extended)
            if (xmp.findKey(Exiv2::XmpKey(datum.key())) == xmp.end())
                xmp.add(datum);
        const QByteArray whole = encodeXmp(xmp, true);
        return whole.isEmpty() ? standard : whole;
    } catch (const std::exception&) {
        return standard;
    }
}

Metadata readJpeg(const QByteArray& jpeg)
{
    Metadata metadata;
    const std::vector<JpegSegments::Segment> segments = JpegSegments::Read(jpeg);
    for (const JpegSegments::Segment& s : segments) {
        if (s.marker != 0xE1)
            continue;
        if (metadata.exif.isEmpty() && JpegSegments::Starts(jpeg, s, kExifId, 6))
            metadata.exif = jpeg.mid(s.payload + 6, s.size - 6);
        else if (metadata.xmp.isEmpty() && JpegSegments::Starts(jpeg, s, kXmpId, kXmpIdLength))
            metadata.xmp = jpeg.mid(s.payload + kXmpIdLength, s.size - kXmpIdLength);
    }
    metadata.xmp = withExtension(jpeg, segments, metadata.xmp);
    metadata.icc = jpegProfile(jpeg, segments);
    return metadata;
}

QByteArray toBytes(const Exiv2::Blob& blob)
{
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// Encoding Exif anew, exiv2 leaves out the tags larger than 4 KB when the whole would not fit a JPEG
// segment: those the blob lacks are told.
void tellDroppedTags(const Exiv2::ExifData& exif, const Exiv2::Blob& blob)
{
    Exiv2::ExifData written;
    if (!blob.empty())
        Exiv2::ExifParser::decode(written, blob.data(), uint32_t(blob.size()));
    QStringList dropped;
    for (const Exiv2::Exifdatum& datum : exif)
        if (datum.groupName() != "Thumbnail" && written.findKey(Exiv2::ExifKey(datum.key())) == written.end())
            dropped << QString::fromStdString(datum.key());
    if (!dropped.isEmpty())
        CWarningLog::MetadataLeftOut(QStringLiteral("the Exif tags too large for a JPEG segment (%1)")
                                         .arg(dropped.join(QStringLiteral(", "))));
}

Metadata readOther(const QByteArray& file)
{
    Metadata metadata;
    try {
        setUp();
        auto image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(file.constData()), long(file.size()));
        if (!image.get())
            return metadata;
        image->readMetadata();
        if (!image->exifData().empty()) {
            Exiv2::Blob blob;
            const Exiv2::ByteOrder order
                = image->byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image->byteOrder();
            Exiv2::ExifParser::encode(blob, order, image->exifData());
            tellDroppedTags(image->exifData(), blob);
            metadata.exif = toBytes(blob);
        }
        metadata.xmp = QByteArray::fromStdString(image->xmpPacket());
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = image->iccProfile();
            metadata.icc = QByteArray(reinterpret_cast<const char*>(icc->pData_), qsizetype(icc->size_));
        }
    } catch (const std::exception&) {
        return Metadata();
    }
    return metadata;
}

// IFD0 entries that describe a TIFF file's own pixel layout (or hold what is written elsewhere:
// the profile, the XMP packet): meaningless for a picture encoded anew.
const char* const kLayoutTags[] = {
    "Exif.Image.NewSubfileType",
    "Exif.Image.SubfileType",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.FillOrder",
    "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.Predictor",
    "Exif.Image.TileWidth",
    "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",
    "Exif.Image.SubIFDs",
    "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",
    "Exif.Image.JPEGInterchangeFormat",
    "Exif.Image.JPEGInterchangeFormatLength",
    "Exif.Image.InterColorProfile",
    "Exif.Image.XMLPacket",
};

void erase(Exiv2::ExifData& exif, const char* key)
{
    const auto at = exif.findKey(Exiv2::ExifKey(key));
    if (at != exif.end())
        exif.erase(at);
}

void setIfPresent(Exiv2::ExifData& exif, const char* key, uint32_t value)
{
    if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
        exif[key] = value;
}

// The Nintendo 3DS's maker note points at its camera information from the Exif's byte-order mark:
// exiv2 does not know the note, moves it as a block when it rewrites the Exif, and the pointer then
// misses. This puts the pointer where the moved note's block is; the Exif as written otherwise.
QByteArray withNintendoNoteMoved(const QByteArray& original, QByteArray written)
{
    const auto noteOf = [](const TiffReader& tiff) -> std::optional<TiffReader::Entry> {
        const auto exifIfd = tiff.Find(tiff.FirstDirectory(), 0x8769);
        const std::optional<quint32> exifAt = exifIfd ? TiffReader::Number(*exifIfd) : std::nullopt;
        const auto note = exifAt ? tiff.Find(*exifAt, 0x927C) : std::nullopt;
        if (!note || note->count < 6 || !tiff.Contains(note->value, note->count))
            return std::nullopt;
        return note;
    };
    Metadata before;
    before.exif = original;
    if (!before.Nintendo3dsParallax() || written == original)
        return written;
    const TiffReader from(original, 0, original.size()), to(written, 0, written.size());
    const auto oldNote = noteOf(from), newNote = noteOf(to);
    if (!oldNote || !newNote || oldNote->count != newNote->count)
        return written;
    const auto info = to.Find(newNote->value, 0x1101);
    if (!info || info->type != 7)
        return written;
    const qint64 moved = qint64(info->value) + qint64(newNote->value) - qint64(oldNote->value);
    if (!to.Contains(moved, info->count) || !to.Contains(info->valueAt, 4))
        return written;
    const bool little = written.startsWith("II");
    for (int i = 0; i < 4; ++i)
        written[info->valueAt + (little ? i : 3 - i)] = char((quint64(moved) >> (8 * i)) & 0xFF);
    return written;
}

// The camera's Exif as it holds for the picture written: upright, w x h, in sRGB, no thumbnail.
QByteArray exifFor(const QByteArray& original, int nWidth, int nHeight)
{
    if (original.isEmpty())
        return {};
    try {
        setUp();
        Exiv2::ExifData exif;
        const auto* data = reinterpret_cast<const Exiv2::byte*>(original.constData());
        const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(exif, data, uint32_t(original.size()));
        if (exif.empty())
            return {};
        Exiv2::ExifThumb(exif).erase();
        for (auto it = exif.begin(); it != exif.end();)
            it = it->groupName() == "Thumbnail" ? exif.erase(it) : std::next(it);
        for (const char* key : kLayoutTags)
            erase(exif, key);
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Photo.PixelXDimension"] = uint32_t(nWidth);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(nHeight);
        setIfPresent(exif, "Exif.Image.ImageWidth", uint32_t(nWidth));
        setIfPresent(exif, "Exif.Image.ImageLength", uint32_t(nHeight));
        // The pixels written are sRGB whatever the camera's colour space was.
        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace")) != exif.end())
            exif["Exif.Photo.ColorSpace"] = uint16_t(1);
        const auto interop = exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex"));
        if (interop != exif.end() && interop->toString() == "R03")
            exif["Exif.Iop.InteroperabilityIndex"] = std::string("R98");
        // Where every change fits in place, exiv2 writes it into the bytes handed over and leaves the
        // rest as the camera wrote it (maker notes with offsets of their own stay valid).
        QByteArray inPlace(original.constData(), original.size());
        Exiv2::Blob blob;
        const Exiv2::WriteMethod method = Exiv2::ExifParser::encode(blob,
            reinterpret_cast<const Exiv2::byte*>(inPlace.constData()), uint32_t(inPlace.size()), order, exif);
        if (method == Exiv2::wmNonIntrusive)
            return inPlace;
        tellDroppedTags(exif, blob);
        return withNintendoNoteMoved(original, toBytes(blob));
    } catch (const std::exception&) {
        return {};
    }
}

void setXmpIfPresent(Exiv2::XmpData& xmp, const char* key, long value)
{
    if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
        xmp[key] = std::to_string(value);
}

// The camera's XMP as it holds for the picture written; false when it cannot be parsed.
bool xmpDataFor(const QByteArray& original, int nWidth, int nHeight, Exiv2::XmpData& xmp)
{
    try {
        if (!decodeXmp(xmp, original))
            return false;
        setXmpIfPresent(xmp, "Xmp.tiff.Orientation", 1);
        setXmpIfPresent(xmp, "Xmp.tiff.ImageWidth", nWidth);
        setXmpIfPresent(xmp, "Xmp.tiff.ImageLength", nHeight);
        setXmpIfPresent(xmp, "Xmp.exif.PixelXDimension", nWidth);
        setXmpIfPresent(xmp, "Xmp.exif.PixelYDimension", nHeight);
        setXmpIfPresent(xmp, "Xmp.exif.ColorSpace", 1);
        for (auto it = xmp.begin(); it != xmp.end();)
            it = it->key().rfind("Xmp.xmp.Thumbnails", 0) == 0 ? xmp.erase(it) : std::next(it);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QByteArray xmpFor(const QByteArray& original, int nWidth, int nHeight)
{
    if (original.isEmpty())
        return {};
    try {
        Exiv2::XmpData xmp;
        if (!xmpDataFor(original, nWidth, nHeight, xmp))
            return {};
        return encodeXmp(xmp, true);
    } catch (const std::exception&) {
        return {};
    }
}

// The property a datum belongs to at the top of the packet: "Xmp.xmpMM.History" for
// "Xmp.xmpMM.History[2]/stEvt:action".
std::string topProperty(const std::string& key)
{
    return key.substr(0, key.find_first_of("/[", 5));
}

// XMP too large for one segment: the largest properties move to the extension until the rest fits,
// and the rest names the extension by its digest. Empty when even that does not fit.
QByteArray extendedXmpSegments(const QByteArray& original, int nWidth, int nHeight)
{
    try {
        Exiv2::XmpData xmp;
        if (!xmpDataFor(original, nWidth, nHeight, xmp))
            return {};
        // The properties with their datums, in the packet's order, and their sizes written alone.
        std::vector<std::pair<std::string, Exiv2::XmpData>> properties;
        for (const Exiv2::Xmpdatum& datum : xmp) {
            const std::string top = topProperty(datum.key());
            if (properties.empty() || properties.back().first != top)
                properties.push_back({ top, Exiv2::XmpData() });
            properties.back().second.add(datum);
        }
        std::vector<std::pair<qsizetype, size_t>> sizes;
        for (size_t i = 0; i < properties.size(); ++i)
            sizes.push_back({ encodeXmp(properties[i].second, false).size(), i });
        std::stable_sort(
            sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<bool> moved(properties.size(), false);
        const QByteArray placeholder(kGuidLength, '0');
        QByteArray standard;
        for (size_t n = 0; n <= sizes.size(); ++n) {
            if (n > 0)
                moved[sizes[n - 1].second] = true;
            Exiv2::XmpData rest;
            for (size_t i = 0; i < properties.size(); ++i)
                if (!moved[i])
                    for (const Exiv2::Xmpdatum& datum : properties[i].second)
                        rest.add(datum);
            rest[kHasExtendedXmp] = placeholder.toStdString();
            standard = encodeXmp(rest, true);
            if (n > 0 && !standard.isEmpty() && standard.size() <= kMaxSegmentPayload - kXmpIdLength)
                break;
            standard.clear();
        }
        if (standard.isEmpty())
            return {};
        Exiv2::XmpData extended;
        for (size_t i = 0; i < properties.size(); ++i)
            if (moved[i])
                for (const Exiv2::Xmpdatum& datum : properties[i].second)
                    extended.add(datum);
        const QByteArray extension = encodeXmp(extended, false);
        if (extension.isEmpty() || extension.size() > qsizetype(0xFFFFFFFFu))
            return {};
        const QByteArray guid
            = QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
        // The digest takes the placeholder's place: the same length, so the packet still fits.
        const qsizetype at = standard.indexOf(placeholder);
        if (at < 0)
            return {};
        standard.replace(at, kGuidLength, guid);
        QByteArray segments = segment(0xE1, QByteArray(kXmpId, kXmpIdLength) + standard);
        for (qsizetype offset = 0; offset < extension.size(); offset += kExtensionPortion) {
            QByteArray payload(kXmpExtensionId, kXmpExtensionIdLength);
            payload += guid;
            payload += bigEndian32(quint32(extension.size()));
            payload += bigEndian32(quint32(offset));
            payload += extension.mid(offset, kExtensionPortion);
            segments += segment(0xE1, payload);
        }
        return segments;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

Metadata Metadata::Read(const QByteArray& file)
{
    Metadata metadata;
    if (file.startsWith("\xFF\xD8"))
        metadata = readJpeg(file);
    else if (isPng(file) || isTiff(file) || isWebp(file))
        metadata = readOther(file);
    if (!metadata.icc.isEmpty() && !pixelsStayIn(metadata.icc))
        metadata.icc.clear();
    return metadata;
}

int Metadata::Orientation() const
{
    const TiffReader tiff(exif, 0, exif.size());
    const auto entry = tiff.IsValid() ? tiff.Find(tiff.FirstDirectory(), 0x0112) : std::nullopt;
    const auto value = entry ? TiffReader::Number(*entry) : std::nullopt;
    return value && *value >= 1 && *value <= 8 ? int(*value) : 1;
}

QByteArray Metadata::ExifFor(int nWidth, int nHeight) const
{
    return exifFor(exif, nWidth, nHeight);
}

QByteArray Metadata::JpegHead(int nWidth, int nHeight) const
{
    QByteArray head;
    const QByteArray tiff = exifFor(exif, nWidth, nHeight);
    if (!tiff.isEmpty() && tiff.size() <= kMaxSegmentPayload - 6)
        head += segment(0xE1, QByteArray(kExifId, 6) + tiff);
    else if (!exif.isEmpty())
        CWarningLog::MetadataLeftOut(tiff.isEmpty() ? QStringLiteral("the Exif data, unreadable")
                                                    : QStringLiteral("the Exif data, larger than a JPEG segment"));
    const QByteArray packet = xmpFor(xmp, nWidth, nHeight);
    if (!packet.isEmpty() && packet.size() <= kMaxSegmentPayload - kXmpIdLength) {
        head += segment(0xE1, QByteArray(kXmpId, kXmpIdLength) + packet);
    } else if (!xmp.isEmpty()) {
        // What does not fit one segment goes on in extension segments.
        const QByteArray segments
            = packet.isEmpty() ? QByteArray() : extendedXmpSegments(xmp, nWidth, nHeight);
        if (!segments.isEmpty())
            head += segments;
        else
            CWarningLog::MetadataLeftOut(QStringLiteral("the XMP packet"));
    }
    const qsizetype chunks = (icc.size() + kIccChunk - 1) / kIccChunk;
    if (chunks > 255)
        CWarningLog::MetadataLeftOut(QStringLiteral("the colour profile, larger than 255 JPEG segments"));
    if (chunks > 0 && chunks <= 255) {
        for (qsizetype i = 0; i < chunks; ++i) {
            QByteArray payload(kIccId, kIccIdLength);
            payload.append(char(i + 1));
            payload.append(char(chunks));
            payload += icc.mid(i * kIccChunk, kIccChunk);
            head += segment(0xE2, payload);
        }
    }
    return head;
}

std::map<QByteArray, QByteArray> Metadata::XmpValues(const QByteArray& packet, const char* nameSpace)
{
    std::map<QByteArray, QByteArray> values;
    if (packet.isEmpty())
        return values;
    try {
        Exiv2::XmpData xmp;
        if (!decodeXmp(xmp, packet))
            return values;
        for (const Exiv2::Xmpdatum& datum : xmp)
            if (Exiv2::XmpProperties::ns(datum.groupName()) == nameSpace
                && datum.tagName().find_first_of("/[") == std::string::npos)
                values[QByteArray::fromStdString(datum.tagName())]
                    = QByteArray::fromStdString(datum.toString());
    } catch (const std::exception&) {
        values.clear();
    }
    return values;
}

QByteArray Metadata::XmpWithout(const QByteArray& packet, const std::vector<const char*>& nameSpaces)
{
    if (packet.isEmpty())
        return packet;
    try {
        Exiv2::XmpData xmp;
        if (!decodeXmp(xmp, packet))
            return packet;
        bool bErased = false;
        for (auto it = xmp.begin(); it != xmp.end();) {
            const std::string ns = Exiv2::XmpProperties::ns(it->groupName());
            const bool bDrop = std::any_of(
                nameSpaces.begin(), nameSpaces.end(), [&](const char* dropped) { return ns == dropped; });
            bErased = bErased || bDrop;
            it = bDrop ? xmp.erase(it) : std::next(it);
        }
        if (!bErased)
            return packet;
        const QByteArray written = encodeXmp(xmp, true);
        return written.isEmpty() ? packet : written;
    } catch (const std::exception&) {
        return packet;
    }
}

QByteArray Metadata::XmpWith(const QByteArray& packet, const std::vector<XmpProperty>& properties)
{
    try {
        Exiv2::XmpData xmp;
        if (!packet.isEmpty() && !decodeXmp(xmp, packet))
            return {};
        setUp();
        for (const XmpProperty& property : properties) {
            std::string prefix = Exiv2::XmpProperties::prefix(property.nameSpace);
            if (prefix.empty()) {
                Exiv2::XmpProperties::registerNs(property.nameSpace, property.prefix);
                prefix = property.prefix;
            }
            xmp["Xmp." + prefix + "." + property.name] = property.value.toStdString();
        }
        return encodeXmp(xmp, true);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// The PNG as encoded, its metadata told as left out.
QByteArray leftOut(const QByteArray& png)
{
    CWarningLog::MetadataLeftOut(QStringLiteral("the camera's metadata"));
    return png;
}

} // namespace

QByteArray Metadata::IntoPng(const QByteArray& png, int nWidth, int nHeight) const
{
    if (IsEmpty())
        return png;
    try {
        setUp();
        auto image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(png.constData()), long(png.size()));
        if (!image.get())
            return leftOut(png);
        image->readMetadata();
        Exiv2::ExifData exifData;
        const QByteArray tiff = exifFor(exif, nWidth, nHeight);
        if (!tiff.isEmpty())
            Exiv2::ExifParser::decode(
                exifData, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
        image->setExifData(exifData);
        const QByteArray packet = xmpFor(xmp, nWidth, nHeight);
        if (!packet.isEmpty()) {
            image->setXmpPacket(packet.toStdString());
            image->writeXmpFromPacket(true);
        }
        if (!icc.isEmpty()) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
            image->setIccProfile(profile, false);
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(long(io.size()));
        if (written.size_ <= 0)
            return leftOut(png);
        return QByteArray(reinterpret_cast<const char*>(written.pData_), qsizetype(written.size_));
    } catch (const std::exception&) {
        return leftOut(png);
    }
}

std::optional<double> Metadata::FujifilmParallax() const
{
    // exiv2 knows Fujifilm's maker note, though not this tag's name.
    if (exif.isEmpty())
        return std::nullopt;
    try {
        setUp();
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(
            data, reinterpret_cast<const Exiv2::byte*>(exif.constData()), uint32_t(exif.size()));
        const auto at = data.findKey(Exiv2::ExifKey("Exif.Fujifilm.0xb211"));
        if (at == data.end() || at->count() < 1 || at->typeId() != Exiv2::signedRational)
            return std::nullopt;
        const Exiv2::Rational value = at->toRational(0);
        if (value.second == 0)
            return std::nullopt;
        return double(value.first) / double(value.second);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> Metadata::Nintendo3dsParallax() const
{
    // exiv2 has no Nintendo maker note: it is a plain directory whose offsets count from the Exif's
    // byte-order mark, and its camera information is little-endian whatever the Exif's order.
    const TiffReader tiff(exif, 0, exif.size());
    if (!tiff.IsValid())
        return std::nullopt;
    const auto exifIfd = tiff.Find(tiff.FirstDirectory(), 0x8769);
    const std::optional<quint32> exifAt = exifIfd ? TiffReader::Number(*exifIfd) : std::nullopt;
    if (!exifAt)
        return std::nullopt;
    const auto makerNote = tiff.Find(*exifAt, 0x927C);
    // The maker note counts as Nintendo's only when the camera says so.
    const auto make = tiff.Find(tiff.FirstDirectory(), 0x010F);
    if (!makerNote || !make || make->type != 2 || make->count < 8 || make->count > 64
        || !tiff.Contains(make->valueAt, 4) || !tiff.Contains(make->value, make->count)
        || exif.mid(qsizetype(make->value), 8) != "Nintendo")
        return std::nullopt;
    if (makerNote->count < 6 || !tiff.Contains(makerNote->value, makerNote->count))
        return std::nullopt;
    const auto info = tiff.Find(makerNote->value, 0x1101);
    constexpr quint32 kParallaxAt = 0x28;
    if (!info || info->type != 7 || info->count < kParallaxAt + 4 || !tiff.Contains(info->value, info->count))
        return std::nullopt;
    const qsizetype at = qsizetype(info->value) + kParallaxAt;
    const quint32 bits = quint32(uchar(exif[at])) | quint32(uchar(exif[at + 1])) << 8
        | quint32(uchar(exif[at + 2])) << 16 | quint32(uchar(exif[at + 3])) << 24;
    float value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value))
        return std::nullopt;
    return double(value);
}

Metadata Metadata::WithParallax(double dParallax) const
{
    Metadata out = *this;
    if (FujifilmParallax()) {
        try {
            setUp();
            Exiv2::ExifData data;
            const auto* bytes = reinterpret_cast<const Exiv2::byte*>(exif.constData());
            const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(data, bytes, uint32_t(exif.size()));
            const auto at = data.findKey(Exiv2::ExifKey("Exif.Fujifilm.0xb211"));
            if (at == data.end())
                return out;
            // Hundredths, as the cameras write it.
            at->setValue(std::to_string(std::lround(dParallax * 100)) + "/100");
            QByteArray inPlace(exif.constData(), exif.size());
            Exiv2::Blob blob;
            const Exiv2::WriteMethod method
                = Exiv2::ExifParser::encode(blob, reinterpret_cast<const Exiv2::byte*>(inPlace.constData()),
                    uint32_t(inPlace.size()), order, data);
            out.exif = method == Exiv2::wmNonIntrusive ? inPlace : toBytes(blob);
        } catch (const std::exception&) { }
        return out;
    }
    if (Nintendo3dsParallax()) {
        // Found where Nintendo3dsParallax read it: the float is rewritten in place.
        const TiffReader tiff(exif, 0, exif.size());
        const auto exifIfd = tiff.Find(tiff.FirstDirectory(), 0x8769);
        const auto note = tiff.Find(*TiffReader::Number(*exifIfd), 0x927C);
        const auto info = tiff.Find(note->value, 0x1101);
        const float value = float(dParallax);
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
            out.exif[qsizetype(info->value) + 0x28 + i] = char((bits >> (8 * i)) & 0xFF);
    }
    return out;
}
