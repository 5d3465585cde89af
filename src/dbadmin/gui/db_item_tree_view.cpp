/*
 * Shows the rows of an item query as a sortable list and turns the selection into playlists for
 * copying, mass editing and dragging out. ReadRows fills fRows, whose indexes are the cache rows;
 * the model maps these to the display rows that selection, scrolling and removal work with. Taking
 * a row out of the display leaves its entry in fRows, so a cache row need not have a display row.
 * Changes to a shown row go into fRows first, then through the model, and end with a new sort.
 * Loading for copy and mass edit, and saving, go through RunCancellableWork, and handlers run
 * guarded so that exceptions stay out of Qt's event code.
 */
#include "dbadmin/gui/db_item_tree_view.h"

#include <algorithm>
#include <set>

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <charconv>

#include <fmt/format.h>

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "dbadmin/gui/guarded_call.h"
#include "dbadmin/gui/worker_progress.h"
#include "gui/clipboard.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/item_dialogs.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

struct TColumn {
    const char* Caption;
    int Width;
};
// The order must match the column numbers: the constructor uses one index for both kColumns and
// the header. Captions stand here untranslated and are translated when the view is built.
constexpr TColumn kColumns[icCount] = {
    {"ID", 50},    {"Ext. ID", 60},  {"Title", 100},          {"Artist", 300},
    {"Type", 100}, {"Duration", 70}, {"Last Scheduled", 120}, {"Next Scheduled", 120}};
constexpr int kMinimumTitleWidth = 100;

// The title column takes the width the other columns leave in the view, and
// never less than its minimum; the other columns keep the widths they have
// (the user may still drag them).
class TTitleColumnFitter final : public QObject {
public:
    // The view is also the QObject parent, so the fitter lives as long as the view and nobody has
    // to delete it.
    explicit TTitleColumnFitter(QTreeView& iView) : QObject(&iView), fView(iView) {
        iView.viewport()->installEventFilter(this);
        // A change of the title section itself is passed over, so a user can drag it; that width
        // holds until the next resize of the view or of another column.
        connect(iView.header(), &QHeaderView::sectionResized, this, [this](int iSection, int, int) {
            if (iSection != icTitle) Fit();
        });
    }
    void Fit() {
        // Resizing a section can resize the viewport or signal again, which would lead back here;
        // the flag ends that recursion.
        if (fFitting) return;
        fFitting = true;
        QHeaderView& header = *fView.header();
        int others = 0;
        for (int i = 0; i < header.count(); ++i)
            if (i != icTitle && !header.isSectionHidden(i)) others += header.sectionSize(i);
        // With the starting widths the others take 820 pixels: a viewport of 1000 gives the title
        // 180, while one of 900 would leave 80, so the title gets 100 and the view scrolls
        // sideways.
        header.resizeSection(icTitle, std::max(kMinimumTitleWidth, fView.viewport()->width() - others));
        fFitting = false;
    }

protected:
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override {
        if (iEvent->type() == QEvent::Resize) Fit();
        return QObject::eventFilter(iWatched, iEvent);
    }

private:
    QTreeView& fView;
    bool fFitting = false;
};

} // namespace

TDBItemTreeView::TDBItemTreeView(QWidget* iOwner, TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance)
    : TDBQueryTreeView(iOwner, std::move(iDB), std::move(iInstance)) {
    setObjectName("DBItemTreeView");
    QStringList captions;
    for (const TColumn& column : kColumns)
        captions << Translated(column.Caption);
    // The columns have to exist before the header's sections can be given widths.
    Model().SetColumns(captions);
    for (int i = 0; i < icCount; ++i)
        header()->resizeSection(i, kColumns[i].Width);
    header()->setMinimumSectionSize(40);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    (new TTitleColumnFitter(*this))->Fit();
    SetSort(icTitle, true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);

    fPopupMenu = new QMenu(this);
    fCopyAction = fPopupMenu->addAction(Translated("Copy"));
    fCopyAction->setShortcut(QKeySequence::Copy);
    // The shortcut works only while this view has the focus, and for that the action must be added
    // to the view itself as well as to the menu.
    fCopyAction->setShortcutContext(Qt::WidgetShortcut);
    addAction(fCopyAction);
    fPopupMenu->addSeparator();
    fMassEditAction = fPopupMenu->addAction(Translated("Mass Edit"));
    fPropertiesAction = fPopupMenu->addAction(Translated("Properties"));
    fPopupMenu->setDefaultAction(fPropertiesAction);
    connect(fCopyAction, &QAction::triggered, this, GuardedCall([this] { CopySelection(); }));
    connect(fMassEditAction, &QAction::triggered, this, GuardedCall([this] { MassEdit(); }));
    connect(fPropertiesAction, &QAction::triggered, this, GuardedCall([this] {
                if (fOnProperties) fOnProperties();
            }));
    // This binds to the present selection model; a later setModel would bring a new one and cut
    // off the callback.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, GuardedCall([this] {
                if (fOnSelectionChange) fOnSelectionChange();
            }));
}

