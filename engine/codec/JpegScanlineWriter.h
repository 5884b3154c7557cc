#pragma once

#include <QByteArray>
#include <QRgb>

#include <functional>
#include <memory>

// A JPEG encoded a few rows at a time through libjpeg's scanline interface (4:2:0, the quality's
// standard tables, the fast DCT below quality 96, JFIF header, baseline Huffman tables, and the restart
// interval of its runs of rows). ImageCodec::EncodeJpeg encodes with it too, so a picture written in
// rows is the same bytes as the same picture encoded whole, whatever the environment holds.
class CJpegScanlineWriter {
public:
    // Takes the encoded bytes in order; false stops the encoding (the writer then fails).
    using Sink = std::function<bool(const char* data, qsizetype size)>;

    CJpegScanlineWriter();
    ~CJpegScanlineWriter();
    CJpegScanlineWriter(const CJpegScanlineWriter&) = delete;
    CJpegScanlineWriter& operator=(const CJpegScanlineWriter&) = delete;

    // Starts a picture of w x h at a quality of 1 to 100. appSegments are complete marker segments
    // (each FF En, its length, its data: Exif, XMP, ICC) written as they are right after the header
    // the encoder writes itself (SOI and its JFIF APP0), before the tables; empty for none. Set bJfif
    // false to leave the JFIF APP0 out, so that the segments follow SOI directly.
    bool Start(int nWidth, int nHeight, int nQuality, Sink sink, const QByteArray& appSegments = QByteArray(),
        bool bJfif = true);
    // The next nRows rows of the picture, each from its own pointer (Width pixels, raster format).
    bool WriteRows(const QRgb* const* rows, int nRows);
    // Ends the picture (EOI) and hands the last bytes to the sink. False when anything failed.
    bool Finish();
    int NextRow() const;

private:
    struct Encoder;
    std::unique_ptr<Encoder> m_pEncoder;
};
