#include "StreamedOutput.h"
#include "OptionEdits.h"

#include "engine/codec/ImageCodec.h"
#include "engine/formats/MpoReader.h"
#include "engine/formats/RecordedOffset.h"

bool CStreamedOutput::Prepare(const QString& strInput, const QString* pRight,
    StereoInterchange::Reader reader, const StereoExport::Output& output, const CliOptions& options)
{
    using StereoInterchange::Reader;
    const StereoExport::Format& format = *output.pFormat;
    // Alignment, turns and the depth edits need the whole pictures, and so does a report.
    if (options.bNoStream || options.bAlign || !options.turns.empty() || options.bReport
        || options.bMatchColour || options.floatWindow || options.windowRule
        || format.kind != StereoExport::Format::Picture || reader == Reader::StereoFile
        || reader == Reader::Vr180 || reader == Reader::Rgbd || reader == Reader::DepthPhoto)
        return false;
    ResultOf<QByteArray> file = ImageCodec::ReadFile(strInput);
    m_first = std::move(file).Value();
    if (pRight && file.Ok()) {
        file = ImageCodec::ReadFile(*pRight);
        m_second = std::move(file).Value();
    }
    if (!file.Ok()) {
        *this = CStreamedOutput();
        return false;
    }
    m_source = { m_first, m_second, !pRight && reader == Reader::CrossEyed };
    if (!pRight && reader == Reader::Mpo) {
        // Views of the file's bytes, as the multi-picture reader takes its pictures.
        const ResultOf<MpoReader::Pictures> pictures = MpoReader::PicturesOf(m_first);
        if (!pictures) {
            *this = CStreamedOutput();
            return false;
        }
        m_source.first = pictures->first;
        m_source.second = pictures->second;
    }
    // The metadata the whole-picture path writes: the eye shown first's (the second's for the picture
    // of the second eye alone), as written for the picture's size. One picture's eyes share its own.
    const Metadata left = Metadata::Read(m_source.first);
    const Metadata right = m_source.second.isEmpty() ? left : Metadata::Read(m_source.second);
    // A multi-picture file that records the offset between its eyes opens with it, as the pair's
    // loader opens it.
    StereoPairEdits opened;
    int nEyeWidth = 0, nEyeHeight = 0;
    if (!pRight && reader == Reader::Mpo && ImageCodec::PlainJpegSize(m_source.first, nEyeWidth, nEyeHeight))
        opened.m_nShiftX = RecordedOffset(left, right, nEyeWidth).value_or(0);
    m_edits = OptionEdits(options, opened);
    if (!StreamedConversion::CanStream(m_source, m_edits, output, options.size)) {
        *this = CStreamedOutput();
        return false;
    }
    m_output = output;
    m_nQuality = options.nQuality;
    const bool bSecondOnly = QLatin1String(format.name) == QLatin1String("right");
    const Metadata& metadata = bSecondOnly != options.bSwap ? right : left;
    const QSize size = StreamedConversion::OutputSize(m_source, m_edits, format);
    m_head = metadata.JpegHead(size.width(), size.height());
    return true;
}

FileResult CStreamedOutput::Write(const QString& strOutput) const
{
    if (!m_output.pFormat)
        return FileResult::Failure(QStringLiteral("this conversion cannot be streamed"), strOutput);
    return StreamedConversion::Convert(m_source, m_edits, m_output, m_nQuality, strOutput, m_head);
}

qint64 CStreamedOutput::HeldBytes() const
{
    if (!m_output.pFormat)
        return 0;
    return StreamedConversion::HeldBytes(m_source, m_edits, *m_output.pFormat) + m_first.size() + m_second.size();
}
