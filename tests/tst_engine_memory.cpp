#include "engine/codec/ImageCodec.h"
#include "engine/codec/JpegSegments.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ThreadPool.h"
#include "engine/export/StereoExport.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"

#include "Fixtures.h"
#include "WriteMessages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <stdexcept>

// What loads and writes may hold: every loader judges the sizes a file declares against the load
// budget before it decodes, every writer judges the output size before it scales, and nothing a
// parallel task throws ends the program.
namespace {

// A small JPEG whose frame header claims w x h: its data covers one block, the rest is missing.
QByteArray jpegClaiming(int nWidth, int nHeight)
{
    QByteArray jpeg = ImageCodec::EncodeJpeg(Fixtures::solid(8, 8, 0xFF808080u), 90).Value();
    for (const JpegSegments::Segment& s : JpegSegments::Read(jpeg)) {
        if (s.marker != 0xC0)
            continue;
        // Precision, then height and width, most significant byte first.
        jpeg[s.payload + 1] = char(nHeight >> 8);
        jpeg[s.payload + 2] = char(nHeight);
        jpeg[s.payload + 3] = char(nWidth >> 8);
        jpeg[s.payload + 4] = char(nWidth);
        return jpeg;
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The peak resident memory of this process since the last reset, in bytes.
qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

bool resetPeakResident()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own bookkeeping of large blocks is resident too: no figure to judge.
    return false;
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct LimitScope {
    explicit LimitScope(qint64 nBytes) { MemoryBudget::SetLoadLimit(nBytes); }
    ~LimitScope() { MemoryBudget::SetLoadLimit(0); }
};

} // namespace

class TestMemory : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    CDC m_dc;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Loads the fixture of the kind into the pair, as the program reads it.
    LoadError load(const QString& kind, CStereoPair& pair)
    {
        if (kind == QLatin1String("pasted"))
            pair.LoadSideBySide(Fixtures::solid(2000, 500, 0xFF406080u), QStringLiteral("pasted"));
        else if (kind.startsWith(QLatin1String("pair-")))
            pair.LoadPair(path(kind + QStringLiteral("-left")), path(kind + QStringLiteral("-right")), &m_dc);
        else if (kind.startsWith(QLatin1String("eyes-")))
            return eyesOf(kind.mid(5));
        else
            PairLoading::Load(pair, path(kind));
        return pair.LastLoadError();
    }

    // The converter's way, without a pair.
    LoadError eyesOf(const QString& name)
    {
        const QString file = path(name);
        const ResultOf<StereoEyes> eyes = StereoInterchange::ReadEyes(file, StereoInterchange::ReaderFor(file));
        const LoadError error = eyes.Reason();
        if (error == LoadError::None
            && (eyes->left.size() != QSize(1000, 500) || eyes->right.size() != QSize(1000, 500)))
            return LoadError::NotAStereoFile; // never expected: fails the comparison
        return error;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Eyes of 1000 x 500 in every form a load takes: 8 MB with their composite.
        const QImage eye = Fixtures::solid(1000, 500, 0xFF406080u);
        const QImage picture = Fixtures::solid(2000, 500, 0xFF406080u);
        QVERIFY(picture.save(path(QStringLiteral("sbs.jpg")), "jpg"));
        QVERIFY(picture.save(path(QStringLiteral("sbs.png")), "png"));
        QVERIFY(picture.save(path(QStringLiteral("cross.jps")), "jpg"));
        for (const char* format : { "jpg", "png" }) {
            const QString kind = QStringLiteral("pair-%1").arg(QLatin1String(format));
            QVERIFY(eye.save(path(kind + QStringLiteral("-left")), format));
            QVERIFY(eye.save(path(kind + QStringLiteral("-right")), format));
        }
        const QByteArray jpeg = ImageCodec::EncodeJpeg(eye, 90).Value();
        QVERIFY(writeFile(path(QStringLiteral("pair.mpo")), Mpo::Build(jpeg, jpeg).Value()));
        CStereoPair pair;
        pair.LoadSideBySide(picture, QString());
        QCOMPARE(pair.SaveStereoFile(path(QStringLiteral("pair.vzp")), 1000, 500, 90), 1);
    }

    // Every loader refuses eyes whose pair (8 MB) is over the limit, leaving the pair as it was, and
    // takes them when it is not.
    void loadsWithinTheBudgetOnly_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : { "sbs.jpg", "sbs.png", "cross.jps", "pair.mpo", "pair.vzp", "pair-jpg",
                 "pair-png", "pasted", "eyes-sbs.jpg", "eyes-sbs.png", "eyes-cross.jps", "eyes-pair.mpo" })
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void loadsWithinTheBudgetOnly()
    {
        QFETCH(QString, kind);
        CStereoPair pair;
        pair.LoadSideBySide(Fixtures::sideBySide(6, 2), QString());
        {
            const LimitScope limit(6 << 20);
            QCOMPARE(load(kind, pair), LoadError::TooLarge);
            QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(3, 2));
            QVERIFY(pair.m_bLoaded);
        }
        const LimitScope limit(10 << 20);
        QCOMPARE(load(kind, pair), LoadError::None);
        if (!kind.startsWith(QLatin1String("eyes")))
            QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(1000, 500));
    }

    // A file of a kilobyte or two whose headers claim eyes of 8192 x 8192 (1 GB with their composite)
    // is refused from its headers: the process's peak memory hardly moves.
    void hostileHeadersRefusedBeforeDecoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray eye = jpegClaiming(8192, 8192);
        QTest::newRow("mpo") << QStringLiteral("hostile.mpo") << Mpo::Build(eye, eye).Value();
        QTest::newRow("side by side") << QStringLiteral("hostile.jpg") << jpegClaiming(16384, 8192);
        QTest::newRow("one eye of a pair") << QStringLiteral("hostile-pair") << eye;
    }
    void hostileHeadersRefusedBeforeDecoding()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes.size() < 2048);
        QVERIFY(writeFile(path(name), bytes));
        const LimitScope limit(256 << 20);
        CStereoPair pair;
        const bool canMeasure = resetPeakResident();
        const qint64 before = peakResident();
        if (name == QLatin1String("hostile-pair"))
            pair.LoadPair(path(QStringLiteral("sbs.png")), path(name), &m_dc);
        else
            PairLoading::Load(pair, path(name));
        QCOMPARE(pair.LastLoadError(), LoadError::TooLarge);
        QVERIFY(!pair.m_bLoaded);
        if (canMeasure)
            QVERIFY2(peakResident() - before < (64 << 20),
                qPrintable(QStringLiteral("peak grew by %1 bytes").arg(peakResident() - before)));
    }

    // The two pictures of a multi-picture file decode side by side into one picture, which the pair
    // takes as its eyes without a copy: 4096 x 4096 eyes claimed by a 1.4 KB file (128 MB of pixels)
    // raise the peak by those pixels, not twice them.
    void multiPictureEyesHeldOnce()
    {
        const QByteArray eye = jpegClaiming(4096, 4096);
        const QString file = path(QStringLiteral("claims-4096.mpo"));
        QVERIFY(writeFile(file, Mpo::Build(eye, eye).Value()));
        CStereoPair pair;
        if (!resetPeakResident())
            QSKIP("the peak memory cannot be reset here");
        const qint64 before = peakResident();
        QVERIFY(PairLoading::Load(pair, file).Ok());
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(4096, 4096));
        const qint64 pixels = qint64(2) * 4096 * 4096 * 4;
        QVERIFY2(peakResident() - before < pixels * 3 / 2,
            qPrintable(QStringLiteral("peak grew by %1 bytes").arg(peakResident() - before)));
    }

    // An output size whose pictures do not fit the budget is refused before anything is scaled or
    // written, in every format: a message, no file, an existing file untouched.
    void outputSizesWithinTheBudgetOnly_data()
    {
        QTest::addColumn<QString>("format");
        for (const StereoExport::Format& format : StereoExport::Formats())
            QTest::newRow(format.name) << QString::fromLatin1(format.name);
    }
    void outputSizesWithinTheBudgetOnly()
    {
        QFETCH(QString, format);
        CStereoPair pair;
        pair.LoadSideBySide(Fixtures::sideBySide(8, 4), QString());
        const QString target = path(QStringLiteral("out-") + format);
        QVERIFY(writeFile(target, "before"));
        const LimitScope limit(16 << 20);
        // 1000 x 1000 eyes take 24 MB to write.
        const FileResult refused
            = StereoExport::Write(pair, target, StereoExport::OutputFor(target, *StereoExport::Find(format)), 1000, 1000, 90);
        QVERIFY(!refused.Ok());
        QCOMPARE(refused.Sentence(), QStringLiteral("the output size 1000x1000 is too large for the memory"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("before"));
        // The stereo photo file's writer says it in its own message box.
        QCOMPARE(WriteMessages(pair),
            format == QLatin1String("vzp") ? QStringList { "hMemImage error" } : QStringList {});
        QVERIFY(StereoExport::Write(pair, target, StereoExport::OutputFor(target, *StereoExport::Find(format)), 500, 500, 90).Ok());
        QVERIFY(QFileInfo(target).size() > 100);
    }

    void saveRefusesAnOutputSizeTooLarge()
    {
        CStereoPair pair;
        pair.LoadSideBySide(Fixtures::sideBySide(8, 4), QString());
        const LimitScope limit(16 << 20);
        const QString target = path(QStringLiteral("refused.vzp"));
        QCOMPARE(pair.SaveStereoFile(target, 1000, 1000, 90), 0);
        QCOMPARE(WriteMessages(pair), QStringList { "hMemImage error" });
        QVERIFY(!QFileInfo::exists(target));
    }

    // A task that throws ends itself only: the others run to their end and the caller learns of it.
    void throwingTaskReportsFailure()
    {
        std::atomic<int> ran { 0 };
        const bool ok = ThreadPool::ForEach(6, [&](int i) {
            if (i == 0 || i == 3)
                throw std::runtime_error("task failed");
            ++ran;
        });
        QVERIFY(!ok);
        QCOMPARE(ran.load(), 4);
        QVERIFY(ThreadPool::ForEach(3, [&](int) { ++ran; }));
        QCOMPARE(ran.load(), 7);
    }

    // A size the budget lets through but the scaler cannot make (it throws inside a task) is an error,
    // not the end of the program.
    void unscalableOutputIsAnError()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The scaler asks for an impossible block, which the sanitizer reports instead of refusing.
        QSKIP("the sanitizer ends the process where the scaler's allocation would throw");
#endif
        const LimitScope limit(qint64(1) << 60);
        const QString target = path(QStringLiteral("unscalable.jpg"));
        for (const char* format : { "sbs", "mpo" }) {
            const FileResult refused = StereoExport::WriteEyes(Fixtures::solid(8, 4, 0xFF102030u),
                Fixtures::solid(8, 4, 0xFF102030u), target, StereoExport::OutputFor(target, *StereoExport::Find(QLatin1String(format))),
                2147483647, 1, 90);
            QVERIFY(!refused.Ok());
            QVERIFY(!refused.Sentence().isEmpty());
            QVERIFY(!QFileInfo::exists(target));
        }
    }
};

QTEST_GUILESS_MAIN(TestMemory)
#include "tst_engine_memory.moc"
