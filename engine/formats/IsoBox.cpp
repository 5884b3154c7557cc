#include "engine/formats/IsoBox.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace IsoBox {

namespace {

    const uchar* bytes(const QByteArray& data)
    {
        return reinterpret_cast<const uchar*>(data.constData());
    }

    quint64 readBig(const uchar* p, int nBytes)
    {
        quint64 value = 0;
        for (int i = 0; i < nBytes; ++i)
            value = value << 8 | p[i];
        return value;
    }

    quint32 read32(const QByteArray& data, qsizetype at)
    {
        return quint32(readBig(bytes(data) + at, 4));
    }

    void writeBig(QByteArray& data, qsizetype at, quint64 value, int nBytes)
    {
        for (int i = nBytes - 1; i >= 0; --i, value >>= 8)
            data[at + i] = char(value & 0xFF);
    }

    void append32(QByteArray& data, quint32 value)
    {
        const qsizetype at = data.size();
        data.resize(at + 4);
        writeBig(data, at, value, 4);
    }

    // A cursor over [at, end) that refuses to read past the end; once it has refused, it stays failed.
    struct Reader {
        const QByteArray& data;
        qsizetype at;
        qsizetype end;
        bool ok = true;

        quint64 take(int nBytes)
        {
            if (!ok || nBytes < 0 || nBytes > end - at) {
                ok = false;
                return 0;
            }
            const quint64 value = readBig(bytes(data) + at, nBytes);
            at += nBytes;
            return value;
        }
    };

    std::optional<Box> findChild(const Children& children, quint32 type)
    {
        for (const Box& box : children.boxes)
            if (box.type == type)
                return box;
        return std::nullopt;
    }

    // The `meta` box's own children, after its version and flags.
    Children metaChildren(const QByteArray& file, const Box& meta)
    {
        if (meta.end - meta.payload < 4)
            return { {}, true };
        return Read(file, meta.payload + 4, meta.end);
    }

    // One field of an `iloc` entry: where it lies and what it holds.
    struct Field {
        qsizetype at = 0;
        int size = 0; // 0, 4 or 8 bytes
        quint64 value = 0;
    };

    struct Location {
        quint32 item = 0;
        bool inThisFile = false; // construction method 0 and data reference 0: offsets count from the file
        bool inItemData = false; // construction method 1: offsets count from the `idat` box's payload
        Field base;
        std::vector<Field> extents; // their offsets
        std::vector<quint64> lengths; // the extents' lengths
    };

    // The entries of an `iloc` box; nullopt when its fields do not fit in it.
    std::optional<std::vector<Location>> readLocations(const QByteArray& file, const Box& iloc)
    {
        Reader in { file, iloc.payload, iloc.end };
        const int version = int(in.take(1));
        in.take(3);
        const int sizes = int(in.take(2));
        const int offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
        const int indexSize = version >= 1 ? sizes & 15 : 0;
        auto valid = [](int n) { return n == 0 || n == 4 || n == 8; };
        if (!in.ok || version > 2 || !valid(offsetSize) || !valid(lengthSize) || !valid(baseSize)
            || !valid(indexSize))
            return std::nullopt;
        const quint64 count = in.take(version < 2 ? 2 : 4);
        std::vector<Location> locations;
        // Each entry takes at least 6 bytes: the count cannot claim more entries than the box holds.
        if (!in.ok || count > quint64(in.end - in.at) / 6)
            return std::nullopt;
        locations.reserve(size_t(count));
        for (quint64 i = 0; i < count && in.ok; ++i) {
            Location location;
            location.item = quint32(in.take(version < 2 ? 2 : 4));
            const int method = version >= 1 ? int(in.take(2) & 15) : 0;
            const quint64 reference = in.take(2);
            location.inThisFile = method == 0 && reference == 0;
            location.inItemData = method == 1;
            location.base = { in.at, baseSize, in.take(baseSize) };
            const quint64 extents = in.take(2);
            if (extents > quint64(std::max<qsizetype>(0, in.end - in.at)))
                return std::nullopt;
            for (quint64 e = 0; e < extents && in.ok; ++e) {
                in.take(indexSize);
                location.extents.push_back({ in.at, offsetSize, in.take(offsetSize) });
                location.lengths.push_back(in.take(lengthSize));
            }
            locations.push_back(std::move(location));
        }
        if (!in.ok)
            return std::nullopt;
        return locations;
    }

