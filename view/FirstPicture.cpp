#include "view/FirstPicture.h"

#include "view/DisplayModes.h"
#include "view/FileFlows.h"
#include "view/PendingPicture.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include "engine/codec/ExifOrientation.h"
#include "engine/codec/ImageCodec.h"
#include "engine/codec/ReducedJpeg.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/ThreadPool.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/MpoReader.h"
#include "engine/formats/StereoInterchange.h"

#include <QPromise>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// The first look at two eyes: both reduced alike, side by side; null when the two are not JPEGs of one
// size that reduce (the plain load then shows them, or says why not).
ReducedJpeg::Picture reducedPair(const QByteArray& first, const QByteArray& second, QSize client)
{
    // Each eye takes half the width the pair is fitted into.
    const QSize eyeFit(std::max(1, client.width() / 2), client.height());
    ReducedJpeg::Picture a, b;
    // Both at once: each decode reads its whole file, however small the picture it gives.
    if (!ThreadPool::ForEach(
            2, [&](int i) { (i == 0 ? a : b) = ReducedJpeg::Decode(i == 0 ? first : second, eyeFit); }))
        return {};
    if (a.image.isNull() || b.image.isNull() || a.fullSize != b.fullSize || a.image.size() != b.image.size())
        return {};
    const int w = a.image.width(), h = a.image.height();
    ReducedJpeg::Picture both;
    both.image = QImage(2 * w, h, QImage::Format_RGB32);
    if (both.image.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(both.image.scanLine(y));
        std::memcpy(row, a.image.constScanLine(y), size_t(w) * sizeof(QRgb));
        std::memcpy(row + w, b.image.constScanLine(y), size_t(w) * sizeof(QRgb));
    }
    both.nDenominator = a.nDenominator;
    both.fullSize = QSize(2 * a.fullSize.width(), a.fullSize.height());
    return both;
}

// A multi-picture file's first look, from its first two pictures.
ReducedJpeg::Picture reducedMpo(const QByteArray& bytes, QSize client)
{
    const ResultOf<MpoReader::Pictures> pictures = MpoReader::PicturesOf(bytes);
    if (!pictures)
        return {};
    return reducedPair(pictures->first, pictures->second, client);
}

// Whether a picture of W x H (the pair's, both eyes side by side) gains from a first look: the window
// shows it reduced, and a load could hold it (one that cannot is refused by the plain load, which
// says why).
bool worthAFirstLook(int w, int h, QSize client)
{
    const bool bFits = std::max(w, h) <= std::min(client.width(), client.height());
    return !bFits && MemoryBudget::FitsLoad((qint64(std::max(w, h)) + 1) / 2, std::max(w, h));
}

// Whether the first look at a JPEG of w x h (as stored) into the client is a reduced decode: known
// from the header, before anything is decoded, so that the full decode can start first.
bool reducesFor(const QByteArray& jpeg, int w, int h, QSize fitted)
{
    const QSize upright = ExifOrientation::Read(jpeg) >= 5 ? QSize(h, w) : QSize(w, h);
    return ReducedJpeg::Denominator(upright, fitted) > 1;
}

// A reduced picture the first look can show, of the full size it stands for.
bool showable(const ReducedJpeg::Picture& reduced, QSize size)
{
    return !reduced.image.isNull() && reduced.nDenominator > 1 && size.width() >= 2 && size.height() >= 1;
}

} // namespace

CFirstPicture::CFirstPicture(CMyVizpairView& view)
    : m_view(view)
    , m_pair(view.m_pair)
{ }

CFirstPicture::~CFirstPicture() = default; // here, where the pending picture is complete

CFirstPicture::PendingPicture::FullDecode CFirstPicture::PendingPicture::FullDecode::TooLarge(
    Kind kind, const QString& strPath)
{
    FullDecode decoded;
    decoded.kind = kind;
    decoded.error = LoadError::TooLarge;
    decoded.read
        = FileResult::Failure(LoadError::TooLarge, strPath, StereoInterchange::Reason(LoadError::TooLarge));
    decoded.pair.error = LoadError::TooLarge;
    decoded.pair.strErrorPath = strPath;
    return decoded;
}

