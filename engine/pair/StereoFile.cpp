#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <new>

namespace {

// Where the first record's size field lies: after the start-of-image marker and the segment's opening.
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

// What a file error met while reading a stereo photo file says to the user: a folder is not "access
// denied", a file too short to seek in is no stereo photo file.
LoadError stereoFileError(const CFileException& e, const QString& strPath)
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

} // namespace

void CStereoPair::LoadStereoFile(QString strPath, CDC* pDC)
{
    try {
        CFile file(strPath, CFile::modeRead);
        ReadStereoFile(file, strPath, pDC);
    } catch (const CFileException& e) {
        SetLoadError(stereoFileError(e, strPath), strPath);
        throw;
    }
}

bool CStereoPair::ReadStereoFile(CFile& file, const QString& strPath, CDC* pDC)
{
    StereoFileRecords records = ReadStereoFileRecords(file);
    if (records.error != LoadError::None)
        return SetLoadError(records.error, strPath);
    // The records go before the eyes are installed: the two are not held at once.
    PairRead read = DecodeStereoFileRecords(std::move(records));
    InstallPair(std::move(read), strPath, pDC);
    return LastLoadError() == LoadError::None;
}

CStereoPair::StereoFileRecords CStereoPair::ReadStereoFileRecords(CFile& file)
{
    StereoFileRecords records;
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

CStereoPair::StereoFileRecords CStereoPair::ReadStereoFileRecords(const QString& strPath)
{
    try {
        CFile file(strPath, CFile::modeRead);
        return ReadStereoFileRecords(file);
    } catch (const CFileException& e) {
        return { stereoFileError(e, strPath), QByteArray(), QByteArray() };
    }
}

CStereoPair::PairRead CStereoPair::DecodeStereoFileRecords(StereoFileRecords records)
{
    // Decoded before the pair is touched, so that a file with no usable picture leaves it as it was.
    PairRead read;
    read.error = records.error;
    if (read.error != LoadError::None)
        return read;
    read.decoded = ImageCodec::DecodePair(records.first, records.second);
    read.leftMetadata = Metadata::Read(records.first);
    read.rightMetadata = Metadata::Read(records.second);
    return read;
}
