#include "engine/codec/CmykJpeg.h"

#include "engine/core/Raster.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void outputMessage(j_common_ptr) { }

// A decompressor over the bytes with the APP2 segments kept for the profile; destroyed on every way out.
struct Decompressor {
    jpeg_decompress_struct info {};
    ErrorManager err {};
    bool created = false;
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// Starts reading the header; call under setjmp(err.jump).
void start(Decompressor& d, const QByteArray& jpeg)
{
    d.info.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = errorExit;
    d.err.pub.output_message = outputMessage;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
        static_cast<unsigned long>(jpeg.size()));
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// The embedded profile when it describes CMYK; null otherwise. Call after start().
Profile cmykProfile(Decompressor& d)
{
    if (d.info.jpeg_color_space != JCS_CMYK && d.info.jpeg_color_space != JCS_YCCK)
        return nullptr;
    JOCTET* icc = nullptr;
    unsigned int size = 0;
    if (!jpeg_read_icc_profile(&d.info, &icc, &size) || !icc)
        return nullptr;
    Profile profile(cmsOpenProfileFromMem(icc, size));
    std::free(icc);
    if (profile && cmsGetColorSpace(profile.get()) != cmsSigCmykData)
        profile.reset();
    return profile;
}

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

// The rasters' 0xFFRRGGBB words as LittleCMS sees their bytes; the unused byte is set afterwards.
constexpr cmsUInt32Number kRasterType = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;

} // namespace

namespace CmykJpeg {

bool ProfiledSize(const QByteArray& jpeg, int& nWidth, int& nHeight)
{
    if (!jpeg.startsWith("\xFF\xD8"))
        return false;
    // What changes after setjmp lives on the heap, where a jump back leaves it as it was.
    const auto pDecompressor = std::make_unique<Decompressor>();
    Decompressor& d = *pDecompressor;
    if (setjmp(d.err.jump))
        return false;
    start(d, jpeg);
    if (!cmykProfile(d))
        return false;
    nWidth = int(d.info.image_width);
    nHeight = int(d.info.image_height);
    return nWidth > 0 && nHeight > 0;
}

QImage Decode(const QByteArray& jpeg)
{
    struct State {
        Decompressor d;
        Profile source, srgb;
        std::unique_ptr<void, TransformDeleter> transform;
        std::vector<JSAMPLE> row;
        QImage image;
    };
    // What changes after setjmp lives on the heap, where a jump back leaves it as it was.
    const auto pState = std::make_unique<State>();
    State& s = *pState;
    Decompressor& d = s.d;
    if (setjmp(d.err.jump))
        return QImage();
    start(d, jpeg);
    s.source = cmykProfile(d);
    if (!s.source)
        return QImage();
    // YCCK comes out as CMYK; the inks are inverted when Adobe's segment says the picture is so stored
    // (0 is full ink), as its applications write CMYK.
    d.info.out_color_space = JCS_CMYK;
    const cmsUInt32Number inputType = d.info.saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
    s.srgb.reset(cmsCreate_sRGBProfile());
    if (!s.srgb)
        return QImage();
    s.transform.reset(
        cmsCreateTransform(s.source.get(), inputType, s.srgb.get(), kRasterType, INTENT_PERCEPTUAL, 0));
    if (!s.transform)
        return QImage();
    jpeg_start_decompress(&d.info);
    if (d.info.output_components != 4)
        return QImage();
    const int width = int(d.info.output_width), height = int(d.info.output_height);
    s.image = NewRasterImage(width, height);
    if (s.image.isNull())
        return QImage();
    s.row.resize(size_t(width) * 4);
    JSAMPROW rows[1] = { s.row.data() };
    while (d.info.output_scanline < d.info.output_height) {
        const int y = int(d.info.output_scanline);
        if (jpeg_read_scanlines(&d.info, rows, 1) != 1)
            break;
        auto* out = reinterpret_cast<QRgb*>(s.image.scanLine(y));
        cmsDoTransform(s.transform.get(), s.row.data(), out, cmsUInt32Number(width));
        for (int x = 0; x < width; ++x)
            out[x] |= 0xFF000000u;
    }
    // Rows a broken stream never reached: opaque black.
    for (int y = int(d.info.output_scanline); y < height; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(s.image.scanLine(y)), width, QRgb(0xFF000000u));
    jpeg_finish_decompress(&d.info);
    return std::move(s.image);
}

} // namespace CmykJpeg
