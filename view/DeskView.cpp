/*
 * Shows a folder's items as a grid and takes them through three stages: OpenFolder scans on the
 * pool, OnListed fills the model and starts the thumbnails, and OnThumbnailsDone starts the
 * verdicts, which flow back into the model. Between model and list stands DeskOrder, which sorts
 * and filters by the model's roles and takes in changed values when Refresh is called. Public row
 * numbers are the proxy's; they go through SourceRow before they reach the model. A shared Listing
 * lets a scan outlive the desk, or the folder's turn on it, without reporting to either.
 */
#include "view/DeskView.h"

#include "engine/core/ThreadPool.h"
#include "view/DeskThumbnails.h"
#include "view/DeskVerdicts.h"

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

namespace {

constexpr int kCellWidth = CDeskThumbnails::kSize.width() + 40;
// In paint the name starts 11 pixels plus the picture's height below the item's top, which leaves
// 49 of the 60 for two text lines: a font 16 high gives lines of 20, and 40 fit.
constexpr int kCellHeight = CDeskThumbnails::kSize.height() + 60;

// Orders and filters the items by their verdicts; the folder's order breaks ties.
class DeskOrder : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    CDeskView::SortOrder order = CDeskView::ByFolder;
    CDeskView::Filter filter = CDeskView::All;

    void Refresh()
    {
        // The proxy does not follow changed values by itself (the constructor turns that off), so
        // its mapping is thrown away and rebuilt. A proxy never given a sort column keeps the
        // source's order and leaves lessThan unused, hence the explicit sort on the list's one
        // column.
        invalidate();
        sort(0);
    }

protected:
    // Compares by one key after another, going on only at a tie. By comfort, rank 0 comes before
    // rank 1 whatever their row errors; two items of rank 0 with errors 1.5 and 0.8 come out with
    // 0.8 first. By row error the rank is skipped, and by folder both are.
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override
    {
        const auto value = [](const QModelIndex& i, int nRole) { return i.data(nRole).toDouble(); };
        if (order == CDeskView::ByComfort) {
            const double ra = value(a, CDeskModel::ComfortRankRole),
                         rb = value(b, CDeskModel::ComfortRankRole);
            if (ra != rb)
                return ra < rb;
        }
        if (order != CDeskView::ByFolder) {
            const double ea = value(a, CDeskModel::RowsErrorRole), eb = value(b, CDeskModel::RowsErrorRole);
            if (ea != eb)
                return ea < eb;
        }
        return value(a, CDeskModel::FolderOrderRole) < value(b, CDeskModel::FolderOrderRole);
    }
    bool filterAcceptsRow(int nRow, const QModelIndex& parent) const override
    {
        // The row given here counts in the source model, so it must not be mapped through the
        // proxy.
        const QModelIndex at = sourceModel()->index(nRow, 0, parent);
        switch (filter) {
        case CDeskView::All:
            return true;
        case CDeskView::Comfortable:
            return at.data(CDeskModel::ComfortRankRole).toInt() == DepthReport::kComfortable;
        case CDeskView::WithWarnings:
            return at.data(CDeskModel::WarningsRole).toInt() > 0;
        case CDeskView::LoneOnly:
            return at.data(CDeskModel::KindRole).toInt() == CDeskModel::Lone;
        }
        return true;
    }
};

