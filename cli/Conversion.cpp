#include "Conversion.h"

#include "engine/align/AutoAlign.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/FileException.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/StereoPair.h"

#include <QDir>
#include <QFileInfo>

#include <new>

namespace {

QString causeText(const CFileException& e)
{
    switch (e.m_cause) {
    case CFileException::fileNotFound:
        return QStringLiteral("no such file");
    case CFileException::badPath:
        return QStringLiteral("%1: no such folder").arg(e.m_strFileName);
    case CFileException::accessDenied:
        return QStringLiteral("%1: permission denied").arg(e.m_strFileName);
    case CFileException::diskFull:
        return QStringLiteral("%1: the disk is full").arg(e.m_strFileName);
    default:
        return QStringLiteral("%1: cannot be read or written").arg(e.m_strFileName);
    }
}

// The visible eye size left by a crop and an offset must be at least one pixel.
bool applyEdits(CStereoPair& pair, const CliOptions& options, QString* pError)
{
    pair.m_bSwap = options.bSwap;
    if (options.bAlign) {
        switch (AutoAlign::Align(pair).outcome) {
        case AlignResult::kAligned:
            break;
        case AlignResult::kTooFewFeatures:
            *pError = QStringLiteral("cannot be aligned: too little detail to match");
            return false;
        case AlignResult::kNoMemory:
            *pError = QStringLiteral("too large for the memory to align");
            return false;
        default:
            *pError = QStringLiteral("cannot be aligned: too few matches agree");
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

bool report(QString error, const QStringList& messages, QString* pError)
{
    if (!messages.isEmpty())
        error += QStringLiteral(" (%1)").arg(messages.join(QStringLiteral("; ")));
    if (pError)
        *pError = error;
    return false;
}

// The engine's writer shows its messages; here they belong to the conversion that runs on this thread.
thread_local QStringList* tMessages = nullptr;

} // namespace

bool Convert(const ConversionJob& job, const CliOptions& options, QString* pError)
{
    static const bool installed = [] {
        EngineMessages::SetMessageBoxFunction([](const QString& text) {
            if (tMessages)
                tMessages->append(text);
        });
        return true;
    }();
    (void)installed;
    QStringList messages;
    tMessages = &messages;
    struct Reset {
        ~Reset() { tMessages = nullptr; }
    } reset;

    QString error;
    bool ok = false;
    try {
        const StereoExport::Format& format = FormatFor(job.output, options);
        // Read once here: the file's head tells a multi-picture file from the rest.
        const StereoInterchange::Reader reader = job.right.isEmpty() ? StereoInterchange::ReaderFor(job.input)
                                                                     : StereoInterchange::Reader::SideBySide;
        if (job.right.isEmpty() && !options.bAlign && !options.crop && !options.shift && options.turns.empty()
            && format.kind != StereoExport::Format::StereoFile
            && reader != StereoInterchange::Reader::StereoFile) {
            // Nothing to edit but the eyes' order: the eyes go from the decoded picture to the output
            // without the rasters and the composite of a pair.
            QImage left, right;
            Metadata leftMetadata, rightMetadata;
            ok = StereoInterchange::ReadEyes(
                     job.input, reader, left, right, &error, &leftMetadata, &rightMetadata)
                == LoadError::None;
            if (ok && options.bSwap) {
                std::swap(left, right);
                std::swap(leftMetadata, rightMetadata);
            }
            ok = ok
                && StereoExport::WriteEyes(std::move(left), std::move(right), job.output, format,
                    options.size.width(), options.size.height(), options.nQuality, &error, leftMetadata,
                    rightMetadata);
            return ok || report(error, messages, pError);
        }
        CStereoPair pair;
        CDC dc;
        ok = job.right.isEmpty() ? StereoInterchange::Load(pair, job.input, reader, &dc, &error)
                                 : StereoInterchange::LoadPair(pair, job.input, job.right, &dc, &error);
        ok = ok && applyEdits(pair, options, &error);
        const QSize size = options.size.isValid() ? options.size : QSize(pair.m_nOutWidth, pair.m_nOutHeight);
        ok = ok
            && StereoExport::Write(
                pair, job.output, format, size.width(), size.height(), options.nQuality, &error);
    } catch (const CFileException& e) {
        error = causeText(e);
        ok = false;
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("too large for the memory");
        ok = false;
    }
    return ok || report(error, messages, pError);
}

const StereoExport::Format& FormatFor(const QString& strOutput, const CliOptions& options)
{
    return options.pFormat ? *options.pFormat : StereoExport::ForPath(strOutput);
}

QString OutputInDirectory(const QString& strDirectory, const QString& strInput, const CliOptions& options)
{
    const StereoExport::Format& format
        = options.pFormat ? *options.pFormat : *StereoExport::Find(QStringLiteral("sbs"));
    return QDir(strDirectory)
        .filePath(
            QFileInfo(strInput).completeBaseName() + QLatin1Char('.') + QLatin1String(format.extension));
}
