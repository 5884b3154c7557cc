/*
 * Turns a folder's files into a list of stereo files, pairs and lone pictures, and keeps that list
 * in folder order while the user pairs and splits. Scan builds the entries without touching a
 * model; SetEntries installs them and ranks their paths, and those ranks place each later
 * insertion. Pairing, splitting and undo come down to Join and Split, which remove and insert rows
 * under the model's notifications. Thumbnails and verdicts are stored by path or key, not by row,
 * so they stay valid when rows move.
 */
#include "view/DeskModel.h"

#include "engine/core/ThreadPool.h"
#include "engine/formats/PairFinding.h"
#include "framework/ReasonTexts.h"
#include "view/FileFlows.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString translated(const EngineText& text)
{
    return QCoreApplication::translate(EngineText::kContext, text.source);
}

// Pictures that stand for no pair are last in every order by verdict.
constexpr double kNoRowsError = 1e9;

} // namespace

CDeskModel::CDeskModel(QObject* pParent)
    : QAbstractListModel(pParent)
{ }

QStringList CDeskModel::NamePatterns()
{
    return CFileFlows::OpenPatterns();
}

std::vector<CDeskModel::Entry> CDeskModel::Scan(const QString& strFolder)
{
    const QDir dir(strFolder);
    QStringList names = dir.entryList(NamePatterns(), QDir::Files | QDir::Readable, QDir::NoSort);
    // As a file manager lists them: 2.jpg before 10.jpg.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(),
        [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

    // Sized before the tasks start, so that each task writes only its own slot and no push_back
    // moves the vector under the others. A file that does not open keeps its slot, with an empty
    // head.
    std::vector<PairFinding::Shot> shots(size_t(names.size()));
    // The heads are read side by side: a folder of hundreds of pictures is listed in a moment.
    (void)ThreadPool::ForEach(int(names.size()), [&](int i) {
        QFile file(dir.filePath(names[i]));
        QByteArray head;
        if (file.open(QIODevice::ReadOnly))
            head = file.read(PairFinding::kHeadBytes);
        shots[size_t(i)] = PairFinding::Read(names[i], head);
    });

    // The number beside each entry is the index in names of its earliest file, which the final
    // sort goes by.
    std::vector<std::pair<int, Entry>> found;
    const auto path = [&](int i) { return dir.filePath(names[i]); };
    const PairFinding::Found byNames = PairFinding::ByNames(shots);
    for (const auto& [left, right] : byNames.pairs)
        found.push_back({ std::min(left, right), { { path(left), path(right) }, Pair } });
    for (int i : byNames.stereo)
        found.push_back({ i, { { path(i), QString() }, StereoFile } });
    // What the names left alone may still be the two shots of one camera a moment apart.
    std::vector<PairFinding::Shot> rest;
    for (int i : byNames.alone)
        rest.push_back(shots[size_t(i)]);
    // These results index into rest, not names. Position i in rest is file byNames.alone[i]: with
    // alone = {2, 5, 7}, a pair (0, 2) means files 2 and 7, and is placed at 2.
    const PairFinding::Found byTime = PairFinding::ByTime(rest);
    for (const auto& [left, right] : byTime.pairs) {
        const int l = byNames.alone[size_t(left)], r = byNames.alone[size_t(right)];
        found.push_back({ std::min(l, r), { { path(l), path(r) }, Pair } });
    }
    for (int i : byTime.alone) {
        const int n = byNames.alone[size_t(i)];
        found.push_back({ n, { { path(n), QString() }, Lone } });
    }
    for (int i : byTime.stereo) {
        const int n = byNames.alone[size_t(i)];
        found.push_back({ n, { { path(n), QString() }, StereoFile } });
    }
    // The entries were gathered by kind; this puts them back in name order, a pair standing where
    // its earlier file stood.
    std::stable_sort(
        found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entry> entries;
    entries.reserve(found.size());
    for (auto& [order, entry] : found)
        entries.push_back(std::move(entry));
    return entries;
}

void CDeskModel::SetEntries(const QString& strFolder, std::vector<Entry> entries)
{
    beginResetModel();
    m_strFolder = strFolder;
    m_entries = std::move(entries);
    // Ranks every path, the second pictures of pairs too, so that a picture split off later has a
    // place of its own. Pairing and splitting leave the ranks unchanged.
    m_folderOrder.clear();
    QStringList paths;
    for (const Entry& entry : m_entries)
        for (const QString& strPath : { entry.item.strFirst, entry.item.strSecond })
            if (!strPath.isEmpty())
                paths << strPath;
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(paths.begin(), paths.end(),
        [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    for (int i = 0; i < paths.size(); ++i)
        m_folderOrder.insert(paths[i], i);
    // The recorded changes name items of the former list, so they cannot be undone in the new one.
    m_undo.clear();
    endResetModel();
}

int CDeskModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CDeskModel::data(const QModelIndex& index, int nRole) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const Entry& entry = m_entries[size_t(index.row())];
    // Looked up by the item's key at each call, so a pair split and joined again finds its earlier
    // verdict.
    const auto verdict = m_verdicts.constFind(CDeskVerdicts::Key(entry.item));
    const bool bMeasured = verdict != m_verdicts.constEnd();
    switch (nRole) {
    case Qt::DisplayRole:
        if (entry.kind == Pair)
            return QFileInfo(entry.item.strFirst).fileName() + QStringLiteral(" + ")
                + QFileInfo(entry.item.strSecond).fileName();
        return QFileInfo(entry.item.strFirst).fileName();
    case Qt::ToolTipRole: {
        QStringList lines { entry.item.strFirst };
        if (!entry.item.strSecond.isEmpty())
            lines << entry.item.strSecond;
        if (bMeasured)
            for (DepthReport::Warning w : verdict->report.warnings)
                lines << translated(DepthReport::Text(w));
        return lines.join(QLatin1Char('\n'));
    }
    case KindRole:
        return int(entry.kind);
    case ThumbnailRole:
        // A null pixmap when no thumbnail has arrived. A pair is shown by its first picture.
        return m_thumbnails.value(entry.item.strFirst);
    case MeasuredRole:
        return bMeasured;
    case VerdictRole: {
        // Tested before the verdict, because a lone picture would otherwise read as still being
        // measured.
        if (entry.kind == Lone)
            return tr("单张，未配对");
        if (!bMeasured)
            return tr("测量中…");
        if (verdict->failure != LoadError::None)
            return tr("无法读取：%1").arg(LoadErrorReason(verdict->failure));
        const DepthReport& r = verdict->report;
        QStringList parts { translated(DepthReport::ComfortText(r.comfort)) };
        // Rows too far apart to judge the depth are still measured: their error is what to mend.
        if (r.bMeasured || r.bRowsTooFar)
            parts << tr("行误差 %1 px").arg(r.dVerticalMedian, 0, 'f', 1);
        if (!r.warnings.empty())
            parts << tr("%1 个警告").arg(r.warnings.size());
        return parts.join(QStringLiteral(" · "));
    }
    case ComfortRankRole:
        if (entry.kind == Lone)
            return 5;
        if (!bMeasured)
            return 4;
        // A file that could not be read shares rank 3 with a depth that was not judged.
        if (verdict->failure != LoadError::None)
            return 3;
        return int(verdict->report.comfort); // comfortable 0, strong 1, excessive 2, unknown 3
    case RowsErrorRole:
        return bMeasured && (verdict->report.bMeasured || verdict->report.bRowsTooFar)
            ? verdict->report.dVerticalMedian
            : kNoRowsError;
    case WarningsRole:
        return bMeasured ? int(verdict->report.warnings.size()) : 0;
    case FolderOrderRole:
        return OrderOf(entry);
    }
    return {};
}

// Both paths must match, so a picture that is now part of a pair is not found as a single item.
int CDeskModel::RowOf(const DeskItem& item) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].item.strFirst == item.strFirst && m_entries[i].item.strSecond == item.strSecond)
            return int(i);
    return -1;
}

