#include "Conversion.h"
#include "FileNames.h"
#include "Report.h"
#include "StagingFolder.h"
#include "StreamedOutput.h"

#include "engine/align/AutoAlign.h"
#include "engine/align/ColourMatch.h"
#include "engine/align/DepthMeasurement.h"
#include "engine/align/DepthReport.h"
#include "engine/align/FloatingWindowFit.h"
#include "engine/align/StereoWindow.h"
#include "engine/codec/Metadata.h"
#include "engine/core/FileException.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ReasonWords.h"
#include "engine/core/WarningLog.h"
#include "engine/formats/DeclaredSize.h"
#include "engine/formats/DepthMap.h"
#include "engine/formats/RecordedOffset.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A writer's failure in the converter's words: the file's own cause, else the writer's sentence.
QString resultText(const FileResult& result)
{
    return result.FileCause() != CFileException::none ? ReasonWords::Of(result.FileCause(), result.Path())
                                                      : result.Sentence();
}

// The visible eye size left by a crop and an offset must be at least one pixel. *pAlign receives
// what --align did; with --report a refused alignment is reported rather than failed. measured
// receives what --window measured, for the report when it still fits.
bool applyEdits(CStereoPair& pair, const CliOptions& options, AlignResult* pAlign, DepthMeasurement& measured,
    QString* pError)
{
    if (options.bMatchColour && ColourMatch::MatchRightEye(pair).outcome == ColourMatch::Result::kNoMemory) {
        *pError = QStringLiteral("too large for the memory to match the colours");
        return false;
    }
    pair.m_bSwap = options.bSwap;
    if (options.bAlign) {
        RightEyeState asCame;
        *pAlign = AutoAlign::Align(pair, &asCame);
        // A result judged off is no alignment: reported, the pair is reported as it came.
        if (pAlign->outcome == AlignResult::kJudgedOff && options.bReport)
            AutoAlign::Restore(pair, asCame);
        if (!pAlign->Aligned() && !options.bReport) {
            // The engine's sentence without its closing stop, after the input's name.
            QString text = pAlign->Text().english ? pAlign->English() : QStringLiteral("cannot be aligned");
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
            text.replace(0, 1, text.at(0).toLower());
            *pError = text;
            return false;
        }
    }
    // --align sets the nearest rule's window; another rule, or the window alone, is set after it.
    const bool bAligned = options.bAlign && pAlign->Aligned();
    if (options.windowRule && (!options.bAlign || bAligned)
        && (*options.windowRule != WindowSetting::kNearest || !options.bAlign)) {
        WindowSetting setting;
        setting.rule = *options.windowRule;
        measured = DepthMeasurement::Measure(pair);
        const StereoWindow::Result set = StereoWindow::Set(pair, setting, &measured);
        if (!set.Set() && !options.bReport) {
            *pError = set.outcome == StereoWindow::Result::kNoMemory
                ? QStringLiteral("too large for the memory to set the stereo window")
                : QStringLiteral("too little of the picture matched to set the stereo window");
            return false;
        }
    }
    for (bool clockwise : options.turns) {
        const quint64 before = pair.Generation();
        clockwise ? pair.RotateRight() : pair.RotateLeft();
        if (pair.Generation() == before) {
            *pError = QStringLiteral("too large for the memory to turn");
            return false;
        }
    }
    if (options.crop) {
        const QRect eye(0, 0, pair.m_nWidth, pair.m_nHeight);
        if (!eye.contains(*options.crop)) {
            *pError = QStringLiteral("the crop reaches outside the %1x%2 eye")
                          .arg(pair.m_nWidth)
                          .arg(pair.m_nHeight);
            return false;
        }
        pair.m_nCropX = options.crop->x();
        pair.m_nCropY = options.crop->y();
        pair.m_nCropWidth = options.crop->width();
        pair.m_nCropHeight = options.crop->height();
    }
    if (options.shift) {
        pair.m_nShiftX = options.shift->x();
        pair.m_nShiftY = options.shift->y();
    }
    if (options.crop || options.shift)
        pair.Compose();
    if (pair.m_nOutWidth <= 0 || pair.m_nOutHeight <= 0) {
        *pError = QStringLiteral("the offset leaves nothing visible");
        return false;
    }
    return true;
}

