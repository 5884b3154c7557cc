#pragma once

#include "engine/core/Found.h"
#include "engine/core/ResultOf.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The boxes of an ISO base media file (HEIF, HEIC) as far as the stereo pair needs them: the file's
// `meta`, its `grpl` of entity groups and the `iloc` whose offsets an insertion into `meta` moves.
// libheif reads and writes the pictures; it knows nothing of entity groups, so they are read and added
// here. Every size is checked against the box that holds it before anything is read; nothing reads
// past the end, no sum overflows, and depth and counts are bounded.
namespace IsoBox {

constexpr quint32 FourCC(const char (&code)[5])
{
    return quint32(uchar(code[0])) << 24 | quint32(uchar(code[1])) << 16 | quint32(uchar(code[2])) << 8
        | quint32(uchar(code[3]));
}

struct Box {
    quint32 type = 0;
    qsizetype start = 0; // offset of the size field
    qsizetype payload = 0; // offset of the bytes after the header (and after a `uuid` box's type)
    qsizetype end = 0; // offset just past the box
    bool largeSize = false; // the header's size is the 64-bit one after the type
};

// More boxes than this at one level is not a file anyone made; the walk stops there.
constexpr int kMaxBoxesPerLevel = 4096;
// More entities than this in one group is refused as damage (a stereo pair has two).
constexpr quint32 kMaxEntitiesPerGroup = 1024;

struct Children {
    std::vector<Box> boxes; // in file order
    bool damaged = false; // a box's header or size does not fit in [from, to), or too many boxes
};
// The boxes lying one after the other in data[from, to). A size of 0 means "to the end of the file"
// and is taken only for top-level boxes (bTopLevel); inside another box it is damage.
Children Read(const QByteArray& data, qsizetype nFrom, qsizetype nTo, bool bTopLevel = false);

// The file's top-level `meta` box (a full box: its children start 4 bytes into its payload).
std::optional<Box> FindMeta(const QByteArray& file);

struct EntityGroup {
    quint32 type = 0; // e.g. FourCC("ster")
    quint32 groupId = 0;
    std::vector<quint32> entities; // item ids, in the group's order
};

// Every entity group in `grpl`, in file order.
using Groups = std::vector<EntityGroup>;
// The entity groups of the file's `meta` box: none when it has no `meta` or no `grpl` (a `grpl` may
// hold no group), a failure saying why when the `meta` or the `grpl` or a group in it cannot be read
// (sizes or counts that do not fit).
Found<Groups> ReadGroups(const QByteArray& file);

// The first `ster` group: its first entity is the left eye, its second the right. Null when there is
// none, or no groups that can be read.
constexpr quint32 kStereoPair = FourCC("ster");
const EntityGroup* FindGroup(const Found<Groups>& groups, quint32 type);

// Where `iloc` puts the items' data: one entry per extent, in the box's order; none when there is no
// readable `iloc`. The offset includes the item's base offset; it counts from the start of the file
// when inThisFile (else from an `idat` box or another file, which this reader does not follow).
struct ItemExtent {
    quint32 item = 0;
    bool inThisFile = false;
    quint64 offset = 0;
    quint64 length = 0; // 0: to the end of the file
};
std::vector<ItemExtent> ItemExtents(const QByteArray& file);

// The primary picture's item id (`pitm`); 0 when the file names none.
quint32 PrimaryItem(const QByteArray& file);

// The size of the picture a decoder makes of the item, from the boxes alone: its `ispe`, and for a
// grid or an overlay the output size in its descriptor, the larger of the two each way (a decoder
// allocates the descriptor's size whatever `ispe` says). Invalid when neither says.
QSize ItemSize(const QByteArray& file, quint32 item);

// The file with an entity group added to its `meta` box (into its `grpl`, made when there is none),
// the sizes of the boxes that hold it and every `iloc` offset that the insertion moves mended. The
// group's id is the first number above every item id and group id in the file (ids share one space).
// Fails, saying why, when the file has no readable `meta`, or a moved offset no longer fits its field.
ResultOf<QByteArray> AddGroup(const QByteArray& file, quint32 type, const std::vector<quint32>& entities);

} // namespace IsoBox
