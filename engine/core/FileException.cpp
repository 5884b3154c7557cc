#include "engine/core/FileException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char* causeName(CFileException::Cause cause)
{
    static const char* const names[] = { "none", "genericException", "fileNotFound", "badPath",
        "tooManyOpenFiles", "accessDenied", "invalidFile", "removeCurrentDir", "directoryFull", "badSeek",
        "hardIO", "sharingViolation", "lockViolation", "diskFull", "endOfFile" };
    const int index = int(cause);
    return index >= 0 && index < int(sizeof(names) / sizeof(names[0])) ? names[index] : "unknown";
}

// Qt reports a failed open only as OpenError; the path itself tells what went wrong.
CFileException::Cause openCause(const QString& strFileName, bool bWriting, QFileDevice::FileError error)
{
    if (strFileName.isEmpty())
        return CFileException::badPath;
    const QFileInfo info(strFileName);
    if (!info.absoluteDir().exists())
        return CFileException::badPath;
    if (info.isDir())
        return CFileException::accessDenied;
    if (bWriting) {
        if (info.exists() && !info.isWritable())
            return CFileException::accessDenied;
        // The new content is written beside the target, so the folder must take a new file.
        if (!QFileInfo(info.absolutePath()).isWritable())
            return CFileException::accessDenied;
    } else {
        if (!info.exists())
            return CFileException::fileNotFound;
        if (!info.isReadable())
            return CFileException::accessDenied;
    }
    switch (error) {
    case QFileDevice::PermissionsError:
        return CFileException::accessDenied;
    case QFileDevice::ResourceError:
        return CFileException::tooManyOpenFiles;
    default:
        return CFileException::genericException;
    }
}

} // namespace

CFileException::CFileException(Cause cause, QString strFileName)
    : m_cause(cause)
    , m_strFileName(std::move(strFileName))
{
    m_what = QByteArray("file error ") + causeName(cause);
    if (!m_strFileName.isEmpty())
        m_what += ": " + m_strFileName.toLocal8Bit();
}

const char* CFileException::what() const noexcept
{
    return m_what.constData();
}

CFile::CFile() = default;

CFile::CFile(const QString& strFileName, unsigned nOpenFlags)
{
    Open(strFileName, nOpenFlags);
}

CFile::~CFile()
{
    Abort();
}

void CFile::Open(const QString& strFileName, unsigned nOpenFlags)
{
    Abort();
    m_strFileName = strFileName;
    m_bWriting = (nOpenFlags & modeWrite) != 0;
    std::unique_ptr<QFileDevice> device;
    if (m_bWriting)
        device = std::make_unique<QSaveFile>(strFileName);
    else
        device = std::make_unique<QFile>(strFileName);
    if (strFileName.isEmpty() || !device->open(m_bWriting ? QIODevice::WriteOnly : QIODevice::ReadOnly))
        Raise(openCause(strFileName, m_bWriting, device->error()));
    m_pDevice = std::move(device);
}

void CFile::Seek(qint64 nOffset)
{
    if (!m_pDevice || nOffset < 0)
        Raise(CFileException::badSeek);
    if (!m_pDevice->seek(nOffset))
        RaiseFromDevice(CFileException::badSeek);
}

qint64 CFile::Read(void* pBuffer, qint64 nCount)
{
    if (!m_pDevice)
        Raise(CFileException::genericException);
    char* p = static_cast<char*>(pBuffer);
    qint64 nTotal = 0;
    while (nTotal < nCount) {
        const qint64 n = m_pDevice->read(p + nTotal, nCount - nTotal);
        if (n < 0)
            RaiseFromDevice(CFileException::hardIO);
        if (n == 0)
            break;
        nTotal += n;
    }
    return nTotal;
}

void CFile::Write(const void* pBuffer, qint64 nCount)
{
    if (!m_pDevice)
        Raise(CFileException::genericException);
    const char* p = static_cast<const char*>(pBuffer);
    qint64 nTotal = 0;
    while (nTotal < nCount) {
        const qint64 n = m_pDevice->write(p + nTotal, nCount - nTotal);
        if (n <= 0)
            RaiseFromDevice(CFileException::hardIO);
        nTotal += n;
    }
}

qint64 CFile::GetLength() const
{
    return m_pDevice ? m_pDevice->size() : 0;
}

void CFile::Close()
{
    if (!m_pDevice)
        return;
    if (m_bWriting) {
        auto* saveFile = static_cast<QSaveFile*>(m_pDevice.get());
        if (!saveFile->commit()) {
            const CFileException::Cause cause = saveFile->error() == QFileDevice::ResourceError
                ? CFileException::diskFull
                : CFileException::hardIO;
            m_pDevice.reset();
            Raise(cause);
        }
    } else {
        m_pDevice->close();
    }
    m_pDevice.reset();
}

void CFile::Abort()
{
    if (m_pDevice && m_bWriting)
        static_cast<QSaveFile*>(m_pDevice.get())->cancelWriting();
    // An uncommitted QSaveFile removes its temporary file when destroyed.
    m_pDevice.reset();
}

void CFile::Raise(CFileException::Cause cause) const
{
    throw CFileException(cause, m_strFileName);
}

void CFile::RaiseFromDevice(CFileException::Cause fallback) const
{
    switch (m_pDevice ? m_pDevice->error() : QFileDevice::NoError) {
    case QFileDevice::ResourceError:
        Raise(m_bWriting ? CFileException::diskFull : CFileException::hardIO);
    case QFileDevice::PermissionsError:
        Raise(CFileException::accessDenied);
    case QFileDevice::PositionError:
        Raise(CFileException::badSeek);
    case QFileDevice::ReadError:
    case QFileDevice::WriteError:
        Raise(CFileException::hardIO);
    default:
        Raise(fallback);
    }
}
