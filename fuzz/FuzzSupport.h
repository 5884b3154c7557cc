#pragma once

// What every fuzz target needs: a Qt application for the image plugins, and a scratch file that the
// loaders read the fuzzed bytes from (they only take paths).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzSupport {

// Also silences the engine's message boxes: a failed save or load must not print per input.
inline void StartApplication()
{
    static int argc = 1;
    static char name[] = "vizpair_fuzz";
    static char* argv[] = { name, nullptr };
    // Never destroyed: libFuzzer leaves through exit(), and the application must outlive every input.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    // The decoders complain about every broken input; printing it would cost more than the decoding.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// The scratch file for this process; a fresh one per process so parallel jobs never share it.
inline const QString& ScratchPath()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("vizpair-fuzz-%1.bin").arg(QCoreApplication::applicationPid()));
    static const bool removeAtExit = std::atexit([] { QFile::remove(path); }) == 0;
    (void)removeAtExit;
    return path;
}

inline bool WriteScratch(const uint8_t* data, size_t size)
{
    QFile file(ScratchPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 written = size == 0 ? 0 : file.write(reinterpret_cast<const char*>(data), qint64(size));
    return written == qint64(size);
}

} // namespace FuzzSupport
