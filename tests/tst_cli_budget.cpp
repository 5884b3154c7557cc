#include "engine/formats/SpatialHeic.h"

#include "Fixtures.h"
#include "HeifGrid.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <dirent.h>
#include <sys/resource.h>

// vizpair-cli given small files whose headers claim huge pictures: each judged by what its decode
// will hold, against --memory, before anything of that size is made; files that cannot hold what
// they claim refused as damaged.
namespace {

struct Result {
    bool finished = false; // ended normally, not by a signal
    int exitCode = -1;
    QString err;
};

// The converter runs under an address-space ceiling, so that a claim that slips through costs the
// test a refused allocation rather than gigabytes.
constexpr rlim_t kCeiling = rlim_t(2) << 30;

Result convert(const QStringList& arguments)
{
    QProcess process;
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves more address space than any ceiling allows: there the refusal is
    // checked by what the converter says alone.
    process.setChildProcessModifier([] {
        rlimit limit { kCeiling, kCeiling };
        setrlimit(RLIMIT_AS, &limit);
    });
#endif
    process.start(QStringLiteral(VIZPAIR_CLI), arguments);
    Result result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.finished = true;
    result.exitCode = process.exitCode();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void putBig16(QByteArray& bytes, qsizetype at, int value)
{
    bytes[at] = char((value >> 8) & 0xFF);
    bytes[at + 1] = char(value & 0xFF);
}

void putLittle(QByteArray& bytes, qsizetype at, quint32 value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// A progressive JPEG of 64 x 64 pixels of noise; given a claimed size, its frame header says that.
QByteArray progressiveJpeg(QSize claimed = QSize())
{
    QImage image(64, 64, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    if (!writer.write(image))
        return {};
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC2", 2));
    if (sof < 0)
        return {};
    if (claimed.isValid()) {
        putBig16(jpeg, sof + 5, claimed.height());
        putBig16(jpeg, sof + 7, claimed.width());
    }
    return jpeg;
}

// A 24-bit BMP header claiming w x h, followed by 16 bytes of pixels.
QByteArray bmp(int w, int h)
{
    QByteArray bytes(54 + 16, '\x80');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittle(bytes, 2, quint32(bytes.size()), 4);
    putLittle(bytes, 6, 0, 4);
    putLittle(bytes, 10, 54, 4);
    putLittle(bytes, 14, 40, 4);
    putLittle(bytes, 18, quint32(w), 4);
    putLittle(bytes, 22, quint32(h), 4);
    putLittle(bytes, 26, 1, 2);
    putLittle(bytes, 28, 24, 2);
    for (int at = 30; at < 54; ++at)
        bytes[at] = 0;
    return bytes;
}

// A GIF whose screen and one image claim w x h, with a few bytes of picture data.
QByteArray gif(int w, int h)
{
    QByteArray bytes("GIF89a");
    bytes.append(QByteArray(7, '\0'));
    putLittle(bytes, 6, quint32(w), 2);
    putLittle(bytes, 8, quint32(h), 2);
    bytes[10] = char(0x80); // a global table of two colours
    bytes.append(QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6));
    bytes.append(',');
    bytes.append(QByteArray(9, '\0'));
    putLittle(bytes, 24, quint32(w), 2);
    putLittle(bytes, 26, quint32(h), 2);
    bytes.append(QByteArray("\x02\x02\x4C\x01\x00;", 6));
    return bytes;
}

// The threads a process runs now; 0 once it is gone.
int threadsOf(qint64 pid)
{
    DIR* tasks = opendir(QByteArray("/proc/" + QByteArray::number(pid) + "/task").constData());
    if (!tasks)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCliBudget : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    HeifGrid::Tile m_tile;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_tile = HeifGrid::EncodeTile(256);
        QVERIFY(m_tile.ok());
    }

    void hugeClaimsAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("reason");
        const QString tooLarge = QStringLiteral("too large for the memory");
        const QString damaged = QStringLiteral("the picture is cut short or damaged");
        // A streamed job of one eye's output holds a few rows, but a progressive decoder holds the
        // coefficients of the whole 65500 x 8000 picture (1.5 GB).
        for (const char* format : { "anaglyph", "left" })
            QTest::addRow("progressive jpeg 65500x8000 to %s", format)
                << QStringLiteral("progressive.jpg") << progressiveJpeg(QSize(65500, 8000))
                << QStringList { QStringLiteral("--memory=50"), QStringLiteral("--format=%1").arg(format) }
                << tooLarge;
        // Two 4096 x 4096 eyes of 16 x 16 tiles each, in a file of a few kilobytes; the same with
        // an `ispe` that claims 256 x 256 while the grids make 4096 x 4096.
        QTest::newRow("heic grids 4096x4096") << QStringLiteral("grids.heic") << HeifGrid::Build(m_tile, 16)
                                              << QStringList { QStringLiteral("--memory=100") } << tooLarge;
        QTest::newRow("heic grids 4096x4096, ispe 256x256")
            << QStringLiteral("grids-ispe.heic") << HeifGrid::Build(m_tile, 16, 256)
            << QStringList { QStringLiteral("--memory=100") } << tooLarge;
        // No pixels for what the header claims; the budget would take the picture.
        QTest::newRow("bmp 15000x15000 of 70 bytes")
            << QStringLiteral("huge.bmp") << bmp(15000, 15000) << QStringList() << damaged;
        QTest::newRow("gif 16000x16000 of 35 bytes")
            << QStringLiteral("huge.gif") << gif(16000, 16000) << QStringList() << damaged;
    }
    void hugeClaimsAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, options);
        QFETCH(QString, reason);
        const QString input = m_dir.filePath(name);
        QVERIFY(writeFile(input, bytes));
        const QString output = m_dir.filePath(QStringLiteral("out.jpg"));
        QFile::remove(output);
        const Result result = convert(options + QStringList { input, QStringLiteral("-o"), output });
        QVERIFY2(result.finished, "the converter did not end normally");
        QCOMPARE(result.err, QStringLiteral("vizpair-cli: %1: %2\n").arg(input, reason));
        QCOMPARE(result.exitCode, 1);
        QVERIFY(!QFile::exists(output));
    }

    // The HEVC encoders and decoders of a batch take their threads from the converter's share of the
    // cores: the pool's threads, the encoders' and the two of the program itself stay within the
    // cores and three, while each job's encoder would otherwise start a pool of its own.
    void heicBatchSharesTheCores()
    {
        const QString folder = m_dir.filePath(QStringLiteral("batch"));
        // More pictures written as HEIC than there are cores (each job's encoder then has the least
        // share), and as many HEICs of grids (whose tiles libheif would decode on threads of its own)
        // read.
        QStringList pictures, grids;
        const int inputs = std::max(6, QThread::idealThreadCount() + 1);
        for (int i = 0; i < inputs; ++i) {
            pictures << Fixtures::save(
                Fixtures::sideBySide(1536, 768), m_dir.filePath(QStringLiteral("pair%1.png").arg(i)));
            grids << m_dir.filePath(QStringLiteral("grid%1.heic").arg(i));
            QVERIFY(writeFile(grids.last(), HeifGrid::Build(m_tile, 4)));
        }
        for (const QString& target : { QStringLiteral("heic"), QStringLiteral("sbs") }) {
            QProcess process;
            process.start(QStringLiteral(VIZPAIR_CLI),
                QStringList { QStringLiteral("--quiet"), QStringLiteral("--format"), target,
                    QStringLiteral("-d"), folder + target }
                    + (target == QLatin1String("sbs") ? grids : pictures));
            QVERIFY(process.waitForStarted());
            // A count held by two samples in a row: a thread of one job's decoder ending while the next
            // one's starts is seen once, an encoder or decoder pool of each job's own stays.
            int most = 0, previous = 0;
            while (!process.waitForFinished(1)) {
                const int now = threadsOf(process.processId());
                most = std::max(most, std::min(previous, now));
                previous = now;
            }
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
            QVERIFY(most > 0);
            QVERIFY2(most <= QThread::idealThreadCount() + 3,
                qPrintable(QStringLiteral("%1 threads at once writing %2").arg(most).arg(target)));
        }
        QFile written(folder + QStringLiteral("heic/pair%1.heic").arg(inputs - 1));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(written.readAll());
        QVERIFY(picture->stereo);
        QCOMPARE(picture->right.image.size(), QSize(768, 768));
        QCOMPARE(QImageReader(folder + QStringLiteral("sbs/grid%1.jpg").arg(inputs - 1)).size(),
            QSize(2048, 1024));
    }

    // Honest files of the same kinds still convert within the same budgets.
    void honestFilesConvert_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("written");
        QTest::newRow("progressive jpeg 64x64 to anaglyph")
            << QStringLiteral("small-progressive.jpg") << progressiveJpeg()
            << QStringList { QStringLiteral("--memory=50"), QStringLiteral("--format=anaglyph") }
            << QSize(32, 64);
        QTest::newRow("heic grids 512x512")
            << QStringLiteral("small-grids.heic") << HeifGrid::Build(m_tile, 2)
            << QStringList { QStringLiteral("--memory=100") } << QSize(1024, 512);
    }
    void honestFilesConvert()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, options);
        QFETCH(QSize, written);
        const QString input = m_dir.filePath(name);
        QVERIFY(writeFile(input, bytes));
        const QString output = m_dir.filePath(QStringLiteral("honest.jpg"));
        const Result result = convert(options + QStringList { input, QStringLiteral("-o"), output });
        QVERIFY2(result.finished, "the converter did not end normally");
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(QImageReader(output).size(), written);
    }
};

QTEST_GUILESS_MAIN(TestCliBudget)
#include "tst_cli_budget.moc"
