#include "engine/codec/ImageCodec.h"
#include "engine/codec/JpegRestarts.h"
#include "engine/codec/JpegScanlineReader.h"
#include "engine/codec/JpegScanlineWriter.h"
#include "engine/codec/JpegSegments.h"
#include "engine/codec/ReducedJpeg.h"
#include "engine/core/FileException.h"
#include "engine/core/ThreadPool.h"
#include "engine/export/StereoExport.h"
#include "engine/export/StreamedConversion.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"

#include "FileBytes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <turbojpeg.h>

// Streamed conversions against the whole-picture path (load into a pair, edit, export), on small
// JPEGs made here: eyes of odd sizes taller than the decoder's ring of bands, so that rows wrap in the
// rings and the last MCU rows and columns are partial.

namespace {

constexpr int kEyeWidth = 61;
constexpr int kEyeHeight = 150;

// Smooth gradients with noise and a bright diagonal: every channel differs between the eyes, so a
// swapped or misplaced window changes the output.
QImage photo(int w, int h, unsigned seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    unsigned state = seed * 2654435761u + 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27) - 16;
            const int line = std::abs((x + int(seed) * 5) % 40 - y % 40) < 3 ? 90 : 0;
            image.setPixel(x, y,
                qRgb(std::clamp(x * 255 / w + noise + line, 0, 255), std::clamp(y * 255 / h + noise, 0, 255),
                    std::clamp(int(seed) * 60 + noise + line, 0, 255)));
        }
    return image;
}

