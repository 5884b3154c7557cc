#pragma once

#include "view/DeskItem.h"
#include "view/DeskVerdicts.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QStringList>

#include <vector>

// The items of a desk: the stereo files of a folder, the pairs found among its pictures by name and
// then by the time one camera took them, and the pictures left alone, in the folder's order (of
// their first picture). The user pairs two lone pictures by hand and splits a pair; each such change
// can be undone. Holds the thumbnails and verdicts that arrive for the items.
class CDeskModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Kind { StereoFile, Pair, Lone };
    enum Role {
        KindRole = Qt::UserRole + 1,
        ThumbnailRole, // QPixmap; null until drawn
        VerdictRole, // the verdict's text; empty while not measured (and for a lone picture)
        MeasuredRole, // a verdict arrived
        ComfortRankRole, // comfortable, strong, excessive, not judged, waiting, lone: 0 .. 5
        RowsErrorRole, // the rows' error (median, pixels); a large figure while none is known
        WarningsRole, // how many warnings the verdict has
        FolderOrderRole, // the item's place in the folder's order
    };
    struct Entry {
        DeskItem item;
        Kind kind = Lone;
    };

    explicit CDeskModel(QObject* pParent = nullptr);

    // What a folder holds, from its files' names and heads. Runs on any thread.
    static std::vector<Entry> Scan(const QString& strFolder);
    // The picture names a desk takes, whatever their case.
    static QStringList NamePatterns();

    void SetEntries(const QString& strFolder, std::vector<Entry> entries);
    const QString& Folder() const { return m_strFolder; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    const Entry& At(int nRow) const { return m_entries[size_t(nRow)]; }
    int RowOf(const DeskItem& item) const; // -1 when the desk has no such item

    // Two lone pictures become a pair, the one first in the folder's order the left eye; gives the
    // pair's row, or -1 when the rows are not two lone pictures.
    int PairRows(int nFirst, int nSecond);
    // A pair becomes two lone pictures; gives the left one's row, or -1 when the row is no pair.
    int UnpairRow(int nRow);
    // Undoes the last pairing change; gives the row of what it brought back, or -1 when there was none.
    int UndoPairing();
    bool CanUndoPairing() const { return !m_undo.empty(); }

    void SetThumbnail(const QString& strPath, const QImage& image);
    void SetVerdict(const QString& strKey, const DeskVerdict& verdict);
    bool HasVerdict(const DeskItem& item) const;
    // The item's verdict, null while it has none.
    const DeskVerdict* VerdictOf(const DeskItem& item) const;

private:
    struct Change {
        bool bPaired; // true: two pictures were paired; false: a pair was split
        DeskItem pair;
    };
    QString m_strFolder;
    std::vector<Entry> m_entries;
    QHash<QString, int> m_folderOrder; // of each picture's path
    QHash<QString, QPixmap> m_thumbnails; // by picture path
    QHash<QString, DeskVerdict> m_verdicts; // by CDeskVerdicts::Key
    std::vector<Change> m_undo;

    int OrderOf(const Entry& entry) const;
    int Insert(Entry entry); // at its place in the folder's order
    void Remove(int nRow);
    int Join(const QString& strLeft, const QString& strRight);
    int Split(const DeskItem& pair);
};
