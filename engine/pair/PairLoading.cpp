#include "engine/pair/PairLoading.h"

#include "engine/codec/Metadata.h"
#include "engine/formats/RecordedOffset.h"
#include "engine/pair/StereoPair.h"

#include <QFileInfo>

#include <optional>
#include <utility>

void CStereoPair::LoadMpo(QString strPath, CDC* pDC)
{
    LoadEyesOf(strPath, StereoInterchange::Reader::Mpo, pDC);
}

void CStereoPair::LoadCrossEyed(QString strPath, CDC* pDC)
{
    LoadEyesOf(strPath, StereoInterchange::Reader::CrossEyed, pDC);
}

void CStereoPair::LoadHeif(QString strPath, CDC* pDC)
{
    LoadEyesOf(strPath, StereoInterchange::Reader::Heif, pDC);
}

void CStereoPair::LoadVr180(QString strPath, CDC* pDC)
{
    LoadEyesOf(strPath, StereoInterchange::Reader::Vr180, pDC);
}

void CStereoPair::LoadDepthPicture(QString strPath, StereoInterchange::Reader reader, CDC* pDC)
{
    LoadEyesOf(strPath, reader, pDC);
}

void CStereoPair::LoadEyesOf(const QString& strPath, StereoInterchange::Reader reader, CDC* pDC)
{
    QImage left, right;
    Metadata leftMetadata, rightMetadata;
    const FileResult read
        = StereoInterchange::ReadEyes(strPath, reader, left, right, &leftMetadata, &rightMetadata);
    InstallReadEyes(read, std::move(left), std::move(right), std::move(leftMetadata),
        std::move(rightMetadata), strPath, pDC);
    if (read.Ok() && m_bLoaded
        && (reader == StereoInterchange::Reader::Mpo || reader == StereoInterchange::Reader::Heif))
        ApplyRecordedOffset();
}

void CStereoPair::ApplyRecordedOffset()
{
    const std::optional<int> offset = RecordedOffset(m_metadataLeft, m_metadataRight, m_nWidth);
    if (!m_bLoaded || !offset)
        return;
    StereoPairEdits edits = Edits();
    edits.nShiftX = *offset;
    SetEdits(edits);
}

void CStereoPair::InstallReadEyes(const FileResult& read, QImage left, QImage right, Metadata leftMetadata,
    Metadata rightMetadata, const QString& strPath, CDC* pDC)
{
    if (!read.Ok()) {
        SetLoadError(read.Reason(), strPath, read.Sentence());
        return;
    }
    // The eyes are copied into the pair's one picture, so rows they share need no copy of their own.
    const int nWidth = left.width(), nHeight = left.height();
    if (!InstallEyes(pDC, nWidth, nHeight, std::move(left), std::move(right))) {
        SetLoadError(LoadError::TooLarge, strPath, StereoInterchange::Reason(LoadError::TooLarge));
        return;
    }
    m_metadataLeft = std::move(leftMetadata);
    m_metadataRight = std::move(rightMetadata);
}

namespace PairLoading {

using StereoInterchange::Reader;

FileResult Load(CStereoPair& pair, const QString& strPath, CDC* pDC)
{
    return Load(pair, strPath, QFileInfo(strPath).suffix().toLower(), pDC);
}

FileResult Load(CStereoPair& pair, const QString& strPath, const QString& strLowerExt, CDC* pDC)
{
    return Load(pair, strPath, StereoInterchange::ReaderFor(strPath, strLowerExt), pDC);
}

FileResult Load(CStereoPair& pair, const QString& strPath, Reader reader, CDC* pDC)
{
    switch (reader) {
    case Reader::Mpo:
        pair.LoadMpo(strPath, pDC);
        break;
    case Reader::CrossEyed:
        pair.LoadCrossEyed(strPath, pDC);
        break;
    case Reader::Heif:
        pair.LoadHeif(strPath, pDC);
        break;
    case Reader::Vr180:
        pair.LoadVr180(strPath, pDC);
        break;
    case Reader::StereoFile:
        pair.LoadStereoFile(strPath, pDC);
        break;
    case Reader::SideBySide:
        pair.LoadSideBySide(strPath, pDC);
        break;
    case Reader::Rgbd:
    case Reader::DepthPhoto:
        pair.LoadDepthPicture(strPath, reader, pDC);
        break;
    }
    return pair.LastLoadResult();
}

FileResult LoadPair(CStereoPair& pair, const QString& strLeft, const QString& strRight, CDC* pDC)
{
    pair.LoadPair(strLeft, strRight, pDC);
    return pair.LastLoadResult();
}

} // namespace PairLoading