QByteArray qtJpeg(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// An APP1 Exif segment that holds only the orientation.
QByteArray exifSegment(int orientation)
{
    QByteArray body("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    body.append(char(orientation));
    body.append(QByteArray(7, '\0'));
    const int length = int(body.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

QByteArray withSegment(const QByteArray& jpeg, const QByteArray& segment)
{
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The first component of the frame made to use a quantisation table the file never defines: the
// header reads, the decoder fails as it starts.
QByteArray withUndefinedTable(QByteArray jpeg)
{
    const int sof = int(jpeg.indexOf(QByteArray("\xFF\xC0", 2)));
    if (sof >= 0)
        jpeg[sof + 12] = char(3); // marker, length, precision, height, width, count, id, sampling
    return jpeg;
}

// Tall inputs make outputs of several runs of rows, encoded at once.
enum Input { SideBySide, Crossed, TwoFiles, Truncated, Progressive, Gray, TallSideBySide, TallTwoFiles };

struct Files {
    QString first, second; // second empty for one picture
    bool crossed = false;
};

} // namespace

class TestStreaming : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    Files makeInput(Input input)
    {
        const bool tall = input == TallSideBySide || input == TallTwoFiles;
        const int eyeHeight = tall ? 601 : kEyeHeight;
        const QImage left = photo(kEyeWidth, eyeHeight, 1), right = photo(kEyeWidth, eyeHeight, 2);
        QImage both(2 * kEyeWidth, eyeHeight, QImage::Format_RGB32);
        for (int y = 0; y < eyeHeight; ++y) {
            std::copy_n(reinterpret_cast<const QRgb*>(left.constScanLine(y)), kEyeWidth,
                reinterpret_cast<QRgb*>(both.scanLine(y)));
            std::copy_n(reinterpret_cast<const QRgb*>(right.constScanLine(y)), kEyeWidth,
                reinterpret_cast<QRgb*>(both.scanLine(y)) + kEyeWidth);
        }
        Files files;
        files.first = path(QStringLiteral("input-%1.jpg").arg(int(input)));
        switch (input) {
        case SideBySide:
        case TallSideBySide:
        case Crossed:
            writeAll(files.first, ImageCodec::EncodeJpeg(both, 90).Value());
            files.crossed = input == Crossed;
            break;
        case TwoFiles:
        case TallTwoFiles:
            files.second = path(QStringLiteral("input-right.jpg"));
            writeAll(files.first, ImageCodec::EncodeJpeg(left, 92).Value());
            writeAll(files.second, ImageCodec::EncodeJpeg(right, 88).Value());
            break;
        case Truncated: {
            // Ends two thirds into the scan: both paths make up the rest the same way.
            const QByteArray jpeg = ImageCodec::EncodeJpeg(both, 90).Value();
            writeAll(files.first, jpeg.left(jpeg.size() * 2 / 3));
            break;
        }
        case Progressive:
            writeAll(files.first, qtJpeg(both, true));
            break;
        case Gray:
            writeAll(files.first, qtJpeg(both.convertToFormat(QImage::Format_Grayscale8), false));
            break;
        }
        return files;
    }

    static StreamedConversion::Source sourceOf(const Files& files)
    {
        StreamedConversion::Source source;
        source.first = readAll(files.first);
        if (!files.second.isEmpty())
            source.second = readAll(files.second);
        source.bCrossed = files.crossed;
        return source;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageCodec::Startup();
    }

    // The scanline decoder gives the whole-picture decoder's pixels, including for the JPEGs that Qt
    // writes (progressive, grey, optimised tables) and one that ends early.
    void readerRowsAreTheWholeDecode_data()
    {
        QTest::addColumn<int>("input");
        QTest::newRow("4:2:0") << int(SideBySide);
        QTest::newRow("truncated") << int(Truncated);
        QTest::newRow("progressive") << int(Progressive);
        QTest::newRow("grey") << int(Gray);
    }
    void readerRowsAreTheWholeDecode()
    {
        QFETCH(int, input);
        const QByteArray jpeg = readAll(makeInput(Input(input)).first);
        const QImage whole = ImageCodec::DecodeMemory(jpeg).Value();
        QVERIFY(!whole.isNull());
        CJpegScanlineReader reader;
        QVERIFY(reader.Open(jpeg));
        QCOMPARE(QSize(reader.Width(), reader.Height()), whole.size());
        QImage rows(whole.size(), QImage::Format_RGB32);
        // Uneven steps, so that a step ends inside the decoder's groups of rows.
        for (int y = 0, step = 1; y < rows.height(); y += step, step = step % 7 + 1) {
            const int n = std::min(step, rows.height() - y);
            std::vector<QRgb*> pointers;
            for (int i = 0; i < n; ++i)
                pointers.push_back(reinterpret_cast<QRgb*>(rows.scanLine(y + i)));
            QVERIFY(reader.ReadRows(pointers.data(), n));
        }
        QCOMPARE(rows, whole);
        QCOMPARE(reader.HadWarning(), input == Truncated);
        QRgb* extra = reinterpret_cast<QRgb*>(rows.scanLine(0));
        QVERIFY(!reader.ReadRows(&extra, 1));
    }

    void streamedIsTheWholePictureOutput_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QRect>("crop"); // null: none
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<int>("quality");
        const char* formats[]
            = { "sbs", "cross", "jps", "over-under", "anaglyph", "dubois", "gray", "left", "right" };
        struct Edit {
            const char* name;
            QRect crop;
            QPoint shift;
            bool swap;
        };
        // Vertical offsets larger than a band make the windows read rows far apart from one ring.
        const Edit edits[] = {
            { "unedited", QRect(), QPoint(), false },
            { "offset", QRect(), QPoint(7, -45), false },
            { "crop and offset, swapped", QRect(5, 9, 50, 131), QPoint(-3, 38), true },
        };
        for (const char* format : formats)
            for (const Edit& edit : edits)
                for (int input : { int(SideBySide), int(TwoFiles) })
                    QTest::addRow(
                        "%s, %s, %s", format, edit.name, input == TwoFiles ? "two files" : "one file")
                        << input << QString::fromLatin1(format) << edit.crop << edit.shift << edit.swap << 90;
        // The inputs and qualities that change the codec's set-up.
        QTest::newRow("cross-eyed input, anaglyph")
            << int(Crossed) << "anaglyph" << QRect() << QPoint(2, 3) << false << 90;
        QTest::newRow("truncated input, dubois")
            << int(Truncated) << "dubois" << QRect() << QPoint(0, 20) << false << 90;
        QTest::newRow("progressive input, over-under")
            << int(Progressive) << "over-under" << QRect(3, 3, 40, 100) << QPoint() << false << 90;
        // Several runs of rows: both eyes' layouts encode runs at once, the others one after another.
        for (const char* format : { "sbs", "over-under", "anaglyph", "left" })
            for (int input : { int(TallSideBySide), int(TallTwoFiles) })
                QTest::addRow("tall %s, %s", input == TallTwoFiles ? "two files" : "one file", format)
                    << input << QString::fromLatin1(format) << QRect(2, 30, 50, 560) << QPoint(3, -20) << false
                    << 90;
        QTest::newRow("grey input, sbs") << int(Gray) << "sbs" << QRect() << QPoint(-4, 0) << false << 90;
        QTest::newRow("quality 96 (accurate DCT), anaglyph")
            << int(SideBySide) << "anaglyph" << QRect() << QPoint(1, 1) << false << 96;
        QTest::newRow("quality 100, sbs") << int(TwoFiles) << "sbs" << QRect() << QPoint() << true << 100;
        QTest::newRow("quality 12, gray")
            << int(SideBySide) << "gray" << QRect(0, 0, 61, 17) << QPoint() << false << 12;
    }
    // The same bytes: the codec is set up as TurboJPEG's and the layouts compose the same pixels, so
    // nothing is left to differ.
    void streamedIsTheWholePictureOutput()
    {
        QFETCH(int, input);
        QFETCH(QString, format);
        QFETCH(QRect, crop);
        QFETCH(QPoint, shift);
        QFETCH(bool, swap);
        QFETCH(int, quality);
        const Files files = makeInput(Input(input));
        const StereoExport::Format* pFormat = StereoExport::Find(format);
        QVERIFY(pFormat);

        CStereoPair pair;
        if (!files.second.isEmpty())
            QVERIFY(PairLoading::LoadPair(pair, files.first, files.second).Ok());
        else
            QVERIFY(PairLoading::Load(pair, files.first,
                files.crossed ? StereoInterchange::Reader::CrossEyed : StereoInterchange::Reader::SideBySide)
                        .Ok());
        pair.m_nCropX = crop.x();
        pair.m_nCropY = crop.y();
        pair.m_nCropWidth = crop.isNull() ? 0 : crop.width();
        pair.m_nCropHeight = crop.isNull() ? 0 : crop.height();
        pair.m_nShiftX = shift.x();
        pair.m_nShiftY = shift.y();
        pair.m_bSwap = swap;
        pair.Compose();
        const QString wholePath = path(QStringLiteral("whole.jpg")),
                      streamedPath = path(QStringLiteral("streamed.jpg"));
        QVERIFY(StereoExport::Write(pair, wholePath, StereoExport::OutputFor(wholePath, *pFormat), 0, 0, quality).Ok());

        StreamedConversion::Edits edits;
        edits.m_nCropX = pair.m_nCropX;
        edits.m_nCropY = pair.m_nCropY;
        edits.m_nCropWidth = pair.m_nCropWidth;
        edits.m_nCropHeight = pair.m_nCropHeight;
        edits.m_nShiftX = shift.x();
        edits.m_nShiftY = shift.y();
        edits.m_bSwap = swap;
        const StreamedConversion::Source source = sourceOf(files);
        QVERIFY(StreamedConversion::CanStream(
            source, edits, StereoExport::OutputFor(streamedPath, *pFormat), QSize(pair.m_nOutWidth, pair.m_nOutHeight)));
        const FileResult streamedResult
            = StreamedConversion::Convert(source, edits, StereoExport::OutputFor(streamedPath, *pFormat), quality, streamedPath);
        QVERIFY2(streamedResult.Ok(), qPrintable(streamedResult.Sentence()));
        const QByteArray whole = readAll(wholePath), streamed = readAll(streamedPath);
        QVERIFY(!whole.isEmpty());
        QCOMPARE(streamed.size(), whole.size());
        QVERIFY(streamed == whole);
    }

    // A large picture is encoded in runs of rows on several threads and joined with restart markers:
    // the same bytes as the rows written in order with that restart interval, and the same pixels as
    // TurboJPEG's encode in one run.
    // A name ending .jps describes the picture whatever layout it holds, and the streamed path writes
    // the same descriptor as the whole-picture path.
    void namedJpsIsDescribedOnBothPaths_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("described");
        QTest::newRow("sbs as .jps") << "sbs" << "photo.jps" << true;
        QTest::newRow("cross as .jps") << "cross" << "photo.jps" << true;
        QTest::newRow("over-under as .jps") << "over-under" << "photo.jps" << true;
        QTest::newRow("jps as .jpg") << "jps" << "photo.jpg" << true;
        QTest::newRow("sbs as .jpg") << "sbs" << "photo.jpg" << false;
        QTest::newRow("anaglyph as .jps") << "anaglyph" << "photo.jps" << false; // no descriptor says it
    }
    void namedJpsIsDescribedOnBothPaths()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(bool, described);
        const Files files = makeInput(SideBySide);
        const StereoExport::Output output = StereoExport::OutputFor(name, *StereoExport::Find(format));
        CStereoPair pair;
        QVERIFY(PairLoading::Load(pair, files.first, StereoInterchange::Reader::SideBySide).Ok());
        const QString wholePath = path(QStringLiteral("whole.out")), streamedPath = path(QStringLiteral("streamed.out"));
        QVERIFY(StereoExport::Write(pair, wholePath, output, 0, 0, 90).Ok());
        const StreamedConversion::Source source = sourceOf(files);
        QVERIFY(StreamedConversion::CanStream(source, {}, output));
        QVERIFY(StreamedConversion::Convert(source, {}, output, 90, streamedPath).Ok());
        const QByteArray whole = readAll(wholePath), streamed = readAll(streamedPath);
        QCOMPARE(IsPresent(JpsDescriptor::Read(whole)), described);
        QCOMPARE(IsPresent(JpsDescriptor::Read(streamed)), described);
        QVERIFY(streamed == whole);
    }

    void runsOfRowsAreOnePicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("runs");
        QTest::newRow("one row past one run") << QSize(64, 257) << 90 << 2;
        QTest::newRow("partial MCUs at both edges") << QSize(61, 601) << 90 << 3;
        QTest::newRow("nine runs, RST0 to RST7 and round again") << QSize(40, 9 * 256) << 96 << 9;
        QTest::newRow("one run: no markers") << QSize(300, 256) << 90 << 1;
    }
    void runsOfRowsAreOnePicture()
    {
        QFETCH(QSize, size);
        QFETCH(int, quality);
        QFETCH(int, runs);
        const QImage image = photo(size.width(), size.height(), 7);
        const QByteArray head = exifSegment(1);
        const QByteArray whole = ImageCodec::EncodeJpeg(image, quality, head).Value();
        QVERIFY(!whole.isEmpty());
        int markers = 0;
        for (int n = 0; n < 8; ++n)
            markers += int(whole.count(QByteArray("\xFF", 1) + char(0xD0 + n)));
        QCOMPARE(markers, runs - 1);
        QCOMPARE(whole.contains(QByteArray("\xFF\xDD", 2)), runs > 1);

        QByteArray rows;
        CJpegScanlineWriter writer;
        QVERIFY(writer.Start(size.width(), size.height(), quality,
            [&](const char* data, qsizetype n) { return rows.append(data, n), true; }, head));
        for (int y = 0, step = 1; y < size.height(); y += step, step = step % 37 + 5) {
            const int n = std::min(step, size.height() - y);
            std::vector<const QRgb*> pointers;
            for (int i = 0; i < n; ++i)
                pointers.push_back(reinterpret_cast<const QRgb*>(image.constScanLine(y + i)));
            QVERIFY(writer.WriteRows(pointers.data(), n));
        }
        QVERIFY(writer.Finish());
        QVERIFY(rows == whole);

        tjhandle tj = tjInitCompress();
        unsigned char* one = nullptr;
        unsigned long oneSize = 0;
        const int rc = tjCompress2(tj, image.constBits(), size.width(), int(image.bytesPerLine()), size.height(),
            TJPF_BGRX, &one, &oneSize, TJSAMP_420, quality, 0);
        const QByteArray single(reinterpret_cast<const char*>(one), qsizetype(oneSize));
        tjFree(one);
        tjDestroy(tj);
        QCOMPARE(rc, 0);
        const QImage joined = ImageCodec::DecodeMemory(whole).Value();
        const QImage plain = ImageCodec::DecodeMemory(single).Value();
        QVERIFY(!joined.isNull());
        QCOMPARE(joined.size(), size);
        QVERIFY(joined == plain);
    }

    // Runs are joined under the first run's header, so a run coded otherwise would be read with the
    // wrong tables: the join refuses it.
    void runsCodedOtherwiseAreNotJoined_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("joined");
        const QImage rows = photo(64, 256, 3);
        const auto encoded = [](const QImage& image, int quality) {
            QByteArray bytes;
            CJpegScanlineWriter writer;
            std::vector<const QRgb*> pointers;
            for (int y = 0; y < image.height(); ++y)
                pointers.push_back(reinterpret_cast<const QRgb*>(image.constScanLine(y)));
            const bool ok = writer.Start(image.width(), image.height(), quality,
                                [&](const char* data, qsizetype n) { return bytes.append(data, n), true; })
                && writer.WriteRows(pointers.data(), image.height()) && writer.Finish();
            return ok ? bytes : QByteArray();
        };
        QTest::newRow("alike") << encoded(rows, 90) << true;
        QTest::newRow("other quantisation tables") << encoded(rows, 80) << false;
        QTest::newRow("restart markers of its own") << encoded(photo(64, 300, 3), 90) << false;
        QTest::newRow("progressive") << qtJpeg(rows, true) << false;
    }
    void runsCodedOtherwiseAreNotJoined()
    {
        QFETCH(QByteArray, second);
        QFETCH(bool, joined);
        QVERIFY(!second.isEmpty());
        const QImage rows = photo(64, 256, 3);
        const QByteArray first = ImageCodec::EncodeJpeg(rows, 90).Value();
        const int height = 256 + QImage::fromData(second).height();
        const QByteArray file
            = JpegRestarts::Join({ first, second }, height, JpegRestarts::IntervalMcus(64, height)).Value();
        QCOMPARE(!file.isEmpty(), joined);
        if (joined) {
            const ResultOf<QImage> decoded = ImageCodec::DecodeMemory(file);
            QCOMPARE(decoded->size(), QSize(64, height));
            // Away from the seam, where the chroma is upsampled from both runs' rows.
            QVERIFY(decoded->copy(0, 264, 64, 248)
                == ImageCodec::DecodeMemory(second).Value().copy(0, 8, 64, 248));
        }
    }

    // The camera's segments go in after the encoder's own header, and nothing else changes.
    void appSegmentsFollowTheJfifHeader()
    {
        const Files files = makeInput(SideBySide);
        const StreamedConversion::Source source = sourceOf(files);
        const StereoExport::Format& format = *StereoExport::Find(QStringLiteral("anaglyph"));
        QByteArray plain, tagged;
        QVERIFY(StreamedConversion::ConvertTo(source, {}, StereoExport::OutputFor(format), 90, [&](const char* data, qsizetype size) {
            return plain.append(data, size), true;
        }).Ok());
        const QByteArray segments = exifSegment(1) + exifSegment(1);
        QVERIFY(StreamedConversion::ConvertTo(
            source, {}, StereoExport::OutputFor(format), 90,
            [&](const char* data, qsizetype size) { return tagged.append(data, size), true; }, segments)
                    .Ok());
        QVERIFY(plain.startsWith(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)));
        const int header = 2 + 2 + 16; // SOI and the JFIF APP0
        QVERIFY(tagged == plain.left(header) + segments + plain.mid(header));
    }

    // With every thread of the pool taken by other work (a batch with as many jobs as threads), a
    // conversion of two inputs still ends, on the calling thread alone, with the same bytes.
    void aFullPoolCannotStallTheStream()
    {
        const StreamedConversion::Source source = sourceOf(makeInput(TwoFiles));
        const StereoExport::Format& format = *StereoExport::Find(QStringLiteral("dubois"));
        StreamedConversion::Edits edits;
        edits.m_nShiftX = 3;
        edits.m_nShiftY = -2;
        const auto convert = [&](QByteArray& out) {
            return StreamedConversion::ConvertTo(source, edits, StereoExport::OutputFor(format), 90,
                [&](const char* data, qsizetype size) { return out.append(data, size), true; })
                .Ok();
        };
        QByteArray free, busy;
        QVERIFY(convert(free));

        const int threads = ThreadPool::ThreadCount();
        std::mutex mutex;
        std::condition_variable changed;
        int taken = 0;
        bool released = false;
        for (int i = 0; i < threads; ++i)
            ThreadPool::Pool()->start([&] {
                std::unique_lock<std::mutex> lock(mutex);
                ++taken;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return taken == threads; });
        }
        const bool ok = convert(busy);
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
        }
        ThreadPool::Pool()->waitForDone();
        QVERIFY(ok);
        QVERIFY(busy == free);
    }

    void failuresLeaveTheTargetAsItWas_data()
    {
        QTest::addColumn<bool>("sinkRefuses");
        QTest::newRow("damaged input") << false;
        QTest::newRow("bytes refused") << true;
    }
    void failuresLeaveTheTargetAsItWas()
    {
        QFETCH(bool, sinkRefuses);
        StreamedConversion::Source source = sourceOf(makeInput(SideBySide));
        const StereoExport::Format& format = *StereoExport::Find(QStringLiteral("dubois"));
        if (sinkRefuses) {
            // A sink that takes the header and then refuses stops the decoders and the encoder.
            qsizetype taken = 0;
            const FileResult stopped = StreamedConversion::ConvertTo(
                source, {}, StereoExport::OutputFor(format), 90, [&](const char*, qsizetype size) { return (taken += size) < 100; });
            QVERIFY(!stopped.Ok());
            QVERIFY(!stopped.Sentence().isEmpty());
            return;
        }
        source.first = withUndefinedTable(source.first);
        QVERIFY(ImageCodec::DecodeMemory(source.first).Value().isNull()); // the whole-picture path fails too
        const QString target = path(QStringLiteral("kept.jpg"));
        writeAll(target, "what was there");
        QVERIFY(StreamedConversion::CanStream(source, {}, StereoExport::OutputFor(target, format))); // only the header is read
        const FileResult failed = StreamedConversion::Convert(source, {}, StereoExport::OutputFor(target, format), 90, target);
        QVERIFY(!failed.Ok());
        QCOMPARE(failed.Sentence(), QStringLiteral("the picture is cut short or damaged"));
        QCOMPARE(readAll(target), QByteArray("what was there"));
        QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("kept*") }, QDir::Files).size(), 1);
    }

    void theRestStaysOnTheWholePicturePath_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("streams");
        for (const char* name :
            { "the window's own size", "png output", "mpo output", "stereo file output", "scaled output",
                "odd width", "turned by its orientation", "colour profile", "multi-picture file", "two sizes",
                "crop past the eye", "offset leaves nothing", "not a jpeg", "left-first jps" })
            QTest::newRow(name) << QString::fromLatin1(name)
                                << (QLatin1String(name) == "the window's own size");
    }
    void theRestStaysOnTheWholePicturePath()
    {
        QFETCH(QString, situation);
        QFETCH(bool, streams);
        const QImage both = photo(2 * kEyeWidth, kEyeHeight, 3);
        StreamedConversion::Source source;
        source.first = ImageCodec::EncodeJpeg(both, 90).Value();
        StreamedConversion::Edits edits;
        edits.m_nShiftX = 4;
        QString format = QStringLiteral("anaglyph"), output = QStringLiteral("out.jpg");
        QSize size(kEyeWidth - 4, kEyeHeight);
        if (situation == QLatin1String("png output"))
            output = QStringLiteral("out.png");
        else if (situation == QLatin1String("mpo output"))
            format = QStringLiteral("mpo");
        else if (situation == QLatin1String("stereo file output"))
            format = QStringLiteral("vzp");
        else if (situation == QLatin1String("scaled output"))
            size = QSize(20, 40);
        else if (situation == QLatin1String("odd width"))
            source.first = ImageCodec::EncodeJpeg(photo(2 * kEyeWidth + 1, kEyeHeight, 3), 90).Value();
        else if (situation == QLatin1String("turned by its orientation"))
            source.first = withSegment(source.first, exifSegment(6));
        else if (situation == QLatin1String("colour profile")) {
            QImage profiled = both;
            profiled.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
            source.first = qtJpeg(profiled, false);
        } else if (situation == QLatin1String("multi-picture file")) {
            // Written by the engine's own MPO export: an index of two pictures.
            QImage left = both.copy(0, 0, kEyeWidth, kEyeHeight),
                   right = both.copy(kEyeWidth, 0, kEyeWidth, kEyeHeight);
            QVERIFY(StereoExport::WriteEyes(left, right, path(QStringLiteral("pair.mpo")),
                StereoExport::OutputFor(path(QStringLiteral("pair.mpo")), *StereoExport::Find(QStringLiteral("mpo"))), 0, 0, 90)
                        .Ok());
            source.first = readAll(path(QStringLiteral("pair.mpo")));
        } else if (situation == QLatin1String("two sizes")) {
            source.first = ImageCodec::EncodeJpeg(photo(kEyeWidth, kEyeHeight, 1), 90).Value();
            source.second = ImageCodec::EncodeJpeg(photo(kEyeWidth, kEyeHeight - 1, 2), 90).Value();
        } else if (situation == QLatin1String("crop past the eye")) {
            edits.m_nCropX = 10;
            edits.m_nCropWidth = kEyeWidth - 9;
        } else if (situation == QLatin1String("offset leaves nothing"))
            edits.m_nShiftX = kEyeWidth;
        else if (situation == QLatin1String("left-first jps")) {
            // Cut by its descriptor, not as the cross-eyed picture it is read as without one.
            JpsDescriptor::Descriptor descriptor;
            descriptor.leftFirst = true;
            source.first = JpsDescriptor::Insert(source.first, descriptor);
            source.bCrossed = true;
        } else if (situation == QLatin1String("not a jpeg")) {
            QBuffer buffer(&source.first);
            buffer.open(QIODevice::WriteOnly);
            both.save(&buffer, "png");
        }
        QCOMPARE(
            StreamedConversion::CanStream(source, edits, StereoExport::OutputFor(path(output), *StereoExport::Find(format)), size),
            streams);
    }

    void reducedDecodeFitsTheSize_data()
    {
        QTest::addColumn<QSize>("fitted");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("denominator");
        // The picture is 122 x 150 as stored; scaled sizes round up.
        QTest::newRow("room for all") << QSize(122, 150) << 1 << 1;
        QTest::newRow("a pixel short: half") << QSize(121, 150) << 1 << 2;
        QTest::newRow("half exactly") << QSize(61, 75) << 1 << 2;
        QTest::newRow("a quarter") << QSize(60, 75) << 1 << 4;
        QTest::newRow("an eighth") << QSize(16, 19) << 1 << 8;
        QTest::newRow("smaller than an eighth") << QSize(3, 3) << 1 << 8;
        QTest::newRow("turned upright, fitted upright") << QSize(75, 61) << 6 << 2;
        QTest::newRow("turned upright, fitted as stored") << QSize(61, 75) << 6 << 4;
    }
    // The reduced picture is the full one made smaller: the same picture, less sharp.
    void reducedDecodeFitsTheSize()
    {
        QFETCH(QSize, fitted);
        QFETCH(int, orientation);
        QFETCH(int, denominator);
        QByteArray jpeg = ImageCodec::EncodeJpeg(photo(2 * kEyeWidth, kEyeHeight, 4), 90).Value();
        if (orientation != 1)
            jpeg = withSegment(jpeg, exifSegment(orientation));
        const QImage full = ImageCodec::DecodeMemory(jpeg).Value();
        const ReducedJpeg::Picture reduced = ReducedJpeg::Decode(jpeg, fitted);
        QCOMPARE(reduced.nDenominator, denominator);
        QCOMPARE(reduced.fullSize, full.size());
        const QSize expected(
            (full.width() + denominator - 1) / denominator, (full.height() + denominator - 1) / denominator);
        QCOMPARE(reduced.image.size(), expected);
        QCOMPARE(reduced.image.format(), QImage::Format_RGB32);
        if (denominator == 1) {
            QCOMPARE(reduced.image, full);
            return;
        }
        const QImage smaller = ImageCodec::Scale(full, expected.width(), expected.height());
        qint64 difference = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = reduced.image.pixel(x, y), b = smaller.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                    + std::abs(qBlue(a) - qBlue(b));
            }
        // A turned or shifted picture differs by far more (tens of levels per channel).
        QVERIFY2(difference < 12 * 3 * qint64(expected.width()) * expected.height(),
            qPrintable(QString::number(double(difference) / (3.0 * expected.width() * expected.height()))));
    }

    // A progressive (or multi-scan) JPEG's decoder keeps 64 16-bit coefficients for every block of
    // the whole picture, whatever rows it gives out at a time: for 4:2:0 the luma's blocks and a
    // quarter as many for each chroma component, padded to whole units of their sampling.
    void heldBytesCountBufferedCoefficients_data()
    {
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<QSize>("claimed"); // the frame header's size; invalid: the picture's own
        QTest::addColumn<bool>("firstScanOneComponent");
        QTest::addColumn<qint64>("coefficients");
        QTest::newRow("baseline 64x64") << false << QSize() << false << qint64(0);
        QTest::newRow("progressive 64x64") << true << QSize() << false << qint64((64 + 16 + 16) * 128);
        // 65500 x 8000: 8188 x 1000 luma blocks, 4094 x 500 of each chroma.
        QTest::newRow("progressive claiming 65500x8000")
            << true << QSize(65500, 8000) << false << qint64(8188 * 1000 + 2 * 4094 * 500) * 128;
        // 70 x 50: luma 9 x 7 blocks padded to 10 x 8, chroma 5 x 4.
        QTest::newRow("progressive claiming 70x50")
            << true << QSize(70, 50) << false << qint64((80 + 20 + 20) * 128);
        QTest::newRow("sequential, first scan of one component")
            << false << QSize() << true << qint64((64 + 16 + 16) * 128);
    }
    void heldBytesCountBufferedCoefficients()
    {
        QFETCH(bool, progressive);
        QFETCH(QSize, claimed);
        QFETCH(bool, firstScanOneComponent);
        QFETCH(qint64, coefficients);
        auto make = [&](bool asked) {
            QByteArray jpeg = qtJpeg(photo(64, 64, 3), asked);
            const qsizetype sof = jpeg.indexOf(QByteArray(asked ? "\xFF\xC2" : "\xFF\xC0", 2));
            if (sof >= 0 && claimed.isValid()) {
                jpeg[sof + 5] = char(claimed.height() >> 8);
                jpeg[sof + 6] = char(claimed.height() & 0xFF);
                jpeg[sof + 7] = char(claimed.width() >> 8);
                jpeg[sof + 8] = char(claimed.width() & 0xFF);
            }
            return jpeg;
        };
        QByteArray jpeg = make(progressive);
        if (firstScanOneComponent) {
            const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
            QVERIFY(sos > 0);
            jpeg[sos + 4] = 1; // the scan header's count of components
        }
        QCOMPARE(JpegSegments::BufferedCoefficientBytes(jpeg, JpegSegments::Read(jpeg)), coefficients);
        if (firstScanOneComponent)
            return; // its scan header no longer matches its data: no decoder takes it
        // A streamed job of one eye holds them on top of the rows of a baseline picture of that size.
        const StereoExport::Format& left = *StereoExport::Find(QStringLiteral("left"));
        const QByteArray baseline = make(false);
        const qint64 rows = StreamedConversion::HeldBytes(
            { baseline, QByteArray(), false }, StreamedConversion::Edits(), left);
        QVERIFY(rows > 0);
        QCOMPARE(
            StreamedConversion::HeldBytes({ jpeg, QByteArray(), false }, StreamedConversion::Edits(), left),
            rows + coefficients);
    }

    void reducedDecodeLeavesOthersToTheFullDecode()
    {
        QImage profiled = photo(40, 30, 5);
        profiled.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QVERIFY(ReducedJpeg::Decode(qtJpeg(profiled, false), QSize(10, 10)).image.isNull());
        QVERIFY(ReducedJpeg::Decode(QByteArray("not a picture"), QSize(10, 10)).image.isNull());
    }
};

QTEST_GUILESS_MAIN(TestStreaming)
#include "tst_engine_streaming.moc"

