#pragma once

#include <QByteArray>
#include <QString>

// A file's name is the file system's bytes, which need not be UTF-8. The command line is read into
// strings that keep every byte (one that is not UTF-8 becomes a lone surrogate), so a name given is
// the name opened, and it is only escaped where it is printed.
namespace FileNames {

QString FromBytes(const QByteArray& bytes);
QByteArray ToBytes(const QString& text);

// For messages: control characters, backslashes and bytes that are not UTF-8 escaped (\n, \x1b).
QString Display(const QByteArray& name);

// The name without its folder and its last extension; a leading dot starts no extension.
QByteArray BaseName(const QByteArray& path);
// The last extension without its dot, or empty.
QByteArray Extension(const QByteArray& path);
// The folder part, "." when there is none.
QByteArray Folder(const QByteArray& path);

} // namespace FileNames
