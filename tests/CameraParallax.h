#pragma once

// Exif with a 3D camera's maker note that records its parallax, as the cameras lay it out.

#include <QByteArray>

#include <cmath>
#include <cstring>

// A little-endian Exif structure of a Fujifilm camera or a Nintendo 3DS with its maker note:
// Fujifilm's (its own header, offsets from the note's start) holding tag 0xB211, the parallax as a
// signed rational, or the 3DS's (a plain directory, offsets from the byte-order mark) whose camera
// information (tag 0x1101) holds the parallax as a float at byte 0x28.
inline QByteArray parallaxExif(bool fujifilm, double parallax)
{
    QByteArray tiff;
    const auto u16 = [&](int v) { tiff += char(v & 0xFF), tiff += char((v >> 8) & 0xFF); };
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            tiff += char((v >> (8 * i)) & 0xFF);
    };
    const QByteArray make = fujifilm ? QByteArray("FUJIFILM\0\0", 10) : QByteArray("Nintendo\0\0", 10);
    // IFD0 at 8 (30 bytes), the make at 38, the Exif directory at 48 (18 bytes), the maker note at 66.
    tiff += "II*";
    tiff += '\0';
    u32(8);
    u16(2);
    u16(0x010F), u16(2), u32(9), u32(38);
    u16(0x8769), u16(4), u32(1), u32(48);
    u32(0);
    tiff += make;
    QByteArray note;
    const auto n16 = [&](int v) { note += char(v & 0xFF), note += char((v >> 8) & 0xFF); };
    const auto n32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            note += char((v >> (8 * i)) & 0xFF);
    };
    const quint32 noteAt = 66;
    if (fujifilm) {
        note += "FUJIFILM";
        n32(12);
        n16(1);
        n16(0xB211), n16(10), n32(1), n32(30);
        n32(0);
        n32(quint32(qint32(std::lround(parallax * 100))));
        n32(100);
    } else {
        n16(1);
        n16(0x1101), n16(7), n32(0x34), n32(noteAt + 18);
        n32(0);
        QByteArray info(0x34, '\0');
        info.replace(0, 4, "3DS1");
        const float value = float(parallax);
        quint32 bits;
        std::memcpy(&bits, &value, 4);
        for (int i = 0; i < 4; ++i)
            info[0x28 + i] = char((bits >> (8 * i)) & 0xFF);
        note += info;
    }
    u16(1);
    u16(0x927C), u16(7), u32(quint32(note.size())), u32(noteAt);
    u32(0);
    return tiff + note;
}

// The Exif as a JPEG's APP1 segment.
inline QByteArray exifSegment(const QByteArray& tiff)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray out("\xFF\xE1", 2);
    out += char((payload.size() + 2) >> 8);
    out += char((payload.size() + 2) & 0xFF);
    return out + payload;
}
