#include "engine/formats/StereoFile.h"

#include "engine/core/FileException.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>

namespace {

// Bytes 6 to 13 of the segment: the opening of a multi-picture APP2 segment and its TIFF header.
constexpr unsigned char kSegmentStart[12]
    = { 0xFF, 0xE2, 0x00, 0x17, 'M', 'P', 'F', 0x00, 'I', 'I', '*', 0x00 };
constexpr int kSegmentSize = 25; // bytes inserted after the start-of-image marker
// Where a record's size field lies: after the start-of-image marker and the segment's opening.
constexpr qint64 kFirstSizeOffset = 14;

// A record size field: four bytes, most significant first, as a signed number; 0 when the file ends
// before all four.
qint32 readSizeField(CFile& file, qint64 nPosition)
{
    file.Seek(nPosition);
    unsigned char bytes[4];
    if (file.Read(bytes, 4) != 4)
        return 0;
    return qFromBigEndian<qint32>(bytes);
}

// Up to nSize bytes from the current position, never allocating more than the file still holds.
// Empty when the memory cannot be had.
QByteArray readRecord(CFile& file, qint64 nPosition, qint64 nSize, bool& bMemoryFailed)
{
    const qint64 nLeft = std::max<qint64>(file.GetLength() - nPosition, 0);
    const qint64 nWanted = std::min(nSize, nLeft);
    QByteArray block;
    try {
        block.resize(qsizetype(nWanted));
    } catch (const std::bad_alloc&) {
        bMemoryFailed = true;
        return {};
    }
    block.resize(qsizetype(file.Read(block.data(), nWanted)));
    return block;
}

} // namespace

namespace StereoFile {

bool FitsRecord(const QByteArray& jpeg)
{
    // The record's size field must stay a positive 32-bit number for a reader to find the next one.
    return jpeg.size() >= 4 && uchar(jpeg[0]) == 0xFF && uchar(jpeg[1]) == 0xD8
        && jpeg.size() <= qsizetype(std::numeric_limits<qint32>::max()) - kSegmentSize;
}

void WriteRecord(CFile& file, const QByteArray& jpeg, const char* tag, int nVisibleWidth, int nVisibleHeight)
{
    unsigned char head[2 + kSegmentSize];
    head[0] = uchar(jpeg[0]);
    head[1] = uchar(jpeg[1]);
    std::copy(std::begin(kSegmentStart), std::end(kSegmentStart), head + 2);
    qToBigEndian(quint32(jpeg.size() + kSegmentSize), head + 14);
    std::copy(tag, tag + 4, head + 18);
    // Only the low 16 bits of the visible size have a place in the record.
    head[22] = uchar(nVisibleWidth >> 8);
    head[23] = uchar(nVisibleWidth);
    head[24] = uchar(nVisibleHeight >> 8);
    head[25] = uchar(nVisibleHeight);
    head[26] = 0x01;
    file.Write(head, sizeof head);
    file.Write(jpeg.constData() + 2, jpeg.size() - 2);
}

LoadError ErrorOf(const CFileException& e, const QString& strPath)
{
    switch (e.m_cause) {
    case CFileException::fileNotFound:
    case CFileException::badPath:
        return QFileInfo(strPath).isDir() ? LoadError::IsFolder : LoadError::NotFound;
    case CFileException::accessDenied:
        return QFileInfo(strPath).isDir() ? LoadError::IsFolder : LoadError::CannotRead;
    case CFileException::badSeek:
        return LoadError::NotAStereoFile;
    default:
        return LoadError::CannotRead;
    }
}

Records ReadRecords(CFile& file)
{
    Records records;
    // The sizes come from the file and are not trusted: 64-bit positions, and blocks no larger than
    // what the file holds.
    const qint64 nFirstSize = readSizeField(file, kFirstSizeOffset);
    const qint64 nSecondSize = readSizeField(file, nFirstSize + kFirstSizeOffset);
    if (nFirstSize <= 0 || nSecondSize <= 0) {
        records.error = LoadError::NotAStereoFile;
        return records;
    }
    bool bMemoryFailed = false;
    file.Seek(0);
    records.first = readRecord(file, 0, nFirstSize, bMemoryFailed);
    const qint64 nSecondStart = records.first.size();
    records.second = bMemoryFailed ? QByteArray() : readRecord(file, nSecondStart, nSecondSize, bMemoryFailed);
    file.Close();
    if (bMemoryFailed)
        records = { LoadError::TooLarge, QByteArray(), QByteArray() };
    return records;
}

Records ReadRecords(const QString& strPath)
{
    try {
        CFile file(strPath, CFile::modeRead);
        return ReadRecords(file);
    } catch (const CFileException& e) {
        return { ErrorOf(e, strPath), QByteArray(), QByteArray() };
    }
}

} // namespace StereoFile
