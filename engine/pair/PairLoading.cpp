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
    ResultOf<StereoEyes> read = StereoInterchange::ReadEyes(strPath, reader);
    const FileResult outcome = read.Outcome();
    StereoEyes eyes = std::move(read).Value();
    InstallReadEyes(outcome, std::move(eyes.left), std::move(eyes.right), std::move(eyes.leftMetadata),
        std::move(eyes.rightMetadata), strPath);
    if (outcome.Ok() && m_bLoaded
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

// A stereo photo file holds edits as well as eyes, and a side-by-side picture becomes the pair's
// composite without a copy: those have the pair's own loaders. Every other reader's eyes are installed
// as they come. The loaders that take a window's context ignore it (all rasters share one format).
FileResult Load(CStereoPair& pair, const QString& strPath, Reader reader)
{
    if (reader == Reader::StereoFile)
        pair.LoadStereoFile(strPath, nullptr);
    else if (reader == Reader::SideBySide)
        pair.LoadSideBySide(strPath, nullptr);
    else
        pair.LoadEyesOf(strPath, reader);
    return pair.LastLoadResult();
}

FileResult LoadPair(CStereoPair& pair, const QString& strLeft, const QString& strRight)
{
    pair.LoadPair(strLeft, strRight, nullptr);
    return pair.LastLoadResult();
}

} // namespace PairLoading
