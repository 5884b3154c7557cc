#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/ClampToInt.h"
#include "engine/core/OpenCvThreads.h"
#include "engine/core/ThreadPool.h"
#include "engine/pair/DisplayModes.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// A whole raster into a fresh one of its size, in bands on the pool: the fresh raster's pages are
// first touched by the copy, and a large one (the composite of a 24 MP pair) costs the kernel far
// more on one core than the copy does.
bool CopyInBands(const CBitmap& from, CBitmap& to)
{
    const int rows = to.Height();
    const size_t rowBytes = size_t(to.Width()) * sizeof(QRgb);
    if (from.Width() != to.Width() || from.Height() != rows)
        return false;
    const QRgb* source = from.Row(0);
    QRgb* target = to.Row(0);
    const qsizetype sourceStride = from.Stride(), targetStride = to.Stride();
    constexpr int kRowsPerBand = 64;
    const int bands = std::clamp(ThreadPool::BandThreads(), 1, std::max(1, rows / kRowsPerBand));
    return ThreadPool::ForEach(bands, [&](int band) {
        const int y0 = int(qint64(rows) * band / bands), y1 = int(qint64(rows) * (band + 1) / bands);
        for (int y = y0; y < y1; ++y)
            std::memcpy(target + y * targetStride, source + y * sourceStride, rowBytes);
    });
}

// Below this a composite's copy takes well under a millisecond: nothing to prepare.
constexpr qsizetype kSpareCompositeBytes = qsizetype(16) << 20;

} // namespace

struct CStereoPair::SpareComposite {
    enum State { Queued, Copying, Done, Dropped };
    QImage source; // the composite it copies (shared: kept alive while it is read)
    const uchar* pSourceBits = nullptr; // and its pixels' address, to know it by once copied
    QImage copy;
    std::mutex mutex;
    std::condition_variable changed;
    State state = Queued;
};

void CStereoPair::PrepareSpareComposite()
{
    const QImage& composite = m_bmpComposite.Image();
    if (m_pSpareComposite && m_pSpareComposite->pSourceBits == composite.constBits())
        return;
    DropSpareComposite();
    if (composite.sizeInBytes() < kSpareCompositeBytes)
        return;
    auto pSpare = std::make_shared<SpareComposite>();
    pSpare->source = composite;
    pSpare->pSourceBits = composite.constBits();
    m_pSpareComposite = pSpare;
    ThreadPool::Pool()->start([pSpare] {
        {
            std::lock_guard<std::mutex> lock(pSpare->mutex);
            if (pSpare->state != SpareComposite::Queued)
                return;
            pSpare->state = SpareComposite::Copying;
        }
        CBitmap from, to;
        QImage copy;
        try {
            if (from.Attach(pSpare->source)
                && to.Attach(NewRasterImage(pSpare->source.width(), pSpare->source.height()))
                && CopyInBands(from, to))
                copy = to.Image();
        } catch (const std::bad_alloc&) {
            copy = QImage(); // the first edit tries again itself
        }
        from = CBitmap();
        to = CBitmap();
        std::lock_guard<std::mutex> lock(pSpare->mutex);
        pSpare->copy = std::move(copy);
        pSpare->source = QImage();
        pSpare->state = SpareComposite::Done;
        pSpare->changed.notify_all();
    });
}

QImage CStereoPair::TakeSpareComposite()
{
    std::shared_ptr<SpareComposite> pSpare = std::move(m_pSpareComposite);
    m_pSpareComposite.reset();
    if (!pSpare)
        return QImage();
    const bool bOfComposite = pSpare->pSourceBits == m_bmpComposite.Image().constBits();
    std::unique_lock<std::mutex> lock(pSpare->mutex);
    if (pSpare->state == SpareComposite::Queued) {
        // The pool is busy with other work: copying here is sooner than waiting for a turn.
        pSpare->state = SpareComposite::Dropped;
        return QImage();
    }
    pSpare->changed.wait(lock, [&] { return pSpare->state == SpareComposite::Done; });
    pSpare->state = SpareComposite::Dropped;
    QImage copy = std::move(pSpare->copy);
    return bOfComposite ? copy : QImage();
}

void CStereoPair::DropSpareComposite()
{
    TakeSpareComposite();
}

void CStereoPair::PrepareForEdits()
{
    if (m_bLoaded && CompositeHoldsEyes())
        PrepareSpareComposite();
}

CStereoPair::CStereoPair()
{
    // Qt's codecs need no start-up; this only lifts the decoder's size limit for large pairs.
    ImageCodec::Startup();
    // Alignment and depth run OpenCV on the pair's eyes: its loops share the program's pool.
    UseProgramPoolForOpenCv();
    m_dcLeft.SelectObject(&m_bmpLeft);
    m_dcRight.SelectObject(&m_bmpRight);
    m_dcComposite.SelectObject(&m_bmpComposite);
}

CStereoPair::~CStereoPair()
{
    DropSpareComposite();
}

const CDC* CStereoPair::GetCompositeDC() const
{
    return &m_dcComposite;
}

bool CStereoPair::SetLoadError(LoadError error, const QString& strPath, const QString& strSentence)
{
    m_loadResult = error == LoadError::None ? FileResult() : FileResult::Failure(error, strPath, strSentence);
    return error == LoadError::None;
}