// The floating window goes last: it is fitted to the frame the other edits left. The measurement is
// kept for the report.
void applyFloatingWindow(CStereoPair& pair, const CliOptions& options, DepthMeasurement& measured)
{
    if (!options.floatWindow)
        return;
    if (options.floatWindow->bAutomatic) {
        if (!measured.FitsPair(pair))
            measured = DepthMeasurement::Measure(pair);
        pair.m_floatingWindow = FloatingWindowFit::Automatic(pair, measured);
    } else {
        pair.m_floatingWindow = options.floatWindow->mask;
    }
    pair.Compose();
}

// A file whose headers tell no size is judged by its size times this: a compressed picture rarely
// holds more than 8 pixels a byte, and a pair takes 8 bytes for each pixel of its picture.
constexpr qint64 kUnknownSizeFactor = 64;

bool writeAll(int fd, const char* p, qint64 n)
{
    while (n > 0) {
        const ssize_t written = write(fd, p, size_t(n));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        n -= written;
    }
    return true;
}

// An input as the engine reads it: opened once by its name, then read through that descriptor, so
// that the engine's several reads (the type, the declared sizes, the pictures) see one file. What
// cannot be read twice (standard input, a FIFO, a device) is copied once into a temporary file.
class InputFile {
public:
    ~InputFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    // False with *pReason saying why.
    bool Open(const QByteArray& name, QString* pReason)
    {
        m_name = name;
        if (name == "-")
            return spool(STDIN_FILENO, QStringLiteral("standard input"), pReason);
        m_lowerExt = QString::fromUtf8(FileNames::Extension(name)).toLower();
        int fd;
        do
            fd = open(name.constData(), O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        struct stat info = {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            *pReason = errno == ENOENT ? StereoInterchange::Reason(LoadError::NotFound)
                                       : StereoInterchange::Reason(LoadError::CannotRead);
            if (fd >= 0)
                close(fd);
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            close(fd);
            *pReason = StereoInterchange::Reason(LoadError::IsFolder);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            const bool ok = spool(fd, QStringLiteral("the input"), pReason);
            close(fd);
            return ok;
        }
        m_fd = fd;
        m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
        return true;
    }

    const QString& Path() const { return m_path; }
    // The name as the user gave it, for the report.
    QString Name() const { return FileNames::Display(m_name); }
    const QString& LowerExt() const { return m_lowerExt; }
    qint64 Size() const { return QFileInfo(m_path).size(); }
    // The engine's texts name the file by the path it was given; the user knows it by its name.
    QString Named(QString text) const
    {
        return m_path.isEmpty() ? text : text.replace(m_path, FileNames::Display(m_name));
    }

private:
    bool spool(int from, const QString& strWhat, QString* pReason)
    {
        if (!m_spool.Create(QFile::encodeName(QDir::tempPath()))) {
            *pReason = QStringLiteral("%1 cannot be kept: %2").arg(strWhat, ReasonWords::OfErrno(errno));
            return false;
        }
        const QByteArray path = m_spool.Path() + "stdin";
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool ok = fd >= 0;
        QByteArray head;
        char buffer[65536];
        while (ok) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (head.size() < 32)
                head += QByteArray(buffer, int(std::min<ssize_t>(n, 32)));
            ok = writeAll(fd, buffer, n);
        }
        if (fd >= 0 && close(fd) != 0)
            ok = false;
        if (!ok) {
            *pReason = QStringLiteral("%1 cannot be kept: %2").arg(strWhat, ReasonWords::OfErrno(errno));
            return false;
        }
        // No name to tell the type by: a stereo photo file shows its first record's tag.
        if (head.mid(18, 4) == "VZPL")
            m_lowerExt = QStringLiteral("vzp");
        m_path = QFile::decodeName(path);
        return true;
    }

    QByteArray m_name;
    QString m_path;
    QString m_lowerExt;
    int m_fd = -1;
    StagingFolder m_spool;
};

