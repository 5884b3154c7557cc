#pragma once

#include "CliOptions.h"

#include "engine/codec/Metadata.h"
#include "engine/export/StereoExport.h"
#include "engine/export/StreamedConversion.h"
#include "engine/formats/StereoInterchange.h"

#include <QByteArray>
#include <QString>

// A job the converter can write without decoding whole pictures: one side-by-side, cross-eyed or
// multi-picture JPEG, or a left and a right JPEG, to a picture format laid out from rows, with no
// turn, alignment or scaling. Its output, camera metadata included, is the same bytes as the
// whole-picture path's; it holds the input files and the rows of a few runs, never the pictures.
class CStreamedOutput {
public:
    // Reads the inputs and tells whether the job can be streamed into the output. False, keeping
    // nothing, when the job needs the whole pictures, --no-stream asks for them, or an input cannot be
    // read (the whole-picture path then tells why).
    bool Prepare(const QString& strInput, const QString* pRight, StereoInterchange::Reader reader,
        const StereoExport::Output& output, const CliOptions& options);
    // Streams the prepared job into the file; a failure says why (a path that cannot take the file by
    // its FileCause).
    FileResult Write(const QString& strOutput) const;
    // What the prepared job holds while it runs: the input files and its rows.
    qint64 HeldBytes() const;

private:
    QByteArray m_first, m_second; // the input files
    StreamedConversion::Source m_source;
    StreamedConversion::Edits m_edits;
    StereoExport::Output m_output; // no format until prepared
    int m_nQuality = 0;
    QByteArray m_head; // the metadata segments
};
