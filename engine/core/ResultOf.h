#pragma once

#include "engine/core/FileResult.h"

#include <QString>
#include <QtGlobal>

#include <utility>

// What an engine function gives when it can fail with a reason: its value, or the FileResult that
// says why there is none. A function with nothing to give returns the FileResult itself, so both
// read the same way: Ok(), then Value() or Sentence()/Reason().
//
// On failure the value is T's empty one (an empty QByteArray, a null QImage), so a caller that only
// passes the bytes on still sees nothing there.
template <typename T>
class ResultOf {
public:
    ResultOf(T value)
        : m_value(std::move(value))
    {
    }
    ResultOf(FileResult failure)
        : m_outcome(std::move(failure))
    {
        Q_ASSERT(!m_outcome.Ok());
    }
    // A failure told by its sentence alone (an encoder's or a parser's own words).
    static ResultOf Failed(QString strSentence)
    {
        return ResultOf(FileResult::Failure(std::move(strSentence)));
    }
    static ResultOf Failed(LoadError reason, QString strSentence = QString())
    {
        return ResultOf(FileResult::Failure(reason, QString(), std::move(strSentence)));
    }

    bool Ok() const { return m_outcome.Ok(); }
    explicit operator bool() const { return Ok(); }

    const T& Value() const& { return m_value; }
    T& Value() & { return m_value; }
    T&& Value() && { return std::move(m_value); }
    const T* operator->() const { return &m_value; }

    // Ok when there is a value; otherwise why not.
    const FileResult& Outcome() const { return m_outcome; }
    LoadError Reason() const { return m_outcome.Reason(); }
    const QString& Sentence() const { return m_outcome.Sentence(); }

private:
    T m_value {};
    FileResult m_outcome;
};
