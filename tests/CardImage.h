#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

// A camera's card for a test: an exFAT or FAT file system made in an image file, put on a loop device
// and mounted through its FUSE driver (as Debian's exfat-fuse and fusefat do) at a folder of its own
// under a temporary folder. Unmounted and detached when the value goes, also when the test failed.
// Where the machine cannot mount one, Why() says what is missing.
class CardImage {
public:
    enum Kind { ExFat, Fat };

    explicit CardImage(Kind kind)
    {
        if (geteuid() != 0) {
            m_why = QStringLiteral("mounting a card image needs root");
            return;
        }
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            m_why = QStringLiteral("no /dev/fuse");
            return;
        }
        const QString mkfs = kind == ExFat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.vfat");
        const QString driver = kind == ExFat ? QStringLiteral("mount.exfat-fuse") : QStringLiteral("fusefat");
        for (const QString& tool : { mkfs, driver, QStringLiteral("losetup"), QStringLiteral("umount") }) {
            if (tool.isEmpty() || find(tool).isEmpty()) {
                m_why = QStringLiteral("%1 is not installed").arg(tool);
                return;
            }
        }
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("card.img"));
        m_mountPoint = m_dir.filePath(QStringLiteral("card"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(64 << 20) || !QDir().mkpath(m_mountPoint)) {
            m_why = QStringLiteral("the image cannot be made");
            return;
        }
        file.close();
        QString output;
        if (!run(mkfs, { image }, &output)) {
            m_why = QStringLiteral("%1 failed: %2").arg(mkfs, output);
            return;
        }
        if (!run(QStringLiteral("losetup"), { QStringLiteral("--find"), QStringLiteral("--show"), image },
                &output)
            || !output.startsWith(QLatin1String("/dev/"))) {
            m_why = QStringLiteral("no loop device: %1").arg(output);
            return;
        }
        m_device = output.trimmed();
        // The driver runs in the foreground as a child of the test, so that one that hangs can be
        // killed: the mount then fails its callers instead of blocking them.
        const QStringList arguments = kind == ExFat
            ? QStringList { QStringLiteral("-d"), m_device, m_mountPoint }
            : QStringList { QStringLiteral("-f"), m_device, m_mountPoint, QStringLiteral("-o"),
                  QStringLiteral("rw+") };
        m_driver.setProcessChannelMode(QProcess::MergedChannels);
        m_driver.setStandardOutputFile(m_dir.filePath(QStringLiteral("driver.log")));
        m_driver.setStandardInputFile(QProcess::nullDevice());
        m_driver.start(find(driver), arguments);
        for (int waited = 0; waited < 10000 && m_driver.state() != QProcess::NotRunning && !mounted();
             waited += 10)
            QThread::msleep(10);
        if (!mounted()) {
            QFile log(m_dir.filePath(QStringLiteral("driver.log")));
            m_why = QStringLiteral("%1 cannot mount the image: %2")
                        .arg(driver,
                            log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()).trimmed()
                                                          : QString());
            stopDriver();
            return;
        }
        m_bMounted = true;
    }

    ~CardImage()
    {
        if (m_bMounted) {
            // A driver still busy with a file just closed refuses at first. One that does not answer
            // is killed and the mount taken away lazily, so that no mount outlives the test.
            bool bUnmounted = false, bHung = false;
            for (int attempt = 0; attempt < 20 && !bUnmounted && !bHung; ++attempt) {
                bUnmounted = run(QStringLiteral("umount"), { m_mountPoint }, nullptr, &bHung);
                if (!bUnmounted)
                    QThread::msleep(100);
            }
            if (!bUnmounted) {
                m_driver.kill();
                run(QStringLiteral("umount"), { QStringLiteral("-l"), m_mountPoint });
            }
        }
        stopDriver();
        if (!m_device.isEmpty())
            run(QStringLiteral("losetup"), { QStringLiteral("-d"), m_device });
    }

    CardImage(const CardImage&) = delete;
    CardImage& operator=(const CardImage&) = delete;

    bool IsMounted() const { return m_bMounted; }
    QString Why() const { return m_why; }
    // The card's root folder.
    QString Path() const { return m_mountPoint; }
    QString FilePath(const QString& name) const { return m_mountPoint + QLatin1Char('/') + name; }

    static const char* Name(Kind kind) { return kind == ExFat ? "exFAT" : "FAT"; }

private:
    static QString find(const QString& tool)
    {
        QString path = QStandardPaths::findExecutable(tool);
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(
                tool, { QStringLiteral("/sbin"), QStringLiteral("/usr/sbin") });
        return path;
    }

    bool mounted() const
    {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        const QByteArray point = QFile::encodeName(m_mountPoint);
        for (const QByteArray& line : mounts.readAll().split('\n'))
            if (line.split(' ').value(1) == point)
                return true;
        return false;
    }

    void stopDriver()
    {
        if (m_driver.state() == QProcess::NotRunning)
            return;
        if (!m_driver.waitForFinished(10000)) {
            m_driver.kill();
            m_driver.waitForFinished();
        }
    }

    // The output goes to a file, where the test's logs do not mix with it.
    bool run(const QString& tool, const QStringList& arguments, QString* pOutput = nullptr,
        bool* pHung = nullptr) const
    {
        const QString log = m_dir.filePath(QStringLiteral("log"));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(log);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(find(tool), arguments);
        const bool bFinished = process.waitForFinished(10000);
        const bool ok = bFinished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (pHung)
            *pHung = !bFinished;
        if (!bFinished) {
            process.kill();
            process.waitForFinished();
        }
        QFile file(log);
        if (pOutput)
            *pOutput = file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed()
                                                      : QString();
        return ok;
    }

    QTemporaryDir m_dir;
    QProcess m_driver;
    QString m_mountPoint;
    QString m_device;
    QString m_why;
    bool m_bMounted = false;
};
