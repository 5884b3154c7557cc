#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

class QFileDevice;

// A file that could not be opened, created, positioned, read or written. The framework's top-level
// handler turns m_cause into the user's text, so the cause names stay as they are.
class CFileException : public std::exception {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException(Cause cause, QString strFileName = QString());

    const char* what() const noexcept override;

    Cause m_cause;
    QString m_strFileName;

private:
    QByteArray m_what;
};

// The small file object of the readers and writers: every failure raises CFileException.
// A file opened for writing is written beside its target and only replaces it on Close, so a write that
// fails or is abandoned never destroys the file that was there.
class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
    };

    CFile();
    // Opens at once; raises like Open.
    CFile(const QString& strFileName, unsigned nOpenFlags);
    // An open file that was never closed is given up: a written file leaves its target as it was.
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeRead, or modeCreate | modeWrite (the target is replaced on Close). Raises fileNotFound,
    // badPath, accessDenied or genericException, with the path.
    void Open(const QString& strFileName, unsigned nOpenFlags);
    // From the beginning of the file. A position before the start raises badSeek; past the end is fine.
    void Seek(qint64 nOffset);
    // The number of bytes read: fewer than asked at the end of the file. A failed read raises.
    qint64 Read(void* pBuffer, qint64 nCount);
    // Writes all the bytes or raises.
    void Write(const void* pBuffer, qint64 nCount);
    qint64 GetLength() const;
    // A written file replaces its target here; raises when it cannot.
    void Close();
    // Gives up a written file: the target stays as it was. Never raises.
    void Abort();

    bool IsOpen() const { return m_pDevice != nullptr; }
    const QString& GetFilePath() const { return m_strFileName; }

private:
    [[noreturn]] void Raise(CFileException::Cause cause) const;
    [[noreturn]] void RaiseFromDevice(CFileException::Cause fallback) const;

    std::unique_ptr<QFileDevice> m_pDevice;
    QString m_strFileName;
    bool m_bWriting = false;
};
