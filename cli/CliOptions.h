#pragma once

#include "engine/align/DisplayDepth.h"
#include "engine/align/StereoWindow.h"
#include "engine/export/StereoExport.h"
#include "engine/pair/FloatingWindow.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// --float-window: masks just wide enough for what the frame's edges cut, or masks given by hand.
struct FloatWindowOption {
    bool bAutomatic = true;
    FloatingWindow mask; // by hand
};

// What the command line asks for.
struct CliOptions {
    enum class Progress { Auto, On, Off };

    // Names as the file system's bytes; "-" is standard input, and with -o standard output.
    QByteArray output; // -o
    QByteArray directory; // -d
    QList<QByteArray> inputs;
    const StereoExport::Format* pFormat = nullptr; // none: from the output's extension
    int nQuality = 95;
    int nFrameMs = Wiggle::kDefaultFrameMs; // --frame-ms: each eye's time in a wiggle
    bool bSwap = false;
    bool bAlign = false; // automatic alignment, before the turns, crop and offset
    std::optional<QPoint> shift;
    std::optional<QRect> crop;
    std::vector<bool> turns; // true for a clockwise quarter turn, in the order given
    QSize size; // invalid: the visible size
    int nJobs = 0; // 0: one per core
    qint64 nMemoryBytes = 0; // --memory; 0: the budget's default
    Progress progress = Progress::Auto;
    bool bMatchColour = false; // the right eye's tones to the left eye's, before every other edit
    std::optional<FloatWindowOption> floatWindow; // after the other edits
    bool bReport = false; // a JSON line per input on standard output; alone, no picture is written
    bool bNoStream = false; // --no-stream: always decode the whole pictures
    bool bPairs = false; // --pairs: the inputs two by two, each a left and a right picture
    // --pairs=names, --pairs=time: the pairs found among the inputs in any order
    enum class FindPairs { No, ByNames, ByTime };
    FindPairs findPairs = FindPairs::No;
    std::optional<DisplayProfile> display; // --display: the report judges the depth for it too
    // --window: the rule the stereo window is set by (after --align, or alone); none: --align's own
    std::optional<WindowSetting::Rule> windowRule;
    bool bRgbdInput = false; // --input rgbd: each input is a colour eye with its depth beside it
    int nDepthBudgetPermille = 30; // --depth-budget: the right eye drawn from a depth shifts this far
};

namespace CliUsage {

enum class Outcome { Run, Help, Version, BadUsage };

// What the arguments asked for: the options to run with, or on BadUsage what was wrong.
struct Parsed {
    Outcome outcome = Outcome::Run;
    CliOptions options;
    QString error;
};

// Parses the arguments (the program's name first), each read from its bytes by FileNames::FromBytes.
Parsed Parse(const QStringList& arguments);
QString Text();

} // namespace CliUsage
