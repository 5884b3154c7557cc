#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Finds the pairs among many pictures given at once, in any order: by their names (NAME_L and
// NAME_R, NAME-L and NAME-R, NAME-left and NAME-right, NAME_left and NAME_right, NAMEL and NAMER,
// any case, whatever the extension) or by the time one camera took them (at most 2 s apart; the earlier is the left eye). A stereo file is an
// item of its own and is never paired; a picture that is only shaped like one (twice as wide as
// high) pairs by name, its partner's name being the stronger evidence, and is a stereo file alone.
namespace PairFinding {

// The most of each file's head that is read: the Exif and the picture's size come first.
constexpr int kHeadBytes = 256 * 1024;

// What one picture tells of itself, from its name and its head alone.
struct Shot {
    QString name; // the file's name (a folder before it is ignored)
    bool bStereo = false; // MPO, JPS, PNS, HEIF or .vzp, by its name or its content
    bool bWide = false; // at least twice as wide as high: side by side, unless its name pairs it
    QString camera; // Exif Make and Model; empty when there are none
    std::optional<qint64> msTaken; // DateTimeOriginal with SubSecTimeOriginal, in milliseconds
};

// Reads a shot from the file's name and the first bytes of the file (at most kHeadBytes are used).
Shot Read(const QString& strName, const QByteArray& head);

struct Found {
    std::vector<std::pair<int, int>> pairs; // indices of the left and the right picture
    std::vector<int> stereo; // stereo files, each an item of its own
    std::vector<int> alone; // pictures left without a partner
};

// By name. A name that has more than one partner of one pattern is left alone with them all:
// which one was meant cannot be told. A wide picture without a partner is a stereo file.
Found ByNames(const std::vector<Shot>& shots);
// By time, among the pictures of one camera in the order they were taken: each with the next when
// they lie at most 2 s apart; a third within the 2 s is left alone. A wide picture is a stereo file.
Found ByTime(const std::vector<Shot>& shots);

} // namespace PairFinding