// A thumbnail with the item's name and its verdict under it; a pair's and a lone picture's marks.
class DeskCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(kCellWidth, kCellHeight);
    }
    void paint(
        QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view paints its cells with a painter they share; without save and restore, this
        // cell's pen and brush would carry over into the next.
        pPainter->save();
        const QRect cell = option.rect.adjusted(2, 2, -2, -2);
        const bool bSelected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        pPainter->fillRect(cell, bSelected ? palette.highlight() : palette.base());
        const QRect box(cell.left() + (cell.width() - CDeskThumbnails::kSize.width()) / 2, cell.top() + 6,
            CDeskThumbnails::kSize.width(), CDeskThumbnails::kSize.height());
        const QPixmap thumbnail = index.data(CDeskModel::ThumbnailRole).value<QPixmap>();
        const int nKind = index.data(CDeskModel::KindRole).toInt();
        if (!thumbnail.isNull()) {
            // The largest size with the thumbnail's proportions that fits the box, enlarging small
            // pictures too; drawPixmap then does the scaling into the centred rectangle.
            const QSize size = thumbnail.size().scaled(box.size(), Qt::KeepAspectRatio);
            const QRect at(box.center() - QPoint(size.width() / 2, size.height() / 2), size);
            pPainter->drawPixmap(at, thumbnail);
            // A translucent white veil pales a lone picture, so that it stands apart from the
            // stereo items.
            if (nKind == CDeskModel::Lone)
                pPainter->fillRect(at, QColor(255, 255, 255, 110));
        } else {
            pPainter->fillRect(box, palette.alternateBase());
        }
        if (nKind == CDeskModel::Pair) {
            // Two eyes from two files: a small mark of two frames.
            pPainter->setPen(QPen(Qt::white, 2));
            pPainter->setBrush(QColor(0, 0, 0, 140));
            const QRect mark(box.right() - 26, box.top() + 4, 22, 14);
            pPainter->drawRect(mark);
            pPainter->drawLine(mark.center().x(), mark.top(), mark.center().x(), mark.bottom());
        }
        pPainter->setPen(bSelected ? palette.highlightedText().color() : palette.text().color());
        const QFontMetrics metrics(option.font);
        // Chinese glyphs come from a fallback font that reaches further below the line than the
        // font's own metrics say: lines a little taller, never clipped.
        const int nLine = metrics.height() + 4;
        const QRect nameLine(cell.left() + 4, box.bottom() + 4, cell.width() - 8, nLine);
        pPainter->drawText(nameLine, Qt::AlignHCenter | Qt::TextDontClip,
            metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameLine.width()));
        const int nRank = index.data(CDeskModel::ComfortRankRole).toInt();
        // The rank colours an unselected cell only: on the highlight the verdict takes the
        // palette's matching text colour, to stay readable. Ranks without a colour of their own
        // keep the muted placeholder tone.
        QColor tone = bSelected ? palette.highlightedText().color() : palette.placeholderText().color();
        if (!bSelected && nRank == DepthReport::kComfortable)
            tone = QColor(0, 128, 60);
        else if (!bSelected && nRank == DepthReport::kStrong)
            tone = QColor(176, 110, 0);
        else if (!bSelected && nRank == DepthReport::kExcessive)
            tone = QColor(190, 30, 30);
        pPainter->setPen(tone);
        const QRect verdictLine = nameLine.translated(0, nLine);
        pPainter->drawText(verdictLine, Qt::AlignHCenter | Qt::TextDontClip,
            metrics.elidedText(
                index.data(CDeskModel::VerdictRole).toString(), Qt::ElideRight, verdictLine.width()));
        if (option.state & QStyle::State_HasFocus) {
            pPainter->setPen(QPen(palette.highlight().color(), 1, Qt::DotLine));
            pPainter->setBrush(Qt::NoBrush);
            // A one-pixel pen draws a QRect's outline one pixel beyond its right and bottom edges;
            // the smaller rectangle keeps the dots inside the cell.
            pPainter->drawRect(cell.adjusted(0, 0, -1, -1));
        }
        pPainter->restore();
    }
};

} // namespace

// Joins a scan on the pool to the desk that asked for it. The desk, the pool task and the call it
// posts share ownership, so the mutex is still there when the desk is gone. pOwner is read and
// cleared under the mutex once the scan has started.
struct CDeskView::Listing {
    std::mutex mutex;
    CDeskView* pOwner = nullptr; // null once another listing or the desk's end made it moot
};

