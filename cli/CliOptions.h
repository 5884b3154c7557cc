#pragma once

#include "engine/formats/StereoExport.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the command line asks for.
struct CliOptions {
    enum class Progress { Auto, On, Off };

    // Names as the file system's bytes; "-" is standard input, and with -o standard output.
    QByteArray output; // -o
    QByteArray directory; // -d
    QList<QByteArray> inputs;
    const StereoExport::Format* pFormat = nullptr; // none: from the output's extension
    int nQuality = 95;
    bool bSwap = false;
    bool bAlign = false; // automatic alignment, before the turns, crop and offset
    std::optional<QPoint> shift;
    std::optional<QRect> crop;
    std::vector<bool> turns; // true for a clockwise quarter turn, in the order given
    QSize size; // invalid: the visible size
    int nJobs = 0; // 0: one per core
    qint64 nMemoryBytes = 0; // --memory; 0: the budget's default
    Progress progress = Progress::Auto;
    bool bNoStream = false; // --no-stream: always decode the whole pictures
};

namespace CliUsage {

enum class Outcome { Run, Help, Version, BadUsage };

// Parses the arguments (the program's name first), each read from its bytes by FileNames::FromBytes.
// On BadUsage *pError says what was wrong.
Outcome Parse(const QStringList& arguments, CliOptions& options, QString* pError);
QString Text();

} // namespace CliUsage
