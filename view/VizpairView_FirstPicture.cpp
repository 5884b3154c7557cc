// The first picture of a large JPEG (side by side, or a multi-picture file's two eyes): its reduced decode at the fitted size at once, then the full
// decode from the background, the same picture sharper. Until the full picture is there the pair holds
// what it held before and every command but opening another file waits for it.
#include "view/PendingPicture.h"
#include "view/VizpairView.h"

#include "engine/codec/ImageCodec.h"
#include "engine/codec/ReducedJpeg.h"
#include "engine/core/MemoryBudget.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/StereoInterchange.h"

#include <QPromise>
#include <QThreadPool>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// The first look at a multi-picture file: both eyes reduced alike, side by side; null when the two
// are not JPEGs of one size that reduce (the plain load then shows the file, or says why not).
ReducedJpeg::Picture reducedMpo(const QByteArray& bytes, QSize client)
{
    Mpo::Index index = Mpo::ReadIndex(bytes, bytes.size());
    if (!index.valid || !Mpo::Locate(bytes, index))
        return {};
    // Each eye takes half the width the pair is fitted into.
    const QSize eyeFit(std::max(1, client.width() / 2), client.height());
    const ReducedJpeg::Picture first = ReducedJpeg::Decode(
        QByteArray::fromRawData(bytes.constData() + index.first.offset, index.first.size), eyeFit);
    const ReducedJpeg::Picture second = ReducedJpeg::Decode(
        QByteArray::fromRawData(bytes.constData() + index.second.offset, index.second.size), eyeFit);
    if (first.image.isNull() || second.image.isNull() || first.fullSize != second.fullSize
        || first.image.size() != second.image.size())
        return {};
    const int w = first.image.width(), h = first.image.height();
    ReducedJpeg::Picture both;
    both.image = QImage(2 * w, h, QImage::Format_RGB32);
    if (both.image.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(both.image.scanLine(y));
        std::memcpy(row, first.image.constScanLine(y), size_t(w) * sizeof(QRgb));
        std::memcpy(row + w, second.image.constScanLine(y), size_t(w) * sizeof(QRgb));
    }
    both.nDenominator = first.nDenominator;
    both.fullSize = QSize(2 * first.fullSize.width(), first.fullSize.height());
    return both;
}

} // namespace

bool CMyVizpairView::OpenWithFirstPicture(
    const QString& strPath, const QString& strLowerExt, const QString& strCaption)
{
    const StereoInterchange::Reader reader = StereoInterchange::ReaderFor(strPath, strLowerExt);
    if (reader != StereoInterchange::Reader::SideBySide && reader != StereoInterchange::Reader::Mpo)
        return false;
    ImageCodec::FileBytes file = ImageCodec::ReadFile(strPath);
    QByteArray bytes = std::move(file.bytes);
    int w = 0, h = 0;
    if (file.error != LoadError::None || !ImageCodec::PlainJpegSize(bytes, w, h))
        return false;
    // A JPEG that holds several pictures is opened as the multi-picture file it is, whatever its name.
    const bool bMpo = Mpo::ReadIndex(bytes, bytes.size()).valid;
    if (!bMpo && reader == StereoInterchange::Reader::Mpo)
        return false; // the plain load says what is wrong with it
    if (bMpo)
        w *= 2; // the pair's picture is both eyes side by side
    // A picture the window shows at 100 % gains nothing from a first look; one that cannot be had
    // is refused by the plain load, which says why.
    const QSize client = ClientSizeFor(QSize(0, 0));
    const bool bFits = std::max(w, h) <= std::min(client.width(), client.height());
    if (bFits || !MemoryBudget::FitsLoad((qint64(std::max(w, h)) + 1) / 2, std::max(w, h)))
        return false;
    ReducedJpeg::Picture reduced = bMpo ? reducedMpo(bytes, client) : ReducedJpeg::Decode(bytes, client);
    // The side-by-side loader squeezes an odd width by one column.
    const QSize size(reduced.fullSize.width() & ~1, reduced.fullSize.height());
    if (reduced.image.isNull() || reduced.nDenominator <= 1 || size.width() < 2 || size.height() < 1)
        return false;

    auto pPending = std::make_unique<PendingPicture>();
    pPending->strPath = strPath;
    pPending->strCaption = strCaption;
    pPending->preview = std::move(reduced.image);
    pPending->size = size;
    auto promise = std::make_shared<QPromise<PendingPicture::FullDecode>>();
    pPending->watcher.setFuture(promise->future());
    connect(&pPending->watcher, &QFutureWatcherBase::finished, this, &CMyVizpairView::OnFullPictureDecoded);
    // The task keeps its own bytes: a superseded or closed view drops its result, nothing else. The
    // multi-picture reader reads the file again itself (it is in the system's cache by now).
    if (bMpo)
        bytes = QByteArray();
    QThreadPool::globalInstance()->start([promise, bytes, strPath, bMpo] {
        promise->start();
        PendingPicture::FullDecode decoded;
        try {
            if (bMpo) {
                decoded.bEyes = true;
                decoded.read = StereoInterchange::ReadEyes(strPath, StereoInterchange::Reader::Mpo,
                    decoded.left, decoded.right, &decoded.leftMetadata, &decoded.rightMetadata);
            } else {
                ImageCodec::Decoded full = ImageCodec::DecodeMemory(bytes);
                decoded.picture = std::move(full.image);
                decoded.error = full.error;
            }
        } catch (const std::bad_alloc&) {
            // The memory of the full picture could not be had: the view says so, as a plain load would.
            decoded = {};
            decoded.error = LoadError::TooLarge;
            decoded.bEyes = bMpo;
            decoded.read = FileResult::Failure(
                LoadError::TooLarge, strPath, StereoInterchange::Reason(LoadError::TooLarge));
        }
        promise->addResult(std::move(decoded));
        promise->finish();
    });
    pPending->bytes = std::move(bytes);
    m_pPending = std::move(pPending);
    // Laid out as the full picture will be, so that it takes the first picture's place exactly.
    FitNewPicture(size.width(), size.height());
    return true;
}

