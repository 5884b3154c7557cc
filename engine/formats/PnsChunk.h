#pragma once

#include <QByteArray>

// The PNG `sTER` chunk of PNS files: one byte, 0 for cross-fuse (the right eye in the left half) and 1
// for diverging-fuse (the left eye in the left half). A PNS without it is cross-fuse. The reader takes
// the left eye from the left half when LeftEyeOnLeft(Read(bytes)); the writer passes the PNG of the
// crossed layout through Insert(png, 0).
namespace PnsChunk {

enum class Mode { None, CrossFuse, Diverging };

// The mode of the first `sTER` chunk before the first IDAT; None when there is none, it is not one
// byte, holds another value or its CRC is wrong. Chunks are walked with every length checked.
Mode Read(const QByteArray& png);

// True when the left half of a picture in that mode is the left eye.
inline bool LeftEyeOnLeft(Mode mode)
{
    return mode == Mode::Diverging;
}

// The PNG with an `sTER` chunk (mode 0 by default) just before its first IDAT, in place of any it had;
// empty when the bytes are not a PNG with an IDAT.
QByteArray Insert(const QByteArray& png, int nMode = 0);

// The CRC-32 of PNG chunks (and zlib), over the chunk's type and data.
quint32 Crc32(const char* pData, qsizetype nSize);

} // namespace PnsChunk
