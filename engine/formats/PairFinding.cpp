#include "engine/formats/PairFinding.h"

#include "engine/codec/Metadata.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/SpatialHeic.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QTimeZone>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

namespace {

constexpr qint64 kMostApartMs = 2000;

bool hasStereoExtension(const QString& strSuffix)
{
    static const QStringList suffixes = { QStringLiteral("vzp"), QStringLiteral("mpo"), QStringLiteral("jps"),
        QStringLiteral("pns"), QStringLiteral("heic"), QStringLiteral("heif") };
    return suffixes.contains(strSuffix.toLower());
}

// A picture at least twice as wide as high holds two eyes side by side; a camera's single picture
// is at most 16:9.
bool isSideBySide(const QByteArray& head)
{
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() && size.height() > 0 && size.width() >= 2 * size.height();
}

bool isMpo(const QByteArray& head)
{
    // The index of two or more pictures lies in the first picture's segments, within the head; the
    // pictures it points at may lie beyond it.
    return IsPresent(Mpo::ReadIndex(head, std::numeric_limits<qint64>::max()));
}

std::string exifValue(const Exiv2::ExifData& data, const char* key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end())
        return {};
    std::string value = it->toString();
    while (!value.empty() && (value.back() == '\0' || value.back() == ' '))
        value.pop_back();
    return value;
}

void readExif(const QByteArray& head, PairFinding::Shot& shot)
{
    const Metadata metadata = Metadata::Read(head);
    if (metadata.exif.isEmpty())
        return;
    try {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(metadata.exif.constData()),
            uint32_t(metadata.exif.size()));
        const std::string make = exifValue(data, "Exif.Image.Make");
        const std::string model = exifValue(data, "Exif.Image.Model");
        if (!make.empty() || !model.empty())
            shot.camera = QString::fromStdString(make) + QLatin1Char('\n') + QString::fromStdString(model);
        const QDateTime taken
            = QDateTime::fromString(QString::fromStdString(exifValue(data, "Exif.Photo.DateTimeOriginal")),
                QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (!taken.isValid())
            return;
        // Both pictures come from one camera's clock: its time zone does not matter, only the gap.
        qint64 ms = QDateTime(taken.date(), taken.time(), QTimeZone::utc()).toMSecsSinceEpoch();
        // Fractions of the second as digits: "5" is 500 ms, "05" 50 ms, "123" 123 ms.
        QString fraction = QString::fromStdString(exifValue(data, "Exif.Photo.SubSecTimeOriginal")).trimmed();
        if (!fraction.isEmpty()
            && std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c.isDigit(); }))
            ms += fraction.leftJustified(3, QLatin1Char('0'), true).toInt();
        shot.msTaken = ms;
    } catch (const std::exception&) { }
}

// The patterns a name of either eye may have: its stem and which eye, per pattern.
struct NameKey {
    int nPattern;
    QString stem; // folded case
    bool bLeft;
};

// The names' endings that tell a left and a right picture, in lower case, longest first: a name is
// read by the first pattern that pairs it.
constexpr struct {
    const char* left;
    const char* right;
} kPatterns[] = { { "-left", "-right" }, { "_left", "_right" }, { "_l", "_r" }, { "-l", "-r" }, { "l", "r" } };
constexpr int kPatternCount = int(std::size(kPatterns));

std::vector<NameKey> keysOf(const QString& strName)
{
    const QString base = QFileInfo(strName).completeBaseName().toCaseFolded();
    std::vector<NameKey> keys;
    for (int i = 0; i < kPatternCount; ++i) {
        for (const bool bLeft : { true, false }) {
            const QString end = QLatin1String(bLeft ? kPatterns[i].left : kPatterns[i].right);
            if (base.size() > end.size() && base.endsWith(end))
                keys.push_back({ i, base.chopped(end.size()), bLeft });
        }
    }
    return keys;
}

} // namespace

