#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ThreadPool.h"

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
constexpr qint64 kFirstSizeOffset = 14;

const QString kMemoryError = QStringLiteral("hMemImage error");
const QString kSaveError = QStringLiteral("Save error");

struct EncodedEye {
    QByteArray jpeg;
    const QString* pFailure = nullptr;
};

// Scales one eye window to the output size and encodes it. Runs on a worker thread, so nothing may
// escape it.
EncodedEye encodeEye(const QImage& window, int nWidth, int nHeight, int nQuality, const QByteArray& head)
{
    EncodedEye eye;
    try {
        const QImage scaled = ImageCodec::Scale(window, nWidth, nHeight);
        if (!scaled.isNull())
            eye.jpeg = ImageCodec::EncodeJpeg(scaled, nQuality, head);
    } catch (const std::bad_alloc&) {
        eye.jpeg.clear();
        eye.pFailure = &kMemoryError;
        return eye;
    }
    // The record's size field must stay a positive 32-bit number for a reader to find the next one.
    const bool usable = eye.jpeg.size() >= 4 && uchar(eye.jpeg[0]) == 0xFF && uchar(eye.jpeg[1]) == 0xD8
        && eye.jpeg.size() <= qsizetype(std::numeric_limits<qint32>::max()) - kSegmentSize;
    if (!usable) {
        eye.jpeg.clear();
        eye.pFailure = &kSaveError;
    }
    return eye;
}

void writeRecord(CFile& file, const QByteArray& jpeg, const char* tag, int nVisibleWidth, int nVisibleHeight)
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

int CStereoPair::SaveStereoFile(QString strPath, int nWidth, int nHeight, int nQuality)
{
    m_writeErrors.clear();
    if (nQuality == 0)
        nQuality = 100;
    // An output size whose pictures cannot be held fails before anything is made or opened.
    if (nWidth > 0 && nHeight > 0 && !MemoryBudget::FitsOutput(nWidth, nHeight)) {
        m_writeErrors.push_back(FileResult::Failure(LoadError::TooLarge, strPath, kMemoryError));
        return 0;
    }

    // Opened first: a path that cannot take the file fails before any work, and the target is only
    // replaced once both records are written.
    CFile file(strPath, CFile::modeCreate | CFile::modeWrite);

    QImage firstWindow, secondWindow;
    CutEyeWindows(firstWindow, secondWindow);

    // Each record is a whole JPEG and the reader goes by the record sizes alone, so the eyes' Exif
    // rides inside the records after their own segment.
    const QByteArray firstHead = FirstEyeMetadata().JpegHead(nWidth, nHeight);
    const QByteArray secondHead = SecondEyeMetadata().JpegHead(nWidth, nHeight);

    // The two eyes are independent: each encodes on its own thread.
    EncodedEye first, second;
    if (!ThreadPool::ForEach(2, [&](int i) {
            if (i == 0)
                first = encodeEye(firstWindow, nWidth, nHeight, nQuality, firstHead);
            else
                second = encodeEye(secondWindow, nWidth, nHeight, nQuality, secondHead);
        })) {
        // An eye whose task failed on its way has neither bytes nor a reason: memory, as it most
        // likely was.
        for (EncodedEye* eye : { &first, &second })
            if (eye->jpeg.isEmpty() && !eye->pFailure)
                eye->pFailure = &kMemoryError;
    }

    for (const EncodedEye* eye : { &first, &second }) {
        if (eye->pFailure)
            m_writeErrors.push_back(eye->pFailure == &kMemoryError
                    ? FileResult::Failure(LoadError::TooLarge, strPath, kMemoryError)
                    : FileResult::Failure(kSaveError, strPath));
    }
    if (!m_writeErrors.empty()) {
        file.Abort(); // an existing file stays exactly as it was
        return 0;
    }

    writeRecord(file, first.jpeg, "VZPL", m_nOutWidth, m_nOutHeight);
    writeRecord(file, second.jpeg, "VZPR", m_nOutWidth, m_nOutHeight);
    file.Close();
    return 1;
}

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