    // The item ids that `iinf` lists (item info entries of versions 0 to 3).
    std::vector<quint32> listedItems(const QByteArray& file, const Children& meta)
    {
        std::vector<quint32> items;
        const std::optional<Box> iinf = findChild(meta, FourCC("iinf"));
        if (!iinf)
            return items;
        Reader in { file, iinf->payload, iinf->end };
        const int version = int(in.take(1));
        in.take(3);
        in.take(version == 0 ? 2 : 4);
        if (!in.ok)
            return items;
        for (const Box& infe : Read(file, in.at, iinf->end).boxes) {
            if (infe.type != FourCC("infe"))
                continue;
            Reader entry { file, infe.payload, infe.end };
            const int entryVersion = int(entry.take(1));
            entry.take(3);
            const quint32 id = quint32(entry.take(entryVersion == 3 ? 4 : 2));
            if (entry.ok)
                items.push_back(id);
        }
        return items;
    }

    ResultOf<QByteArray> fail(const QString& reason) { return ResultOf<QByteArray>::Failed(reason); }

    // Grows the size field of a box that now holds nGrowth more bytes; false when it no longer fits.
    bool growBox(QByteArray& file, const Box& box, qsizetype nGrowth)
    {
        if (read32(file, box.start) == 0)
            return true; // a top-level box "to the end of the file" still is
        const quint64 size = quint64(box.end - box.start) + quint64(nGrowth);
        if (box.largeSize) {
            writeBig(file, box.start + 8, size, 8);
            return true;
        }
        if (size > std::numeric_limits<quint32>::max())
            return false;
        writeBig(file, box.start, size, 4);
        return true;
    }

} // namespace

Children Read(const QByteArray& data, qsizetype nFrom, qsizetype nTo, bool bTopLevel)
{
    Children children;
    nTo = std::min(nTo, data.size());
    qsizetype at = std::max<qsizetype>(0, nFrom);
    while (at < nTo) {
        if (int(children.boxes.size()) >= kMaxBoxesPerLevel || nTo - at < 8) {
            children.damaged = true;
            break;
        }
        Box box;
        box.start = at;
        box.type = read32(data, at + 4);
        const quint64 size32 = read32(data, at);
        quint64 size = size32;
        qsizetype header = 8;
        if (size32 == 1) {
            if (nTo - at < 16) {
                children.damaged = true;
                break;
            }
            size = readBig(bytes(data) + at + 8, 8);
            header = 16;
            box.largeSize = true;
        } else if (size32 == 0) {
            if (!bTopLevel) {
                children.damaged = true;
                break;
            }
            size = quint64(nTo - at);
        }
        if (box.type == FourCC("uuid"))
            header += 16;
        if (size < quint64(header) || size > quint64(nTo - at)) {
            children.damaged = true;
            break;
        }
        box.payload = at + header;
        box.end = at + qsizetype(size);
        children.boxes.push_back(box);
        at = box.end;
    }
    return children;
}

std::optional<Box> FindMeta(const QByteArray& file)
{
    // A damaged box after `meta` (a cut-off `mdat`) does not hide it.
    return findChild(Read(file, 0, file.size(), true), FourCC("meta"));
}

Found<Groups> ReadGroups(const QByteArray& file)
{
    const std::optional<Box> meta = FindMeta(file);
    if (!meta)
        return Found<Groups>(std::nullopt);
    const Children children = metaChildren(file, *meta);
    const std::optional<Box> grpl = findChild(children, FourCC("grpl"));
    if (!grpl) {
        if (children.damaged)
            return Found<Groups>::Failed(QStringLiteral("the file's meta box is damaged"));
        return Found<Groups>(std::nullopt);
    }
    const Children groups = Read(file, grpl->payload, grpl->end);
    if (groups.damaged)
        return Found<Groups>::Failed(QStringLiteral("the entity group list (grpl) is damaged"));
    Groups result;
    for (const Box& box : groups.boxes) {
        // A full box: version and flags, the group's id, the count of entities and their ids.
        Reader in { file, box.payload, box.end };
        in.take(4);
        EntityGroup group;
        group.type = box.type;
        group.groupId = quint32(in.take(4));
        const quint64 count = in.take(4);
        if (!in.ok || count > kMaxEntitiesPerGroup || count * 4 > quint64(in.end - in.at))
            return Found<Groups>::Failed(QStringLiteral("the entity group %1 is damaged")
                                             .arg(QString::fromLatin1(file.mid(box.start + 4, 4))));
        for (quint64 i = 0; i < count; ++i)
            group.entities.push_back(quint32(in.take(4)));
        result.push_back(std::move(group));
    }
    return Found<Groups>(std::move(result));
}

const EntityGroup* FindGroup(const Found<Groups>& groups, quint32 type)
{
    if (!groups.Value())
        return nullptr;
    for (const EntityGroup& group : *groups.Value())
        if (group.type == type)
            return &group;
    return nullptr;
}