CDeskView::CDeskView(QWidget* pParent)
    : QWidget(pParent)
    , m_pModel(new CDeskModel(this))
    , m_pProxy(new DeskOrder(this))
    , m_pList(new QListView(this))
    , m_pSort(new QComboBox(this))
    , m_pFilter(new QComboBox(this))
    , m_pTitle(new QLabel(this))
    , m_pThumbnails(new CDeskThumbnails(this))
    , m_pVerdicts(new CDeskVerdicts(this))
{
    setObjectName(QStringLiteral("CDeskView"));
    // The proxy is held as its base class because DeskOrder is known in this file alone; the
    // static_casts to DeskOrder below rest on the constructor having made one.
    m_pProxy->setSourceModel(m_pModel);
    m_pProxy->setDynamicSortFilter(false);
    m_pList->setObjectName(QStringLiteral("DeskList"));
    m_pList->setModel(m_pProxy);
    m_pList->setViewMode(QListView::IconMode);
    m_pList->setResizeMode(QListView::Adjust);
    m_pList->setMovement(QListView::Static);
    m_pList->setUniformItemSizes(true);
    m_pList->setGridSize(QSize(kCellWidth, kCellHeight));
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setItemDelegate(new DeskCell(m_pList));
    m_pList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pList->installEventFilter(this);
    // Files and folders dropped anywhere on the items; the desk moves no items itself.
    m_pList->setDragEnabled(false);
    m_pList->viewport()->setAcceptDrops(true);
    m_pList->viewport()->installEventFilter(this);
    setAcceptDrops(true); // the bar above the items too
    installEventFilter(this);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // For a scroll area this signal's point is in the viewport's coordinates: indexAt takes it
        // as it is, and the mapping to the screen has to start from the viewport, not from the
        // list.
        const QModelIndex index = m_pList->indexAt(at);
        if (!index.isValid())
            return;
        // As a file manager does: a click on an item outside the selection acts on that item alone.
        if (!m_pList->selectionModel()->isSelected(index))
            SetCurrentRow(index.row());
        else
            m_pList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        emit contextMenuWanted(m_pList->viewport()->mapToGlobal(at));
    });

    m_pSort->setObjectName(QStringLiteral("DeskSort"));
    // An entry's position is its enum value: the connections below cast the index straight to
    // SortOrder or Filter. A new entry needs the same place in the list and in the enum.
    m_pSort->addItems({ tr("按文件名排列"), tr("按舒适度排列"), tr("按行误差排列") });
    m_pFilter->setObjectName(QStringLiteral("DeskFilter"));
    m_pFilter->addItems({ tr("全部"), tr("只看舒适的"), tr("只看有警告的"), tr("只看单张") });
    m_pTitle->setTextFormat(Qt::PlainText);

    auto* pBar = new QHBoxLayout;
    pBar->addWidget(m_pTitle, 1);
    pBar->addWidget(m_pSort);
    pBar->addWidget(m_pFilter);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(4, 4, 4, 4);
    pLayout->addLayout(pBar);
    pLayout->addWidget(m_pList, 1);
    // Focus given to the desk goes to the list, whose key presses eventFilter watches for Enter.
    setFocusProxy(m_pList);

    connect(m_pSort, &QComboBox::currentIndexChanged, this, [this](int n) { SetSortOrder(SortOrder(n)); });
    connect(m_pFilter, &QComboBox::currentIndexChanged, this, [this](int n) { SetFilter(Filter(n)); });
    connect(m_pList, &QAbstractItemView::doubleClicked, this, &CDeskView::Open);
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CDeskView::selectionChanged);
    // A move of the current item alone, as a right click inside a selection makes, changes no
    // selection, so it is reported separately. A plain click can therefore emit the signal twice.
    connect(
        m_pList->selectionModel(), &QItemSelectionModel::currentChanged, this, &CDeskView::selectionChanged);
    connect(m_pThumbnails, &CDeskThumbnails::thumbnailReady, m_pModel, &CDeskModel::SetThumbnail);
    connect(m_pThumbnails, &CDeskThumbnails::finished, this, &CDeskView::OnThumbnailsDone);
    connect(m_pVerdicts, &CDeskVerdicts::verdictReady, this,
        [this](const QString& strKey, const DeskVerdict& verdict) {
            m_pModel->SetVerdict(strKey, verdict);
            // An order or a filter by verdict takes the new one in at once, the current item kept.
            const auto* pOrder = static_cast<const DeskOrder*>(m_pProxy);
            if (pOrder->filter != All || pOrder->order != ByFolder) {
                // Remembered as a source index, because Refresh moves the proxy's rows while the
                // model's stay where they are.
                const QModelIndex current = m_pProxy->mapToSource(m_pList->currentIndex());
                static_cast<DeskOrder*>(m_pProxy)->Refresh();
                if (current.isValid())
                    m_pList->setCurrentIndex(m_pProxy->mapFromSource(current));
            }
        });
    // The thumbnails on screen are drawn first, wherever the user scrolls.
    auto* pVisibleTimer = new QTimer(this);
    pVisibleTimer->setSingleShot(true);
    // Each scroll step restarts the timer: steps 10 ms apart lead to one pass, 30 ms after the
    // last, instead of one pass per step.
    pVisibleTimer->setInterval(30);
    connect(pVisibleTimer, &QTimer::timeout, this, &CDeskView::PrioritiseVisible);
    connect(
        m_pList->verticalScrollBar(), &QScrollBar::valueChanged, pVisibleTimer, qOverload<>(&QTimer::start));
    UpdateTitle();
}

