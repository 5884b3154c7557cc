#include "Conversion.h"
#include "EyesOnlyWrite.h"
#include "FileNames.h"
#include "InputFile.h"
#include "JobMemory.h"
#include "OutputNaming.h"
#include "OutputTarget.h"
#include "PairEdits.h"
#include "Report.h"
#include "StagingFolder.h"
#include "StreamedOutput.h"
#include "WriteErrorText.h"

#include "engine/align/AutoAlign.h"
#include "engine/align/DepthMeasurement.h"
#include "engine/align/DepthReport.h"
#include "engine/core/FileException.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ReasonWords.h"
#include "engine/core/WarningLog.h"
#include "engine/formats/DepthMap.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

const char* const kCancelled = "cancelled";

namespace {

// The pair's way: loaded whole, edited, judged for the report and written. strOutput empty: nothing is
// written (--report alone), and the report's line is the value.
CliResult<QByteArray> convertPair(const InputFile& input, const InputFile* pRight, const QString& strOutput,
    const StereoExport::Output& output, StereoInterchange::Reader reader, const CliOptions& options,
    const CWarningLog& log)
{
    using Result = CliResult<QByteArray>;
    if (!strOutput.isEmpty() && EyesOnlyWrite::Fits(pRight, *output.pFormat, reader, options))
        if (const std::optional<CliStatus> written = EyesOnlyWrite::Write(input, strOutput, output, reader, options))
            return written->Ok() ? Result() : Result::Failure(written->Reason());
    CStereoPair pair;
    if (pRight) {
        const FileResult loaded = PairLoading::LoadPair(pair, input.Path(), pRight->Path());
        if (!loaded.Ok())
            return Result::Failure(
                QStringLiteral("%1: %2").arg(loaded.Path(), StereoInterchange::Reason(loaded.Reason())));
    } else if (const FileResult loaded = PairLoading::Load(pair, input.Path(), reader); !loaded.Ok()) {
        return Result::Failure(StereoInterchange::Reason(loaded));
    }
    AlignResult align;
    DepthMeasurement measured;
    if (const CliStatus edited = PairEdits::Apply(pair, options, align, measured); !edited.Ok())
        return Result::Failure(edited.Reason());
    PairEdits::ApplyFloatingWindow(pair, options, measured);
    // The report is judged on the pair as edited, and written once the output has said what it left out.
    DepthReport judged;
    if (options.bReport) {
        if (!measured.FitsPair(pair))
            measured = DepthMeasurement::Measure(pair);
        judged = DepthReport::Judge(pair, measured);
    }
    const auto report = [&]() -> QByteArray {
        if (!options.bReport)
            return {};
        const QJsonValue name
            = pRight ? QJsonValue(QJsonArray { input.Name(), pRight->Name() }) : QJsonValue(input.Name());
        std::optional<DisplayJudgement> display;
        if (options.display)
            display = DisplayJudgement::Judge(judged, *options.display, pair);
        return Report::Line(
            name, options.bAlign ? &align : nullptr, judged, log.Texts(), display ? &*display : nullptr);
    };
    if (strOutput.isEmpty())
        return report();
    const QSize size = options.size.isValid() ? options.size : QSize(pair.m_nOutWidth, pair.m_nOutHeight);
    const FileResult written = StereoExport::Write(
        pair, strOutput, output, size.width(), size.height(), options.nQuality, options.nFrameMs);
    if (written.Ok())
        return report();
    QString error = WriteErrorText(written);
    if (written.FileCause() != CFileException::none)
        return Result::Failure(error);
    // The stereo photo file's writer says in its own words what failed for each eye.
    QStringList messages;
    for (const FileResult& failure : pair.LastWriteErrors())
        messages << failure.Sentence();
    if (!messages.isEmpty())
        error += QStringLiteral(" (%1)").arg(messages.join(QStringLiteral("; ")));
    return Result::Failure(error);
}

// Runs a step of the engine's, its throws said as the converter says failures.
template <typename Step>
CliResult<QByteArray> guarded(Step step)
{
    try {
        return step();
    } catch (const CFileException& e) {
        return CliResult<QByteArray>::Failure(ReasonWords::Of(e.m_cause, e.m_strFileName));
    } catch (const std::bad_alloc&) {
        return CliResult<QByteArray>::Failure(StereoInterchange::Reason(LoadError::TooLarge));
    }
}

} // namespace