std::vector<ItemExtent> ItemExtents(const QByteArray& file)
{
    std::vector<ItemExtent> extents;
    const std::optional<Box> meta = FindMeta(file);
    if (!meta)
        return extents;
    const std::optional<Box> iloc = findChild(metaChildren(file, *meta), FourCC("iloc"));
    if (!iloc)
        return extents;
    if (const auto locations = readLocations(file, *iloc))
        for (const Location& location : *locations)
            for (size_t e = 0; e < location.extents.size(); ++e)
                extents.push_back({ location.item, location.inThisFile,
                    location.base.value + location.extents[e].value, location.lengths[e] });
    return extents;
}

quint32 PrimaryItem(const QByteArray& file)
{
    const std::optional<Box> meta = FindMeta(file);
    if (!meta)
        return 0;
    const std::optional<Box> pitm = findChild(metaChildren(file, *meta), FourCC("pitm"));
    if (!pitm)
        return 0;
    Reader in { file, pitm->payload, pitm->end };
    const int version = int(in.take(1));
    in.take(3);
    const quint32 item = quint32(in.take(version == 0 ? 2 : 4));
    return in.ok ? item : 0;
}

namespace {

    // The item's type in `iinf` (item info entries of versions 2 and 3); 0 when it is not listed.
    quint32 itemType(const QByteArray& file, const Children& meta, quint32 item)
    {
        const std::optional<Box> iinf = findChild(meta, FourCC("iinf"));
        if (!iinf)
            return 0;
        Reader in { file, iinf->payload, iinf->end };
        const int version = int(in.take(1));
        in.take(3);
        in.take(version == 0 ? 2 : 4);
        if (!in.ok)
            return 0;
        for (const Box& infe : Read(file, in.at, iinf->end).boxes) {
            if (infe.type != FourCC("infe"))
                continue;
            Reader entry { file, infe.payload, infe.end };
            const int entryVersion = int(entry.take(1));
            entry.take(3);
            if (entryVersion < 2)
                continue;
            const quint32 id = quint32(entry.take(entryVersion == 3 ? 4 : 2));
            entry.take(2); // protection index
            const quint32 type = quint32(entry.take(4));
            if (entry.ok && id == item)
                return type;
        }
        return 0;
    }

    // The `ispe` sizes associated with the item in `iprp` (the largest each way when there are several).
    QSize spatialExtent(const QByteArray& file, const Children& meta, quint32 item)
    {
        const std::optional<Box> iprp = findChild(meta, FourCC("iprp"));
        if (!iprp)
            return {};
        const Children children = Read(file, iprp->payload, iprp->end);
        const std::optional<Box> ipco = findChild(children, FourCC("ipco"));
        if (!ipco)
            return {};
        const std::vector<Box> properties = Read(file, ipco->payload, ipco->end).boxes;
        QSize size;
        for (const Box& ipma : children.boxes) {
            if (ipma.type != FourCC("ipma"))
                continue;
            Reader in { file, ipma.payload, ipma.end };
            const int version = int(in.take(1));
            const quint32 flags = quint32(in.take(3));
            const quint64 entries = in.take(4);
            // Each entry takes at least 3 bytes: the count cannot claim more than the box holds.
            if (!in.ok || entries > quint64(in.end - in.at) / 3)
                continue;
            for (quint64 e = 0; e < entries && in.ok; ++e) {
                const quint32 id = quint32(in.take(version < 1 ? 2 : 4));
                const int count = int(in.take(1));
                for (int a = 0; a < count && in.ok; ++a) {
                    const quint64 index = (flags & 1) ? in.take(2) & 0x7FFF : in.take(1) & 0x7F;
                    if (id != item || index == 0 || index > properties.size())
                        continue;
                    const Box& property = properties[size_t(index - 1)];
                    if (property.type != FourCC("ispe"))
                        continue;
                    Reader extent { file, property.payload, property.end };
                    extent.take(4);
                    const quint64 w = extent.take(4), h = extent.take(4);
                    if (extent.ok && w > 0 && h > 0 && w <= quint64(INT_MAX) && h <= quint64(INT_MAX))
                        size = size.expandedTo(QSize(int(w), int(h)));
                }
            }
        }
        return size;
    }

    // The first bytes of the item's data (up to nBytes, from its first extent), in this file or in
    // `idat`; empty when they cannot be found.
    QByteArray itemHead(const QByteArray& file, const Children& meta, quint32 item, int nBytes)
    {
        const std::optional<Box> iloc = findChild(meta, FourCC("iloc"));
        if (!iloc)
            return {};
        const auto locations = readLocations(file, *iloc);
        if (!locations)
            return {};
        for (const Location& location : *locations) {
            if (location.item != item || location.extents.empty())
                continue;
            quint64 from = 0, end = quint64(file.size());
            if (location.inItemData) {
                const std::optional<Box> idat = findChild(meta, FourCC("idat"));
                if (!idat)
                    return {};
                from = quint64(idat->payload);
                end = quint64(idat->end);
            } else if (!location.inThisFile) {
                return {};
            }
            const quint64 offset = location.base.value + location.extents[0].value;
            if (offset < location.base.value || offset >= end - from)
                return {};
            const quint64 at = from + offset;
            return file.mid(qsizetype(at), qsizetype(std::min<quint64>(quint64(nBytes), end - at)));
        }
        return {};
    }

} // namespace