CDeskView::~CDeskView()
{
    // From here on no scan can post to the desk. One that already has posted its call to this
    // object, and Qt discards such calls when the object is destroyed.
    DropListing();
}

void CDeskView::DropListing()
{
    if (!m_pListing)
        return;
    // The wait is short: the scan runs without the lock, which is held only while its result is
    // posted. m_pListing itself stays set, and OpenFolder replaces it right after.
    std::lock_guard<std::mutex> lock(m_pListing->mutex);
    m_pListing->pOwner = nullptr;
}

void CDeskView::OpenFolder(const QString& strFolder)
{
    m_pThumbnails->Stop();
    m_pVerdicts->Stop();
    m_pThumbnails->SetPixelRatio(devicePixelRatioF());
    // Holds the verdicts back until the new folder's thumbnails are done.
    m_bVerdictsStarted = false;
    m_strListing = QDir(strFolder).absolutePath();
    m_pModel->SetEntries(m_strListing, {});
    UpdateTitle();
    DropListing();
    auto pListing = std::make_shared<Listing>();
    pListing->pOwner = this;
    m_pListing = pListing;
    ThreadPool::Pool()->start([pListing, strPath = m_strListing] {
        std::vector<CDeskModel::Entry> entries = CDeskModel::Scan(strPath);
        // Reported under the lock that dropping the listing takes: never to a desk that is gone.
        std::lock_guard<std::mutex> lock(pListing->mutex);
        if (CDeskView* pOwner = pListing->pOwner)
            QMetaObject::invokeMethod(
                pOwner,
                [pOwner, pListing, entries = std::move(entries)]() mutable {
                    // A call already in the event queue is not stopped by clearing pOwner. Without
                    // this comparison, opening folder A and then B at once could put A's entries
                    // under B's name.
                    if (pListing == pOwner->m_pListing)
                        pOwner->OnListed(std::move(entries));
                },
                Qt::QueuedConnection);
    });
}

QString CDeskView::Folder() const
{
    return m_strListing;
}

bool CDeskView::IsListing() const
{
    return m_pListing != nullptr;
}