TDBItemTreeView::~TDBItemTreeView() = default;

// The cache is assigned only after the load has returned, so a load that throws leaves the old
// rows in place.
void TDBItemTreeView::ReadRows(ISQLPreparedStatement& iStatement, IProgressIndicator& iProgress) {
    fRows = LoadQueryRows<TDBItemCacheObject>(*GetDB(), iStatement, iProgress, &ItemRowFromResult);
}

std::vector<int> TDBItemTreeView::SortOrder(int iColumn, bool iAscending) const {
    return SortedItemOrder(fRows, iColumn, iAscending);
}

QString TDBItemTreeView::CellText(int iCacheRow, int iColumn) const {
    return Text(ItemCellText(fRows[static_cast<size_t>(iCacheRow)], iColumn));
}

// An empty QVariant stands for no background of its own: the item has no colour, colours are off,
// or only the first column is coloured and this is another one.
QVariant TDBItemTreeView::CellBackground(int iCacheRow, int iColumn) const {
    const TDBItemCacheObject& row = fRows[static_cast<size_t>(iCacheRow)];
    if (!row.Colored || fColorMode == sicOff) return {};
    if (fColorMode == sicFirstColumn && iColumn != 0) return {};
    return ToQColor(row.Color);
}

void TDBItemTreeView::SetColorMode(TShowItemColors iValue) {
    if (fColorMode == iValue) return;
    fColorMode = iValue;
    // Repainting is enough, because CellBackground reads the mode on each call and no row data
    // depends on it.
    viewport()->update();
}

// Goes from display row to cache row for each selected row, since sorting makes the two differ.
// Gives 0 when nothing is selected.
double TDBItemTreeView::GetSelectedDuration() const {
    double result = 0;
    for (const int row : SelectedDisplayRows())
        result +=
            fRows[static_cast<size_t>(const_cast<TDBItemTreeView*>(this)->Model().CacheRow(row))].Duration;
    return result;
}

std::vector<int> TDBItemTreeView::GetSelectedIDs() const {
    std::vector<int> result;
    for (const int row : SelectedDisplayRows())
        result.push_back(GetRowID(row));
    return result;
}

// Walks the model and not fRows, which is in reading order and may still hold rows already taken
// out of the display.
std::vector<int> TDBItemTreeView::GetAllIDs() const {
    std::vector<int> result;
    const int count = const_cast<TDBItemTreeView*>(this)->Model().rowCount();
    result.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row)
        result.push_back(GetRowID(row));
    return result;
}

TRef<IPlaylist> TDBItemTreeView::GetSelectedPlaylist(bool iProgress) {
    // The ids are read before the work starts, because the work may run on another thread, where
    // widgets must not be touched.
    const std::vector<int> ids = GetSelectedIDs();
    // Filled by the work alone until it has ended.
    TRef<IPlaylist> playlist = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
    const TRef<IKorvandiDB> db = GetDB();
    const auto load = [&](IProgressIndicator& iProgress) {
        iProgress.SetMax(static_cast<int>(ids.size()));
        for (const int id : ids) {
            // A cancel is noticed between items and leaves the playlist with those added so far.
            if (iProgress.WasCanceled()) break;
            iProgress.StepIt();
            const TRef<IPlaylistItem> item = db->CreatePlaylistItem(std::to_string(id));
            iProgress.SetCurrentItem(item->GetTitle());
            playlist->Add(TRef<IInterface>(item));
        }
    };
    // Many items load on the worker behind the progress window.
    if (iProgress)
        RunCancellableWork(_(kLoadingItems), load);
    else
        load(*TDummyProgressIndicator::Create());
    return playlist;
}

