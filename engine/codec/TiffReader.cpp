#include "engine/codec/TiffReader.h"

namespace {

constexpr quint16 kShort = 3;
constexpr quint16 kLong = 4;
constexpr qsizetype kEntrySize = 12;

} // namespace

TiffReader::TiffReader(const QByteArray& data, qsizetype nStart, qsizetype nSize)
{
    if (nStart < 0 || nSize < 8 || nStart > data.size() || nSize > data.size() - nStart)
        return;
    m_p = reinterpret_cast<const unsigned char*>(data.constData()) + nStart;
    m_nSize = nSize;
    if (m_p[0] == 'M' && m_p[1] == 'M')
        m_bBigEndian = true;
    else if (!(m_p[0] == 'I' && m_p[1] == 'I'))
        return;
    if (U16(2) != 42)
        return;
    m_nFirst = U32(4);
    m_bValid = true;
}

quint16 TiffReader::U16(qsizetype at) const
{
    return m_bBigEndian ? quint16((m_p[at] << 8) | m_p[at + 1]) : quint16(m_p[at] | (m_p[at + 1] << 8));
}

quint32 TiffReader::U32(qsizetype at) const
{
    const quint32 a = m_p[at], b = m_p[at + 1], c = m_p[at + 2], d = m_p[at + 3];
    return m_bBigEndian ? (a << 24) | (b << 16) | (c << 8) | d : a | (b << 8) | (c << 16) | (d << 24);
}

std::optional<TiffReader::Entry> TiffReader::Find(quint32 nOffset, quint16 tag) const
{
    if (!m_bValid || !Contains(nOffset, 2))
        return std::nullopt;
    const quint16 count = U16(nOffset);
    if (!Contains(qint64(nOffset) + 2, qint64(count) * kEntrySize))
        return std::nullopt;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype at = qsizetype(nOffset) + 2 + i * kEntrySize;
        if (U16(at) != tag)
            continue;
        Entry entry;
        entry.tag = tag;
        entry.type = U16(at + 2);
        entry.count = U32(at + 4);
        entry.valueAt = at + 8;
        // A SHORT sits in the first two bytes of the field whatever the byte order.
        entry.value = entry.type == kShort ? U16(at + 8) : U32(at + 8);
        return entry;
    }
    return std::nullopt;
}

std::optional<quint32> TiffReader::Number(const Entry& entry)
{
    if (entry.count != 1 || (entry.type != kShort && entry.type != kLong))
        return std::nullopt;
    return entry.value;
}
