/*
 * Writes a pair of eyes as one file in a format chosen by name or by path. A table gives each
 * format its kind and, for plain pictures, the function that lays out the eyes. Write() cuts the
 * eyes from a loaded pair, and writeEyes() scales them, composes or encodes them by kind and adds
 * the metadata. The file is opened only once the whole encoded result is in memory, so a failed
 * encode leaves the target alone. Stereo photo files take another path: the pair writes them
 * itself.
 */
#include "engine/export/StereoExport.h"

#include "engine/align/DenseDepth.h"
#include "engine/anaglyph/MixedAnaglyph.h"
#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ThreadPool.h"
#include "engine/export/DisplayLayouts.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/PnsChunk.h"
#include "engine/formats/RecordedOffset.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/formats/Vr180.h"
#include "engine/pair/StereoPair.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace {

// Both masks keep the alpha byte, so the result stays opaque: 0xFF102030 from the first eye and
// 0xFF405060 from the second give 0xFF105060.
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kCyan = 0xFF00FFFFu;

// Two pictures of one size side by side, or one above the other.
QImage joined(const QImage& a, const QImage& b, bool bVertical)
{
    // Rows are copied as raw 4-byte pixels, so both pictures must already be 32-bit and b must be
    // as large as a.
    const int w = a.width(), h = a.height();
    QImage out(bVertical ? w : 2 * w, bVertical ? 2 * h : h, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    // Taken from the width, not from bytesPerLine, which is larger when an eye is a window into a
    // wider picture.
    const size_t rowBytes = size_t(w) * sizeof(QRgb);
    for (int y = 0; y < h; ++y) {
        uchar* first = out.scanLine(y);
        uchar* second = bVertical ? out.scanLine(h + y) : first + rowBytes;
        std::memcpy(first, a.constScanLine(y), rowBytes);
        std::memcpy(second, b.constScanLine(y), rowBytes);
    }
    return out;
}

// The addresses of this function, crossed() and overUnder() also serve as identities: the stereo
// descriptors are chosen by comparing a format's layout with them. A table entry that wraps one of
// them in another function would lose its descriptor.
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
        // Asking for a writable row separates the pixels from any other holder first, which is why
        // it can fail for want of memory.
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

// The first eye's depth, white near, as a grey picture of its size.
QImage depth(QImage first, const QImage& second)
{
    return DenseDepth::Grey(first, second);
}

// The first eye with its depth beside it, as RGB-D viewers take them.
QImage colourAndDepth(QImage first, const QImage& second)
{
    const QImage grey = DenseDepth::Grey(first, second);
    // Without this check a failed depth map would reach joined() as a null picture, whose rows
    // cannot be copied.
    if (grey.isNull())
        return {};
    if (first.format() != QImage::Format_RGB32)
        first = first.convertToFormat(QImage::Format_RGB32);
    return joined(first, grey.convertToFormat(QImage::Format_RGB32), false);
}

QByteArray encodePng(const QImage& image)
{
    // An empty array stands for failure, which writeEyes() turns into its message.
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

QString extensionOf(const QString& strPath)
{
    return QFileInfo(strPath).suffix().toLower();
}

// The descriptor that says how a JPS of the layout holds its eyes; none for a layout it cannot say.
std::optional<JpsDescriptor::Descriptor> jpsDescriptorFor(StereoExport::Layout layout)
{
    using Descriptor = JpsDescriptor::Descriptor;
    // The cases build on one another, so their order matters: crossed() takes the descriptor as
    // constructed, all later ones have the left eye first, and those after the half-width case are
    // also over-under. A null layout matches none of them and ends at nullopt.
    Descriptor descriptor;
    if (layout == crossed)
        return descriptor;
    descriptor.leftFirst = true;
    if (layout == sideBySide)
        return descriptor;
    if (layout == DisplayLayouts::HalfSideBySide) {
        descriptor.halfWidth = true;
        return descriptor;
    }
    descriptor.layout = Descriptor::OverUnder;
    if (layout == overUnder)
        return descriptor;
    if (layout == DisplayLayouts::HalfOverUnder) {
        descriptor.halfHeight = true;
        return descriptor;
    }
    return std::nullopt;
}

// A described JPS carries the descriptor of its layout, and a described PNS its sTER chunk: 0 when the
// right eye is on the left, 1 when the left one is.
QByteArray describedStereo(const QByteArray& bytes, const StereoExport::Output& output)
{
    const StereoExport::Format& format = *output.pFormat;
    if (!output.bDescribed)
        return bytes;
    if (output.bPng) {
        // Only the two full-size side-by-side arrangements can be told by the chunk; a PNS of
        // another layout is written as a plain PNG.
        if (format.layout != crossed && format.layout != sideBySide)
            return bytes;
        const QByteArray marked = PnsChunk::Insert(bytes, format.layout == crossed ? 0 : 1);
        // If the chunk cannot be inserted the picture is still written, only without its mark.
        return marked.isEmpty() ? bytes : marked;
    }
    const std::optional<JpsDescriptor::Descriptor> descriptor = jpsDescriptorFor(format.layout);
    return descriptor ? JpsDescriptor::Insert(bytes, *descriptor) : bytes;
}

// An MPO picture's baseline length (metres, as a rational) in millimetres.
std::optional<double> baselineMm(const Metadata& metadata)
{
    constexpr quint16 kBaselineLengthTag = 0xB206;
    for (const Metadata::MpAttribute& attribute : metadata.mpAttributes) {
        // The value must hold two 32-bit numbers, numerator then denominator; a shorter one is
        // passed over before any byte is read.
        if (attribute.tag != kBaselineLengthTag || attribute.value.size() < 8)
            continue;
        const auto word = [&](int at) {
            const uchar* p = reinterpret_cast<const uchar*>(attribute.value.constData()) + at;
            // The bytes are joined with the highest first. Each is widened to unsigned before the
            // shift, as a byte of 128 or more shifted by 24 would not fit a signed int.
            return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
        };
        // A zero denominator would divide by zero, and a zero length is taken as not recorded; in
        // both cases the search goes on. A value of 65/1000 metres gives 1000 * 65 / 1000 = 65 mm.
        if (word(4) != 0 && word(0) != 0)
            return 1000.0 * word(0) / word(4);
    }
    return std::nullopt;
}

FileResult writeFile(const QString& strPath, const QByteArray& bytes)
{
    try {
        CFile file(strPath, CFile::modeCreate | CFile::modeWrite);
        file.Write(bytes.constData(), bytes.size());
        // Closed inside the try, so that an error thrown while closing is reported like one from
        // writing.
        file.Close();
    } catch (const CFileException& e) {
        return FileResult::FileError(e);
    }
    return {};
}

} // namespace

namespace StereoExport {

const std::vector<Format>& Formats()
{
    // Each row holds the name, the usual extension, the kind and the layout. Kinds other than
    // Picture have no layout, as writeEyes() or the pair encodes them by kind. The table is built
    // once and never changed, so pointers and references into it stay valid in every Output that
    // holds one.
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
        { "heic", "heic", Format::Heic, nullptr },
        { "wiggle", "gif", Format::Animation, nullptr },
        { "half-sbs", "jpg", Format::Picture, DisplayLayouts::HalfSideBySide },
        { "half-over-under", "jpg", Format::Picture, DisplayLayouts::HalfOverUnder },
        { "rows", "jpg", Format::Picture, DisplayLayouts::Rows },
        { "columns", "jpg", Format::Picture, DisplayLayouts::Columns },
        { "checkerboard", "jpg", Format::Picture, DisplayLayouts::Checkerboard },
        { "vr180", "vr.jpg", Format::Vr180, nullptr },
        { "depth", "png", Format::Picture, depth },
        { "rgbd", "png", Format::Picture, colourAndDepth },
    };
    return formats;
}

const Format* Find(const QString& strName)
{
    // The comparison is case-sensitive, and an unknown name gives null, which callers with a name
    // from outside must check.
    for (const Format& format : Formats())
        if (strName == QLatin1String(format.name))
            return &format;
    return nullptr;
}

const Format& ForPath(const QString& strPath)
{
    // Tested on the whole path because the suffix of "a.vr.jpg" is only "jpg", which would end up
    // as side by side.
    if (strPath.endsWith(QLatin1String(".vr.jpg"), Qt::CaseInsensitive))
        return *Find(QStringLiteral("vr180"));
    const QString ext = extensionOf(strPath);
    // These extensions are also format names. The result of Find is dereferenced unchecked here,
    // so the names used in this function must stay in the table.
    for (const char* own : { "vzp", "mpo", "jps", "heic" })
        if (ext == QLatin1String(own))
            return *Find(QLatin1String(own));
    if (ext == QLatin1String("heif"))
        return *Find(QStringLiteral("heic"));
    // Whatever is left, such as jpg, png, webp or no extension, is written side by side.
    return *Find(QStringLiteral("sbs"));
}

Output OutputFor(const QString& strPath, const Format& format)
{
    const QString ext = extensionOf(strPath);
    Output output;
    output.pFormat = &format;
    // The encoding follows the path, not the format: "depth" written to a .jpg path becomes a
    // JPEG, and "sbs" to a .png path a PNG.
    output.bPng = ext == QLatin1String("png") || ext == QLatin1String("pns");
    output.bWebP = ext == QLatin1String("webp");
    // Either the format or the extension asks for a descriptor, so "half-sbs" written to a .jps
    // path gets one as well.
    output.bDescribed
        = qstrcmp(format.name, "jps") == 0 || ext == QLatin1String("jps") || ext == QLatin1String("pns");
    return output;
}

Output OutputFor(const QString& strPath)
{
    return OutputFor(strPath, ForPath(strPath));
}

Output OutputFor(const Format& format)
{
    // A made-up file name lets the format's usual extension settle the encoding: "depth" gives
    // "output.png" and so a PNG.
    return OutputFor(QStringLiteral("output.") + QLatin1String(format.extension), format);
}

std::optional<JpsDescriptor::Descriptor> JpsDescriptorOf(const Format& format)
{
    return format.kind == Format::Picture ? jpsDescriptorFor(format.layout) : std::nullopt;
}

QImage Compose(const Format& format, QImage first, const QImage& second)
{
    if (first.isNull() || second.isNull() || first.size() != second.size())
        return {};
    // A format without a layout yields the first eye unchanged. The first eye is moved in so that
    // a layout can draw over its pixels without a copy when nobody else holds them.
    return format.layout ? format.layout(std::move(first), second) : first;
}

namespace {

    // The picture of a side-by-side or cross-eyed layout when the eye windows already lie in it, next to
    // each other in one block of rows at the output size (an unedited pair whose eyes were decoded into
    // one picture): a view over them, encoded without composing a copy. Null otherwise.
    QImage alreadyJoined(
        const Format& format, const QImage& first, const QImage& second, int nWidth, int nHeight)
    {
        // The eyes must already have the output size, since this path does no scaling, and share
        // one pixel format and row length, since a single view has only one of each.
        const QLatin1String name(format.name);
        const bool crossed = name == QLatin1String("cross") || name == QLatin1String("jps");
        if (format.kind != Format::Picture || (name != QLatin1String("sbs") && !crossed) || first.isNull()
            || first.size() != second.size() || first.size() != QSize(nWidth, nHeight)
            || first.format() != QImage::Format_RGB32 || second.format() != QImage::Format_RGB32
            || first.bytesPerLine() != second.bytesPerLine())
            return {};
        const QImage& leftHalf = crossed ? second : first;
        const QImage& rightHalf = crossed ? first : second;
        // For eyes 1000 pixels wide the right one must start exactly 4000 bytes after the left,
        // and rows must be at least 8000 bytes apart. The second test matters: with rows 4000
        // bytes apart, the same distance would mean that the right eye starts one row lower, not
        // beside the left.
        if (leftHalf.constBits() + qsizetype(nWidth) * qsizetype(sizeof(QRgb)) != rightHalf.constBits()
            || leftHalf.bytesPerLine() < qsizetype(2 * nWidth) * qsizetype(sizeof(QRgb)))
            return {};
        // The view does not own its pixels, so it may be used only while the eyes it was made from
        // are alive and unchanged.
        return QImage(
            leftHalf.constBits(), 2 * nWidth, nHeight, leftHalf.bytesPerLine(), QImage::Format_RGB32);
    }

    // WriteEyes with the stereo window that a spatial HEIC records.
    FileResult writeEyes(QImage first, QImage second, const QString& strPath, const Output& output,
        int nWidth, int nHeight, int nQuality, const Metadata& firstMetadata, const Metadata& secondMetadata,
        int nFrameMs, double disparityAdjustment)
    {
        const Format& format = *output.pFormat;
        // A missing size means the first eye's own; the second eye is scaled to it too.
        if (nWidth <= 0 || nHeight <= 0) {
            nWidth = first.width();
            nHeight = first.height();
        }
        // Checked before anything is scaled or encoded, so that an impossible size fails with its
        // own message instead of running out of memory midway.
        if (!MemoryBudget::FitsOutput(nWidth, nHeight))
            return FileResult::Failure(LoadError::TooLarge, strPath, tooLarge(nWidth, nHeight));
        QByteArray bytes;
        try {
            if (format.kind == Format::MultiPicture) {
                QByteArray firstJpeg, secondJpeg;
                // The heads are made for the output size, not for the size the eyes came in.
                const QByteArray heads[2]
                    = { firstMetadata.JpegHead(nWidth, nHeight), secondMetadata.JpegHead(nWidth, nHeight) };
                // The two tasks write to separate arrays and so need no lock. If one throws,
                // ForEach returns false, bytes stays empty and the common failure below is
                // returned.
                if (ThreadPool::ForEach(2, [&](int i) {
                        (i == 0 ? firstJpeg : secondJpeg) = ImageCodec::EncodeJpeg(
                            ImageCodec::Scale(i == 0 ? first : second, nWidth, nHeight), nQuality, heads[i])
                                                                .Value();
                    }))
                    bytes = Mpo::Build(
                        firstJpeg, secondJpeg, firstMetadata.mpAttributes, secondMetadata.mpAttributes)
                                .Value();
            } else if (format.kind == Format::Heic || format.kind == Format::Animation
                || format.kind == Format::Vr180) {
                // Both eyes are replaced by their scaled versions, one per task. A throw or a null
                // result skips the encoders and leaves bytes empty.
                if (ThreadPool::ForEach(2,
                        [&](int i) {
                            QImage& eye = i == 0 ? first : second;
                            eye = ImageCodec::Scale(eye, nWidth, nHeight);
                        })
                    && !first.isNull() && !second.isNull()) {
                    ResultOf<QByteArray> encoded = QByteArray();
                    if (format.kind == Format::Animation) {
                        encoded = output.bWebP ? Wiggle::EncodeWebP(first, second, nFrameMs, nQuality)
                                               : Wiggle::EncodeGif(first, second, nFrameMs);
                    } else if (format.kind == Format::Vr180) {
                        encoded = Vr180::Write(first, second, firstMetadata, secondMetadata, nQuality);
                    } else {
                        SpatialHeic::WriteOptions options;
                        options.quality = nQuality;
                        // The baseline comes from the first eye's metadata alone; it is left unset
                        // when no usable value is recorded there.
                        options.baselineMm = baselineMm(firstMetadata);
                        options.disparityAdjustment = disparityAdjustment;
                        encoded = SpatialHeic::Write(
                            { first, firstMetadata.ExifFor(nWidth, nHeight), firstMetadata.xmp },
                            { second, secondMetadata.ExifFor(nWidth, nHeight), secondMetadata.xmp }, options);
                    }
                    // The encoder's own sentence is passed on here, as it says more than the
                    // general message at the end.
                    if (!encoded)
                        return FileResult::Failure(encoded.Sentence(), strPath);
                    bytes = std::move(encoded).Value();
                }
            } else if (const QImage joined = alreadyJoined(format, first, second, nWidth, nHeight);
                       !joined.isNull() && !output.bPng) {
                // The eyes lie in memory as the layout wants them, so they are encoded in place.
                // The head takes the joined size: two eyes of 1000 pixels make a picture 2000
                // wide.
                bytes = ImageCodec::EncodeJpeg(
                    joined, nQuality, firstMetadata.JpegHead(joined.width(), joined.height()))
                            .Value();
                if (!bytes.isEmpty())
                    bytes = describedStereo(bytes, output);
            } else if (format.kind == Format::Picture) {
                // Scaling comes before composing, because resampling a finished anaglyph or
                // interleaved picture would mix the pixels of the two eyes.
                if (!ThreadPool::ForEach(2, [&](int i) {
                        QImage& eye = i == 0 ? first : second;
                        eye = ImageCodec::Scale(eye, nWidth, nHeight);
                    }))
                    first = QImage(); // nothing to compose
                // Compose returns a null picture when scaling failed, as the first eye was cleared
                // above, or when the eyes differ in size.
                const QImage picture = Compose(format, std::move(first), second);
                // Lets go of the second eye before the encoder needs memory. If the layout
                // returned that very eye, the picture still holds its pixels.
                second = QImage();
                // The "right" format shows only the second eye and so carries that eye's metadata;
                // the other layouts carry the first eye's.
                const Metadata& metadata = format.layout == secondOnly ? secondMetadata : firstMetadata;
                const int w = picture.width(), h = picture.height();
                bytes = output.bPng
                    ? metadata.IntoPng(encodePng(picture), w, h)
                    : ImageCodec::EncodeJpeg(picture, nQuality, metadata.JpegHead(w, h)).Value();
                if (!bytes.isEmpty() && !picture.isNull())
                    bytes = describedStereo(bytes, output);
            }
        } catch (const std::bad_alloc&) {
            // Drops what was built so far, so that running out of memory ends in the same failure
            // as an encoder that gave nothing.
            bytes.clear();
        }
        // The one test for every branch that produced no bytes. A StereoFile format matches none
        // of the branches and ends here too; Write() deals with that kind before it calls this
        // function.
        if (bytes.isEmpty())
            return FileResult::Failure(
                QStringLiteral("the picture cannot be encoded (too large for the memory?)"), strPath);
        return writeFile(strPath, bytes);
    }

} // namespace

FileResult WriteEyes(QImage first, QImage second, const QString& strPath, const Output& output, int nWidth,
    int nHeight, int nQuality, const Metadata& firstMetadata, const Metadata& secondMetadata, int nFrameMs)
{
    // The eyes are taken as they are, with no shift left for a viewer to apply, so the recorded
    // window is 0.
    return writeEyes(std::move(first), std::move(second), strPath, output, nWidth, nHeight, nQuality,
        firstMetadata, secondMetadata, nFrameMs, 0);
}

FileResult Write(CStereoPair& pair, const QString& strPath, const Output& output, int nWidth, int nHeight,
    int nQuality, int nFrameMs)
{
    const Format& format = *output.pFormat;
    // Besides having nothing to show, an output width of 0 would be a divisor further down.
    if (!pair.m_bLoaded || pair.m_nOutWidth <= 0 || pair.m_nOutHeight <= 0)
        return FileResult::Failure(QStringLiteral("nothing is visible to write"), strPath);
    if (nWidth <= 0 || nHeight <= 0) {
        nWidth = pair.m_nOutWidth;
        nHeight = pair.m_nOutHeight;
    }
    // Worked out before the kinds part ways: for a stereo photo file it only chooses the message
    // after its writer has failed, for the others it stops the export.
    const bool fits = MemoryBudget::FitsOutput(nWidth, nHeight);
    if (format.kind == Format::StereoFile) {
        // Its writer refuses a size that does not fit itself, with its own messages in LastWriteErrors.
        try {
            // Only a return of 1 counts as success; any other value falls through to the failures
            // below.
            if (pair.SaveStereoFile(strPath, nWidth, nHeight, nQuality) == 1)
                return {};
        } catch (const CFileException& e) {
            return FileResult::FileError(e);
        }
        return fits ? FileResult::Failure(QStringLiteral("the stereo photo file cannot be written"), strPath)
                    : FileResult::Failure(LoadError::TooLarge, strPath, tooLarge(nWidth, nHeight));
    }
    if (!fits)
        return FileResult::Failure(LoadError::TooLarge, strPath, tooLarge(nWidth, nHeight));
    QImage first, second;
    double disparity = 0;
    Metadata firstMetadata = pair.FirstEyeMetadata(), secondMetadata = pair.SecondEyeMetadata();
    // An MPO whose camera recorded its parallax keeps it, and its viewers shift the eyes by it.
    const bool recordsParallax = format.kind == Format::MultiPicture
        && RecordedOffset(pair.m_metadataLeft, pair.m_metadataRight, pair.m_nWidth).has_value();
    if (format.kind == Format::Heic || recordsParallax) {
        // Viewers of these shift the eyes by the recorded window themselves: the eyes go out with
        // their rows aligned but unshifted, the window recorded alone (the offset between the eyes
        // over the written eye's width), scaled as the composite would be.
        if (!pair.CutRowAlignedEyeWindows(first, second))
            return FileResult::Failure(
                LoadError::TooLarge, strPath, QStringLiteral("too large for the memory"));
        // A fraction of the eye's width holds at any output size, so it needs no scaling: a shift
        // of 30 in an eye 1500 wide is 0.02. An MPO records that as a parallax of 2.
        disparity = double(pair.m_nShiftX) / first.width();
        // The uncut eye can differ in width from the visible picture, so the requested width is
        // scaled in proportion: with 1400 visible, 700 requested and an eye 1500 wide, 1500 * 700
        // / 1400 = 750. The height stays as requested. The new width has not passed the check
        // above, but writeEyes() checks the size again.
        nWidth = std::max(1, int(std::lround(double(first.width()) * nWidth / pair.m_nOutWidth)));
        if (recordsParallax) {
            // The parallax is in hundredths of the eye's width.
            firstMetadata = firstMetadata.WithParallax(100 * disparity);
            // Both pictures get the same value. The disparity handed to writeEyes() is used only
            // for the HEIC kind, so an MPO carries its shift through this metadata alone.
            secondMetadata = secondMetadata.WithParallax(100 * disparity);
        }
    } else if (!pair.CutEyeWindows(first, second)) {
        return FileResult::Failure(LoadError::TooLarge, strPath, QStringLiteral("too large for the memory"));
    }
    // The eyes are moved, not copied, so that writeEyes() can release or draw over them as it
    // goes.
    return writeEyes(std::move(first), std::move(second), strPath, output, nWidth, nHeight, nQuality,
        firstMetadata, secondMetadata, nFrameMs, disparity);
}

} // namespace StereoExport
