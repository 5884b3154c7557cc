#pragma once

#include "engine/codec/JpegScanlineWriter.h"
#include "engine/core/FileResult.h"
#include "engine/pair/StereoPairEdits.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace StereoExport {
struct Format;
struct Output;
}

// A conversion whose output is a function of rows of its input, run as a stream: a side-by-side JPEG
// (or a left and a right JPEG) to side by side, cross-eyed (and JPS), over-under, the colour, Dubois
// and grey anaglyphs, left or right, with the pair's crop and the offset of the eye shown second, at
// the eye window's own size. Each input's decoder writes rows into a ring of a few bands and an
// encoder composes and encodes each band as soon as its rows are there: threads of the program's pool
// take these roles a band at a time, so that decoding and encoding overlap and the memory held is a
// few bands instead of the pictures. The output is written in runs of rows with restart markers
// between (JpegRestarts), as every large JPEG the engine writes; the layouts of both eyes, which
// encode as many pixels as are decoded, encode several runs at once and join them in order. The calling thread takes part and can finish alone, so a pool
// busy with other jobs never stalls it. The output is the same bytes the whole-picture path
// (load into a CStereoPair, edit, StereoExport::Write) gives for the same edits: the decoder and the
// encoder are set up as the whole-picture codec's, and the layouts compose the same pixels.
//
// Everything else (scaling, turns, alignment, PNG output, MPO and the stereo photo file as outputs,
// inputs that need Qt's reader or an upright turn) stays on the whole-picture path: ask CanStream
// first. Typical use, by the converter for a job with no scaling, turn or alignment:
//
//     StreamedConversion::Source source { ImageCodec::ReadFile(input).Value(), QByteArray(), false };
//     StreamedConversion::Edits edits; // from --crop, --shift, --swap
//     const StereoExport::Output output = StereoExport::OutputFor(outputPath, format);
//     if (StreamedConversion::CanStream(source, edits, output, requestedSize))
//         result = StreamedConversion::Convert(source, edits, output, quality, outputPath, appSegments);
//     else
//         ... the pair and StereoExport::Write, as before
namespace StreamedConversion {

// Where the eyes come from. The bytes are only read, and must stay alive during the conversion.
struct Source {
    QByteArray first; // a side-by-side JPEG, or the left eye's JPEG
    QByteArray second; // the right eye's JPEG (also the second picture of an MPO); empty for one picture
    bool bCrossed = false; // one picture whose left half is the right eye (JPS)
};

// The pair's edits: a crop of 0 x 0 is the whole eye; the offset moves the eye shown second against
// the first. The display mode is the output format's business here and is not looked at.
using Edits = StereoPairEdits;

// Whether the conversion can be streamed with the whole-picture path's output: a picture format laid
// out from rows (not MPO or the stereo photo file), written as JPEG (not to .png or .pns); inputs that
// the fast JPEG decoder takes as they are (no colour profile, not CMYK, Exif orientation 1, not a
// multi-picture file), one picture of even width or two pictures of one size; eye windows that lie
// inside the eyes and leave at least a pixel; and an output eye size that is the window's own
// (an empty or invalid outputSize means that too). Reads only the headers.
bool CanStream(const Source& source, const Edits& edits, const StereoExport::Output& output,
    QSize outputSize = QSize());

// The size of the picture the conversion writes (for the metadata written with it); invalid when it
// cannot be streamed.
QSize OutputSize(const Source& source, const Edits& edits, const StereoExport::Format& format);

// The bytes the conversion holds while it runs: its rings of rows, its bands and the coefficients
// that the decoder of a progressive (or multi-scan) input keeps for the whole picture (not the inputs,
// nor the encoded runs waiting for those before them); -1 when it cannot be streamed.
qint64 HeldBytes(const Source& source, const Edits& edits, const StereoExport::Format& format);

// Streams the conversion into the file at the quality (1 to 100). The file is written beside the
// target and moved over it only once complete, as every output of the engine is; a failure leaves the
// target as it was. appSegments are complete APP marker segments (Exif, XMP, ICC) written right after
// the encoder's JFIF header (see CJpegScanlineWriter::Start). A failure's sentence says why when the
// conversion cannot be streamed or a picture cannot be decoded; a path that cannot take the file
// gives its FileCause, as StereoExport::Write does.
FileResult Convert(const Source& source, const Edits& edits, const StereoExport::Output& output, int nQuality,
    const QString& strOutputPath, const QByteArray& appSegments = QByteArray());

// The same into a sink that takes the bytes in order (no file): for a caller that writes elsewhere.
// The sink must not throw (the encoder underneath is C): it gives false to stop, as Convert's does
// when the file raises.
FileResult ConvertTo(const Source& source, const Edits& edits, const StereoExport::Output& output,
    int nQuality, const CJpegScanlineWriter::Sink& sink, const QByteArray& appSegments = QByteArray());

} // namespace StreamedConversion
