#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ThreadPool.h"
#include "engine/formats/StereoFile.h"

#include <new>

// The pair written as the program's own stereo photo file (StereoFile has its records' layout).
namespace {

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
    if (!StereoFile::FitsRecord(eye.jpeg)) {
        eye.jpeg.clear();
        eye.pFailure = &kSaveError;
    }
    return eye;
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

    StereoFile::WriteRecord(file, first.jpeg, "VZPL", m_nOutWidth, m_nOutHeight);
    StereoFile::WriteRecord(file, second.jpeg, "VZPR", m_nOutWidth, m_nOutHeight);
    file.Close();
    return 1;
}
