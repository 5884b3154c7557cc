#include "engine/StereoPair.h"

#include "engine/ImageCodec.h"

#include <algorithm>
#include <limits>

namespace {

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
    eyeDC.BitBlt(0, 0, std::min(nWidth, source.Width()), std::min(nHeight, source.Height()), &sourceDC, 0, 0, SRCCOPY);
    return true;
}

} // namespace

bool CStereoPair::InstallEyes(CDC* pDC, int nWidth, int nHeight, QImage left, QImage right)
{
    Q_UNUSED(pDC); // every raster has the one pixel format; nothing to match
    if (nWidth <= 0 || nHeight <= 0 || qint64(nWidth) * 2 > std::numeric_limits<int>::max())
        return false;
    // Build everything first, so that a failure leaves the pair as it was.
    CBitmap newLeft, newRight, newComposite;
    if (!makeEye(newLeft, std::move(left), nWidth, nHeight) || !makeEye(newRight, std::move(right), nWidth, nHeight)
        || !newComposite.CreateBitmap(2 * nWidth, nHeight))
        return false;

    Reset();
    m_bmpLeft = std::move(newLeft);
    m_bmpRight = std::move(newRight);
    m_bmpComposite = std::move(newComposite);
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    Compose();
    m_bLoaded = true;
    return true;
}

void CStereoPair::LoadSideBySide(QString strPath, CDC* pDC)
{
    m_pWindowDC = pDC;
    QImage picture = ImageCodec::DecodeFile(strPath);
    if (picture.isNull() || picture.width() < 2)
        return; // nothing usable: the pair stays as it was
    const int nWidth = picture.width() / 2;
    const int nHeight = picture.height();
    if (picture.width() != 2 * nWidth) {
        // An odd width is squeezed by one column rather than losing a column.
        picture = ImageCodec::Scale(picture, 2 * nWidth, nHeight);
        if (picture.isNull())
            return;
    }
    QImage left = picture.copy(0, 0, nWidth, nHeight);
    QImage right = picture.copy(nWidth, 0, nWidth, nHeight);
    picture = QImage(); // release before the composite is made, to keep the peak low
    if (left.isNull() || right.isNull())
        return;
    InstallEyes(pDC, nWidth, nHeight, std::move(left), std::move(right));
}

void CStereoPair::LoadPair(QString strLeftPath, QString strRightPath, CDC* pDC)
{
    m_pWindowDC = pDC;
    QImage left = ImageCodec::DecodeFile(strLeftPath);
    if (left.isNull())
        return; // the left picture sets the eye size; without it nothing can be shown
    QImage right = ImageCodec::DecodeFile(strRightPath);
    const int nWidth = left.width(), nHeight = left.height();
    InstallEyes(pDC, nWidth, nHeight, std::move(left), std::move(right));
}
