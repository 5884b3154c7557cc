#pragma once

#include "view/DeskItem.h"
#include "view/DeskModel.h"

#include <QList>
#include <QWidget>

#include <memory>

class CDeskThumbnails;
class CDeskVerdicts;
class QComboBox;
class QLabel;
class QListView;
class QModelIndex;
class QSortFilterProxyModel;

// The desk: a folder's stereo items as thumbnails with their depth verdicts, sorted and filtered by
// them. Double-click or Enter asks for the current item to be opened. Rows are those shown, in the
// order shown.
class CDeskView : public QWidget {
    Q_OBJECT
public:
    explicit CDeskView(QWidget* pParent = nullptr);
    ~CDeskView() override;

    // Lists the folder in the background, then draws its thumbnails and measures its items.
    void OpenFolder(const QString& strFolder);
    QString Folder() const;
    bool IsListing() const;

    // Whether the verdicts are measured: not while the editor stands in the desk's place, whose own
    // work wants the pool; those still missing are measured when the desk is back.
    void SetMeasuring(bool bMeasuring);

    // The stereo files and pairs selected, in the order shown (lone pictures are no stereo item).
    QList<DeskItem> SelectedItems() const;
    int ItemCount() const;
    DeskItem ItemAt(int nRow) const;
    CDeskModel::Kind KindAt(int nRow) const;
    int RowOf(const DeskItem& item) const; // -1 when it is not shown
    int CurrentRow() const;
    // Makes the row current and the only one selected, and shows it.
    void SetCurrentRow(int nRow);

    // Asks for the current item to be opened, as Enter does.
    void OpenCurrent();

    // Pairs the two lone pictures selected, splits the pair selected, undoes the last of these.
    bool CanPair() const;
    bool CanUnpair() const;
    bool CanUndoPairing() const;
    bool PairSelected();
    bool UnpairSelected();
    bool UndoPairing();

    // The orders and filters of the two drop-downs, in their order.
    enum SortOrder { ByFolder, ByComfort, ByRowsError };
    enum Filter { All, Comfortable, WithWarnings, LoneOnly };
    void SetSortOrder(SortOrder order);
    void SetFilter(Filter filter);

    QListView* List() const { return m_pList; }
    const CDeskModel& Model() const { return *m_pModel; }
    CDeskThumbnails& Thumbnails() const { return *m_pThumbnails; }
    CDeskVerdicts& Verdicts() const { return *m_pVerdicts; }

signals:
    void openRequested(const DeskItem& item);
    // The folder is listed (its items are there; thumbnails and verdicts follow).
    void folderListed();
    void selectionChanged();
    // Files or folders were dropped on the desk.
    void pathsDropped(const QStringList& paths);
    // A right click (or the menu key) on an item, now selected: the desk's commands at that point.
    void contextMenuWanted(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CDeskModel* m_pModel;
    QSortFilterProxyModel* m_pProxy;
    QListView* m_pList;
    QComboBox* m_pSort;
    QComboBox* m_pFilter;
    QLabel* m_pTitle;
    CDeskThumbnails* m_pThumbnails;
    CDeskVerdicts* m_pVerdicts;
    struct Listing;
    std::shared_ptr<Listing> m_pListing; // the folder's listing running on the pool, if any
    QString m_strListing;
    bool m_bVerdictsStarted = false;
    bool m_bMeasuring = true;
    void MeasureMissing();

    void OnListed(std::vector<CDeskModel::Entry> entries);
    void DropListing();
    void OnThumbnailsDone();
    void PrioritiseVisible();
    void UpdateTitle();
    int SourceRow(int nRow) const;
    QList<int> SelectedRows() const; // shown rows, in order
    void SelectSourceRow(int nSourceRow);
    void Open(const QModelIndex& index);
};
