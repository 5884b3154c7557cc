#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The Exif orientation of a picture (1 to 8, 1 being upright) and the turn that makes the decoded
// picture upright. Cameras held on their side store the sensor's pixels and only this tag.
namespace ExifOrientation {

// For a JPEG, PNG (eXIf), TIFF or WebP file. 1 when the data holds no Exif, no orientation tag or a
// value outside 1 to 8.
int Read(const QByteArray& picture);
// Reads only the head of the file.
int ReadFile(const QString& strPath);

// The picture as a viewer shows it for that orientation.
QImage Upright(QImage image, int nOrientation);

} // namespace ExifOrientation
