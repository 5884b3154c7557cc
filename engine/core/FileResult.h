#pragma once

#include "engine/core/FileException.h"
#include "engine/core/LoadError.h"

#include <QString>

// The outcome of a load or a write inside the engine: nothing when it worked; otherwise why, the file
// concerned and a sentence for whoever tells the user. The engine only records these; the view and
// the converter decide how to show them.
class FileResult {
public:
    FileResult() = default; // it worked

    static FileResult Failure(LoadError reason, QString strPath, QString strSentence = QString())
    {
        FileResult result;
        result.m_bOk = false;
        result.m_reason = reason;
        result.m_strPath = std::move(strPath);
        result.m_strSentence = std::move(strSentence);
        return result;
    }
    // A failure with no reason of its own (an encoder that gave nothing), told by its sentence alone.
    static FileResult Failure(QString strSentence, QString strPath = QString())
    {
        return Failure(LoadError::None, std::move(strPath), std::move(strSentence));
    }

    // A file that could not be opened, created or written: its cause, for the caller's own words.
    static FileResult FileError(const CFileException& e)
    {
        FileResult result = Failure(LoadError::None, e.m_strFileName);
        result.m_fileCause = e.m_cause;
        return result;
    }

    bool Ok() const { return m_bOk; }
    LoadError Reason() const { return m_reason; }
    const QString& Path() const { return m_strPath; }
    // Empty when the reason says it all.
    const QString& Sentence() const { return m_strSentence; }
    // CFileException::none unless the file itself failed (see FileError).
    CFileException::Cause FileCause() const { return m_fileCause; }
    // The file error again, for handlers that report CFileException.
    CFileException AsFileException() const { return CFileException(m_fileCause, m_strPath); }

private:
    bool m_bOk = true;
    LoadError m_reason = LoadError::None;
    QString m_strPath;
    QString m_strSentence;
    CFileException::Cause m_fileCause = CFileException::none;
};
