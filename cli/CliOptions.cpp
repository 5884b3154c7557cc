#include "engine/export/StereoExport.h"

#include "CliOptions.h"
#include "FileNames.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <functional>

namespace {

// One row per option: its names, the value it takes (empty for a switch), its line in the usage text
// and how it lands in the options. A new option is one more row.
struct OptionRow {
    QStringList names;
    QString valueName;
    QString help;
    // Gives false for a value it cannot take; switches get an empty value.
    std::function<bool(CliOptions&, const QString&)> apply;
    bool bRepeatable = false;
};

std::optional<std::vector<int>> numbers(const QString& text, const QString& separator, int nCount)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != nCount)
        return std::nullopt;
    std::vector<int> values;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}

// "auto", "L,R" or "LT,LB,RT,RB", widths in thousandths of the eye window's width.
bool parseFloatWindow(const QString& text, CliOptions& options)
{
    FloatWindowOption option;
    if (text == QLatin1String("auto")) {
        options.floatWindow = option;
        return true;
    }
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2 && parts.size() != 4)
        return false;
    std::vector<double> widths;
    for (const QString& part : parts) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        if (!ok || value < 0 || value > 500)
            return false;
        widths.push_back(value / 1000);
    }
    if (widths.size() == 2)
        widths = { widths[0], widths[0], widths[1], widths[1] };
    option.bAutomatic = false;
    option.mask = { widths[0], widths[1], widths[2], widths[3] };
    options.floatWindow = option;
    return true;
}

QString formatNames()
{
    QStringList names;
    for (const StereoExport::Format& format : StereoExport::Formats())
        names << QLatin1String(format.name);
    return names.join(QLatin1Char('|'));
}

