// The engine's folders depend one way: each includes only the folders before it in
// core ← codec, anaglyph ← formats ← pair ← align ← export (codec and anaglyph side by side).
// Reads the includes of the real source tree, so a new backward include fails here.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTest>

namespace {

// What each folder may include besides itself.
const QMap<QString, QSet<QString>>& allowedBelow()
{
    static const QMap<QString, QSet<QString>> allowed {
        { "core", {} },
        { "codec", { "core" } },
        { "anaglyph", { "core" } },
        { "formats", { "core", "codec", "anaglyph" } },
        { "pair", { "core", "codec", "anaglyph", "formats" } },
        { "align", { "core", "codec", "anaglyph", "formats", "pair" } },
        { "export", { "core", "codec", "anaglyph", "formats", "pair", "align" } },
    };
    return allowed;
}

QString engineDir()
{
    return QStringLiteral(VIZPAIR_SOURCE_DIR "/engine");
}

// Every include of the folder's files that breaks the order, as "file: include".
QStringList backwardIncludes(const QString& folder, int& nFiles)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([\"<])([^\">]+)[\">]"),
        QRegularExpression::MultilineOption);
    const QSet<QString>& allowed = allowedBelow()[folder];
    QStringList found;
    nFiles = 0;
    QDirIterator it(engineDir() + '/' + folder, { "*.h", "*.cpp" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << path + QStringLiteral(": cannot be read");
            continue;
        }
        ++nFiles;
        const QString text = QString::fromUtf8(file.readAll());
        const QString name = QDir(engineDir()).relativeFilePath(path);
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch hit = match.next();
            const bool bQuoted = hit.captured(1) == QLatin1String("\"");
            const QString target = hit.captured(2);
            const QStringList parts = target.split('/');
            const bool bEngine = parts.size() >= 3 && parts[0] == QLatin1String("engine");
            if (!bQuoted && !bEngine)
                continue; // a library's header
            // Engine includes go by their path from the root: a relative one would hide its folder.
            if (!bEngine) {
                found << name + ": " + target + " (not a path from the root)";
                continue;
            }
            if (parts[1] != folder && !allowed.contains(parts[1]))
                found << name + ": " + target;
        }
    }
    return found;
}

} // namespace

class TestEngineLayers : public QObject {
    Q_OBJECT

private slots:
    // No folder outside the order: a new one must take its place in it first.
    void everyFolderHasAPlace()
    {
        const QStringList folders = QDir(engineDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(!folders.isEmpty(), qPrintable(engineDir()));
        for (const QString& folder : folders)
            QVERIFY2(allowedBelow().contains(folder), qPrintable("engine/" + folder + " is not in the order"));
        // No source flat in engine/ either: it would belong to no folder.
        QCOMPARE(QDir(engineDir()).entryList({ "*.h", "*.cpp" }, QDir::Files), QStringList());
    }

    void includesOnlyFoldersBefore_data()
    {
        QTest::addColumn<QString>("folder");
        for (auto it = allowedBelow().cbegin(); it != allowedBelow().cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }

    void includesOnlyFoldersBefore()
    {
        QFETCH(QString, folder);
        int nFiles = 0;
        const QStringList backward = backwardIncludes(folder, nFiles);
        QVERIFY2(nFiles > 0, qPrintable("no sources found in engine/" + folder));
        QVERIFY2(backward.isEmpty(), qPrintable("\n" + backward.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestEngineLayers)
#include "tst_engine_layers.moc"