ConversionResult Convert(const ConversionJob& job, const CliOptions& options, const std::vector<FileIdentity>& inputs,
    const std::atomic<bool>* pCancelled)
{
    ConversionResult result;
    // Whatever the engine makes up or leaves out on the way, on this thread or the pool's.
    CWarningLog log;
    auto fail = [&](const QByteArray& name, const QString& reason) {
        result.failedName = name;
        result.reason = reason;
        result.warnings = log.Texts();
        return result;
    };
    auto done = [&](const QByteArray& report) {
        result.report = report;
        result.warnings = log.Texts();
        return result;
    };
    // The output first: a refused output costs no decoding.
    OutputTarget target;
    const bool bWrites = !job.output.isEmpty();
    if (bWrites && job.output != "-") {
        const CliResult<OutputTarget> resolved = ResolveOutput(job.output, inputs);
        if (!resolved.Ok())
            return fail(job.output, resolved.Reason());
        target = resolved.Value();
    }

    InputFile input, right;
    if (const CliStatus opened = input.Open(job.input); !opened.Ok())
        return fail(job.input, opened.Reason());
    if (!job.right.isEmpty())
        if (const CliStatus opened = right.Open(job.right); !opened.Ok())
            return fail(job.right, opened.Reason());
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
    const QString outputName = StagedName(job.output, format);
    // What the file is written as, decided here once: the format and the encoding the name asks for.
    const StereoExport::Output output = StereoExport::OutputFor(outputName, format);
    CStreamedOutput streamed;
    const bool bStreamed
        = streamed.Prepare(input.Path(), pRight ? &pRight->Path() : nullptr, reader, output, options);

    // Jobs start only while what they hold fits the budget together: their pictures, or for a streamed
    // job its input files and rows. One that alone exceeds it never starts.
    // A HEIC output's encoder is counted too.
    MemoryBudget::Reservation reservation;
    qint64 held = bStreamed ? streamed.HeldBytes() : DeclaredBytes(input, pRight, reader);
    if (bWrites)
        held = qint64(std::min<quint64>(quint64(held) + quint64(EncoderBytes(format, options, held)),
            quint64(std::numeric_limits<qint64>::max())));
    if (!reservation.Acquire(held))
        return fail(job.input, StereoInterchange::Reason(LoadError::TooLarge));

    if (!bWrites) {
        const CliResult<QByteArray> judged = guarded([&] {
            return convertPair(input, pRight, QString(), StereoExport::OutputFor(FormatFor("x.sbs", options)),
                reader, options, log);
        });
        if (!judged.Ok())
            return fail(job.input, right.Named(input.Named(judged.Reason())));
        return done(judged.Value());
    }

    StagingFolder staging;
    const QByteArray folder
        = job.output == "-" ? QFile::encodeName(QDir::tempPath()) : FileNames::Folder(target.path);
    if (!staging.Create(folder))
        return fail(job.output, ReasonWords::OfErrno(errno));
    const QByteArray stagedFile = QFile::encodeName(outputName);
    const QByteArray staged = staging.Path() + stagedFile;
    const QString stagedForQt = staging.PathForQt(stagedFile);
    const CliResult<QByteArray> converted = guarded([&] {
        if (!bStreamed)
            return convertPair(input, pRight, stagedForQt, output, reader, options, log);
        const FileResult written = streamed.Write(stagedForQt);
        return written.Ok() ? CliResult<QByteArray>() : CliResult<QByteArray>::Failure(WriteErrorText(written));
    });
    if (!converted.Ok()) {
        QString error = converted.Reason();
        error.replace(stagedForQt, FileNames::Display(job.output));
        return fail(job.input, right.Named(input.Named(error)));
    }
    if (pCancelled && pCancelled->load())
        return fail(job.input, QLatin1String(kCancelled));
    if (const CliStatus published = Publish(staged, stagedForQt, job.output, target); !published.Ok())
        return fail(job.output, published.Reason());
    return done(converted.Value());
}