namespace PairFinding {

Shot Read(const QString& strName, const QByteArray& fileHead)
{
    Shot shot;
    shot.name = QFileInfo(strName).fileName();
    const QByteArray head = fileHead.left(kHeadBytes);
    shot.bStereo
        = hasStereoExtension(QFileInfo(strName).suffix()) || isMpo(head) || SpatialHeic::IsHeif(head);
    if (!shot.bStereo) {
        shot.bWide = isSideBySide(head);
        readExif(head, shot);
    }
    return shot;
}

Found ByNames(const std::vector<Shot>& shots)
{
    Found found;
    std::vector<bool> settled(shots.size(), false);
    for (size_t i = 0; i < shots.size(); ++i)
        if (shots[i].bStereo) {
            found.stereo.push_back(int(i));
            settled[i] = true;
        }
    // Pattern by pattern, so that "a_L" finds "a_R" before "a_" could be read as a stem of its own.
    for (int nPattern = 0; nPattern < kPatternCount; ++nPattern) {
        std::map<QString, std::pair<std::vector<int>, std::vector<int>>> byStem;
        for (size_t i = 0; i < shots.size(); ++i) {
            if (settled[i])
                continue;
            for (const NameKey& key : keysOf(shots[i].name))
                if (key.nPattern == nPattern)
                    (key.bLeft ? byStem[key.stem].first : byStem[key.stem].second).push_back(int(i));
        }
        for (const auto& [stem, sides] : byStem) {
            const auto& [lefts, rights] = sides;
            if (lefts.empty() || rights.empty())
                continue;
            if (lefts.size() == 1 && rights.size() == 1)
                found.pairs.emplace_back(lefts[0], rights[0]);
            else
                for (const std::vector<int>& side : { lefts, rights })
                    for (int i : side)
                        found.alone.push_back(i);
            for (const std::vector<int>& side : { lefts, rights })
                for (int i : side)
                    settled[size_t(i)] = true;
        }
    }
    // A wide picture that no name paired holds its two eyes side by side.
    const auto alone = std::move(found.alone);
    found.alone.clear();
    for (int i : alone)
        (shots[size_t(i)].bWide ? found.stereo : found.alone).push_back(i);
    for (size_t i = 0; i < shots.size(); ++i)
        if (!settled[i])
            (shots[i].bWide ? found.stereo : found.alone).push_back(int(i));
    std::sort(found.pairs.begin(), found.pairs.end());
    std::sort(found.stereo.begin(), found.stereo.end());
    std::sort(found.alone.begin(), found.alone.end());
    return found;
}

Found ByTime(const std::vector<Shot>& shots)
{
    Found found;
    std::map<QString, std::vector<int>> byCamera;
    for (size_t i = 0; i < shots.size(); ++i) {
        if (shots[i].bStereo || shots[i].bWide)
            found.stereo.push_back(int(i));
        else if (shots[i].camera.isEmpty() || !shots[i].msTaken)
            found.alone.push_back(int(i));
        else
            byCamera[shots[i].camera].push_back(int(i));
    }
    for (auto& [camera, indices] : byCamera) {
        std::stable_sort(indices.begin(), indices.end(),
            [&](int a, int b) { return *shots[size_t(a)].msTaken < *shots[size_t(b)].msTaken; });
        size_t k = 0;
        while (k < indices.size()) {
            if (k + 1 < indices.size()
                && *shots[size_t(indices[k + 1])].msTaken - *shots[size_t(indices[k])].msTaken
                    <= kMostApartMs) {
                found.pairs.emplace_back(indices[k], indices[k + 1]);
                k += 2;
            } else {
                found.alone.push_back(indices[k]);
                ++k;
            }
        }
    }
    std::sort(found.pairs.begin(), found.pairs.end(), [](const auto& a, const auto& b) {
        return std::min(a.first, a.second) < std::min(b.first, b.second);
    });
    std::sort(found.alone.begin(), found.alone.end());
    return found;
}

} // namespace PairFinding