// Where the output goes: the file a name (or a link) leads to, refused when it is one of the inputs
// or not a regular file.
struct OutputTarget {
    QByteArray path; // after links
    bool bExists = false;
    mode_t mode = 0;
};

bool resolveOutput(
    const QByteArray& name, const std::vector<FileIdentity>& inputs, OutputTarget& target, QString* pReason)
{
    target.path = name;
    struct stat info = {};
    if (lstat(name.constData(), &info) != 0)
        return true; // a new name; a missing folder shows when the file is made
    const bool bLink = S_ISLNK(info.st_mode);
    char resolved[PATH_MAX];
    if (bLink && stat(name.constData(), &info) != 0) {
        *pReason = QStringLiteral("a link to nothing");
        return false;
    }
    const bool bResolved = realpath(name.constData(), resolved) != nullptr;
    if (bLink && !bResolved) {
        *pReason = QStringLiteral("a link to nothing");
        return false;
    }
    if (bLink)
        target.path = resolved;
    const FileIdentity output { info.st_dev, info.st_ino, bResolved ? QByteArray(resolved) : QByteArray() };
    if (std::any_of(inputs.begin(), inputs.end(),
            [&](const FileIdentity& input) { return CouldBeOneFile(input, output); })) {
        *pReason = QStringLiteral("is one of the inputs");
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *pReason = QStringLiteral("a folder, not a file");
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *pReason = QStringLiteral("not a regular file (use -o - for standard output)");
        return false;
    }
    if (access(target.path.constData(), W_OK) != 0) {
        *pReason = ReasonWords::OfErrno(errno);
        return false;
    }
    target.bExists = true;
    target.mode = info.st_mode & 07777;
    return true;
}

// The name the engine writes in the staging folder, with the extension that picks the encoding.
QString stagedName(const QByteArray& output, const StereoExport::Format& format)
{
    QByteArray ext = output == "-" ? QByteArray(format.extension) : FileNames::Extension(output);
    if (QFile::encodeName(QFile::decodeName(ext)) != ext)
        ext.clear();
    return ext.isEmpty() ? QStringLiteral("output") : QStringLiteral("output.") + QFile::decodeName(ext);
}

// Moves the finished file from the staging folder to its place, or copies it to standard output.
bool publish(const QByteArray& staged, const QString& stagedForQt, const QByteArray& output,
    const OutputTarget& target, QString* pReason)
{
    if (output == "-") {
        QFile file(stagedForQt);
        bool ok = file.open(QIODevice::ReadOnly);
        while (ok && !file.atEnd()) {
            const QByteArray block = file.read(1 << 20);
            ok = !block.isEmpty() && writeAll(STDOUT_FILENO, block.constData(), block.size());
        }
        if (!ok)
            *pReason = QStringLiteral("standard output cannot be written");
        return ok;
    }
    // A file written over keeps its permissions.
    if (target.bExists)
        chmod(staged.constData(), target.mode);
    if (rename(staged.constData(), target.path.constData()) != 0) {
        *pReason = ReasonWords::OfErrno(errno);
        return false;
    }
    return true;
}

// The memory the job's pictures will need, from the headers; a guess from the file size when they
// tell nothing.
qint64 declaredBytes(const InputFile& input, const InputFile* pRight, StereoInterchange::Reader reader)
{
    qint64 bytes = pRight ? DeclaredSize::PairBytes(input.Path(), pRight->Path())
                          : DeclaredSize::PairBytes(input.Path(), reader);
    if (bytes >= 0)
        return bytes;
    const qint64 fileBytes = input.Size() + (pRight ? pRight->Size() : 0);
    return std::min(fileBytes * kUnknownSizeFactor, MemoryBudget::LoadLimit());
}

// A HEVC encode holds about 8 bytes for each pixel of the eye it encodes beyond the pair (its source
// and reconstructed pictures and its analysis): a 12000 x 4000 side-by-side JPEG written as HEIC peaks
// near 22 bytes an eye pixel, the pair being counted at 16.
constexpr qint64 kHeicEncoderBytesPerPixel = 8;

