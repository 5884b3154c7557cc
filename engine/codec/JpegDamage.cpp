#include "engine/codec/JpegDamage.h"

#include "engine/codec/JpegSegments.h"
#include "engine/core/WarningLog.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct Counter {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int missing; // -1 until the data ran out
};

void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Counter*>(info->err)->jump, 1);
}

void outputMessage(j_common_ptr) { }

// The memory source warns once each time it finds no more data (and makes up an end marker): the
// first time tells where the data ended.
void emitMessage(j_common_ptr info, int level)
{
    auto* counter = reinterpret_cast<Counter*>(info->err);
    if (level >= 0 || info->err->msg_code != JWRN_JPEG_EOF || counter->missing >= 0)
        return;
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    counter->missing = JpegDamage::RowsMissingAt(d->image_height, d->input_iMCU_row, d->max_v_samp_factor);
}

} // namespace

namespace JpegDamage {

int RowsMissingAt(unsigned nImageHeight, unsigned nMcuRow, int nMaxVerticalSampling)
{
    const qint64 whole = qint64(nMcuRow) * std::max(1, nMaxVerticalSampling) * DCTSIZE;
    return int(std::max<qint64>(0, qint64(nImageHeight) - whole));
}

int MissingRows(const QByteArray& jpeg)
{
    // What changes after setjmp lives on the heap, where a jump back leaves it as it was.
    struct State {
        jpeg_decompress_struct info {};
        Counter counter {};
        std::vector<JSAMPLE> row;
    };
    const auto pState = std::make_unique<State>();
    jpeg_decompress_struct& info = pState->info;
    Counter& counter = pState->counter;
    std::vector<JSAMPLE>& row = pState->row;
    info.err = jpeg_std_error(&counter.pub);
    counter.pub.error_exit = errorExit;
    counter.pub.output_message = outputMessage;
    counter.pub.emit_message = emitMessage;
    counter.missing = -1;
    if (setjmp(counter.jump)) {
        jpeg_destroy_decompress(&info);
        return std::max(counter.missing, 0);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
        static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Every byte of the data must still be decoded to find where it ends, but at an eighth of the size
    // the rest costs little.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.buffered_image = FALSE;
    jpeg_start_decompress(&info);
    row.resize(size_t(info.output_width) * size_t(info.output_components));
    JSAMPROW rows[1] = { row.data() };
    while (info.output_scanline < info.output_height && counter.missing < 0)
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
    jpeg_destroy_decompress(&info);
    return std::max(counter.missing, 0);
}

void Check(const QByteArray& jpeg)
{
    if (!jpeg.startsWith("\xFF\xD8") || JpegSegments::End(jpeg, 0) >= 0)
        return;
    CWarningLog::MissingRows(MissingRows(jpeg));
}

} // namespace JpegDamage