void CDeskView::OnListed(std::vector<CDeskModel::Entry> entries)
{
    // Cleared first, so that IsListing already answers false to whoever handles folderListed.
    m_pListing.reset();
    m_pModel->SetEntries(m_strListing, std::move(entries));
    static_cast<DeskOrder*>(m_pProxy)->Refresh();
    UpdateTitle();
    if (m_pProxy->rowCount() > 0)
        SetCurrentRow(0);
    // The first screenful first, then the rest in the folder's order.
    QStringList paths;
    // Only the first file of an item is asked for, as a pair is shown by that picture;
    // UnpairSelected asks for the second when it gets a cell of its own.
    for (int i = 0; i < m_pModel->rowCount(); ++i)
        paths << m_pModel->At(i).item.strFirst;
    m_pThumbnails->Start(paths);
    PrioritiseVisible();
    emit folderListed();
}

void CDeskView::OnThumbnailsDone()
{
    // Later requests for single thumbnails may finish too; the flag lets just the first finish
    // after OpenFolder trim the cache and start the measuring.
    if (m_bVerdictsStarted)
        return;
    m_bVerdictsStarted = true;
    // The folder's entries are now the cache's newest: what goes past its size is older.
    ThreadPool::Pool()->start([] { CDeskThumbnails::TrimCache(); });
    MeasureMissing();
}

void CDeskView::MeasureMissing()
{
    // Two conditions must meet, in either order: measuring is wanted, and the thumbnails are done.
    // OnThumbnailsDone and SetMeasuring each call this when theirs comes true, and the earlier
    // call does nothing.
    if (!m_bMeasuring || !m_bVerdictsStarted)
        return;
    QList<DeskItem> items;
    for (int i = 0; i < m_pModel->rowCount(); ++i)
        if (m_pModel->At(i).kind != CDeskModel::Lone && !m_pModel->HasVerdict(m_pModel->At(i).item))
            items << m_pModel->At(i).item;
    // Start drops what still waits, which loses nothing here: an item without its verdict is in
    // the new list again.
    m_pVerdicts->Start(items);
}

void CDeskView::SetMeasuring(bool bMeasuring)
{
    if (bMeasuring == m_bMeasuring)
        return;
    // Switching off forgets the waiting items, and switching on collects those without a verdict
    // anew. An item that was under way is still finished and cached by Measure, so asking for it
    // again normally costs just a read.
    m_bMeasuring = bMeasuring;
    if (bMeasuring)
        MeasureMissing();
    else
        m_pVerdicts->Stop();
}

void CDeskView::PrioritiseVisible()
{
    QStringList visible;
    const QRect area = m_pList->viewport()->rect();
    for (int i = 0; i < m_pProxy->rowCount(); ++i) {
        const QModelIndex at = m_pProxy->index(i, 0);
        // visualRect is in the viewport's coordinates, so cells scrolled away lie outside the
        // area. Going through the proxy's rows leaves filtered items out.
        if (m_pList->visualRect(at).intersects(area))
            visible << m_pModel->At(m_pProxy->mapToSource(at).row()).item.strFirst;
    }
    m_pThumbnails->Prioritise(visible);
}

void CDeskView::UpdateTitle()
{
    // Counts the model's rows, not the rows shown: with 40 items of which a filter passes 5, the
    // title says 40.
    m_pTitle->setText(tr("%1：%2 项").arg(QDir::toNativeSeparators(m_strListing)).arg(m_pModel->rowCount()));
}

int CDeskView::SourceRow(int nRow) const
{
    // The row must be one that is shown. For another the proxy's index is invalid and the result
    // is -1, which the callers here pass on to the model unchecked.
    return m_pProxy->mapToSource(m_pProxy->index(nRow, 0)).row();
}

QList<int> CDeskView::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& at : m_pList->selectionModel()->selectedIndexes())
        rows << at.row();
    // The selection model lists indexes in the order of its ranges, which follows how the user
    // selected; sorting brings them back to the order shown.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<DeskItem> CDeskView::SelectedItems() const
{
    QList<DeskItem> items;
    for (int nRow : SelectedRows())
        if (KindAt(nRow) != CDeskModel::Lone)
            items << ItemAt(nRow);
    return items;
}

int CDeskView::ItemCount() const
{
    return m_pProxy->rowCount();
}