void TDBItemTreeView::UpdateItem(const TRef<IPlaylistItem>& iItem) {
    const std::string id = iItem->GetDatabaseID();
    int value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The whole text must be a number: "12" passes, while an empty id or "12a" leaves the list
    // unchanged.
    if (id.empty() || error != std::errc() || end != id.data() + id.size()) return;
    int cacheRow = -1;
    for (size_t i = 0; i < fRows.size(); ++i)
        if (fRows[i].ID == value && Model().DisplayRow(static_cast<int>(i)) >= 0) {
            cacheRow = static_cast<int>(i);
            break;
        }
    if (cacheRow < 0) return;
    IKorvandiDB& db = *GetDB();
    // Each way out below calls EndUpdate once: the row leaving the list, an exception, and the
    // normal end.
    db.BeginUpdate();
    try {
        // Without a membership check the row is simply updated. With one, an empty result for this
        // id means the item has left the shown node.
        if (const TRef<ISQLPreparedStatement> check = GetMembershipCheck()) {
            check->SetInt(1, value);
            if (!check->ExecuteQuery()->Next()) {
                db.EndUpdate();
                Model().RemoveDisplayRow(Model().DisplayRow(cacheRow));
                return;
            }
        }
        // Only values the item itself carries are copied; the other fields keep what the query
        // read.
        TDBItemCacheObject& row = fRows[static_cast<size_t>(cacheRow)];
        row.ExternalID = iItem->GetExternalID();
        row.Title = iItem->GetTitle();
        row.Artists = iItem->GetArtistsString();
        row.ItemType = iItem->GetItemType();
        row.Duration = iItem->GetEffectivePlaybackDuration();
        row.Colored = iItem->GetColored();
        row.Color = iItem->GetColor();
    } catch (...) {
        db.EndUpdate();
        throw;
    }
    db.EndUpdate();
    Model().RepaintDisplayRow(Model().DisplayRow(cacheRow));
    // The edited value may belong elsewhere in the order, so the rows are sorted again and the
    // display row is looked up afresh for scrolling.
    SetSort(GetSortColumn(), GetSortAscending());
    scrollTo(Model().index(Model().DisplayRow(cacheRow), 0));
}

