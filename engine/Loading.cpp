#include "engine/StereoPair.h"

#include "engine/ImageCodec.h"
#include "engine/Mpo.h"

#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// From this many picture pixels on, the rasters a load needs are made while the picture decodes.
// Memory touched for the first time costs about a third of a JPEG decode of the same size, and the
// decoder leaves the other cores idle.
constexpr qint64 kPrepareAheadPixels = qint64(1) << 18;

// Black rasters of the given sizes, made on a helper thread meanwhile.
class PreparedImages {
public:
    explicit PreparedImages(std::vector<QSize> sizes)
        : m_images(sizes.size())
    {
        m_thread.reset(QThread::create([this, sizes = std::move(sizes)] {
            for (size_t i = 0; i < sizes.size(); ++i) {
                QImage image(sizes[i], QImage::Format_RGB32);
                if (!image.isNull())
                    image.fill(0xFF000000u);
                m_images[i] = std::move(image);
            }
            m_bReady.store(true, std::memory_order_release);
        }));
        m_thread->start();
    }
    ~PreparedImages() { m_thread->wait(); }
    PreparedImages(const PreparedImages&) = delete;
    PreparedImages& operator=(const PreparedImages&) = delete;

    // Waits for the helper; the image is null when it could not be had.
    QImage take(size_t index)
    {
        m_thread->wait();
        if (!m_bReady.load(std::memory_order_acquire))
            return {}; // the helper never ran
        return std::move(m_images[index]);
    }

private:
    std::vector<QImage> m_images;
    std::atomic<bool> m_bReady { false };
    std::unique_ptr<QThread> m_thread;
};

// The size the picture's header announces, or an invalid size. Only a hint: the decoded picture
// decides, and rasters made for another size are dropped.
QSize announcedSize(const QString& strPath)
{
    QImageReader reader(strPath);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels < kPrepareAheadPixels || pixels * 4 > (qint64(ImageCodec::kAllocationLimitMB) << 20))
        return {};
    return size;
}

// An image of w x h in the raster format: the prepared one when it has that size, else a new one.
QImage rasterImage(QImage prepared, int nWidth, int nHeight)
{
    if (prepared.size() == QSize(nWidth, nHeight) && prepared.format() == QImage::Format_RGB32)
        return prepared;
    return QImage(nWidth, nHeight, QImage::Format_RGB32);
}

// An eye raster of W x H holding the picture at its own size at the top-left; the rest stays black.
// A picture of exactly that size becomes the raster without a copy.
bool makeEye(CBitmap& eye, QImage picture, int nWidth, int nHeight)
{
    if (!picture.isNull() && picture.width() == nWidth && picture.height() == nHeight)
        return eye.Attach(std::move(picture));
    if (!eye.CreateBitmap(nWidth, nHeight))
        return false;
    CBitmap source;
    if (!source.Attach(std::move(picture)))
        return true; // a picture that failed leaves its eye unpainted
    CDC eyeDC, sourceDC;
    eyeDC.SelectObject(&eye);
    sourceDC.SelectObject(&source);
    eyeDC.BitBlt(
        0, 0, std::min(nWidth, source.Width()), std::min(nHeight, source.Height()), &sourceDC, 0, 0, SRCCOPY);
    return true;
}

} // namespace

bool CStereoPair::InstallEyes(
    CDC* pDC, int nWidth, int nHeight, QImage left, QImage right, QImage composite, bool bComposed)
{
    Q_UNUSED(pDC); // every raster has the one pixel format; nothing to match
    if (nWidth <= 0 || nHeight <= 0 || qint64(nWidth) * 2 > std::numeric_limits<int>::max())
        return false;
    // Build everything first, so that a failure leaves the pair as it was.
    CBitmap newLeft, newRight, newComposite;
    const bool compositeGiven
        = composite.size() == QSize(2 * nWidth, nHeight) && composite.format() == QImage::Format_RGB32;
    if (!makeEye(newLeft, std::move(left), nWidth, nHeight)
        || !makeEye(newRight, std::move(right), nWidth, nHeight)
        || !(compositeGiven ? newComposite.Attach(std::move(composite))
                            : newComposite.CreateBitmap(2 * nWidth, nHeight)))
        return false;

    Reset();
    m_bmpLeft = std::move(newLeft);
    m_bmpRight = std::move(newRight);
    m_bmpComposite = std::move(newComposite);
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    if (compositeGiven && bComposed) {
        // What Compose would do with no edits, without copying the eyes over themselves.
        m_nOutWidth = nWidth;
        m_nOutHeight = nHeight;
        ++m_nGeneration;
    } else {
        Compose();
    }
    m_bLoaded = true;
    SetLoadError(LoadError::None);
    return true;
}