// What the job's encoder holds on top of its pictures, for the output eye size (the declared eyes'
// when no size is given).
qint64 encoderBytes(const StereoExport::Format& format, const CliOptions& options, qint64 nPairBytes)
{
    if (format.kind != StereoExport::Format::Heic || nPairBytes < 0)
        return 0;
    const qint64 pixels = options.size.isValid() && !options.size.isEmpty()
        ? qint64(options.size.width()) * options.size.height()
        : nPairBytes / 16;
    return pixels > std::numeric_limits<qint64>::max() / kHeicEncoderBytesPerPixel
        ? std::numeric_limits<qint64>::max()
        : pixels * kHeicEncoderBytesPerPixel;
}

// strOutput empty: nothing is written (--report alone). *pReport receives the report's line.
bool convertFiles(const InputFile& input, const InputFile* pRight, const QString& strOutput,
    const StereoExport::Output& output, StereoInterchange::Reader reader, const CliOptions& options,
    const CWarningLog& log, QString* pError, QByteArray* pReport)
{
    const StereoExport::Format& format = *output.pFormat;
    if (!pRight && !options.bAlign && !options.crop && !options.shift && options.turns.empty()
        && !options.bReport && !options.bMatchColour && !options.floatWindow && !options.windowRule
        && format.kind != StereoExport::Format::StereoFile
        && reader != StereoInterchange::Reader::StereoFile) {
        // Nothing to edit but the eyes' order: the eyes go from the decoded picture to the output
        // without the rasters and the composite of a pair.
        QImage left, right;
        Metadata leftMetadata, rightMetadata;
        const FileResult read
            = StereoInterchange::ReadEyes(input.Path(), reader, left, right, &leftMetadata, &rightMetadata);
        if (!read.Ok()) {
            *pError = StereoInterchange::Reason(read);
            return false;
        }
        // A file that records an offset between its eyes opens with it as the pair's: the pair's way.
        const bool recorded
            = (reader == StereoInterchange::Reader::Mpo || reader == StereoInterchange::Reader::Heif)
            && RecordedOffset(leftMetadata, rightMetadata, left.width());
        if (!recorded) {
            if (options.bSwap) {
                std::swap(left, right);
                std::swap(leftMetadata, rightMetadata);
            }
            const FileResult written = StereoExport::WriteEyes(std::move(left), std::move(right), strOutput,
                output, options.size.width(), options.size.height(), options.nQuality, leftMetadata,
                rightMetadata, options.nFrameMs);
            if (!written.Ok())
                *pError = resultText(written);
            return written.Ok();
        }
    }
    CStereoPair pair;
    CDC dc;
    if (pRight) {
        const FileResult loaded = PairLoading::LoadPair(pair, input.Path(), pRight->Path(), &dc);
        if (!loaded.Ok()) {
            *pError = QStringLiteral("%1: %2").arg(loaded.Path(), StereoInterchange::Reason(loaded.Reason()));
            return false;
        }
    } else if (const FileResult loaded = PairLoading::Load(pair, input.Path(), reader, &dc);
               !loaded.Ok()) {
        *pError = StereoInterchange::Reason(loaded);
        return false;
    }
    AlignResult align;
    DepthMeasurement measured;
    if (!applyEdits(pair, options, &align, measured, pError))
        return false;
    applyFloatingWindow(pair, options, measured);
    // The report is judged on the pair as edited, and written once the output has said what it left out.
    DepthReport judged;
    if (options.bReport) {
        if (!measured.FitsPair(pair))
            measured = DepthMeasurement::Measure(pair);
        judged = DepthReport::Judge(pair, measured);
    }
    const auto report = [&] {
        if (!options.bReport)
            return;
        const QJsonValue name
            = pRight ? QJsonValue(QJsonArray { input.Name(), pRight->Name() }) : QJsonValue(input.Name());
        std::optional<DisplayJudgement> display;
        if (options.display)
            display = DisplayJudgement::Judge(judged, *options.display, pair);
        *pReport = Report::Line(
            name, options.bAlign ? &align : nullptr, judged, log.Texts(), display ? &*display : nullptr);
    };
    if (strOutput.isEmpty())
        return report(), true;
    const QSize size = options.size.isValid() ? options.size : QSize(pair.m_nOutWidth, pair.m_nOutHeight);
    const FileResult written = StereoExport::Write(
        pair, strOutput, output, size.width(), size.height(), options.nQuality, options.nFrameMs);
    if (written.Ok())
        return report(), true;
    *pError = resultText(written);
    if (written.FileCause() != CFileException::none)
        return false;
    // The stereo photo file's writer says in its own words what failed for each eye.
    QStringList messages;
    for (const FileResult& error : pair.LastWriteErrors())
        messages << error.Sentence();
    if (!messages.isEmpty())
        *pError += QStringLiteral(" (%1)").arg(messages.join(QStringLiteral("; ")));
    return false;
}

} // namespace

