#include "view/PictureFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Walking the pictures of a folder with the previous and next picture commands.
class TestBrowse : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    const QStringList m_patterns { "*.vzp", "*.jpg", "*.jpeg", "*.png" };

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Contents do not matter to the walk; a folder, a hidden file and a text file are left out.
        for (const char* name :
            { "a.vzp", "b2.jpg", "b007.png", "B10.JPG", "c.png", "c.txt", ".hidden.jpg", "d.jpeg" }) {
            QFile file(m_dir.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(m_dir.path()).mkdir("folder.jpg"));
    }

    void walk_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected"); // empty: nothing there
        QTest::newRow("next of the first") << "a.vzp" << 1 << "b2.jpg";
        QTest::newRow("leading zeros ignored") << "b2.jpg" << 1 << "b007.png";
        QTest::newRow("numbers by value, case ignored") << "b007.png" << 1 << "B10.JPG";
        QTest::newRow("back over the numbers") << "c.png" << -1 << "B10.JPG";
        QTest::newRow("text file and folder left out") << "c.png" << 1 << "d.jpeg";
        QTest::newRow("nothing after the last") << "d.jpeg" << 1 << "";
        QTest::newRow("nothing before the first") << "a.vzp" << -1 << "";
        QTest::newRow("two on") << "a.vzp" << 2 << "b007.png";
        QTest::newRow("from a file that is gone, forward") << "b5.jpg" << 1 << "b007.png";
        QTest::newRow("from a file that is gone, back") << "b5.jpg" << -1 << "b2.jpg";
        QTest::newRow("from a hidden file") << ".hidden.jpg" << 1 << "a.vzp";
        QTest::newRow("from a file of another kind") << "c.txt" << -1 << "c.png";
    }
    void walk()
    {
        QFETCH(QString, from);
        QFETCH(int, step);
        QFETCH(QString, expected);
        const QString found = NeighbourPicture(m_dir.filePath(from), step, m_patterns);
        QCOMPARE(found, expected.isEmpty() ? QString() : m_dir.filePath(expected));
    }

    void noPathNoWalk() { QCOMPARE(NeighbourPicture(QString(), 1, m_patterns), QString()); }
};

QTEST_GUILESS_MAIN(TestBrowse)
#include "tst_view_browse.moc"