const std::vector<OptionRow>& Rows()
{
    static const std::vector<OptionRow> rows = {
        { { QStringLiteral("format") }, formatNames(),
            QStringLiteral("default from OUTPUT's extension: .vzp .mpo .jps .heic, any other picture type:\n"
                           "sbs; with -d: the format's own extension, .jpg for the picture formats and\n"
                           ".gif for wiggle (the eyes in turn; .webp for an animated WebP); half-sbs and\n"
                           "half-over-under for 3D TVs, rows, columns and checkerboard for interleaved\n"
                           "3D monitors"),
            [](CliOptions& o, const QString& v) { return (o.pFormat = StereoExport::Find(v)) != nullptr; } },
        { { QStringLiteral("quality") }, QStringLiteral("N"),
            QStringLiteral("JPEG quality 1-100 (default 95); HEIC and WebP map it onto their encoders"),
            [](CliOptions& o, const QString& v) {
                bool ok = false;
                o.nQuality = v.toInt(&ok);
                return ok && o.nQuality >= 1 && o.nQuality <= 100;
            } },
        { { QStringLiteral("frame-ms") }, QStringLiteral("N"),
            QStringLiteral("each eye's time in a wiggle, in milliseconds (default 150)"),
            [](CliOptions& o, const QString& v) {
                bool ok = false;
                o.nFrameMs = v.toInt(&ok);
                return ok && o.nFrameMs >= 10 && o.nFrameMs <= 60000;
            } },
        { { QStringLiteral("swap") }, QString(), QStringLiteral("exchange the eyes"),
            [](CliOptions& o, const QString&) { return o.bSwap = true; } },
        { { QStringLiteral("align") }, QString(),
            QStringLiteral("align the eyes automatically (turn, scale and height of the right eye, or of\n"
                           "both and the lens, stereo window, crop), before the edits below; a pair that\n"
                           "cannot be aligned, or whose rows stay over 1.5 px apart, fails"),
            [](CliOptions& o, const QString&) { return o.bAlign = true; } },
        { { QStringLiteral("shift") }, QStringLiteral("X,Y"),
            QStringLiteral("the right eye's offset in pixels, across and down, as the arrow keys move it"),
            [](CliOptions& o, const QString& v) {
                const auto n = numbers(v, QStringLiteral(","), 2);
                if (n)
                    o.shift = QPoint((*n)[0], (*n)[1]);
                return n.has_value();
            } },
        { { QStringLiteral("crop") }, QStringLiteral("X,Y,W,H"),
            QStringLiteral("the crop rectangle in eye pixels"),
            [](CliOptions& o, const QString& v) {
                const auto n = numbers(v, QStringLiteral(","), 4);
                if (!n || (*n)[0] < 0 || (*n)[1] < 0 || (*n)[2] <= 0 || (*n)[3] <= 0)
                    return false;
                o.crop = QRect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
                return true;
            } },
        { { QStringLiteral("match-colour") }, QString(),
            QStringLiteral("match the right eye's tones to the left eye's, before the other edits"),
            [](CliOptions& o, const QString&) { return o.bMatchColour = true; } },
        { { QStringLiteral("float-window") }, QStringLiteral("auto|L,R|LT,LB,RT,RB"),
            QStringLiteral("a floating window, after the other edits: black masks on the left eye's left\n"
                           "edge and the right eye's right edge. auto: just wide enough for what the frame\n"
                           "cuts in front of the window; by hand: the widths in thousandths of the eye's\n"
                           "width, one per mask, or at its top and bottom (a tilted mask)"),
            [](CliOptions& o, const QString& v) { return parseFloatWindow(v, o); } },
        { { QStringLiteral("rotate") }, QStringLiteral("left|right"),
            QStringLiteral("a quarter turn of both eyes; repeatable, applied in order before crop/shift"),
            [](CliOptions& o, const QString& v) {
                if (v != QLatin1String("left") && v != QLatin1String("right"))
                    return false;
                o.turns.push_back(v == QLatin1String("right"));
                return true;
            },
            true },
        { { QStringLiteral("size") }, QStringLiteral("WxH"),
            QStringLiteral("output eye size (default: the visible size)"),
            [](CliOptions& o, const QString& v) {
                const auto n = numbers(v, QStringLiteral("x"), 2);
                if (!n || (*n)[0] <= 0 || (*n)[1] <= 0)
                    return false;
                o.size = QSize((*n)[0], (*n)[1]);
                return true;
            } },
        { { QStringLiteral("report") }, QString(),
            QStringLiteral("print a JSON line per input on standard output after its edits: alignment,\n"
                           "rows' error, depth budget, comfort, window violations, swapped or flat eyes;\n"
                           "without -o and -d nothing is written, the inputs are only judged"),
            [](CliOptions& o, const QString&) { return o.bReport = true; } },
        { { QStringLiteral("display") }, QStringLiteral("phone|monitor|tv|cinema|headset[:FOV]"),
            QStringLiteral("with --report, judge near and far also as angles on this display (1 degree in\n"
                           "front of and behind the screen, no divergence); a headset by its horizontal\n"
                           "field of view in degrees, else the picture's own, else 90"),
            [](CliOptions& o, const QString& v) {
                o.display = DisplayProfile::Parse(v);
                return o.display.has_value();
            } },
        { { QStringLiteral("window") }, QStringLiteral("nearest|frame"),
            QStringLiteral("set the stereo window by this rule (after --align, which uses nearest):\n"
                           "nearest: the nearest part at the window; frame: the nearest part the left and\n"
                           "right edges show at the window, or a floating window hiding what they cut,\n"
                           "whichever keeps more depth"),
            [](CliOptions& o, const QString& v) {
                if (v == QLatin1String("nearest"))
                    o.windowRule = WindowSetting::kNearest;
                else if (v == QLatin1String("frame"))
                    o.windowRule = WindowSetting::kFrame;
                return o.windowRule.has_value();
            } },
        { { QStringLiteral("pairs") }, QString(),
            QStringLiteral("take the inputs two by two, each a left and a right picture (with --report,\n"
                           "-d, --align; -d names each pair's output after its left picture);\n"
                           "--pairs=names: find the pairs among the inputs by their names (NAME_L and\n"
                           "NAME_R, NAME-left and NAME-right, NAMEL and NAMER, any case); --pairs=time: by\n"
                           "one camera's Exif time, at most 2 s apart, the earlier the left eye; a stereo\n"
                           "file is converted alone, a picture without a partner named and skipped"),
            [](CliOptions& o, const QString&) { return o.bPairs = true; } },
        { { QStringLiteral("jobs") }, QStringLiteral("N"),
            QStringLiteral("inputs converted at once with -d (default: the number of cores)"),
            [](CliOptions& o, const QString& v) {
                bool ok = false;
                o.nJobs = v.toInt(&ok);
                return ok && o.nJobs >= 1;
            } },
        { { QStringLiteral("memory") }, QStringLiteral("MB"),
            QStringLiteral("the memory the pictures of the inputs converted at once may take, in MiB\n"
                           "(default: half the physical memory); an input that needs more fails"),
            [](CliOptions& o, const QString& v) {
                bool ok = false;
                const qint64 n = v.toLongLong(&ok);
                if (!ok || n < 1 || n > (qint64(1) << 40))
                    return false;
                o.nMemoryBytes = n << 20;
                return true;
            } },
        { { QStringLiteral("input") }, QStringLiteral("rgbd"),
            QStringLiteral("read each input as RGB-D: the colour eye on the left half, its depth map\n"
                           "(white near) on the right; the right eye is drawn from the depth"),
            [](CliOptions& o, const QString& v) { return o.bRgbdInput = v == QLatin1String("rgbd"); } },
        { { QStringLiteral("depth-budget") }, QStringLiteral("N"),
            QStringLiteral("for inputs that hold one eye and its depth (RGB-D, GDepth, HEIC depth): the\n"
                           "nearest point's shift in the drawn right eye, in thousandths of the width\n"
                           "(0 to 200, default 30)"),
            [](CliOptions& o, const QString& v) {
                bool ok = false;
                o.nDepthBudgetPermille = v.toInt(&ok);
                return ok && o.nDepthBudgetPermille >= 0 && o.nDepthBudgetPermille <= 200;
            } },
        { { QStringLiteral("no-stream") }, QString(),
            QStringLiteral("decode the whole pictures even where the output could be written as the rows\n"
                           "are decoded (the same bytes, more memory and time)"),
            [](CliOptions& o, const QString&) { return o.bNoStream = true; } },
        { { QStringLiteral("progress") }, QString(), QString(),
            [](CliOptions& o, const QString&) {
                o.progress = CliOptions::Progress::On;
                return true;
            } },
        { { QStringLiteral("quiet") }, QString(),
            QStringLiteral("a progress line on standard error (default when it is a terminal) / none"),
            [](CliOptions& o, const QString&) {
                o.progress = CliOptions::Progress::Off;
                return true;
            } },
    };
    return rows;
}