// A pair ranks as the earlier of its pictures: ranks 4 and 1 give 1. A path without a rank counts
// as 0.
int CDeskModel::OrderOf(const Entry& entry) const
{
    const int nFirst = m_folderOrder.value(entry.item.strFirst, 0);
    return entry.item.strSecond.isEmpty() ? nFirst
                                          : std::min(nFirst, m_folderOrder.value(entry.item.strSecond, 0));
}

// Relies on the rows already being in folder order. With orders 0, 2, 5 and a new entry of order
// 3, the scan stops at row 2.
int CDeskModel::Insert(Entry entry)
{
    const int nOrder = OrderOf(entry);
    int nRow = 0;
    while (nRow < int(m_entries.size()) && OrderOf(m_entries[size_t(nRow)]) < nOrder)
        ++nRow;
    beginInsertRows(QModelIndex(), nRow, nRow);
    m_entries.insert(m_entries.begin() + nRow, std::move(entry));
    endInsertRows();
    return nRow;
}

void CDeskModel::Remove(int nRow)
{
    beginRemoveRows(QModelIndex(), nRow, nRow);
    m_entries.erase(m_entries.begin() + nRow);
    endRemoveRows();
}

int CDeskModel::Join(const QString& strLeft, const QString& strRight)
{
    const int nLeft = RowOf({ strLeft, QString() });
    const int nRight = RowOf({ strRight, QString() });
    if (nLeft < 0 || nRight < 0)
        return -1;
    // The higher row goes first: removing row 2 before row 5 would shift the latter to 4 and erase
    // the wrong entry.
    Remove(std::max(nLeft, nRight));
    Remove(std::min(nLeft, nRight));
    return Insert({ { strLeft, strRight }, Pair });
}

