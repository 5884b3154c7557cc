#pragma once

#include <QString>

#include <utility>
#include <variant>

// What a step of a conversion gives: its value, or the reason it failed in the converter's words
// (the message after the file's name).
template <typename T = std::monostate>
class CliResult {
public:
    CliResult(T value = T())
        : m_value(std::move(value))
    { }
    static CliResult Failure(QString strReason)
    {
        CliResult result;
        result.m_bOk = false;
        result.m_strReason = std::move(strReason);
        return result;
    }

    bool Ok() const { return m_bOk; }
    const T& Value() const { return m_value; }
    T& Value() { return m_value; }
    // Empty when it worked.
    const QString& Reason() const { return m_strReason; }

private:
    bool m_bOk = true;
    T m_value;
    QString m_strReason;
};

using CliStatus = CliResult<>;