void CStereoPair::Reset()
{
    static_cast<StereoPairEdits&>(*this) = StereoPairEdits();
    m_nWidth = m_nHeight = 0;
    m_nOutWidth = m_nOutHeight = 0;
    m_bLoaded = false;
    m_metadataLeft = Metadata();
    m_metadataRight = Metadata();
}

void CStereoPair::SetEdits(const StereoPairEdits& edits)
{
    Edit([&](StereoPairEdits& own) { own = edits; });
}

void CStereoPair::EyeWindowOrigins(int& x1, int& y1, int& x2, int& y2) const
{
    x1 = ClampToInt(qint64(m_nCropX) + std::max(m_nShiftX, 0));
    y1 = ClampToInt(qint64(m_nCropY) + std::max(m_nShiftY, 0));
    x2 = ClampToInt(qint64(m_nCropX) + std::max(-qint64(m_nShiftX), qint64(0)));
    y2 = ClampToInt(qint64(m_nCropY) + std::max(-qint64(m_nShiftY), qint64(0)));
}

bool CStereoPair::CompositeHoldsEyes() const
{
    const QImage& composite = m_bmpComposite.Image();
    return !composite.isNull() && m_nWidth > 0 && composite.width() == 2 * qint64(m_nWidth)
        && composite.height() == m_nHeight && m_bmpLeft.Image().constBits() == composite.constBits()
        && m_bmpRight.Image().constBits()
        == composite.constBits() + qsizetype(m_nWidth) * qsizetype(sizeof(QRgb))
        && m_bmpLeft.Width() == m_nWidth && m_bmpRight.Width() == m_nWidth && m_bmpLeft.Height() == m_nHeight
        && m_bmpRight.Height() == m_nHeight;
}

bool CStereoPair::ShowsEyesUnedited(int nWidth, int nHeight, int nCropX, int nCropY, int nCropWidth,
    int nCropHeight, int nShiftX, int nShiftY) const
{
    return m_nMode == 0 && !m_bSwap && nShiftX == 0 && nShiftY == 0 && nCropX == 0 && nCropY == 0
        && (nCropWidth == 0 || nCropWidth == nWidth) && (nCropHeight == 0 || nCropHeight == nHeight);
}

void CStereoPair::Compose()
{
    ++m_nGeneration;
    const qint64 baseWidth = m_nCropWidth != 0 ? m_nCropWidth : m_nWidth;
    const qint64 baseHeight = m_nCropHeight != 0 ? m_nCropHeight : m_nHeight;
    m_nOutWidth = ClampToInt(baseWidth - std::abs(qint64(m_nShiftX)));
    m_nOutHeight = ClampToInt(baseHeight - std::abs(qint64(m_nShiftY)));

    const int w = m_nOutWidth, h = m_nOutHeight;
    if (w <= 0 || h <= 0 || m_bmpComposite.IsNull())
        return;
    if (CompositeHoldsEyes()) {
        // Masks are painted into the composite, so a masked pair needs pixels of its own.
        if (m_floatingWindow.IsNull()
            && ShowsEyesUnedited(
                m_nWidth, m_nHeight, m_nCropX, m_nCropY, m_nCropWidth, m_nCropHeight, m_nShiftX, m_nShiftY))
            return; // the eyes' picture already is the composite
        // An edit gives the composite pixels of its own, starting as the eyes' picture (outside the
        // windows it keeps showing what the load composed); the eyes keep the picture.
        CBitmap own;
        QImage spare = TakeSpareComposite();
        if (spare.size() == m_bmpComposite.Image().size()) {
            own.Attach(std::move(spare));
        } else if (!own.Attach(NewRasterImage(2 * m_nWidth, m_nHeight))
            || !CopyInBands(m_bmpComposite, own)) {
            return;
        }
        m_bmpComposite = std::move(own);
    }

    const DisplayModes::Mode* pMode = DisplayModes::Find(m_nMode);
    if (!pMode)
        return;
    if (!m_floatingWindow.IsNull() && ComposeMasked(*pMode))
        return;
    int x1, y1, x2, y2;
    EyeWindowOrigins(x1, y1, x2, y2);
    pMode->compose({ m_bSwap ? m_dcRight : m_dcLeft, QPoint(x1, y1), m_bSwap ? m_dcLeft : m_dcRight,
                       QPoint(x2, y2), QSize(w, h) },
        m_dcComposite);
}

bool CStereoPair::ComposeMasked(const DisplayModes::Mode& mode)
{
    // The masks are painted into copies of the windows, so the eyes keep their pixels.
    QImage first, second;
    if (!CutEyeWindows(first, second))
        return false;
    CBitmap firstBitmap, secondBitmap;
    if (!firstBitmap.Attach(std::move(first)) || !secondBitmap.Attach(std::move(second)))
        return false;
    CDC firstDC, secondDC;
    firstDC.SelectObject(&firstBitmap);
    secondDC.SelectObject(&secondBitmap);
    mode.compose(
        { firstDC, QPoint(0, 0), secondDC, QPoint(0, 0), QSize(m_nOutWidth, m_nOutHeight) }, m_dcComposite);
    return true;
}