DeskItem CDeskView::ItemAt(int nRow) const
{
    return m_pModel->At(SourceRow(nRow)).item;
}

CDeskModel::Kind CDeskView::KindAt(int nRow) const
{
    return m_pModel->At(SourceRow(nRow)).kind;
}

int CDeskView::RowOf(const DeskItem& item) const
{
    const int nSource = m_pModel->RowOf(item);
    // An item the filter hides maps to an invalid index, whose row is -1 as well: absent and
    // hidden look the same to the caller.
    return nSource < 0 ? -1 : m_pProxy->mapFromSource(m_pModel->index(nSource)).row();
}

int CDeskView::CurrentRow() const
{
    return m_pList->currentIndex().isValid() ? m_pList->currentIndex().row() : -1;
}

void CDeskView::SetCurrentRow(int nRow)
{
    // A row out of range gives an invalid index and changes nothing, so the present selection
    // stays.
    const QModelIndex at = m_pProxy->index(nRow, 0);
    if (!at.isValid())
        return;
    m_pList->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    m_pList->scrollTo(at);
}

void CDeskView::SelectSourceRow(int nSourceRow)
{
    if (nSourceRow < 0)
        return;
    // The model's pairing calls answer with source rows, -1 for failure; this turns them into
    // shown rows. An item hidden by the filter is not selected.
    const QModelIndex at = m_pProxy->mapFromSource(m_pModel->index(nSourceRow));
    if (at.isValid())
        SetCurrentRow(at.row());
}

bool CDeskView::CanPair() const
{
    const QList<int> rows = SelectedRows();
    return rows.size() == 2 && KindAt(rows[0]) == CDeskModel::Lone && KindAt(rows[1]) == CDeskModel::Lone;
}

bool CDeskView::CanUnpair() const
{
    const QList<int> rows = SelectedRows();
    return rows.size() == 1 && KindAt(rows[0]) == CDeskModel::Pair;
}

bool CDeskView::CanUndoPairing() const
{
    return m_pModel->CanUndoPairing();
}

bool CDeskView::PairSelected()
{
    if (!CanPair())
        return false;
    const QList<int> rows = SelectedRows();
    // Both rows are mapped before the call, since pairing changes the rows of model and proxy
    // alike. The picture shown earlier goes first.
    const int nRow = m_pModel->PairRows(SourceRow(rows[0]), SourceRow(rows[1]));
    static_cast<DeskOrder*>(m_pProxy)->Refresh();
    SelectSourceRow(nRow);
    UpdateTitle();
    // With measuring off, the new pair waits for SetMeasuring to collect it. If it is added before
    // the thumbnails are done, the Start in MeasureMissing takes it up again should its verdict
    // still be missing.
    if (nRow >= 0 && m_bMeasuring && !m_pModel->HasVerdict(m_pModel->At(nRow).item))
        m_pVerdicts->Add({ m_pModel->At(nRow).item });
    return nRow >= 0;
}

bool CDeskView::UnpairSelected()
{
    if (!CanUnpair())
        return false;
    // Copied before the split: the pair's entry is gone afterwards, but its second path is still
    // needed for the thumbnail.
    const DeskItem pair = ItemAt(SelectedRows().first());
    const int nRow = m_pModel->UnpairRow(SourceRow(SelectedRows().first()));
    static_cast<DeskOrder*>(m_pProxy)->Refresh();
    SelectSourceRow(nRow);
    UpdateTitle();
    // The right eye stood behind the pair's thumbnail and now shows its own.
    m_pThumbnails->Add({ pair.strSecond });
    return nRow >= 0;
}