bool CFirstPicture::Open(const QString& strPath, const QString& strLowerExt, const QString& strCaption)
{
    using FullDecode = PendingPicture::FullDecode;
    const StereoInterchange::Reader reader = StereoInterchange::ReaderFor(strPath, strLowerExt);
    if (reader == StereoInterchange::Reader::StereoFile)
        return OpenStereoFile(strPath, strCaption);
    if (reader != StereoInterchange::Reader::SideBySide && reader != StereoInterchange::Reader::Mpo)
        return false;
    ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    QByteArray bytes = std::move(file).Value();
    int w = 0, h = 0;
    if (!file.Ok() || !ImageCodec::PlainJpegSize(bytes, w, h))
        return false;
    // A JPEG that holds several pictures is opened as the multi-picture file it is, whatever its name.
    const bool bMpo = IsPresent(Mpo::ReadIndex(bytes, bytes.size()));
    if (!bMpo && reader == StereoInterchange::Reader::Mpo)
        return false; // the plain load says what is wrong with it
    const QSize client = m_view.ClientSizeFor(QSize(0, 0));
    if (!worthAFirstLook(bMpo ? 2 * w : w, h, client))
        return false;

    auto pPending = std::make_unique<PendingPicture>();
    pPending->strPath = strPath;
    pPending->strCaption = strCaption;
    if (bMpo) {
        if (!reducesFor(bytes, w, h, QSize(std::max(1, client.width() / 2), client.height())))
            return false;
        // The multi-picture reader reads the file again itself (it is in the system's cache by now).
        pPending->kind = FullDecode::Eyes;
        pPending->decode = [strPath] {
            FullDecode decoded;
            ResultOf<StereoEyes> read = StereoInterchange::ReadEyes(strPath, StereoInterchange::Reader::Mpo);
            decoded.read = read.Outcome();
            StereoEyes eyes = std::move(read).Value();
            decoded.left = std::move(eyes.left);
            decoded.right = std::move(eyes.right);
            decoded.leftMetadata = std::move(eyes.leftMetadata);
            decoded.rightMetadata = std::move(eyes.rightMetadata);
            return decoded;
        };
        StartFullDecode(*pPending);
        ReducedJpeg::Picture reduced = reducedMpo(bytes, client);
        return ShowFirstLook(std::move(pPending), std::move(reduced));
    }
    // The reduced decode costs nearly as much as the full one (both read all of the file): the full
    // one starts first and runs beside it, when the first look will be a reduced one.
    if (!reducesFor(bytes, w, h, client))
        return false;
    pPending->bytes = bytes;
    pPending->decode = [bytes] {
        ResultOf<QImage> full = ImageCodec::DecodeMemory(bytes);
        FullDecode decoded;
        decoded.picture = std::move(full).Value();
        decoded.error = full.Reason();
        return decoded;
    };
    StartFullDecode(*pPending);
    ReducedJpeg::Picture reduced = ReducedJpeg::Decode(bytes, client);
    return ShowFirstLook(std::move(pPending), std::move(reduced));
}

bool CFirstPicture::FirstLookAtEyes(
    PendingPicture& pending, const QByteArray& first, const QByteArray& second)
{
    int w = 0, h = 0, rw = 0, rh = 0;
    if (!ImageCodec::PlainJpegSize(first, w, h) || !ImageCodec::PlainJpegSize(second, rw, rh))
        return false;
    const QSize client = m_view.ClientSizeFor(QSize(0, 0));
    const QSize eyeFit(std::max(1, client.width() / 2), client.height());
    if (!worthAFirstLook(2 * w, h, client) || !reducesFor(first, w, h, eyeFit))
        return false;
    StartFullDecode(pending);
    ReducedJpeg::Picture reduced = reducedPair(first, second, client);
    if (!showable(reduced, reduced.fullSize))
        return false;
    pending.preview = std::move(reduced.image);
    pending.size = reduced.fullSize;
    return true;
}

bool CFirstPicture::OpenPair(const QString& strLeft, const QString& strRight, const QString& strCaption)
{
    using FullDecode = PendingPicture::FullDecode;
    ResultOf<QByteArray> left = ImageCodec::ReadFile(strLeft);
    ResultOf<QByteArray> right = ImageCodec::ReadFile(strRight);
    if (!left.Ok() || !right.Ok())
        return false;
    auto pPending = std::make_unique<PendingPicture>();
    pPending->strPath = strLeft;
    pPending->strRightPath = strRight;
    pPending->strCaption = strCaption;
    pPending->kind = FullDecode::Pair;
    // The files' bytes, read already, are decoded where the pair's load would read them again.
    pPending->decode = [leftBytes = left.Value(), rightBytes = right.Value(), strRight] {
        FullDecode decoded;
        decoded.pair = CStereoPair::DecodePairFiles(leftBytes, rightBytes, strRight);
        return decoded;
    };
    if (!FirstLookAtEyes(*pPending, left.Value(), right.Value()))
        return false;
    Start(std::move(pPending));
    return true;
}

bool CFirstPicture::OpenStereoFile(const QString& strPath, const QString& strCaption)
{
    using FullDecode = PendingPicture::FullDecode;
    // A file whose records cannot be had is the plain load's to explain.
    CStereoPair::StereoFileRecords records = CStereoPair::ReadStereoFileRecords(strPath);
    if (records.error != LoadError::None)
        return false;
    const QByteArray first = records.first, second = records.second;
    auto pPending = std::make_unique<PendingPicture>();
    pPending->strPath = strPath;
    pPending->strCaption = strCaption;
    pPending->kind = FullDecode::Pair;
    pPending->decode = [records = std::move(records)] {
        FullDecode decoded;
        decoded.pair = CStereoPair::DecodeStereoFileRecords(records);
        return decoded;
    };
    if (!FirstLookAtEyes(*pPending, first, second))
        return false;
    Start(std::move(pPending));
    return true;
}

