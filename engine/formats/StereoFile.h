#pragma once

#include "engine/core/LoadError.h"

#include <QByteArray>
#include <QString>

class CFile;
class CFileException;

// The program's own stereo photo file (.vzp): two records one after the other, each a whole JPEG of
// one eye (left, then right) with a segment after its start-of-image marker that gives the record's
// size and the visible eye size. A reader goes by the record sizes alone.
namespace StereoFile {

// The two records as they are in the file; error says why there are none.
struct Records {
    LoadError error = LoadError::None;
    QByteArray first, second;
};

// The records of an open file, the sizes it declares never trusted; raises what the file raises.
Records ReadRecords(CFile& file);
// The same by path, a file error told as the reason (ErrorOf); never raises.
Records ReadRecords(const QString& strPath);

// What a file error met while reading says to the user: a folder is not "access denied", a file too
// short to seek in is no stereo photo file.
LoadError ErrorOf(const CFileException& e, const QString& strPath);

// Whether an encoded eye can be a record: a JPEG whose record size still fits the size field.
bool FitsRecord(const QByteArray& jpeg);
// Writes one eye's JPEG as a record tagged VZPL or VZPR, with the visible eye size.
void WriteRecord(CFile& file, const QByteArray& jpeg, const char* tag, int nVisibleWidth, int nVisibleHeight);

} // namespace StereoFile
