// The scanline reader and writer share libjpeg's error handling: a fatal error jumps back to the call
// that met it (libjpeg is C, so no exception may cross it), warnings are only counted.

#include "engine/codec/JpegDamage.h"
#include "engine/codec/JpegRestarts.h"
#include "engine/codec/JpegScanlineReader.h"
#include "engine/codec/JpegScanlineWriter.h"
#include "engine/core/WarningLog.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    void (*standardEmit)(j_common_ptr, int);
    std::jmp_buf jump;
    bool warning;
    bool ranOut; // the data ended early (told once)
};

void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// TurboJPEG keeps the library's own counting of warnings and only records that one came.
void emitMessage(j_common_ptr info, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    err->standardEmit(info, level);
    if (level < 0)
        err->warning = true;
    // A reader that runs out of data makes up the rest of the picture: the rows it had no data for
    // are told.
    if (level < 0 && info->is_decompressor && info->err->msg_code == JWRN_JPEG_EOF && !err->ranOut) {
        err->ranOut = true;
        const auto* d = reinterpret_cast<j_decompress_ptr>(info);
        CWarningLog::MissingRows(
            JpegDamage::RowsMissingAt(d->image_height, d->input_iMCU_row, d->max_v_samp_factor));
    }
}

void outputMessage(j_common_ptr) { }

jpeg_error_mgr* installErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = outputMessage;
    err.standardEmit = err.pub.emit_message;
    err.pub.emit_message = emitMessage;
    err.warning = false;
    err.ranOut = false;
    return &err.pub;
}

// The rasters' 0xFFRRGGBB words as libjpeg's extended colour spaces see their bytes; the decoder
// writes 0xFF into the unused byte.
constexpr J_COLOR_SPACE kRasterColorSpace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

} // namespace

// ---- reader ----

struct CJpegScanlineReader::Decoder {
    jpeg_decompress_struct info {};
    ErrorManager err {};
    bool created = false;
    bool failed = false;
    int firstColumn = 0;
    std::vector<QRgb> scratch;
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

CJpegScanlineReader::CJpegScanlineReader() = default;
CJpegScanlineReader::~CJpegScanlineReader() = default;

bool CJpegScanlineReader::Open(const QByteArray& jpeg, int xBegin, int xEnd)
{
    m_pDecoder = std::make_unique<Decoder>();
    Decoder* d = m_pDecoder.get();
    if (jpeg.isEmpty())
        return false;
    d->info.err = installErrors(d->err);
    if (setjmp(d->err.jump)) {
        m_pDecoder.reset();
        return false;
    }
    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_mem_src(&d->info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
        static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d->info, TRUE);
    // What tjDecompress2 changes from the defaults when given no flags: only the output colour space.
    d->info.out_color_space = kRasterColorSpace;
    jpeg_start_decompress(&d->info);
    if (d->info.output_components != 4 || d->info.output_width == 0 || d->info.output_height == 0) {
        m_pDecoder.reset();
        return false;
    }
    const int width = int(d->info.output_width);
    xBegin = std::clamp(xBegin, 0, width);
    xEnd = xEnd < 0 ? width : std::clamp(xEnd, xBegin, width);
    if (xEnd > xBegin && (xBegin > 0 || xEnd < width)) {
        JDIMENSION x = JDIMENSION(xBegin), w = JDIMENSION(xEnd - xBegin);
        jpeg_crop_scanline(&d->info, &x, &w);
        d->firstColumn = int(x);
    }
    return true;
}

int CJpegScanlineReader::FirstColumn() const
{
    return m_pDecoder ? m_pDecoder->firstColumn : 0;
}

int CJpegScanlineReader::Width() const
{
    return m_pDecoder ? int(m_pDecoder->info.output_width) : 0;
}

int CJpegScanlineReader::Height() const
{
    return m_pDecoder ? int(m_pDecoder->info.output_height) : 0;
}

int CJpegScanlineReader::NextRow() const
{
    return m_pDecoder ? int(m_pDecoder->info.output_scanline) : 0;
}

bool CJpegScanlineReader::HadWarning() const
{
    return m_pDecoder && m_pDecoder->err.warning;
}

bool CJpegScanlineReader::ReadRows(QRgb* const* rows, int nRows)
{
    Decoder* d = m_pDecoder.get();
    if (!d || d->failed || nRows < 0 || qint64(d->info.output_scanline) + nRows > d->info.output_height)
        return false;
    if (setjmp(d->err.jump)) {
        d->failed = true;
        return false;
    }
    for (int done = 0; done < nRows;) {
        const JDIMENSION got = jpeg_read_scanlines(&d->info,
            reinterpret_cast<JSAMPARRAY>(const_cast<QRgb**>(rows + done)), JDIMENSION(nRows - done));
        if (got == 0)
            return false;
        done += int(got);
    }
    return true;
}

bool CJpegScanlineReader::SkipRows(int nRows)
{
    Decoder* d = m_pDecoder.get();
    if (!d)
        return false;
    d->scratch.resize(size_t(d->info.output_width));
    QRgb* row = d->scratch.data();
    for (int i = 0; i < nRows; ++i)
        if (!ReadRows(&row, 1))
            return false;
    return true;
}

// ---- writer ----

struct CJpegScanlineWriter::Encoder {
    struct Destination {
        jpeg_destination_mgr pub;
        Encoder* owner;
    };
    jpeg_compress_struct info {};
    ErrorManager err {};
    Destination destination {};
    std::vector<JOCTET> buffer;
    Sink sink;
    bool created = false;
    bool failed = false;

