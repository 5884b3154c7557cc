#pragma once

#include "CliResult.h"
#include "StagingFolder.h"

#include <QByteArray>
#include <QString>

// An input as the engine reads it: opened once by its name, then read through that descriptor, so
// that the engine's several reads (the type, the declared sizes, the pictures) see one file. What
// cannot be read twice (standard input, a FIFO, a device) is copied once into a temporary file.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // "-" is standard input. A failure says why.
    CliStatus Open(const QByteArray& name);

    const QString& Path() const { return m_path; }
    // The name as the user gave it, for the report.
    QString Name() const;
    const QString& LowerExt() const { return m_lowerExt; }
    qint64 Size() const;
    // The engine's texts name the file by the path it was given; the user knows it by its name.
    QString Named(QString text) const;

private:
    CliStatus spool(int from, const QString& strWhat);

    QByteArray m_name;
    QString m_path;
    QString m_lowerExt;
    int m_fd = -1;
    StagingFolder m_spool;
};
