#pragma once

#include <QByteArray>
#include <QRgb>

#include <memory>

// A JPEG decoded a few rows at a time through libjpeg's scanline interface, into rows of the raster
// format. It is set up as the whole-picture decoder (ImageCodec) sets up TurboJPEG, so its rows are the
// same pixels: default DCT and upsampling, a damaged end decoded as far as the data goes (a warning,
// not a failure). Only the JPEGs that ImageCodec::PlainJpegSize accepts decode as the whole-picture
// path decodes them; others are the caller's to refuse.
class CJpegScanlineReader {
public:
    CJpegScanlineReader();
    ~CJpegScanlineReader();
    CJpegScanlineReader(const CJpegScanlineReader&) = delete;
    CJpegScanlineReader& operator=(const CJpegScanlineReader&) = delete;

    // Reads the header and starts decoding; the bytes must outlive the reader. False when the data is
    // no JPEG the library can start on. Given columns [xBegin, xEnd), only those are decoded (and
    // a few more: the decoder widens them to whole MCUs); the inverse DCT and colour conversion of the
    // others are skipped, though their data must still be read. Columns at the edge of what is decoded
    // are upsampled as at a picture's edge, so ask for a margin of 16 columns beside those needed.
    bool Open(const QByteArray& jpeg, int xBegin = 0, int xEnd = -1);
    // The first column decoded, and how many are (the whole width without a column range).
    int FirstColumn() const;
    int Width() const;
    int Height() const;
    // The next nRows rows, each written to its own pointer (Width() pixels). False when the data is
    // broken beyond what a warning covers, or fewer rows are left.
    bool ReadRows(QRgb* const* rows, int nRows);
    // Decodes and drops the next nRows rows (the decoder's context rows need them).
    bool SkipRows(int nRows);
    // The rows read so far.
    int NextRow() const;
    // True when the data ended early or was damaged and the rest was made up, as TurboJPEG does.
    bool HadWarning() const;

private:
    struct Decoder;
    std::unique_ptr<Decoder> m_pDecoder;
};
