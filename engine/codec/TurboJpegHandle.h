#pragma once

#include <turbojpeg.h>

// One TurboJPEG compressor or decompressor, destroyed with its owner on every way out. False when
// TurboJPEG could not make one.
class CTurboJpegHandle {
public:
    enum Kind { Decompressor, Compressor };

    explicit CTurboJpegHandle(Kind kind)
        : m_handle(kind == Compressor ? tjInitCompress() : tjInitDecompress())
    { }
    ~CTurboJpegHandle()
    {
        if (m_handle)
            tjDestroy(m_handle);
    }
    CTurboJpegHandle(const CTurboJpegHandle&) = delete;
    CTurboJpegHandle& operator=(const CTurboJpegHandle&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    operator tjhandle() const { return m_handle; }

private:
    tjhandle m_handle;
};
