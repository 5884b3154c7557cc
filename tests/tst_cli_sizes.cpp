#include "engine/core/MemoryBudget.h"

#include "Fixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// vizpair-cli given an output size whose pictures cannot be held: refused with a message and exit
// status 1 before anything is made, whatever the format, and no file written.
namespace {

struct Result {
    bool finished = false; // ended normally, not by a signal
    int exitCode = -1;
    QString err;
};

Result convert(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VIZPAIR_CLI), arguments);
    Result result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.finished = true;
    result.exitCode = process.exitCode();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestCliSizes : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_input;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_input = Fixtures::save(Fixtures::sideBySide(24, 8), m_dir.filePath(QStringLiteral("pair.png")));
    }

    void sizeTooLargeIsRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("edits"); // the pair's way, or straight from the decoded eyes
        const QList<QSize> sizes { { 2147483647, 1 }, { 1, 2147483647 }, { 65535, 65535 } };
        for (const char* format : { "vzp", "mpo", "jps", "sbs", "over-under", "anaglyph", "dubois", "right" })
            for (const QSize& size : sizes)
                for (bool edited : { false, true })
                    QTest::addRow("%s %dx%d%s", format, size.width(), size.height(), edited ? " edited" : "")
                        << QString::fromLatin1(format) << size
                        << (edited ? QStringList { QStringLiteral("--shift=1,0") } : QStringList {});
    }
    void sizeTooLargeIsRefused()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(QStringList, edits);
        if (MemoryBudget::FitsOutput(size.width(), size.height()))
            QSKIP("this machine's memory could hold the pictures");
        const QString output = m_dir.filePath(QStringLiteral("out"));
        const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const Result result
            = convert(QStringList { m_input, QStringLiteral("-o"), output, QStringLiteral("--format"), format,
                          QStringLiteral("--size"), sizeText }
                + edits);
        QVERIFY2(result.finished, "the converter did not end normally");
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith(
                     QStringLiteral("vizpair-cli: %1: the output size %2 is too large for the memory")
                         .arg(m_input, sizeText)),
            qPrintable(result.err));
        QVERIFY(!QFile::exists(output));
    }

    // A size that fits is still written.
    void sizeThatFitsIsWritten()
    {
        const QString output = m_dir.filePath(QStringLiteral("fits.jpg"));
        const Result result
            = convert({ m_input, QStringLiteral("-o"), output, QStringLiteral("--size=300x200") });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QImage(output).size(), QSize(600, 200));
    }
};

QTEST_GUILESS_MAIN(TestCliSizes)
#include "tst_cli_sizes.moc"