bool CFirstPicture::ShowFirstLook(std::unique_ptr<PendingPicture> pPending, ReducedJpeg::Picture reduced)
{
    // The side-by-side loader squeezes an odd width by one column.
    const QSize size(reduced.fullSize.width() & ~1, reduced.fullSize.height());
    if (!showable(reduced, size))
        return false;
    pPending->preview = std::move(reduced.image);
    pPending->size = size;
    Start(std::move(pPending));
    return true;
}

void CFirstPicture::Start(std::unique_ptr<PendingPicture> pPending)
{
    if (pPending->decode)
        StartFullDecode(*pPending);
    const QSize size = pPending->size;
    m_pPending = std::move(pPending);
    // Laid out as the full picture will be, so that it takes the first picture's place exactly.
    m_view.History().FitNewPicture(size.width(), size.height());
}

void CFirstPicture::StartFullDecode(PendingPicture& pending)
{
    using FullDecode = PendingPicture::FullDecode;
    auto promise = std::make_shared<QPromise<FullDecode>>();
    pending.watcher.setFuture(promise->future());
    QObject::connect(
        &pending.watcher, &QFutureWatcherBase::finished, &m_view, [this] { OnFullPictureDecoded(); });
    // The task takes the decode and what it decodes: a superseded or closed view, or a first look
    // that did not come about, drops its result, nothing else.
    const FullDecode::Kind kind = pending.kind;
    ThreadPool::Pool()->start([promise, decode = std::move(pending.decode), kind, strPath = pending.strPath] {
        promise->start();
        try {
            CWarningLog log;
            FullDecode decoded = decode();
            decoded.kind = kind;
            decoded.warnings = log.Warnings();
            promise->addResult(std::move(decoded));
        } catch (const std::bad_alloc&) {
            // The memory of the full picture could not be had: the view says so, as a plain load would.
            promise->addResult(FullDecode::TooLarge(kind, strPath));
        }
        promise->finish();
    });
    pending.decode = nullptr;
}

void CFirstPicture::Cancel()
{
    if (!m_pPending)
        return;
    m_pPending.reset();
    m_view.Invalidate();
}

void CFirstPicture::HoldFullPicture(bool bHold)
{
    m_bHoldFullPicture = bHold;
    if (!bHold)
        OnFullPictureDecoded();
}

bool CFirstPicture::DeferWhilePending(std::function<void()> fn)
{
    if (!m_pPending)
        return false;
    m_pPending->waiting.push_back(std::move(fn));
    return true;
}

void CFirstPicture::OnFullPictureDecoded()
{
    using FullDecode = PendingPicture::FullDecode;
    if (!m_pPending || !m_pPending->watcher.isFinished() || m_bHoldFullPicture)
        return;
    std::unique_ptr<PendingPicture> pDone = std::move(m_pPending);
    PendingPicture::FullDecode decoded = pDone->watcher.result();
    pDone->watcher.setFuture(
        QFuture<PendingPicture::FullDecode>()); // lets the future's copy of the picture go
    pDone->preview = QImage();
    pDone->shown = QImage();
    switch (decoded.kind) {
    case FullDecode::Eyes:
        m_pair.InstallReadEyes(decoded.read, std::move(decoded.left), std::move(decoded.right),
            std::move(decoded.leftMetadata), std::move(decoded.rightMetadata), pDone->strPath);
        break;
    case FullDecode::Pair:
        m_pair.InstallPair(std::move(decoded.pair), pDone->strPath);
        break;
    case FullDecode::SideBySide:
        m_pair.InstallSideBySide(std::move(decoded.picture), decoded.error, pDone->bytes, pDone->strPath);
        break;
    }
    const bool bTaken = pDone->strRightPath.isEmpty()
        ? m_view.Files().TakeOpenedFile(pDone->strPath, pDone->strCaption)
        : m_view.Files().TakeOpenedPair(pDone->strPath, pDone->strRightPath, pDone->strCaption);
    if (!bTaken) {
        // What waited was meant for the picture that did not come.
        m_view.Invalidate();
        return;
    }
    m_view.Files().ShowLoadWarnings(decoded.warnings);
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

const QImage* CFirstPicture::PictureAt(QSize drawn)
{
    PendingPicture& pending = *m_pPending;
    const int nColumn = m_view.Display().ShownColumn();
    if (!pending.shown.isNull() && pending.shownSize == drawn && pending.nShownColumn == nColumn)
        return &pending.shown;
    // The shown columns of the full picture, in the preview's pixels.
    const qint64 W = pending.size.width(), pw = pending.preview.width();
    const int x0 = int(qint64(nColumn) * pw / W);
    const int x1 = int((qint64(nColumn) + m_view.Display().ShownWidth()) * pw / W);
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

QSize CFirstPicture::Size() const
{
    return m_pPending ? m_pPending->size : QSize();
}
