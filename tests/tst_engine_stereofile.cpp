#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/pair/StereoPair.h"

#include "AddressSpaceCeiling.h"
#include "Fixtures.h"
#include "LoadErrorMetaType.h"
#include "PairState.h"
#include "Unprivileged.h"
#include "WriteMessages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// The stereo photo file: the exact bytes of a written file, reading it back, files that lie about
// their sizes, and saves that fail without touching what was on disk.
namespace {

constexpr int kLeftBlue = 40;
constexpr int kRightBlue = 200;

// Smooth pictures survive JPEG: red follows x, green follows y, blue names the eye.
QImage gradient(int w, int h, int blue)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x * 255 / std::max(w - 1, 1), y * 255 / std::max(h - 1, 1), blue);
    }
    return image;
}

QImage eyeGradient(int w, int h, bool right)
{
    return gradient(w, h, right ? kRightBlue : kLeftBlue);
}

// Mean absolute channel difference; huge when the sizes differ.
double meanError(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

quint32 be32(const QByteArray& bytes, qsizetype at)
{
    return (quint32(uchar(bytes[at])) << 24) | (quint32(uchar(bytes[at + 1])) << 16)
        | (quint32(uchar(bytes[at + 2])) << 8) | uchar(bytes[at + 3]);
}

int be16(const QByteArray& bytes, qsizetype at)
{
    return (int(uchar(bytes[at])) << 8) | uchar(bytes[at + 1]);
}

QByteArray withBe32(QByteArray bytes, qsizetype at, quint32 value)
{
    bytes[at] = char(value >> 24);
    bytes[at + 1] = char(value >> 16);
    bytes[at + 2] = char(value >> 8);
    bytes[at + 3] = char(value);
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The encoded JPEG that a record was made from: the record without the inserted bytes 2 to 26.
QByteArray jpegOf(const QByteArray& record)
{
    return record.left(2) + record.mid(27);
}

// A record built by hand, for files the writer would never produce.
QByteArray recordOf(const QByteArray& jpeg, const char* tag)
{
    QByteArray segment = QByteArray::fromHex("FFE200174D50460049492A00") + QByteArray(4, '\0')
        + QByteArray(tag, 4) + QByteArray::fromHex("0000000001");
    segment = withBe32(segment, 12, quint32(jpeg.size() + 25));
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Lifts the file size limit again however the test ends.
struct FileSizeLimit {
    rlimit saved {};
    void (*savedHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};

enum Outcome { Unchanged, Loaded, Raises };

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestStereoFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    CDC m_dc;
    QByteArray m_good; // a file saved from 64 x 48 eyes, nothing edited
    int m_goodFirstSize = 0;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Loads eyes of w x h (left blue 40, right blue 200) through the side-by-side loader.
    void loadGradientPair(CStereoPair& pair, int w, int h)
    {
        QImage picture(2 * w, h, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.drawImage(0, 0, eyeGradient(w, h, false));
        painter.drawImage(w, 0, eyeGradient(w, h, true));
        painter.end();
        const QString file = Fixtures::save(picture, path(QStringLiteral("sbs_%1x%2.png").arg(w).arg(h)));
        pair.LoadSideBySide(file, &m_dc);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(pair.m_nWidth, w);
    }

    // A loaded pair with every edit set, so that an untouched pair is easy to tell from a reset one.
    void loadEditedPair(CStereoPair& pair)
    {
        loadGradientPair(pair, 30, 20);
        pair.m_nCropX = 2;
        pair.m_nCropY = 3;
        pair.m_nCropWidth = 20;
        pair.m_nCropHeight = 12;
        pair.m_nShiftX = 1;
        pair.m_nShiftY = -1;
        pair.m_bSwap = true;
        pair.m_nMode = 1;
        pair.Compose();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        CStereoPair pair;
        loadGradientPair(pair, 64, 48);
        QCOMPARE(pair.SaveStereoFile(path("good.vzp"), 64, 48, 90), 1);
        m_good = readAll(path("good.vzp"));
        m_goodFirstSize = int(be32(m_good, 14));
        QVERIFY(m_goodFirstSize > 27 && m_goodFirstSize < m_good.size());
    }

    void layout_data()
    {
        QTest::addColumn<QSize>("eye");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QSize>("output");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("encodedQuality");
        QTest::newRow("visible size")
            << QSize(64, 48) << QRect() << QPoint() << false << QSize(64, 48) << 99 << 99;
        QTest::newRow("output larger than visible")
            << QSize(64, 48) << QRect() << QPoint() << false << QSize(128, 96) << 90 << 90;
        QTest::newRow("output smaller than visible")
            << QSize(64, 48) << QRect() << QPoint() << false << QSize(31, 17) << 90 << 90;
        QTest::newRow("crop and offsets")
            << QSize(64, 48) << QRect(4, 6, 40, 30) << QPoint(3, -2) << false << QSize(37, 28) << 95 << 95;
        QTest::newRow("swapped with offsets")
            << QSize(64, 48) << QRect() << QPoint(5, 2) << true << QSize(59, 46) << 95 << 95;
        QTest::newRow("quality 0 is 100")
            << QSize(64, 48) << QRect() << QPoint() << false << QSize(64, 48) << 0 << 100;
        // Only the low 16 bits of the visible size are kept: 70000 is 0x11170.
        QTest::newRow("visible width above 16 bits")
            << QSize(70000, 16) << QRect() << QPoint() << false << QSize(50, 16) << 95 << 95;
    }
    void layout()
    {
        QFETCH(QSize, eye);
        QFETCH(QRect, crop);
        QFETCH(QPoint, shift);
        QFETCH(bool, swap);
        QFETCH(QSize, output);
        QFETCH(int, quality);
        QFETCH(int, encodedQuality);

        CStereoPair pair;
        loadGradientPair(pair, eye.width(), eye.height());
        PairEdits { crop, shift, CStereoPair::SideBySide, swap }.applyTo(pair);
        pair.Compose();
        const QSize visible(pair.m_nOutWidth, pair.m_nOutHeight);
        const PairState before(pair);

        const QString file = path("layout.vzp");
        QCOMPARE(pair.SaveStereoFile(file, output.width(), output.height(), quality), 1);
        QVERIFY(WriteMessages(pair).isEmpty());
        QVERIFY(PairState(pair) == before);

        const QByteArray bytes = readAll(file);
        QVERIFY(bytes.size() > 2 * 27);
        const qsizetype firstSize = be32(bytes, 14);
        QVERIFY(firstSize > 27 && firstSize + 18 <= bytes.size());
        const qsizetype secondSize = be32(bytes, firstSize + 14);
        QCOMPARE(firstSize + secondSize, bytes.size());

        const QByteArray records[2] = { bytes.left(firstSize), bytes.mid(firstSize) };
        const QByteArray tags[2] = { "VZPL", "VZPR" };
        const QPoint origins[2]
            = { QPoint(crop.x() + std::max(shift.x(), 0), crop.y() + std::max(shift.y(), 0)),
                  QPoint(crop.x() + std::max(-shift.x(), 0), crop.y() + std::max(-shift.y(), 0)) };
        for (int i = 0; i < 2; ++i) {
            const QByteArray& record = records[i];
            QCOMPARE(record.left(14).toHex(' '), QByteArray("ff d8 ff e2 00 17 4d 50 46 00 49 49 2a 00"));
            QCOMPARE(qsizetype(be32(record, 14)), record.size());
            QCOMPARE(record.mid(18, 4), tags[i]);
            QCOMPARE(be16(record, 22), visible.width() & 0xFFFF);
            QCOMPARE(be16(record, 24), visible.height() & 0xFFFF);
            QCOMPARE(uchar(record[26]), uchar(1));

            // Each record is a JPEG file by itself, of the output size.
            QImage alone;
            QVERIFY(alone.loadFromData(record));
            QCOMPARE(alone.size(), output);

            // The first record comes from the left eye unless the eyes are swapped.
            const bool fromRight = (i == 1) != swap;
            const QImage window
                = eyeGradient(eye.width(), eye.height(), fromRight).copy(QRect(origins[i], visible));
            const QImage expected = ImageCodec::Scale(window, output.width(), output.height());
            QCOMPARE(jpegOf(record), ImageCodec::EncodeJpeg(expected, encodedQuality).Value());
            const double error = meanError(alone.convertToFormat(QImage::Format_RGB32), expected);
            QVERIFY2(error < 6, qPrintable(QStringLiteral("mean error %1").arg(error)));
        }
    }

    // A floating window is an edit like the offsets: one value with them, shown by the composite,
    // written into the file (the left eye's left edge and the right eye's right edge, swapped or
    // not), and gone with the next load.
    void floatingWindowSaved_data()
    {
        QTest::addColumn<bool>("swap");
        QTest::newRow("in order") << false;
        QTest::newRow("swapped") << true;
    }
    void floatingWindowSaved()
    {
        QFETCH(bool, swap);
        CStereoPair pair;
        loadGradientPair(pair, 64, 48);
        pair.m_bSwap = swap;
        StereoPairEdits edits = pair.Edits();
        edits.m_floatingWindow = { 0.25, 0.25, 0, 0.5 };
        pair.SetEdits(edits);
        QCOMPARE(pair.Edits(), edits);
        // The first window is the right eye's when swapped: its right edge is masked then.
        const CDC* pComposite = pair.GetCompositeDC();
        const int leftEyeColumn = swap ? 64 + 2 : 2, rightEyeColumn = swap ? 63 - 2 : 127 - 2;
        QCOMPARE(pComposite->GetPixel(leftEyeColumn, 5) & 0xFFFFFFu, 0u);
        QCOMPARE(pComposite->GetPixel(rightEyeColumn, 47) & 0xFFFFFFu, 0u); // half its width at the bottom
        QVERIFY((pComposite->GetPixel(rightEyeColumn, 0) & 0xFFFFFFu) != 0u); // none at the top

        const QString file = path(swap ? "floating-swapped.vzp" : "floating.vzp");
        QCOMPARE(pair.SaveStereoFile(file, 64, 48, 95), 1);
        CDC dc;
        pair.LoadStereoFile(file, &dc);
        QVERIFY(pair.m_floatingWindow.IsNull());
        // The file's first eye is the one shown first; JPEG keeps black within a few levels.
        const QImage first = pair.m_bmpLeft.Image(), second = pair.m_bmpRight.Image();
        const QImage& leftEye = swap ? second : first;
        const QImage& rightEye = swap ? first : second;
        QVERIFY(qGray(leftEye.pixel(3, 24)) < 12);
        QVERIFY(qGray(rightEye.pixel(60, 46)) < 12);
        QVERIFY(qGray(rightEye.pixel(60, 1)) > 12);
        QVERIFY(qGray(leftEye.pixel(40, 24)) > 12);
    }

    void roundTrip()
    {
        CStereoPair pair;
        loadGradientPair(pair, 64, 48);
        pair.m_nCropX = 4;
        pair.m_nCropY = 6;
        pair.m_nCropWidth = 40;
        pair.m_nCropHeight = 30;
        pair.m_nShiftX = 3;
        pair.m_nShiftY = -2;
        pair.m_bSwap = true;
        pair.m_nMode = 1;
        pair.Compose();
        const QString file = path("roundtrip.vzp");
        QCOMPARE(pair.SaveStereoFile(file, 50, 40, 95), 1);
        const QByteArray bytes = readAll(file);
        const qsizetype firstSize = be32(bytes, 14);

        CDC otherDC;
        pair.LoadStereoFile(file, &otherDC);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(pair.m_nWidth, 50);
        QCOMPARE(pair.m_nHeight, 40);
        QCOMPARE(pair.m_nOutWidth, 50);
        QCOMPARE(pair.m_nOutHeight, 40);
        QCOMPARE(pair.m_nMode, 0);
        QVERIFY(!pair.m_bSwap);
        QCOMPARE(
            QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight), QRect(0, 0, 0, 0));
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(0, 0));

        // The first record becomes the left eye: here the window cut from the right eye.
        QCOMPARE(pair.m_bmpLeft.Image(), ImageCodec::DecodeMemory(bytes.left(firstSize)).Value());
        QCOMPARE(pair.m_bmpRight.Image(), ImageCodec::DecodeMemory(bytes.mid(firstSize)).Value());
        const QImage shownFirst = eyeGradient(64, 48, true)
                                      .copy(4 + 3, 6, 37, 28)
                                      .scaled(50, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage shownSecond = eyeGradient(64, 48, false)
                                       .copy(4, 6 + 2, 37, 28)
                                       .scaled(50, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(meanError(pair.m_bmpLeft.Image(), shownFirst) < 6);
        QVERIFY(meanError(pair.m_bmpRight.Image(), shownSecond) < 6);
        const CDC* composite = pair.GetCompositeDC();
        QCOMPARE(composite->GetPixel(10, 20), pair.m_bmpLeft.Image().pixel(10, 20));
        QCOMPARE(composite->GetPixel(50 + 10, 20), pair.m_bmpRight.Image().pixel(10, 20));
    }

    // Files made by editing the bytes of a good one. The reader trusts nothing but the two sizes.
    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QImage>("left");
        QTest::addColumn<QImage>("right");
        QTest::addColumn<LoadError>("error");

        const QByteArray good = m_good;
        const qsizetype s1 = m_goodFirstSize;
        const qsizetype s2 = be32(good, s1 + 14);
        const QImage goodLeft = ImageCodec::DecodeMemory(good.left(s1)).Value();
        const QImage goodRight = ImageCodec::DecodeMemory(good.mid(s1)).Value();
        QVERIFY(!goodLeft.isNull() && !goodRight.isNull());
        const QImage none;
        auto unchanged
            = [&](const char* name, const QByteArray& bytes, LoadError error = LoadError::NotAStereoFile) {
                  QTest::newRow(name) << bytes << Unchanged << 0 << none << none << error;
              };

        unchanged("empty file", QByteArray());
        unchanged("ends inside the first size field", good.left(16));
        unchanged("first size 0", withBe32(good, 14, 0));
        unchanged("second size 0", withBe32(good, s1 + 14, 0));
        unchanged("first size negative, second field inside the file", withBe32(good, 14, quint32(-5)));
        QTest::newRow("first size negative, second field before the start")
            << withBe32(good, 14, quint32(-100)) << Raises << int(CFileException::badSeek) << none << none
            << LoadError::NotAStereoFile;
        unchanged("second size negative", withBe32(good, s1 + 14, 0xFFFFFFF0u));
        unchanged("first size near 2^31", withBe32(good, 14, 0x7FFFFFFFu));
        // 0x7FFFFFF8 + 14 wraps to a negative 32-bit number.
        unchanged("first size overflowing with 14", withBe32(good, 14, 0x7FFFFFF8u));
        unchanged("one record only", good.left(s1));
        QByteArray blankFirst = good;
        blankFirst.replace(27, s1 - 27, QByteArray(s1 - 27, '\0'));
        unchanged("first record does not decode", blankFirst, LoadError::Truncated);

        QTest::newRow("second size near 2^31") << withBe32(good, s1 + 14, 0x7FFFFFFFu) << Loaded << 0
                                               << goodLeft << goodRight << LoadError::None;
        QByteArray exchanged = good;
        exchanged.replace(18, 4, "VZPR");
        exchanged.replace(s1 + 18, 4, "VZPL");
        QTest::newRow("tags exchanged")
            << exchanged << Loaded << 0 << goodLeft << goodRight << LoadError::None;
        QTest::newRow("bytes after the second record")
            << good + QByteArray("trailing") << Loaded << 0 << goodLeft << goodRight << LoadError::None;
        // A truncated JPEG decodes as far as its data goes; the decoder gets only the bytes that are there.
        const QByteArray truncated = good.left(good.size() - s2 / 4);
        const QImage truncatedRight = ImageCodec::DecodeMemory(truncated.mid(s1)).Value();
        QVERIFY(!truncatedRight.isNull() && truncatedRight != goodRight);
        QTest::newRow("second record truncated")
            << truncated << Loaded << 0 << goodLeft << truncatedRight << LoadError::None;
        QByteArray blankSecond = good;
        blankSecond.replace(s1 + 27, s2 - 27, QByteArray(s2 - 27, '\0'));
        QTest::newRow("second record does not decode")
            << blankSecond << Loaded << 0 << goodLeft << Fixtures::solid(64, 48, 0xFF000000u)
            << LoadError::None;

        const QByteArray smallJpeg = ImageCodec::EncodeJpeg(gradient(20, 10, 90), 90).Value();
        QImage smallRight = Fixtures::solid(64, 48, 0xFF000000u);
        QPainter painter(&smallRight);
        painter.drawImage(0, 0, ImageCodec::DecodeMemory(smallJpeg).Value());
        painter.end();
        QTest::newRow("second picture smaller") << good.left(s1) + recordOf(smallJpeg, "VZPR") << Loaded << 0
                                                << goodLeft << smallRight << LoadError::None;
    }
    void malformed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Outcome, outcome);
        QFETCH(int, cause);
        QFETCH(QImage, left);
        QFETCH(QImage, right);
        QFETCH(LoadError, error);

        const QString file = path("malformed.vzp");
        QVERIFY(writeAll(file, bytes));
        CStereoPair pair;
        loadEditedPair(pair);
        const PairState before(pair);

        CDC otherDC;
        bool raised = false;
        try {
            pair.LoadStereoFile(file, &otherDC);
        } catch (const CFileException& e) {
            raised = true;
            QCOMPARE(int(e.m_cause), cause);
            QCOMPARE(e.m_strFileName, file);
        }
        QCOMPARE(raised, outcome == Raises);
        QCOMPARE(pair.LastLoadError(), error);
        QCOMPARE(pair.LastLoadErrorPath(), error == LoadError::None ? QString() : file);
        if (outcome != Loaded) {
            QVERIFY(PairState(pair) == before);
            return;
        }
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), left.size());
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), left.size());
        QVERIFY(!pair.m_bSwap);
        QCOMPARE(pair.m_nMode, 0);
        QCOMPARE(pair.m_bmpLeft.Image(), left);
        QCOMPARE(pair.m_bmpRight.Image(), right);
    }

    // A size field may claim 2 GB; under a memory ceiling far below that the file still loads, since
    // no block larger than the file is asked for.
    void hugeClaimAllocatesOnlyWhatTheFileHolds()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than any ceiling allows");