    ~Encoder()
    {
        if (created)
            jpeg_destroy_compress(&info);
    }
    // Hands the bytes to the sink; after a refusal nothing more is handed on.
    void Hand(const JOCTET* data, size_t size)
    {
        if (!failed && size > 0 && !sink(reinterpret_cast<const char*>(data), qsizetype(size)))
            failed = true;
    }
    static Encoder* Of(j_compress_ptr info) { return reinterpret_cast<Destination*>(info->dest)->owner; }
    static void Init(j_compress_ptr info)
    {
        Encoder* e = Of(info);
        info->dest->next_output_byte = e->buffer.data();
        info->dest->free_in_buffer = e->buffer.size();
    }
    static boolean Empty(j_compress_ptr info)
    {
        Encoder* e = Of(info);
        e->Hand(e->buffer.data(), e->buffer.size()); // libjpeg hands over a full buffer here
        Init(info);
        return TRUE;
    }
    static void Term(j_compress_ptr info)
    {
        Encoder* e = Of(info);
        e->Hand(e->buffer.data(), e->buffer.size() - info->dest->free_in_buffer);
        Init(info);
    }
};

CJpegScanlineWriter::CJpegScanlineWriter() = default;
CJpegScanlineWriter::~CJpegScanlineWriter() = default;

bool CJpegScanlineWriter::Start(
    int nWidth, int nHeight, int nQuality, Sink sink, const QByteArray& appSegments, bool bJfif)
{
    m_pEncoder.reset();
    if (nWidth <= 0 || nHeight <= 0 || nWidth > JPEG_MAX_DIMENSION || nHeight > JPEG_MAX_DIMENSION
        || nQuality < 1 || nQuality > 100 || !sink)
        return false;
    m_pEncoder = std::make_unique<Encoder>();
    Encoder* e = m_pEncoder.get();
    e->sink = std::move(sink);
    e->buffer.resize(64 * 1024);
    e->destination.owner = e;
    e->destination.pub.init_destination = Encoder::Init;
    e->destination.pub.empty_output_buffer = Encoder::Empty;
    e->destination.pub.term_destination = Encoder::Term;
    e->info.err = installErrors(e->err);
    if (setjmp(e->err.jump)) {
        m_pEncoder.reset();
        return false;
    }
    jpeg_create_compress(&e->info);
    e->created = true;
    e->info.dest = &e->destination.pub;
    e->info.image_width = JDIMENSION(nWidth);
    e->info.image_height = JDIMENSION(nHeight);
    // Every choice is set here, none left to defaults or the environment: 4:2:0, the quality's standard
    // tables, the fast DCT below quality 96, baseline Huffman coding with the standard tables, one
    // sequential scan.
    e->info.in_color_space = kRasterColorSpace;
    e->info.input_components = 4;
    jpeg_set_defaults(&e->info);
    jpeg_set_quality(&e->info, nQuality, TRUE);
    e->info.dct_method = nQuality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    e->info.optimize_coding = FALSE;
    e->info.arith_code = FALSE;
    e->info.num_scans = 0;
    e->info.scan_info = nullptr;
    e->info.smoothing_factor = 0;
    e->info.CCIR601_sampling = FALSE;
    e->info.write_Adobe_marker = FALSE;
    e->info.restart_in_rows = 0;
    jpeg_set_colorspace(&e->info, JCS_YCbCr);
    e->info.comp_info[0].h_samp_factor = 2;
    e->info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        e->info.comp_info[c].h_samp_factor = 1;
        e->info.comp_info[c].v_samp_factor = 1;
    }
    // A large picture in runs of rows, as ImageCodec::EncodeJpeg writes it on several threads.
    e->info.restart_interval = JpegRestarts::IntervalMcus(nWidth, nHeight);
    e->info.write_JFIF_header = bJfif ? TRUE : FALSE;
    // Writes SOI and the JFIF APP0 only; the tables and the frame follow with the first rows, so the
    // given segments go in between.
    jpeg_start_compress(&e->info, TRUE);
    if (!appSegments.isEmpty()) {
        const size_t used = e->buffer.size() - e->info.dest->free_in_buffer;
        e->Hand(e->buffer.data(), used);
        Encoder::Init(&e->info);
        e->Hand(reinterpret_cast<const JOCTET*>(appSegments.constData()), size_t(appSegments.size()));
    }
    return !e->failed;
}

bool CJpegScanlineWriter::WriteRows(const QRgb* const* rows, int nRows)
{
    Encoder* e = m_pEncoder.get();
    if (!e || e->failed || nRows < 0 || qint64(e->info.next_scanline) + nRows > e->info.image_height)
        return false;
    if (setjmp(e->err.jump)) {
        e->failed = true;
        return false;
    }
    for (int done = 0; done < nRows && !e->failed;) {
        const JDIMENSION put = jpeg_write_scanlines(&e->info,
            reinterpret_cast<JSAMPARRAY>(const_cast<QRgb**>(rows + done)), JDIMENSION(nRows - done));
        if (put == 0)
            return false;
        done += int(put);
    }
    return !e->failed;
}

bool CJpegScanlineWriter::Finish()
{
    Encoder* e = m_pEncoder.get();
    if (!e || e->failed || e->info.next_scanline != e->info.image_height)
        return false;
    if (setjmp(e->err.jump)) {
        e->failed = true;
        return false;
    }
    jpeg_finish_compress(&e->info);
    return !e->failed;
}

int CJpegScanlineWriter::NextRow() const
{
    return m_pEncoder ? int(m_pEncoder->info.next_scanline) : 0;
}
