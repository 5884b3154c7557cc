#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ResultOf.h"
#include "engine/core/ThreadPool.h"
#include "engine/formats/StereoFile.h"

#include <new>

// The pair written as the program's own stereo photo file (StereoFile has its records' layout).
namespace {

const QString kMemoryError = QStringLiteral("hMemImage error");
const QString kSaveError = QStringLiteral("Save error");

ResultOf<QByteArray> outOfMemory() { return ResultOf<QByteArray>::Failed(LoadError::TooLarge, kMemoryError); }

// Scales one eye window to the output size and encodes it. Runs on a worker thread, so nothing may
// escape it.
ResultOf<QByteArray> encodeEye(const QImage& window, int nWidth, int nHeight, int nQuality, const QByteArray& head)
{
    QByteArray jpeg;
    try {
        const QImage scaled = ImageCodec::Scale(window, nWidth, nHeight);
        if (!scaled.isNull())
            jpeg = ImageCodec::EncodeJpeg(scaled, nQuality, head).Value();
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    if (!StereoFile::FitsRecord(jpeg))
        return ResultOf<QByteArray>::Failed(kSaveError);
    return jpeg;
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

    // The two eyes are independent: each encodes on its own thread. An eye whose task failed on its
    // way never got a result of its own: memory, as it most likely was.
    ResultOf<QByteArray> first = outOfMemory(), second = outOfMemory();
    static_cast<void>(ThreadPool::ForEach(2, [&](int i) {
        if (i == 0)
            first = encodeEye(firstWindow, nWidth, nHeight, nQuality, firstHead);
        else
            second = encodeEye(secondWindow, nWidth, nHeight, nQuality, secondHead);
    }));

    for (const ResultOf<QByteArray>* eye : { &first, &second }) {
        if (!eye->Ok())
            m_writeErrors.push_back(FileResult::Failure(eye->Reason(), strPath, eye->Sentence()));
    }
    if (!m_writeErrors.empty()) {
        file.Abort(); // an existing file stays exactly as it was
        return 0;
    }

    StereoFile::WriteRecord(file, first.Value(), "VZPL", m_nOutWidth, m_nOutHeight);
    StereoFile::WriteRecord(file, second.Value(), "VZPR", m_nOutWidth, m_nOutHeight);
    file.Close();
    return 1;
}