int CDeskModel::Split(const DeskItem& pair)
{
    const int nRow = RowOf(pair);
    if (nRow < 0)
        return -1;
    // The two pictures return to their own ranks and need not end up adjacent: ranks 1 and 4 may
    // have other items between them.
    Remove(nRow);
    Insert({ { pair.strSecond, QString() }, Lone });
    Insert({ { pair.strFirst, QString() }, Lone });
    return RowOf({ pair.strFirst, QString() });
}

int CDeskModel::PairRows(int nFirst, int nSecond)
{
    if (nFirst == nSecond || nFirst < 0 || nSecond < 0 || nFirst >= rowCount() || nSecond >= rowCount()
        || At(nFirst).kind != Lone || At(nSecond).kind != Lone)
        return -1;
    QString strLeft = At(nFirst).item.strFirst, strRight = At(nSecond).item.strFirst;
    // The order of the arguments does not matter; the folder's order decides which picture is the
    // left eye's.
    if (m_folderOrder.value(strRight) < m_folderOrder.value(strLeft))
        std::swap(strLeft, strRight);
    const int nRow = Join(strLeft, strRight);
    // Recorded here and not in Join, because undo also calls Join and must not add a change of its
    // own.
    m_undo.push_back({ true, { strLeft, strRight } });
    return nRow;
}

int CDeskModel::UnpairRow(int nRow)
{
    if (nRow < 0 || nRow >= rowCount() || At(nRow).kind != Pair)
        return -1;
    // A copy, since At gives a reference into m_entries and Split erases that entry.
    const DeskItem pair = At(nRow).item;
    m_undo.push_back({ false, pair });
    return Split(pair);
}

int CDeskModel::UndoPairing()
{
    if (m_undo.empty())
        return -1;
    const Change change = m_undo.back();
    m_undo.pop_back();
    // Each change is undone by its opposite, and the undoing is not recorded, so repeated calls
    // walk back through the changes until none is left.
    return change.bPaired ? Split(change.pair) : Join(change.pair.strFirst, change.pair.strSecond);
}

// Must run on the GUI thread, as it makes a QPixmap. The pixmap is kept even when no row starts
// with this path, ready for a later split.
void CDeskModel::SetThumbnail(const QString& strPath, const QImage& image)
{
    m_thumbnails.insert(strPath, QPixmap::fromImage(image));
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].item.strFirst == strPath) {
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at, { ThumbnailRole });
        }
}

void CDeskModel::SetVerdict(const QString& strKey, const DeskVerdict& verdict)
{
    m_verdicts.insert(strKey, verdict);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (CDeskVerdicts::Key(m_entries[i].item) == strKey) {
            const QModelIndex at = index(int(i));
            // No roles are named, so views refresh them all: a verdict changes the tooltip, the
            // text and the sort figures together.
            emit dataChanged(at, at);
        }
}

// True for a failed reading as well, since that is stored as a verdict too.
bool CDeskModel::HasVerdict(const DeskItem& item) const
{
    return m_verdicts.contains(CDeskVerdicts::Key(item));
}

const DeskVerdict* CDeskModel::VerdictOf(const DeskItem& item) const
{
    const auto found = m_verdicts.constFind(CDeskVerdicts::Key(item));
    // Points into the hash, so it must not be kept across a later SetVerdict, whose insertion may
    // move the entries.
    return found == m_verdicts.constEnd() ? nullptr : &*found;
}
