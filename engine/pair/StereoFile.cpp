#include "engine/pair/StereoPair.h"

#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/formats/StereoFile.h"

#include <utility>

void CStereoPair::LoadStereoFile(QString strPath, CDC* pDC)
{
    Q_UNUSED(pDC); // as LoadSideBySide
    try {
        CFile file(strPath, CFile::modeRead);
        ReadStereoFile(file, strPath);
    } catch (const CFileException& e) {
        SetLoadError(StereoFile::ErrorOf(e, strPath), strPath);
        throw;
    }
}

bool CStereoPair::ReadStereoFile(CFile& file, const QString& strPath)
{
    StereoFileRecords records = ReadStereoFileRecords(file);
    if (records.error != LoadError::None)
        return SetLoadError(records.error, strPath);
    // The records go before the eyes are installed: the two are not held at once.
    PairRead read = DecodeStereoFileRecords(std::move(records));
    InstallPair(std::move(read), strPath);
    return LastLoadError() == LoadError::None;
}

CStereoPair::StereoFileRecords CStereoPair::ReadStereoFileRecords(CFile& file)
{
    return StereoFile::ReadRecords(file);
}

CStereoPair::StereoFileRecords CStereoPair::ReadStereoFileRecords(const QString& strPath)
{
    return StereoFile::ReadRecords(strPath);
}

CStereoPair::PairRead CStereoPair::DecodeStereoFileRecords(StereoFileRecords records)
{
    // Decoded before the pair is touched, so that a file with no usable picture leaves it as it was.
    PairRead read;
    read.error = records.error;
    if (read.error != LoadError::None)
        return read;
    read.decoded = ImageCodec::DecodePair(records.first, records.second);
    read.leftMetadata = Metadata::Read(records.first);
    read.rightMetadata = Metadata::Read(records.second);
    return read;
}