void TDBItemTreeView::AddItem(const TRef<IPlaylistItem>& iItem) {
    TDBItemCacheObject row;
    const std::string id = iItem->GetDatabaseID();
    std::from_chars(id.data(), id.data() + id.size(), row.ID);
    row.ExternalID = iItem->GetExternalID();
    row.Title = iItem->GetTitle();
    row.Artists = iItem->GetArtistsString();
    row.ItemType = iItem->GetItemType();
    row.Duration = iItem->GetDuration();
    fRows.push_back(row);
    // Appending keeps the existing cache rows valid: with five rows cached, the new one is number
    // 5. Its display row is known only after the sort below.
    const int cacheRow = static_cast<int>(fRows.size()) - 1;
    Model().AppendCacheRow(cacheRow);
    SetSort(GetSortColumn(), GetSortAscending());
    const QModelIndex index = Model().index(Model().DisplayRow(cacheRow), 0);
    scrollTo(index);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TDBItemTreeView::RemoveRowsOf(const std::vector<int>& iIDs) {
    // A set makes the test per row cheap and lets repeated ids do no harm.
    const std::set<int> ids(iIDs.begin(), iIDs.end());
    // From the last row up, so the rows still to look at keep their numbers.
    for (int row = Model().rowCount() - 1; row >= 0; --row)
        if (ids.count(GetRowID(row))) Model().RemoveDisplayRow(row);
}

void TDBItemTreeView::CopySelection() {
    CopyItemsToClipboard(GetSelectedPlaylist(true));
}

void TDBItemTreeView::MassEdit() {
    const TRef<IPlaylist> playlist = GetSelectedPlaylist(true);
    // Reads the list again on every way out from here, also when the dialog is cancelled or saving
    // throws. The guard keeps an exception from leaving the destructor.
    struct TRefresh {
        TDBItemTreeView& View;
        ~TRefresh() {
            GuardGuiCall([this] { View.Refresh(); });
        }
    } refresh{*this};
    if (!ExecuteMassEdit(this, playlist, GetInstance())) return;
    const int count = playlist->GetCount();
    // Saved on the worker behind the progress window; the list is read again after.
    const TRef<IKorvandiDB> db = GetDB();
    RunCancellableWork(_(kSavingItems), [&](IProgressIndicator& iProgress) {
        iProgress.SetMax(count);
        for (int i = 0; i < count; ++i) {
            iProgress.StepIt();
            const TRef<IPlaylistItem> item = playlist->GetItem(i);
            iProgress.SetCurrentItem(item->GetTitle());
            db->SavePlaylistItemEx(item, {}, 0);
            // Tested after the save, so the item at hand is finished before a cancel takes effect.
            if (iProgress.WasCanceled()) break;
        }
    });
}

bool TDBItemTreeView::SupportsDragData(const TGUID& iGUID) {
    return iGUID == IPlaylist::IID;
}

// The playlist is built only when the data is asked for, on the calling thread and without the
// progress window.
TRef<IInterface> TDBItemTreeView::GetDragData(const TGUID& iGUID) {
    if (iGUID != IPlaylist::IID) throw EMessage(_(kItemTreeInvalidDataType));
    return TRef<IInterface>(GetSelectedPlaylist(false));
}

// Mass edit needs two or more rows and the installed dialogs, properties exactly one row. Copy
// stays visible in any case.
void TDBItemTreeView::UpdatePopupMenu() {
    const size_t selected = SelectedDisplayRows().size();
    fMassEditAction->setVisible(selected > 1 && ItemDialogsInstalled());
    fPropertiesAction->setVisible(selected == 1);
}

void TDBItemTreeView::contextMenuEvent(QContextMenuEvent* iEvent) {
    GuardGuiCall([&] {
        UpdatePopupMenu();
        fPopupMenu->popup(iEvent->globalPos());
    });
}

void TDBItemTreeView::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    // The base goes first, so the selection already reflects the click when the callback reads it.
    QTreeView::mouseDoubleClickEvent(iEvent);
    GuardGuiCall([&] {
        if (fOnDoubleClick && indexAt(iEvent->position().toPoint()).isValid()) fOnDoubleClick();
    });
}

void TDBItemTreeView::startDrag(Qt::DropActions) {
    GuardGuiCall([&] {
        if (SelectedDisplayRows().empty()) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(new TDragSourceMimeData(this, this));
        // Only copying is offered, so dragging items out never takes rows from this list.
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    });
}

// Takes URLs only from drags without a drag source of this program, and only once a callback is
// set, so dropEvent can call it without another test.
bool TDBItemTreeView::AcceptsFiles(const QMimeData* iData) const {
    return fOnDroppedFiles && iData && !DragSourceOf(iData) && iData->hasUrls();
}

void TDBItemTreeView::dragEnterEvent(QDragEnterEvent* iEvent) {
    if (AcceptsFiles(iEvent->mimeData())) {
        iEvent->setDropAction(Qt::CopyAction);
        iEvent->accept();
        return;
    }
    iEvent->ignore();
}

void TDBItemTreeView::dragMoveEvent(QDragMoveEvent* iEvent) {
    if (AcceptsFiles(iEvent->mimeData())) {
        iEvent->setDropAction(Qt::CopyAction);
        iEvent->accept();
        return;
    }
    iEvent->ignore();
}

void TDBItemTreeView::dropEvent(QDropEvent* iEvent) {
    if (!AcceptsFiles(iEvent->mimeData())) {
        iEvent->ignore();
        return;
    }
    iEvent->setDropAction(Qt::CopyAction);
    iEvent->accept();
    std::vector<std::string> files;
    // URLs that are not local files are skipped, so the callback may get an empty list.
    for (const QUrl& url : iEvent->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    GuardGuiCall([&] { fOnDroppedFiles(files); });
}

} // namespace korvandi
