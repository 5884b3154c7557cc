#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// Reads the directories of a TIFF structure held inside a larger buffer (Exif and the multi-picture
// index both are one): either byte order, every offset counted from the byte-order mark and checked
// against the structure's end.
class TiffReader {
public:
    struct Entry {
        quint16 tag = 0;
        quint16 type = 0;
        quint32 count = 0;
        quint32 value = 0; // the value field read as one number of the byte order
        qsizetype valueAt = 0; // offset of the value field, relative to the byte-order mark
    };

    // The structure occupies data[nStart, nStart + nSize). Invalid when it has no TIFF header.
    TiffReader(const QByteArray& data, qsizetype nStart, qsizetype nSize);

    bool IsValid() const { return m_bValid; }
    // Offset of the first directory, relative to the byte-order mark.
    quint32 FirstDirectory() const { return m_nFirst; }

    // The entry with the tag in the directory at nOffset, if the directory and entry lie inside.
    std::optional<Entry> Find(quint32 nOffset, quint16 tag) const;
    // A SHORT or LONG value held in the entry itself.
    static std::optional<quint32> Number(const Entry& entry);

    bool Contains(qint64 nOffset, qint64 nLength) const
    {
        return nOffset >= 0 && nLength >= 0 && nOffset <= m_nSize && nLength <= m_nSize - nOffset;
    }
    quint16 U16(qsizetype nOffset) const;
    quint32 U32(qsizetype nOffset) const;

private:
    const unsigned char* m_p = nullptr; // the byte-order mark
    qsizetype m_nSize = 0;
    bool m_bBigEndian = false;
    bool m_bValid = false;
    quint32 m_nFirst = 0;
};