QString rowLabel(const OptionRow& row)
{
    QString label = QStringLiteral("--") + row.names.first();
    if (!row.valueName.isEmpty())
        label += QLatin1Char(' ') + row.valueName;
    return label;
}

} // namespace

namespace CliUsage {

QString Text()
{
    QString text
        = QStringLiteral("usage: vizpair-cli [options] INPUT [RIGHT] -o OUTPUT      one stereo "
                         "picture (or a left and a right picture)\n"
                         "       vizpair-cli [options] -d DIR INPUT...              each INPUT to "
                         "DIR/<input's base name>.<ext>\n"
                         "       vizpair-cli [options] --report INPUT...            judge each INPUT, "
                         "write nothing\n"
                         "       vizpair-cli [options] --pairs LEFT RIGHT...        each LEFT and RIGHT "
                         "as one pair (with --report or -d DIR)\n"
                         "       vizpair-cli [options] --pairs=names|time INPUT...  the pairs found "
                         "among the INPUTs\n");
    const std::vector<OptionRow>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        QString label = rowLabel(rows[i]);
        // A switch with no text of its own shares the next row's line: "--progress / --quiet".
        while (rows[i].help.isEmpty() && i + 1 < rows.size())
            label += QStringLiteral(" / ") + rowLabel(rows[++i]);
        const QStringList lines = rows[i].help.split(QLatin1Char('\n'));
        const QString indent(21, QLatin1Char(' '));
        // The texts start in one column; a longer name takes two blanks, a much longer one a line.
        QString gap = QStringLiteral("  ");
        if (label.size() < 19)
            gap = QString(19 - label.size(), QLatin1Char(' '));
        else if (label.size() > 24)
            gap = QLatin1Char('\n') + indent;
        text += QStringLiteral("  ") + label + gap;
        text += lines.join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "  --help             this text\n"
        "  --version          the version\n"
        "INPUT - reads standard input (with -o; a stereo photo file, an MPO, else a side-by-side picture);\n"
        "-o - writes to standard output (--format is then required)\n"
        "exit status: 0 all written; 1 an input failed (a message naming it on standard error; the other\n"
        "inputs are still written; no partial file is ever left, and no input is ever written over);\n"
        "2 bad usage (with the usage text)\n");
    return text;
}

