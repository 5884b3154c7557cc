// Bytes -> the box reader of HEIF files and the descriptors of JPS and PNS files: box sizes of 0, 1
// (64-bit), past their parent or overflowing, entity groups whose counts lie, item locations of any
// field sizes, item properties and grid descriptors that claim any size, descriptors and chunks cut
// short.

#include "FuzzSupport.h"

#include "engine/formats/IsoBox.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/PnsChunk.h"
#include "engine/formats/SpatialHeic.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Found<IsoBox::Groups> read = IsoBox::ReadGroups(bytes);
    if (!read.Ok() && read.Sentence().isEmpty())
        std::abort();
    const IsoBox::Groups groups = read.Value().value_or(IsoBox::Groups());
    for (const IsoBox::EntityGroup& group : groups)
        if (group.entities.size() > IsoBox::kMaxEntitiesPerGroup || group.entities.size() * 4 > size)
            std::abort();
    if (const auto meta = IsoBox::FindMeta(bytes))
        if (meta->start < 0 || meta->payload > meta->end || meta->end > bytes.size())
            std::abort();
    // The sizes the boxes declare, for every item they locate: never negative, whatever they claim.
    for (const IsoBox::ItemExtent& extent : IsoBox::ItemExtents(bytes)) {
        const QSize size = IsoBox::ItemSize(bytes, extent.item);
        if (size.isValid() && size.isEmpty())
            std::abort();
    }
    const QSize declared = SpatialHeic::DeclaredPictureSize(bytes);
    if (declared.isValid() && declared.isEmpty())
        std::abort();
    IsoBox::PrimaryItem(bytes);
    SpatialHeic::IsHeif(bytes);

    // A group added to a file that takes it reads back, last among the groups, and nothing else moves
    // but by the inserted bytes.
    const ResultOf<QByteArray> grouped = IsoBox::AddGroup(bytes, IsoBox::kStereoPair, { 1, 2 });
    const QByteArray& added = grouped.Value();
    if (grouped) {
        const Found<IsoBox::Groups> after = IsoBox::ReadGroups(added);
        const qsizetype growth = (read.Value() ? 0 : 8) + 28;
        if (!after.Ok() || !after.Value() || after.Value()->size() != groups.size() + 1
            || after.Value()->back().entities != std::vector<quint32> { 1, 2 }
            || added.size() != bytes.size() + growth)
            std::abort();
        // Every item's data outside `meta` (whose sizes change) is where its mended location says.
        const std::vector<IsoBox::ItemExtent> was = IsoBox::ItemExtents(bytes);
        const std::vector<IsoBox::ItemExtent> now = IsoBox::ItemExtents(added);
        const auto meta = IsoBox::FindMeta(bytes);
        if (was.size() != now.size() || !meta)
            std::abort();
        for (size_t i = 0; i < was.size(); ++i) {
            const quint64 end = was[i].offset + was[i].length;
            if (!was[i].inThisFile || was[i].length == 0 || end < was[i].offset || end > quint64(bytes.size())
                || (end > quint64(meta->start) && was[i].offset < quint64(meta->end)))
                continue;
            if (added.mid(qsizetype(now[i].offset), qsizetype(now[i].length))
                != bytes.mid(qsizetype(was[i].offset), qsizetype(was[i].length)))
                std::abort();
        }
    } else if (grouped.Sentence().isEmpty()) {
        std::abort();
    }

    // A descriptor that cannot be used says why.
    const Found<JpsDescriptor::Descriptor> jps = JpsDescriptor::Read(bytes);
    if (!jps.Ok() && jps.Sentence().isEmpty())
        std::abort();
    const Found<JpsDescriptor::Descriptor> parsed = JpsDescriptor::Parse(bytes);
    if (!parsed.Ok() && parsed.Sentence().isEmpty())
        std::abort();
    const QByteArray withDescriptor = JpsDescriptor::Insert(bytes);
    if (withDescriptor.size() != bytes.size() && !IsPresent(JpsDescriptor::Read(withDescriptor)))
        std::abort();

    PnsChunk::Read(bytes);
    const QByteArray pns = PnsChunk::Insert(bytes, 1);
    if (!pns.isEmpty() && PnsChunk::Read(pns) != PnsChunk::Mode::Diverging)
        std::abort();
    return 0;
}
