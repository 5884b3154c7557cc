#include "engine/formats/StereoInterchange.h"

#include "engine/core/ReasonWords.h"
#include "engine/formats/CrossEyedReader.h"
#include "engine/formats/DepthPhotoReader.h"
#include "engine/formats/FormatReader.h"
#include "engine/formats/HeifReader.h"
#include "engine/formats/MpoReader.h"
#include "engine/formats/RgbdReader.h"
#include "engine/formats/SideBySideReader.h"
#include "engine/formats/StereoFileReader.h"
#include "engine/formats/Vr180Reader.h"

#include <QFile>
#include <QFileInfo>

namespace {

using StereoInterchange::Reader;

const MpoReader kMpo;
const HeifReader kHeif;
const HeifByNameReader kHeifByName;
const Vr180Reader kVr180;
const RgbdReader kRgbd;
const StereoFileReader kStereoFile;
const CrossEyedReader kCrossEyed;
const DepthPhotoReader kDepthPhoto;
const SideBySideReader kSideBySide;

struct Entry {
    Reader id;
    const FormatReader& reader;
};

// The readers in the order they are asked: what the bytes say first (a multi-picture index, a HEIF
// brand, a VR180 panorama), then the names, a JPS descriptor and a depth map; the side-by-side picture
// takes whatever is left.
const Entry kReaders[] = {
    { Reader::Mpo, kMpo },
    { Reader::Heif, kHeif },
    { Reader::Vr180, kVr180 },
    { Reader::Rgbd, kRgbd },
    { Reader::StereoFile, kStereoFile },
    { Reader::CrossEyed, kCrossEyed },
    { Reader::Heif, kHeifByName },
    { Reader::DepthPhoto, kDepthPhoto },
    { Reader::SideBySide, kSideBySide },
};

} // namespace

namespace StereoInterchange {

Reader ReaderFor(const QString& strPath, const QString& strLowerExt)
{
    // One open and one read of the head serve every reader's look at the content.
    QFile file(strPath);
    FileHead head;
    head.strPath = strPath;
    head.strLowerExt = strLowerExt;
    if (file.open(QIODevice::ReadOnly)) {
        head.bytes = file.read(FileHead::kBytes);
        head.pFile = &file;
    }
    for (const Entry& entry : kReaders) {
        if (entry.reader.Claims(head))
            return entry.id;
    }
    return Reader::SideBySide;
}

Reader ReaderFor(const QString& strPath)
{
    return ReaderFor(strPath, QFileInfo(strPath).suffix().toLower());
}

const FormatReader& ReaderOf(Reader reader)
{
    for (const Entry& entry : kReaders) {
        if (entry.id == reader)
            return entry.reader;
    }
    return kSideBySide;
}

QString Reason(LoadError error)
{
    return ReasonWords::Of(error);
}

QString Reason(const FileResult& result)
{
    return result.Sentence().isEmpty() ? Reason(result.Reason()) : result.Sentence();
}

ResultOf<StereoEyes> ReadEyes(const QString& strPath, Reader reader)
{
    ResultOf<StereoEyes> read = ReaderOf(reader).Read(strPath);
    if (read.Ok())
        return read;
    return FileResult::Failure(read.Reason(), strPath, read.Sentence());
}

} // namespace StereoInterchange