std::vector<FileIdentity> InputIdentities(const CliOptions& options)
{
    std::vector<FileIdentity> identities;
    for (const QByteArray& input : options.inputs) {
        struct stat info = {};
        if (input == "-") {
            // A file given as standard input has the name it was opened by.
            char name[PATH_MAX];
            const ssize_t length = readlink("/proc/self/fd/0", name, sizeof name);
            const QByteArray path
                = length > 0 && name[0] == '/' ? QByteArray(name, int(length)) : QByteArray();
            if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode))
                identities.push_back(
                    { info.st_dev, info.st_ino, path.endsWith(" (deleted)") ? QByteArray() : path });
        } else if (stat(input.constData(), &info) == 0) {
            char resolved[PATH_MAX];
            identities.push_back({ info.st_dev, info.st_ino,
                realpath(input.constData(), resolved) ? QByteArray(resolved) : QByteArray() });
        }
    }
    return identities;
}

bool CouldBeOneFile(const FileIdentity& input, const FileIdentity& output)
{
    if (input.device == output.device && input.inode == output.inode)
        return true;
    if (input.device != output.device || input.path.isEmpty() || output.path.isEmpty()
        || FileNames::FoldedCase(input.path) != FileNames::FoldedCase(output.path))
        return false;
    return FoldsCase(FileNames::Folder(output.path));
}

bool FoldsCase(const QByteArray& folder)
{
    StagingFolder probe;
    if (!probe.Create(folder))
        return true;
    QByteArray path = probe.Path();
    path.chop(1);
    const qsizetype name = path.lastIndexOf('/') + 1;
    path = path.left(name) + path.mid(name).toUpper();
    struct stat info = {};
    return lstat(path.constData(), &info) == 0;
}