bool CDeskView::UndoPairing()
{
    const int nRow = m_pModel->UndoPairing();
    if (nRow < 0)
        return false;
    static_cast<DeskOrder*>(m_pProxy)->Refresh();
    SelectSourceRow(nRow);
    UpdateTitle();
    // The kind of the restored entry tells what was undone. A pair means a split was taken back,
    // and its verdict may be missing; a lone picture means a pairing was taken back, and the
    // picture that had been hidden behind it may lack a thumbnail.
    const CDeskModel::Entry& entry = m_pModel->At(nRow);
    if (entry.kind == CDeskModel::Pair && m_bMeasuring && !m_pModel->HasVerdict(entry.item))
        m_pVerdicts->Add({ entry.item });
    if (entry.kind == CDeskModel::Lone)
        for (int i = 0; i < m_pModel->rowCount(); ++i)
            if (m_pModel->At(i).kind == CDeskModel::Lone
                && m_pModel->data(m_pModel->index(i), CDeskModel::ThumbnailRole).value<QPixmap>().isNull())
                m_pThumbnails->Add({ m_pModel->At(i).item.strFirst });
    return true;
}

void CDeskView::SetSortOrder(SortOrder order)
{
    // Changing the drop-down calls this method again through its signal. The index then matches,
    // so the inner call goes no deeper, and the outer one repeats the same result. Called from the
    // drop-down itself, the test is false at once.
    if (m_pSort->currentIndex() != int(order))
        m_pSort->setCurrentIndex(int(order));
    const QModelIndex current = m_pProxy->mapToSource(m_pList->currentIndex());
    static_cast<DeskOrder*>(m_pProxy)->order = order;
    static_cast<DeskOrder*>(m_pProxy)->Refresh();
    if (current.isValid())
        SelectSourceRow(current.row());
}

void CDeskView::SetFilter(Filter filter)
{
    if (m_pFilter->currentIndex() != int(filter))
        m_pFilter->setCurrentIndex(int(filter));
    const QModelIndex current = m_pProxy->mapToSource(m_pList->currentIndex());
    static_cast<DeskOrder*>(m_pProxy)->filter = filter;
    static_cast<DeskOrder*>(m_pProxy)->Refresh();
    // The current item is selected again alone, so a wider selection shrinks to it; when the new
    // filter hides it, SelectSourceRow does nothing.
    if (current.isValid())
        SelectSourceRow(current.row());
}

void CDeskView::OpenCurrent()
{
    Open(m_pList->currentIndex());
}

void CDeskView::Open(const QModelIndex& index)
{
    // Double-click, Enter and OpenCurrent meet here. The index is the proxy's and must be mapped
    // before the model is asked; with no current item nothing is emitted.
    if (index.isValid())
        emit openRequested(m_pModel->At(m_pProxy->mapToSource(index).row()).item);
}

// Watches three objects: the list for Enter and resizing, its viewport for drops on the items, and
// the desk itself for drops on the bar. True ends an event here, so the list's own handling of
// Enter and of drags does not run as well.
bool CDeskView::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pList && pEvent->type() == QEvent::KeyPress) {
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter) {
            Open(m_pList->currentIndex());
            return true;
        }
    }
    if (pWatched == m_pList->viewport() || pWatched == this) {
        switch (pEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's drag-enter and drag-move events both derive from QDropEvent, so one cast serves
            // the two.
            auto* pDrag = static_cast<QDropEvent*>(pEvent);
            if (pDrag->mimeData()->hasUrls())
                pDrag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* pDrop = static_cast<QDropEvent*>(pEvent);
            QStringList paths;
            // A URL that is no local file leaves an empty string in its place: the list has one
            // entry per URL, and receivers of pathsDropped must expect empty ones.
            for (const QUrl& url : pDrop->mimeData()->urls())
                paths << (url.isLocalFile() ? url.toLocalFile() : QString());
            pDrop->acceptProposedAction();
            emit pathsDropped(paths);
            return true;
        }
        default:
            break;
        }
    }
    // The filter sees the resize before the list has laid out its cells anew; the zero timer puts
    // the look at visible cells off until the event has been handled.
    if (pWatched == m_pList && pEvent->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &CDeskView::PrioritiseVisible);
    return QWidget::eventFilter(pWatched, pEvent);
}
