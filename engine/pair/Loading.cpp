#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/MemoryBudget.h"
#include "engine/formats/Mpo.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Two eyes that are the halves of one picture in their order (as the two pictures of a multi-picture
// file decode) as one picture over the same pixels, which holds both alive; null when they are not.
QImage joinedHalves(const QImage& left, const QImage& right, int nWidth, int nHeight)
{
    const QSize eye(nWidth, nHeight);
    if (left.size() != eye || right.size() != eye || left.format() != QImage::Format_RGB32
        || right.format() != QImage::Format_RGB32 || left.bytesPerLine() != right.bytesPerLine()
        || left.bytesPerLine() < 2 * qsizetype(nWidth) * qsizetype(sizeof(QRgb))
        || right.constBits() != left.constBits() + qsizetype(nWidth) * qsizetype(sizeof(QRgb)))
        return {};
    using Halves = std::pair<QImage, QImage>;
    auto* owner = new Halves(left, right);
    // constBits: taking the address must not copy the shared pixels.
    QImage whole(
        const_cast<uchar*>(owner->first.constBits()), 2 * nWidth, nHeight, owner->first.bytesPerLine(),
        QImage::Format_RGB32, [](void* p) { delete static_cast<Halves*>(p); }, owner);
    if (whole.isNull())
        delete owner;
    return whole;
}

} // namespace

bool CStereoPair::InstallCombined(QImage picture)
{
    if (picture.isNull() || picture.format() != QImage::Format_RGB32 || picture.width() < 2
        || picture.width() % 2 != 0)
        return false;
    const int nWidth = picture.width() / 2, nHeight = picture.height();
    CBitmap newLeft, newRight, newComposite;
    if (!newLeft.ShareColumns(picture, 0, nWidth) || !newRight.ShareColumns(picture, nWidth, nWidth)
        || !newComposite.Attach(std::move(picture)))
        return false;
    Reset();
    m_bmpLeft = std::move(newLeft);
    m_bmpRight = std::move(newRight);
    m_bmpComposite = std::move(newComposite);
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // The picture is exactly the unedited composite.
    m_nOutWidth = nWidth;
    m_nOutHeight = nHeight;
    ++m_nGeneration;
    m_bLoaded = true;
    SetLoadError(LoadError::None);
    return true;
}

bool CStereoPair::InstallDecoded(ResultOf<ImageCodec::DecodedPair> read, const QString& strPath)
{
    // A first picture that failed is told by its reason alone, as every load's is.
    if (!read)
        return SetLoadError(read.Reason(), strPath);
    ImageCodec::DecodedPair& decoded = read.Value();
    if (!decoded.combined.isNull()) {
        if (!InstallCombined(std::move(decoded.combined)))
            return SetLoadError(LoadError::TooLarge, strPath);
        return true;
    }
    const int nWidth = decoded.first.width(), nHeight = decoded.first.height();
    if (!InstallEyes(nWidth, nHeight, std::move(decoded.first), std::move(decoded.second)))
        return SetLoadError(LoadError::TooLarge, strPath);
    return true;
}

bool CStereoPair::InstallEyes(int nWidth, int nHeight, QImage left, QImage right)
{
    if (nWidth <= 0 || nHeight <= 0 || qint64(nWidth) * 2 > std::numeric_limits<int>::max()
        || !MemoryBudget::FitsLoad(nWidth, nHeight))
        return false;
    QImage halves = joinedHalves(left, right, nWidth, nHeight);
    if (!halves.isNull())
        return InstallCombined(std::move(halves));
    // Both eyes side by side in one picture, each at its own size at the top-left of its half; what a
    // picture does not cover (or a picture that failed) stays black.
    CBitmap whole, leftPicture, rightPicture;
    if (!whole.Attach(NewRasterImage(2 * nWidth, nHeight)))
        return false;
    CDC wholeDC, leftDC, rightDC;
    wholeDC.SelectObject(&whole);
    wholeDC.FillSolidRect(whole.Rect(), 0xFF000000u);
    if (leftPicture.Attach(std::move(left))) {
        leftDC.SelectObject(&leftPicture);
        wholeDC.BitBlt(0, 0, std::min(nWidth, leftPicture.Width()), std::min(nHeight, leftPicture.Height()),
            &leftDC, 0, 0, SRCCOPY);
    }
    if (rightPicture.Attach(std::move(right))) {
        rightDC.SelectObject(&rightPicture);
        wholeDC.BitBlt(nWidth, 0, std::min(nWidth, rightPicture.Width()),
            std::min(nHeight, rightPicture.Height()), &rightDC, 0, 0, SRCCOPY);
    }
    return InstallCombined(whole.Image());
}

