/*
 * Checks in a real temporary folder how SameFile tells two paths to one file from paths to two
 * files, by links, by letter case and by names that are not valid UTF-8. initTestCase runs first
 * and lays out the files, links and folders that the couldBeOne rows name. Each of those rows also
 * fixes what the probe answers, so a folder that folds case is played out on a disk that keeps it.
 * The foldedName rows work on bytes alone, while foundInUpperCase adds folders of its own under
 * the same root.
 */
#include "engine/core/SameFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Returns void because QVERIFY and QCOMPARE leave the function they stand in with a plain return.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestSameFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void couldBeOne_data();
    void couldBeOne();
    void foldedName_data();
    void foldedName();
    void foundInUpperCase();

private:
    QTemporaryDir m_dir;
    QString m_root; // m_dir with links resolved
};

void TestSameFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The temporary folder may itself be reached through a link; couldBeOne compares the probed
    // folder as text, so the root must already be in resolved form.
    m_root = QFileInfo(m_dir.path()).canonicalFilePath();
    const QDir root(m_root);
    writeAll(root.filePath(QStringLiteral("a.jpg")), "a");
    writeAll(root.filePath(QStringLiteral("A.JPG")), "another file");
    // Where names fold, the second write lands in a.jpg, which then holds 12 bytes instead of 1. A
    // skip in initTestCase skips all the tests.
    if (QFile(root.filePath(QStringLiteral("a.jpg"))).size() != 1)
        QSKIP("the temporary folder's names are not case-sensitive");
    writeAll(root.filePath(QStringLiteral("b.jpg")), "b");
    QVERIFY(::link(QFile::encodeName(root.filePath(QStringLiteral("a.jpg"))).constData(),
                QFile::encodeName(root.filePath(QStringLiteral("hard.jpg"))).constData())
        == 0);
    QVERIFY(QFile::link(root.filePath(QStringLiteral("a.jpg")), root.filePath(QStringLiteral("link.jpg"))));
    QVERIFY(root.mkdir(QStringLiteral("DCIM")));
    QVERIFY(root.mkdir(QStringLiteral("dcim")));
    writeAll(root.filePath(QStringLiteral("DCIM/IMG.JPG")), "in DCIM");
    writeAll(root.filePath(QStringLiteral("dcim/img.jpg")), "in dcim");
}

void TestSameFile::couldBeOne_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("folds"); // what the caller's probe answers
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("probed"); // the folder the probe is asked about, empty when never asked

    QTest::newRow("one path") << "a.jpg" << "a.jpg" << false << true << "";
    // A hard link leads to the very same file, so the answer is yes although folds is false, and
    // the probe is not asked.
    QTest::newRow("a hard link") << "hard.jpg" << "a.jpg" << false << true << "";
    QTest::newRow("a symbolic link") << "link.jpg" << "a.jpg" << false << true << "";
    QTest::newRow("case only, the folder folds") << "a.jpg" << "A.JPG" << true << true << ".";
    QTest::newRow("case only, the folder keeps case") << "a.jpg" << "A.JPG" << false << false << ".";
    // The paths differ in the folder as well as in the name; the probe must be asked about the
    // folder of the second path.
    QTest::newRow("the folder spelled otherwise")
        << "DCIM/IMG.JPG" << "dcim/img.jpg" << true << true << "dcim";
    // The link's own name is nothing like the other: the file it leads to is.
    QTest::newRow("a link to a spelling of the other") << "link.jpg" << "A.JPG" << true << true << ".";
    // The probe would say yes here, but the names differ by more than case, so it must not be
    // asked at all.
    QTest::newRow("another name") << "a.jpg" << "b.jpg" << true << false << "";
    QTest::newRow("a name that is not there yet") << "a.jpg" << "missing.jpg" << true << false << "";
}

void TestSameFile::couldBeOne()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, folds);
    QFETCH(bool, expected);
    QFETCH(QString, probed);
    const QDir root(m_root);
    const QStringList before = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    QStringList asked;
    const SameFile::FoldsCase probe = [&](const QByteArray& folder) {
        asked << QFile::decodeName(folder);
        return folds;
    };
    QCOMPARE(SameFile::IsSameFile(QFile::encodeName(root.filePath(first)),
                 QFile::encodeName(root.filePath(second)), probe),
        expected);
    // The whole list is compared, so a probe asked twice fails too. cleanPath turns the root with
    // a dot behind it into the bare root.
    QCOMPARE(asked,
        probed.isEmpty() ? QStringList() : QStringList { QDir::cleanPath(root.filePath(probed)) });
    // Probing is the caller's alone: the look itself leaves nothing in the folder.
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
}

void TestSameFile::foldedName_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("ASCII") << QByteArray("DCIM/IMG_0001.JPG") << QByteArray("dcim/img_0001.jpg") << true;
    QTest::newRow("letters past ASCII") << QByteArray("\xC3\x84rger.jpg") << QByteArray("\xC3\xA4RGER.jpg")
                                        << true;
    QTest::newRow("other letters") << QByteArray("a.jpg") << QByteArray("b.jpg") << false;
    // Bytes that are not UTF-8 stay themselves: two such names are not one for decoding alike.
    QTest::newRow("two stray bytes") << QByteArray("a\xFF.jpg") << QByteArray("a\xFE.jpg") << false;
    // A decoder turns the stray 0xFF into the replacement character, whose UTF-8 bytes are EF BF
    // BD, so comparing decoded text would make these two equal.
    QTest::newRow("a stray byte and the replacement character")
        << QByteArray("a\xFF.jpg") << QByteArray("a\xEF\xBF\xBD.jpg") << false;
    QTest::newRow("an overlong slash") << QByteArray("a\xC0\xAF") << QByteArray("a/") << false;
    QTest::newRow("stray bytes after letters folded")
        << QByteArray("A\xFF.jpg") << QByteArray("a\xFE.jpg") << false;
    QTest::newRow("letters folded beside a stray byte")
        << QByteArray("\xC3\x84\xFF.jpg") << QByteArray("\xC3\xA4\xFF.JPG") << true;
}

void TestSameFile::foldedName()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, same);
    QCOMPARE(SameFile::FoldedName(first) == SameFile::FoldedName(second), same);
}

// The look that tells a card: a folder just made, found again in upper case, folds case.
void TestSameFile::foundInUpperCase()
{
    const QDir root(m_root);
    QVERIFY(root.mkdir(QStringLiteral("probe")));
    QVERIFY(!SameFile::FoundInUpperCase(QFile::encodeName(root.filePath(QStringLiteral("probe")))));
    // A twin in upper case is what a folding folder shows.
    QVERIFY(root.mkdir(QStringLiteral("twin")));
    // A second folder can be made here only where names keep their case, which initTestCase has
    // made sure of.
    QVERIFY(root.mkdir(QStringLiteral("TWIN")));
    QVERIFY(SameFile::FoundInUpperCase(QFile::encodeName(root.filePath(QStringLiteral("twin")))));
}

QTEST_GUILESS_MAIN(TestSameFile)
#include "tst_engine_samefile.moc"