void CMyVizpairView::CancelFirstPicture()
{
    if (!m_pPending)
        return;
    m_pPending.reset();
    Invalidate();
}

void CMyVizpairView::HoldFullPicture(bool bHold)
{
    m_bHoldFullPicture = bHold;
    if (!bHold)
        OnFullPictureDecoded();
}

bool CMyVizpairView::DeferWhilePending(std::function<void()> fn)
{
    if (!m_pPending)
        return false;
    m_pPending->waiting.push_back(std::move(fn));
    return true;
}

void CMyVizpairView::OnFullPictureDecoded()
{
    if (!m_pPending || !m_pPending->watcher.isFinished() || m_bHoldFullPicture)
        return;
    std::unique_ptr<PendingPicture> pDone = std::move(m_pPending);
    PendingPicture::FullDecode decoded = pDone->watcher.result();
    pDone->watcher.setFuture(
        QFuture<PendingPicture::FullDecode>()); // lets the future's copy of the picture go
    pDone->preview = QImage();
    pDone->shown = QImage();
    if (decoded.bEyes)
        m_pair.InstallReadEyes(decoded.read, std::move(decoded.left), std::move(decoded.right),
            std::move(decoded.leftMetadata), std::move(decoded.rightMetadata), pDone->strPath);
    else
        m_pair.InstallSideBySide(std::move(decoded.picture), decoded.error, pDone->bytes, pDone->strPath);
    if (!TakeOpenedFile(pDone->strPath, pDone->strCaption)) {
        // What waited was meant for the picture that did not come.
        Invalidate();
        return;
    }
    // Waiting commands run in their order; one that opens another large file makes the rest wait again.
    std::vector<std::function<void()>> waiting = std::move(pDone->waiting);
    pDone.reset();
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (m_pPending) {
            for (size_t j = i; j < waiting.size(); ++j)
                m_pPending->waiting.push_back(std::move(waiting[j]));
            break;
        }
        waiting[i]();
    }
}

const QImage* CMyVizpairView::PendingPictureAt(QSize drawn)
{
    PendingPicture& pending = *m_pPending;
    const int nColumn = ShownColumn();
    if (!pending.shown.isNull() && pending.shownSize == drawn && pending.nShownColumn == nColumn)
        return &pending.shown;
    // The shown columns of the full picture, in the preview's pixels.
    const qint64 W = pending.size.width(), pw = pending.preview.width();
    const int x0 = int(qint64(nColumn) * pw / W);
    const int x1 = int((qint64(nColumn) + ShownWidth()) * pw / W);
    QImage scaled = pending.preview.copy(x0, 0, std::max(1, x1 - x0), pending.preview.height())
                        .scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.isNull() && scaled.format() != QImage::Format_RGB32)
        scaled = scaled.convertToFormat(QImage::Format_RGB32);
    if (scaled.isNull())
        return nullptr;
    pending.shown = std::move(scaled);
    pending.shownSize = drawn;
    pending.nShownColumn = nColumn;
    return &pending.shown;
}

qint64 CMyVizpairView::ShownHeight() const
{
    return m_pPending ? m_pPending->size.height() : m_pair.m_nOutHeight;
}