QSize ItemSize(const QByteArray& file, quint32 item)
{
    const std::optional<Box> meta = FindMeta(file);
    if (!meta)
        return {};
    const Children children = metaChildren(file, *meta);
    QSize size = spatialExtent(file, children, item);
    const quint32 type = itemType(file, children, item);
    if (type != FourCC("grid") && type != FourCC("iovl"))
        return size;
    // A grid: version, flags, rows and columns less one, then the output size; an overlay: version,
    // flags, four 16-bit fill values, then the output size. Sizes are 32-bit with flag 1.
    const QByteArray head = itemHead(file, children, item, 20);
    const qsizetype at = type == FourCC("grid") ? 4 : 10;
    if (head.size() < 2)
        return size;
    const int field = (uchar(head[1]) & 1) ? 4 : 2;
    if (head.size() < at + 2 * field)
        return size;
    const quint64 w = readBig(bytes(head) + at, field), h = readBig(bytes(head) + at + field, field);
    if (w == 0 || h == 0 || w > quint64(INT_MAX) || h > quint64(INT_MAX))
        return size;
    return size.expandedTo(QSize(int(w), int(h)));
}

ResultOf<QByteArray> AddGroup(const QByteArray& file, quint32 type, const std::vector<quint32>& entities)
{
    const std::optional<Box> meta = FindMeta(file);
    if (!meta)
        return fail(QStringLiteral("the file has no meta box"));
    const Children children = metaChildren(file, *meta);
    const Found<Groups> groups = ReadGroups(file);
    if (!groups.Ok())
        return fail(groups.Sentence());
    if (entities.size() > kMaxEntitiesPerGroup)
        return fail(QStringLiteral("too many entities for one group"));
    const std::optional<Box> iloc = findChild(children, FourCC("iloc"));
    std::vector<Location> locations;
    if (iloc) {
        auto read = readLocations(file, *iloc);
        if (!read)
            return fail(QStringLiteral("the item locations (iloc) are damaged"));
        locations = std::move(*read);
    }

    quint32 lastId = 0;
    for (const Location& location : locations)
        lastId = std::max(lastId, location.item);
    for (quint32 id : listedItems(file, children))
        lastId = std::max(lastId, id);
    for (const EntityGroup& group : groups.Value().value_or(Groups()))
        lastId = std::max(lastId, group.groupId);
    if (lastId == std::numeric_limits<quint32>::max())
        return fail(QStringLiteral("no id is left for the group"));

    QByteArray group;
    append32(group, quint32(20 + 4 * entities.size()));
    append32(group, type);
    append32(group, 0); // version 0, no flags
    append32(group, lastId + 1);
    append32(group, quint32(entities.size()));
    for (quint32 entity : entities)
        append32(group, entity);

    const std::optional<Box> grpl = findChild(children, FourCC("grpl"));
    QByteArray inserted;
    qsizetype at = 0;
    if (grpl) {
        at = grpl->end;
        inserted = group;
    } else {
        at = meta->end;
        append32(inserted, quint32(8 + group.size()));
        append32(inserted, FourCC("grpl"));
        inserted += group;
    }
    const qsizetype growth = inserted.size();

    QByteArray out;
    out.reserve(file.size() + growth);
    out.append(file.constData(), at);
    out += inserted;
    out.append(file.constData() + at, file.size() - at);
    if (!growBox(out, *meta, growth) || (grpl && !growBox(out, *grpl, growth)))
        return fail(QStringLiteral("the meta box would grow past its size field"));

    // Every offset into what follows the insertion moves with it. The `iloc` itself moves too when
    // it lies after the insertion (a `grpl` before it), and its fields with it.
    const qsizetype fieldShift = iloc && iloc->start >= at ? growth : 0;
    for (const Location& location : locations) {
        if (!location.inThisFile)
            continue;
        auto shift = [&](const Field& field) {
            const quint64 moved = field.value + quint64(growth);
            if (field.size == 4 && moved > std::numeric_limits<quint32>::max())
                return false;
            writeBig(out, field.at + fieldShift, moved, field.size);
            return true;
        };
        bool ok = true;
        if (location.base.size > 0 && location.base.value >= quint64(at)) {
            ok = shift(location.base);
        } else {
            for (const Field& extent : location.extents)
                if (extent.size > 0 && location.base.value + extent.value >= quint64(at))
                    ok = shift(extent) && ok;
        }
        if (!ok)
            return fail(QStringLiteral("an item's offset no longer fits its field"));
    }
    return out;
}

} // namespace IsoBox