bool Convert(const ConversionJob& job, const CliOptions& options, const std::vector<FileIdentity>& inputs,
    ConversionFailure* pFailure, QByteArray* pReport, QStringList* pWarnings)
{
    // Whatever the engine makes up or leaves out on the way, on this thread or the pool's.
    CWarningLog log;
    struct Handover {
        const CWarningLog& log;
        QStringList* pWarnings;
        ~Handover()
        {
            if (pWarnings)
                *pWarnings = log.Texts();
        }
    } handover { log, pWarnings };
    auto fail = [&](const QByteArray& name, const QString& reason) {
        if (pFailure)
            *pFailure = { name, reason };
        return false;
    };
    // The output first: a refused output costs no decoding.
    OutputTarget target;
    QString reason;
    const bool bWrites = !job.output.isEmpty();
    if (bWrites && job.output != "-" && !resolveOutput(job.output, inputs, target, &reason))
        return fail(job.output, reason);

    InputFile input, right;
    if (!input.Open(job.input, &reason))
        return fail(job.input, reason);
    if (!job.right.isEmpty() && !right.Open(job.right, &reason))
        return fail(job.right, reason);
    const InputFile* pRight = job.right.isEmpty() ? nullptr : &right;
    // An RGB-D picture cannot be told by its content: --input rgbd says so for every input, else its
    // name as the user gave it (the engine may see the input through its descriptor, nameless).
    StereoInterchange::Reader reader = StereoInterchange::Reader::SideBySide;
    if (!pRight)
        reader = options.bRgbdInput || DepthMap::IsRgbdName(FileNames::FromBytes(job.input))
            ? StereoInterchange::Reader::Rgbd
            : StereoInterchange::ReaderFor(input.Path(), input.LowerExt());

    // Rows straight from the decoders into the encoder where the output allows it.
    const StereoExport::Format& format = FormatFor(job.output, options);
    const QString outputName = stagedName(job.output, format);
    // What the file is written as, decided here once: the format and the encoding the name asks for.
    const StereoExport::Output output = StereoExport::OutputFor(outputName, format);
    CStreamedOutput streamed;
    const bool bStreamed
        = streamed.Prepare(input.Path(), pRight ? &pRight->Path() : nullptr, reader, output, options);

    // Jobs start only while what they hold fits the budget together: their pictures, or for a streamed
    // job its input files and rows. One that alone exceeds it never starts.
    // A HEIC output's encoder is counted too.
    MemoryBudget::Reservation reservation;
    qint64 held = bStreamed ? streamed.HeldBytes() : declaredBytes(input, pRight, reader);
    if (bWrites)
        held = qint64(std::min<quint64>(quint64(held) + quint64(encoderBytes(format, options, held)),
            quint64(std::numeric_limits<qint64>::max())));
    if (!reservation.Acquire(held))
        return fail(job.input, StereoInterchange::Reason(LoadError::TooLarge));

    QByteArray report;
    if (!bWrites) {
        QString error;
        bool ok = false;
        try {
            ok = convertFiles(input, pRight, QString(), StereoExport::OutputFor(QString(), FormatFor("x.sbs", options)),
                reader, options, log, &error, &report);
        } catch (const CFileException& e) {
            error = ReasonWords::Of(e.m_cause, e.m_strFileName);
        } catch (const std::bad_alloc&) {
            error = StereoInterchange::Reason(LoadError::TooLarge);
        }
        if (!ok)
            return fail(job.input, right.Named(input.Named(error)));
        if (pReport)
            *pReport = report;
        return true;
    }

    StagingFolder staging;
    const QByteArray folder
        = job.output == "-" ? QFile::encodeName(QDir::tempPath()) : FileNames::Folder(target.path);
    if (!staging.Create(folder))
        return fail(job.output, ReasonWords::OfErrno(errno));
    const QByteArray stagedFile = QFile::encodeName(outputName);
    const QByteArray staged = staging.Path() + stagedFile;
    const QString stagedForQt = staging.PathForQt(stagedFile);
    QString error;
    bool ok = false;
    try {
        if (bStreamed) {
            const FileResult written = streamed.Write(stagedForQt);
            ok = written.Ok();
            if (!ok)
                error = resultText(written);
        } else {
            ok = convertFiles(input, pRight, stagedForQt, output, reader, options, log, &error, &report);
        }
    } catch (const CFileException& e) {
        error = ReasonWords::Of(e.m_cause, e.m_strFileName);
    } catch (const std::bad_alloc&) {
        error = StereoInterchange::Reason(LoadError::TooLarge);
    }
    if (!ok) {
        error.replace(stagedForQt, FileNames::Display(job.output));
        return fail(job.input, right.Named(input.Named(error)));
    }
    if (!publish(staged, stagedForQt, job.output, target, &reason))
        return fail(job.output, reason);
    if (pReport)
        *pReport = report;
    return true;
}

const StereoExport::Format& FormatFor(const QByteArray& output, const CliOptions& options)
{
    return options.pFormat ? *options.pFormat : StereoExport::ForPath(QString::fromUtf8(output));
}

QByteArray OutputInDirectory(const QByteArray& directory, const QByteArray& input, const CliOptions& options)
{
    const StereoExport::Format& format
        = options.pFormat ? *options.pFormat : *StereoExport::Find(QStringLiteral("sbs"));
    QByteArray path = directory;
    if (!path.endsWith('/'))
        path += '/';
    return path + FileNames::BaseName(input) + '.' + format.extension;
}