void CStereoPair::LoadSideBySide(QString strPath, CDC* pDC)
{
    if (Mpo::IsMpoFile(strPath))
        return LoadMpo(strPath, pDC); // a multi-picture JPEG holds its eyes apart, whatever its name
    std::unique_ptr<PreparedImages> prepared;
    if (const QSize size = announcedSize(strPath); size.isValid()) {
        const QSize eye(size.width() / 2, size.height());
        prepared = std::make_unique<PreparedImages>(std::vector<QSize> { eye, eye });
    }

    LoadError error = LoadError::None;
    QImage picture = ImageCodec::DecodeFile(strPath, &error);
    // Nothing usable: the pair stays as it was.
    if (picture.isNull()) {
        SetLoadError(error, strPath);
        return;
    }
    if (picture.width() < 2) {
        SetLoadError(LoadError::TooSmall, strPath);
        return;
    }
    const int nWidth = picture.width() / 2;
    const int nHeight = picture.height();
    if (picture.width() != 2 * nWidth) {
        // An odd width is squeezed by one column rather than losing a column.
        picture = ImageCodec::Scale(picture, 2 * nWidth, nHeight);
        if (picture.isNull()) {
            SetLoadError(LoadError::TooLarge, strPath);
            return;
        }
    }

    QImage left = rasterImage(prepared ? prepared->take(0) : QImage(), nWidth, nHeight);
    QImage right = rasterImage(prepared ? prepared->take(1) : QImage(), nWidth, nHeight);
    if (left.isNull() || right.isNull()) {
        SetLoadError(LoadError::TooLarge, strPath);
        return;
    }
    const size_t rowBytes = size_t(nWidth) * sizeof(QRgb);
    for (int y = 0; y < nHeight; ++y) {
        const uchar* row = picture.constScanLine(y);
        std::memcpy(left.scanLine(y), row, rowBytes);
        std::memcpy(right.scanLine(y), row + rowBytes, rowBytes);
    }
    // The picture is exactly the unedited composite: it becomes the composite, so the load needs no
    // third raster of that size and no composing.
    if (!InstallEyes(pDC, nWidth, nHeight, std::move(left), std::move(right), std::move(picture), true))
        SetLoadError(LoadError::TooLarge, strPath);
}

void CStereoPair::LoadPair(QString strLeftPath, QString strRightPath, CDC* pDC)
{
    std::unique_ptr<PreparedImages> prepared;
    if (const QSize size = announcedSize(strLeftPath);
        size.isValid() && size.width() <= std::numeric_limits<int>::max() / 2)
        prepared
            = std::make_unique<PreparedImages>(std::vector<QSize> { QSize(2 * size.width(), size.height()) });

    LoadError error = LoadError::None;
    QImage left = ImageCodec::DecodeFile(strLeftPath, &error);
    if (left.isNull()) {
        // The left picture sets the eye size; without it nothing can be shown.
        SetLoadError(error, strLeftPath);
        return;
    }
    QImage right = ImageCodec::DecodeFile(strRightPath, &error);
    if (right.isNull()) {
        // A pair with one eye is no stereo pair: keep the one shown and say which picture failed.
        SetLoadError(error, strRightPath);
        return;
    }
    const int nWidth = left.width(), nHeight = left.height();
    if (!InstallEyes(
            pDC, nWidth, nHeight, std::move(left), std::move(right), prepared ? prepared->take(0) : QImage()))
        SetLoadError(LoadError::TooLarge, strLeftPath);
}
