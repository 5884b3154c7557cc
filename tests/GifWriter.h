#pragma once

// GIF fixtures: Qt reads GIF but cannot write it.

#include <QByteArray>
#include <QImage>

#include <algorithm>

namespace Fixtures {

// A GIF of an 8-bit indexed picture. Qt reads GIF but cannot write it, so the fixture is encoded
// here: 9-bit codes with a clear code often enough that the code width never grows.
inline QByteArray gif(const QImage& indexed)
{
    QByteArray out("GIF89a");
    auto word = [&out](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    word(indexed.width());
    word(indexed.height());
    out.append(char(0xF7)); // global table of 256 colours
    out.append(char(0));
    out.append(char(0));
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : 0xFF000000u;
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(',');
    word(0);
    word(0);
    word(indexed.width());
    word(indexed.height());
    out.append(char(0));
    out.append(char(8));

    QByteArray data;
    quint32 bits = 0;
    int nBits = 0;
    auto put = [&](int code) {
        bits |= quint32(code) << nBits;
        for (nBits += 9; nBits >= 8; nBits -= 8, bits >>= 8)
            data.append(char(bits & 0xFF));
    };
    const int kClear = 256, kEnd = 257;
    int sinceClear = 0;
    put(kClear);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear == 250) {
                put(kClear);
                sinceClear = 0;
            }
            put(indexed.pixelIndex(x, y));
            ++sinceClear;
        }
    put(kEnd);
    if (nBits > 0)
        data.append(char(bits & 0xFF));
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - i);
        out.append(char(n));
        out.append(data.mid(i, n));
    }
    out.append(char(0));
    out.append(';');
    return out;
}

} // namespace Fixtures
