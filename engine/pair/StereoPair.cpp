#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/ClampToInt.h"
#include "engine/core/OpenCvThreads.h"
#include "engine/pair/DisplayModes.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace { } // namespace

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

CStereoPair::~CStereoPair() = default;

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
    m_nMode = 0;
    m_bSwap = false;
    m_nWidth = m_nHeight = 0;
    m_nOutWidth = m_nOutHeight = 0;
    m_nCropX = m_nCropY = m_nCropWidth = m_nCropHeight = 0;
    m_nShiftX = m_nShiftY = 0;
    m_floatingWindow = FloatingWindow();
    m_bLoaded = false;
    m_metadataLeft = Metadata();
    m_metadataRight = Metadata();
}

StereoPairEdits CStereoPair::Edits() const
{
    return { m_nCropX, m_nCropY, m_nCropWidth, m_nCropHeight, m_nShiftX, m_nShiftY, m_nMode, m_bSwap,
        m_floatingWindow };
}

void CStereoPair::SetEdits(const StereoPairEdits& edits, bool bCompose)
{
    m_nCropX = edits.nCropX;
    m_nCropY = edits.nCropY;
    m_nCropWidth = edits.nCropWidth;
    m_nCropHeight = edits.nCropHeight;
    m_nShiftX = edits.nShiftX;
    m_nShiftY = edits.nShiftY;
    m_nMode = edits.nMode;
    m_bSwap = edits.bSwap;
    m_floatingWindow = edits.floatingWindow;
    if (bCompose)
        Compose();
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
        if (!own.Attach(NewRasterImage(2 * m_nWidth, m_nHeight)))
            return;
        CDC dc;
        dc.SelectObject(&own);
        dc.BitBlt(0, 0, own.Width(), own.Height(), &m_dcComposite, 0, 0, SRCCOPY);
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
