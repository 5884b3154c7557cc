#include "engine/pair/PairLoading.h"

#include "engine/codec/Metadata.h"
#include "engine/formats/RecordedOffset.h"
#include "engine/pair/StereoPair.h"

#include <QFileInfo>

#include <optional>
#include <utility>

void CStereoPair::LoadMpo(QString strPath)
{
    LoadEyesOf(strPath, StereoInterchange::Reader::Mpo);
}

void CStereoPair::LoadCrossEyed(QString strPath)
{
    LoadEyesOf(strPath, StereoInterchange::Reader::CrossEyed);
}

void CStereoPair::LoadHeif(QString strPath)
{
    LoadEyesOf(strPath, StereoInterchange::Reader::Heif);
}

void CStereoPair::LoadVr180(QString strPath)
{
    LoadEyesOf(strPath, StereoInterchange::Reader::Vr180);
}

void CStereoPair::LoadDepthPicture(QString strPath, StereoInterchange::Reader reader)
{
    LoadEyesOf(strPath, reader);
}

void CStereoPair::LoadEyesOf(const QString& strPath, StereoInterchange::Reader reader)
{
    QImage left, right;
    Metadata leftMetadata, rightMetadata;
    const FileResult read
        = StereoInterchange::ReadEyes(strPath, reader, left, right, &leftMetadata, &rightMetadata);
    InstallReadEyes(
        read, std::move(left), std::move(right), std::move(leftMetadata), std::move(rightMetadata), strPath);
    if (read.Ok() && m_bLoaded
        && (reader == StereoInterchange::Reader::Mpo || reader == StereoInterchange::Reader::Heif))
        ApplyRecordedOffset();
}

void CStereoPair::ApplyRecordedOffset()
{
    const std::optional<int> offset = RecordedOffset(m_metadataLeft, m_metadataRight, m_nWidth);
    if (!m_bLoaded || !offset)
        return;
    Edit([&](StereoPairEdits& edits) { edits.m_nShiftX = *offset; });
}

void CStereoPair::InstallReadEyes(const FileResult& read, QImage left, QImage right, Metadata leftMetadata,
    Metadata rightMetadata, const QString& strPath)
{
    if (!read.Ok()) {
        SetLoadError(read.Reason(), strPath, read.Sentence());
        return;
    }
    // The eyes are copied into the pair's one picture, so rows they share need no copy of their own.
    const int nWidth = left.width(), nHeight = left.height();
    if (!InstallEyes(nWidth, nHeight, std::move(left), std::move(right))) {
        SetLoadError(LoadError::TooLarge, strPath, StereoInterchange::Reason(LoadError::TooLarge));
        return;
    }
    m_metadataLeft = std::move(leftMetadata);
    m_metadataRight = std::move(rightMetadata);
}

namespace PairLoading {

using StereoInterchange::Reader;

FileResult Load(CStereoPair& pair, const QString& strPath)
{
    return Load(pair, strPath, QFileInfo(strPath).suffix().toLower());
}

FileResult Load(CStereoPair& pair, const QString& strPath, const QString& strLowerExt)
{
    return Load(pair, strPath, StereoInterchange::ReaderFor(strPath, strLowerExt));
}

// The pair's loaders that take a window's context ignore it (all rasters share one format).
FileResult Load(CStereoPair& pair, const QString& strPath, Reader reader)
{
    switch (reader) {
    case Reader::Mpo:
        pair.LoadMpo(strPath);
        break;
    case Reader::CrossEyed:
        pair.LoadCrossEyed(strPath);
        break;
    case Reader::Heif:
        pair.LoadHeif(strPath);
        break;
    case Reader::Vr180:
        pair.LoadVr180(strPath);
        break;
    case Reader::StereoFile:
        pair.LoadStereoFile(strPath, nullptr);
        break;
    case Reader::SideBySide:
        pair.LoadSideBySide(strPath, nullptr);
        break;
    case Reader::Rgbd:
    case Reader::DepthPhoto:
        pair.LoadDepthPicture(strPath, reader);
        break;
    }
    return pair.LastLoadResult();
}

FileResult LoadPair(CStereoPair& pair, const QString& strLeft, const QString& strRight)
{
    pair.LoadPair(strLeft, strRight, nullptr);
    return pair.LastLoadResult();
}

} // namespace PairLoading