Parsed Parse(const QStringList& givenArguments)
{
    Parsed parsed;
    CliOptions& options = parsed.options;
    // --pairs alone is a switch; the parser takes no optional value, so --pairs=RULE is read here.
    QStringList arguments;
    QStringList pairRules;
    for (qsizetype i = 0; i < givenArguments.size(); ++i) {
        const QString& argument = givenArguments[i];
        if (argument == QLatin1String("--")) {
            arguments << givenArguments.mid(i);
            break;
        }
        if (i > 0 && argument.startsWith(QLatin1String("--pairs=")))
            pairRules << argument.mid(8);
        else
            arguments << argument;
    }
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption output(QStringLiteral("o"), QString(), QStringLiteral("OUTPUT"));
    const QCommandLineOption directory(QStringLiteral("d"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption help(QStringList { QStringLiteral("help"), QStringLiteral("h") });
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({ output, directory, help, version });
    std::vector<QCommandLineOption> tableOptions;
    for (const OptionRow& row : Rows()) {
        tableOptions.emplace_back(row.names, QString(), row.valueName);
        parser.addOption(tableOptions.back());
    }
    auto bad = [&parsed](const QString& text) {
        parsed.outcome = Outcome::BadUsage;
        parsed.error = text;
        return parsed;
    };
    auto outcome = [&parsed](Outcome what) {
        parsed.outcome = what;
        return parsed;
    };
    if (!parser.parse(arguments))
        return bad(parser.errorText());
    if (parser.isSet(help))
        return outcome(Outcome::Help);
    if (parser.isSet(version))
        return outcome(Outcome::Version);

    for (size_t i = 0; i < Rows().size(); ++i) {
        const OptionRow& row = Rows()[i];
        const QCommandLineOption& option = tableOptions[i];
        if (!parser.isSet(option))
            continue;
        const QStringList values
            = row.valueName.isEmpty() ? QStringList { QString() } : parser.values(option);
        if (values.size() > 1 && !row.bRepeatable)
            return bad(QStringLiteral("--%1 given more than once").arg(row.names.first()));
        for (const QString& value : values)
            if (!row.apply(options, value))
                return bad(QStringLiteral("--%1 cannot take \"%2\"").arg(row.names.first(), value));
    }
    if (!pairRules.isEmpty()) {
        if (pairRules.size() > 1 || options.bPairs)
            return bad(QStringLiteral("--pairs given more than once"));
        if (pairRules[0] == QLatin1String("names"))
            options.findPairs = CliOptions::FindPairs::ByNames;
        else if (pairRules[0] == QLatin1String("time"))
            options.findPairs = CliOptions::FindPairs::ByTime;
        else
            return bad(QStringLiteral("--pairs cannot take \"%1\"").arg(pairRules[0]));
    }
    if (parser.isSet(QStringLiteral("progress")) && parser.isSet(QStringLiteral("quiet")))
        return bad(QStringLiteral("--progress and --quiet exclude each other"));

    for (const QString& input : parser.positionalArguments())
        options.inputs << FileNames::ToBytes(input);
    if (parser.values(output).size() > 1 || parser.values(directory).size() > 1)
        return bad(QStringLiteral("one -o or one -d"));
    options.output = FileNames::ToBytes(parser.value(output));
    options.directory = FileNames::ToBytes(parser.value(directory));
    if (!options.output.isEmpty() && !options.directory.isEmpty())
        return bad(QStringLiteral("give either -o OUTPUT or -d DIR"));
    if (options.output.isEmpty() && options.directory.isEmpty() && !options.bReport)
        return bad(QStringLiteral("give either -o OUTPUT or -d DIR (or --report alone)"));
    if (options.inputs.isEmpty())
        return bad(QStringLiteral("no INPUT"));
    if (options.bPairs && options.inputs.size() % 2 != 0)
        return bad(QStringLiteral("--pairs takes the inputs two by two: %1 is an odd count")
                       .arg(options.inputs.size()));
    if (options.findPairs != CliOptions::FindPairs::No && !options.output.isEmpty())
        return bad(QStringLiteral("--pairs=names and --pairs=time write with -d DIR or judge with --report"));
    if (options.bRgbdInput
        && (options.bPairs || options.findPairs != CliOptions::FindPairs::No
            || (!options.output.isEmpty() && options.inputs.size() > 1)))
        return bad(QStringLiteral("--input rgbd reads single pictures, not pairs"));
    if (!options.output.isEmpty() && options.inputs.size() > 2)
        return bad(QStringLiteral("-o takes one INPUT, or a left and a right picture"));
    if (options.display && !options.bReport)
        return bad(QStringLiteral("--display judges for --report"));
    if (options.output == "-" && options.bReport)
        return bad(QStringLiteral("--report prints on standard output: -o - cannot share it"));
    if (options.output == "-" && !options.pFormat)
        return bad(QStringLiteral("-o - needs --format"));
    const qsizetype nStandardInputs = options.inputs.count(QByteArrayLiteral("-"));
    if (nStandardInputs > 0 && options.output.isEmpty())
        return bad(QStringLiteral("standard input (-) is read with -o only"));
    if (nStandardInputs > 1)
        return bad(QStringLiteral("standard input (-) can be read once"));
    return outcome(Outcome::Run);
}

} // namespace CliUsage
