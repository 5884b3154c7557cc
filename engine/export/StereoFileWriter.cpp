#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ThreadPool.h"

#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>

// The pair written as the program's own stereo photo file: two whole JPEG records, each opened by a
// segment that gives its size and the visible eye size.
namespace {

// Bytes 6 to 13 of the segment: the opening of a multi-picture APP2 segment and its TIFF header.
constexpr unsigned char kSegmentStart[12]
    = { 0xFF, 0xE2, 0x00, 0x17, 'M', 'P', 'F', 0x00, 'I', 'I', '*', 0x00 };
constexpr int kSegmentSize = 25; // bytes inserted after the start-of-image marker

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
