#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

// Whether two paths name one file, so that nothing is written over a file it was read from. One file
// is the same device and inode: a symbolic link to a file and a hard link of it count as the file
// itself. A case-insensitive volume through FUSE (a camera's exFAT or FAT card) gives each spelling of
// a name an inode of its own, so there paths of one device that differ only in case are taken for
// one file where their folder takes such names for one.
namespace SameFile {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray path; // with links resolved; empty when it has none (a pipe on standard input)
};

// The file that a path leads to, after links; nothing when it cannot be looked at (a name that does
// not exist yet).
std::optional<Identity> Of(const QByteArray& path);

// Whether names in the folder that differ only in case are one file. Telling takes a folder made for
// the purpose inside it, so the caller decides where that folder is made and removes it (the
// converter makes it in its own staging folder, which it never leaves behind on a card), and asks
// FoundInUpperCase of it. A folder that cannot be probed is taken to fold case.
using FoldsCase = std::function<bool(const QByteArray& folder)>;

// Whether the folder just made at the path (no trailing slash) is found again with its own name in
// upper case.
bool FoundInUpperCase(const QByteArray& madeFolder);

// The name with its case folded, as case-insensitive volumes compare names; bytes that are not UTF-8
// stay as they are, apart from every other character.
QString FoldedName(const QByteArray& name);

// Whether the two could be one file. The folder of `second` is probed (through foldsCase) only for
// paths of one device that differ in case alone.
bool CouldBeOne(const Identity& first, const Identity& second, const FoldsCase& foldsCase);

// The same for two paths; false when either cannot be looked at.
bool IsSameFile(const QByteArray& first, const QByteArray& second, const FoldsCase& foldsCase);

} // namespace SameFile