#endif
        const qsizetype s1 = m_goodFirstSize;
        const QString file = path("claims_2gb.vzp");
        QVERIFY(writeAll(file, withBe32(m_good, s1 + 14, 0x7FFFFFFFu)));
        CStereoPair pair;
        {
            AddressSpaceCeiling ceiling(qint64(512) << 20);
            QVERIFY(ceiling.isSet());
            pair.LoadStereoFile(file, &m_dc);
        }
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(pair.m_bmpRight.Image(), ImageCodec::DecodeMemory(m_good.mid(s1)).Value());
    }

    void openErrors_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cause");
        QTest::addColumn<LoadError>("error");
        QTest::newRow("missing file")
            << path("missing.vzp") << int(CFileException::fileNotFound) << LoadError::NotFound;
        QTest::newRow("missing folder")
            << path("no/such/folder/a.vzp") << int(CFileException::badPath) << LoadError::NotFound;
        QTest::newRow("a folder") << m_dir.path() << int(CFileException::accessDenied) << LoadError::IsFolder;
        QTest::newRow("empty path") << QString() << int(CFileException::badPath) << LoadError::NotFound;
    }
    void openErrors()
    {
        QFETCH(QString, file);
        QFETCH(int, cause);
        QFETCH(LoadError, error);
        CStereoPair pair;
        loadEditedPair(pair);
        const PairState before(pair);
        try {
            pair.LoadStereoFile(file, &m_dc);
            QFAIL("no file error");
        } catch (const CFileException& e) {
            QCOMPARE(int(e.m_cause), cause);
            QCOMPARE(e.m_strFileName, file);
        }
        QVERIFY(PairState(pair) == before);
        QCOMPARE(pair.LastLoadError(), error);
        QCOMPARE(pair.LastLoadErrorPath(), file);
    }

    void fileObjectPositions()
    {
        const QString file = path("ten.bin");
        QVERIFY(writeAll(file, "0123456789"));
        CFile f(file, CFile::modeRead);
        QCOMPARE(f.GetLength(), qint64(10));
        char buffer[8] = {};
        f.Seek(6);
        QCOMPARE(f.Read(buffer, 8), qint64(4));
        QCOMPARE(QByteArray(buffer, 4), QByteArray("6789"));
        f.Seek(100);
        QCOMPARE(f.Read(buffer, 8), qint64(0));
        try {
            f.Seek(-1);
            QFAIL("no file error");
        } catch (const CFileException& e) {
            QCOMPARE(e.m_cause, CFileException::badSeek);
            QCOMPARE(e.m_strFileName, file);
        }
    }

    // A save that cannot encode reports each record, gives 0 and leaves the file on disk as it was.
    void failedSaveLeavesFile_data()
    {
        QTest::addColumn<QSize>("output");
        QTest::addColumn<QPoint>("shift");
        QTest::newRow("output width 0") << QSize(0, 48) << QPoint();
        QTest::newRow("output height 0") << QSize(64, 0) << QPoint();
        QTest::newRow("visible width 0") << QSize(64, 48) << QPoint(64, 0);
        QTest::newRow("visible height negative") << QSize(64, 48) << QPoint(0, -60);
    }
    void failedSaveLeavesFile()
    {
        QFETCH(QSize, output);
        QFETCH(QPoint, shift);
        CStereoPair pair;
        loadGradientPair(pair, 64, 48);
        pair.m_nShiftX = shift.x();
        pair.m_nShiftY = shift.y();
        pair.Compose();

        const QString folder = path(QStringLiteral("failed_%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/existing.vzp";
        QVERIFY(writeAll(file, m_good));
        QCOMPARE(pair.SaveStereoFile(file, output.width(), output.height(), 90), 0);
        QCOMPARE(WriteMessages(pair), QStringList({ "Save error", "Save error" }));
        QCOMPARE(readAll(file), m_good);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({ "existing.vzp" }));
    }

    // A place that cannot take the file fails before anything is encoded: with an output width of 0
    // an encoding would have reported "Save error".
    void saveRaisesBeforeEncoding_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cause");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("missing folder") << path("absent/out.vzp") << int(CFileException::badPath) << false;
        QTest::newRow("a folder") << m_dir.path() << int(CFileException::accessDenied) << false;
        QTest::newRow("read-only folder")
            << path("locked/out.vzp") << int(CFileException::accessDenied) << true;
    }
    void saveRaisesBeforeEncoding()
    {
        QFETCH(QString, file);
        QFETCH(int, cause);
        QFETCH(bool, readOnlyFolder);
        if (readOnlyFolder) {
            if (!Unprivileged::Bound()) {
                QString output;
                QVERIFY2(Unprivileged::Run(QStringLiteral("saveRaisesBeforeEncoding:") + QTest::currentDataTag(),
                             &output),
                    qPrintable(output));
                return;
            }
            const QString folder = QFileInfo(file).absolutePath();
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        CStereoPair pair;
        loadGradientPair(pair, 16, 8);
        try {
            pair.SaveStereoFile(file, 0, 8, 90);
            QFAIL("no file error");
        } catch (const CFileException& e) {
            QCOMPARE(int(e.m_cause), cause);
            QCOMPARE(e.m_strFileName, file);
        }
        QVERIFY(WriteMessages(pair).isEmpty());
        QVERIFY(!QFileInfo(file).isFile());
    }

    // The disk refuses the bytes (a file size limit stands in for a full disk): the save raises with
    // the path and the file that was there survives.
    void failedWriteLeavesFile()
    {
        CStereoPair pair;
        loadGradientPair(pair, 64, 48);
        const QString folder = path("write_fails");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/existing.vzp";
        QVERIFY(writeAll(file, m_good));
        bool raised = false;
        {
            FileSizeLimit limit(4096);
            try {
                pair.SaveStereoFile(file, 640, 480, 100);
            } catch (const CFileException& e) {
                raised = true;
                QVERIFY2(
                    e.m_cause == CFileException::hardIO || e.m_cause == CFileException::diskFull, e.what());
                QCOMPARE(e.m_strFileName, file);
            }
        }
        QVERIFY(raised);
        QVERIFY(WriteMessages(pair).isEmpty());
        QCOMPARE(readAll(file), m_good);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({ "existing.vzp" }));
    }
};

QTEST_GUILESS_MAIN(TestStereoFile)
#include "tst_engine_stereofile.moc"