void CStereoPair::LoadSideBySide(QString strPath, CDC* pDC)
{
    // Every raster has the one pixel format: the window's context has nothing to match.
    Q_UNUSED(pDC);
    // The file is read once: its bytes tell a multi-picture JPEG, which holds its eyes apart whatever
    // its name, and are decoded otherwise.
    const ResultOf<QByteArray> file = ImageCodec::ReadFile(strPath);
    const QByteArray& bytes = file.Value();
    if (file.Ok() && IsPresent(Mpo::ReadIndex(bytes, bytes.size())))
        return LoadMpo(strPath);
    ResultOf<QImage> decoded
        = file.Ok() ? ImageCodec::DecodeMemory(bytes) : ResultOf<QImage>::Failed(file.Reason());
    InstallSideBySide(std::move(decoded).Value(), decoded.Reason(), bytes, strPath);
}

void CStereoPair::InstallSideBySide(
    QImage picture, LoadError decodeError, const QByteArray& bytes, const QString& strPath)
{
    // Nothing usable: the pair stays as it was.
    if (picture.isNull()) {
        SetLoadError(decodeError, strPath);
        return;
    }
    LoadSideBySide(std::move(picture), strPath);
    // Both eyes share what the camera wrote into the one picture.
    if (m_loadResult.Ok())
        m_metadataLeft = m_metadataRight = Metadata::Read(bytes);
}

void CStereoPair::LoadSideBySide(QImage picture, const QString& strPath)
{
    if (picture.isNull()) {
        SetLoadError(LoadError::NotAPicture, strPath);
        return;
    }
    if (!MemoryBudget::FitsLoad((qint64(picture.width()) + 1) / 2, picture.height())) {
        SetLoadError(LoadError::TooLarge, strPath);
        return;
    }
    if (picture.format() != QImage::Format_RGB32) {
        picture = picture.convertToFormat(QImage::Format_RGB32);
        if (picture.isNull()) {
            SetLoadError(LoadError::TooLarge, strPath);
            return;
        }
    }
    if (picture.width() < 2) {
        SetLoadError(LoadError::TooSmall, strPath);
        return;
    }
    if (picture.width() % 2 != 0) {
        // An odd width is squeezed by one column rather than losing a column.
        picture = ImageCodec::Scale(picture, picture.width() - 1, picture.height());
        if (picture.isNull()) {
            SetLoadError(LoadError::TooLarge, strPath);
            return;
        }
    }
    // The eyes are the two halves of the picture, which is also their unedited composite: nothing is
    // copied.
    if (!InstallCombined(std::move(picture)))
        SetLoadError(LoadError::TooLarge, strPath);
}

void CStereoPair::LoadPair(QString strLeftPath, QString strRightPath, CDC* pDC)
{
    Q_UNUSED(pDC); // as LoadSideBySide
    InstallPair(ReadPair(strLeftPath, strRightPath), strLeftPath);
}

CStereoPair::PairRead CStereoPair::ReadPair(const QString& strLeftPath, const QString& strRightPath)
{
    PairRead read;
    const ResultOf<QByteArray> leftFile = ImageCodec::ReadFile(strLeftPath);
    if (!leftFile.Ok()) {
        // The left picture sets the eye size; without it nothing can be shown.
        read.error = leftFile.Reason();
        read.strErrorPath = strLeftPath;
        return read;
    }
    // A pair with one eye is no stereo pair: keep the one shown and say which picture failed.
    const ResultOf<QByteArray> rightFile = ImageCodec::ReadFile(strRightPath);
    if (!rightFile.Ok()) {
        read.error = rightFile.Reason();
        read.strErrorPath = strRightPath;
        return read;
    }
    return DecodePairFiles(leftFile.Value(), rightFile.Value(), strRightPath);
}

CStereoPair::PairRead CStereoPair::DecodePairFiles(
    const QByteArray& left, const QByteArray& right, const QString& strRightPath)
{
    PairRead read;
    read.decoded = ImageCodec::DecodePair(left, right);
    if (read.decoded.Ok() && !read.decoded->secondOutcome.Ok()) {
        read.error = read.decoded->secondOutcome.Reason();
        read.strErrorPath = strRightPath;
        read.decoded = ImageCodec::DecodedPair();
        return read;
    }
    if (read.decoded.Ok()) {
        read.leftMetadata = Metadata::Read(left);
        read.rightMetadata = Metadata::Read(right);
    }
    return read;
}

void CStereoPair::InstallPair(PairRead read, const QString& strLeftPath)
{
    if (read.error != LoadError::None) {
        SetLoadError(read.error, read.strErrorPath);
        return;
    }
    if (InstallDecoded(std::move(read.decoded), strLeftPath)) {
        m_metadataLeft = std::move(read.leftMetadata);
        m_metadataRight = std::move(read.rightMetadata);
    }
}
