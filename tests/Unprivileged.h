#pragma once

// Permissions do not bind the superuser, and CI runs as root: a case about them runs again in a copy
// of the test executable as the unprivileged user nobody, in a home and temporary folder of its own.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace Unprivileged {

constexpr uid_t kNobody = 65534;

// Whether this process is bound by file permissions (it is when not the superuser).
inline bool Bound() { return geteuid() != 0; }

// Runs "function:tag" of this test executable as nobody; true when it passed. *pOutput receives what
// it printed (or why it could not run).
inline bool Run(const QString& functionAndTag, QString* pOutput)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        *pOutput = QStringLiteral("setpriv (util-linux) is missing");
        return false;
    }
    // The build folder may sit where nobody cannot enter (under /root): the copy and its folders do not.
    QTemporaryDir place(QDir::tempPath() + QStringLiteral("/vizpair-nobody-XXXXXX"));
    if (!place.isValid()) {
        *pOutput = QStringLiteral("no temporary folder");
        return false;
    }
    const QString exe = place.filePath(QStringLiteral("test"));
    const QString home = place.filePath(QStringLiteral("home"));
    const QString tmp = place.filePath(QStringLiteral("tmp"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), exe) || !QDir().mkpath(home) || !QDir().mkpath(tmp)
        || chmod(QFile::encodeName(place.path()).constData(), 0755) != 0
        || chmod(QFile::encodeName(exe).constData(), 0755) != 0
        || chown(QFile::encodeName(home).constData(), kNobody, kNobody) != 0
        || chown(QFile::encodeName(tmp).constData(), kNobody, kNobody) != 0) {
        *pOutput = QStringLiteral("the unprivileged copy cannot be made");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The sanitizers' suppression files may lie where nobody cannot read them; leaks are the root
    // run's to find.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.remove(QStringLiteral("LSAN_OPTIONS"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(tmp);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(setpriv,
        { QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
            QStringLiteral("--clear-groups"), QStringLiteral("--"), exe, functionAndTag });
    const bool finished = process.waitForFinished(120000);
    *pOutput = QString::fromLocal8Bit(process.readAll());
    // The case itself must have run and passed, not only the test's set-up.
    const int colon = functionAndTag.indexOf(QLatin1Char(':'));
    const QString passed = QStringLiteral("::%1(%2)\n").arg(functionAndTag.left(colon), functionAndTag.mid(colon + 1));
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && pOutput->contains(QStringLiteral("PASS   : ")) && pOutput->contains(passed);
}

} // namespace Unprivileged
