/*
 * Edits what the music database keeps about one playlist item: its folders and its allowed hours
 * of the week, next to a list of its past plays that is only shown. LoadFromItem finds the
 * database and copies all three into the page. Clicks change the page's own state and set a
 * modified flag for folders or restrictions, and SaveToItem writes just the flagged parts. Users
 * below the ulManager level see the same data but cannot change it.
 */
#include "dbadmin/gui/db_edit_playlist_item_page_form.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/date_time_format.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/instance/database_list.h"
#include "gui/database_icons.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

constexpr int kFolderRole = Qt::UserRole;
// The table's fixed size is computed from these three sizes, so all rows and columns must fit
// without scroll bars, which are switched off.
constexpr int kCellSize = 16;
constexpr int kDayColumnWidth = 24;
constexpr int kHourColumnWidth = 30;

// The page's two images: an allowed hour (a green square with a tick) and a
// restricted one (a grey square with a red cross).
const QPixmap& HourImage(bool iAllowed) {
    // The images are drawn on the first call and then shared, not at program start, because a
    // QPixmap needs a running QGuiApplication.
    static const auto make = [](bool iAllowedImage) {
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        // Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap has 24 x
        // 24 pixels, while the drawing below still uses a 12 x 12 square.
        QPixmap pixmap(QSize(12, 12) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0.5, 0.5, 11, 11);
        if (iAllowedImage) {
            painter.setPen(QColor(0x2E, 0x7D, 0x32));
            painter.setBrush(QColor(0x66, 0xBB, 0x6A));
            painter.drawRoundedRect(box, 2, 2);
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF({QPointF(3, 6.2), QPointF(5.2, 8.4), QPointF(9, 3.6)}));
        } else {
            painter.setPen(QColor(0x9E, 0x9E, 0x9E));
            painter.setBrush(QColor(0xEE, 0xEE, 0xEE));
            painter.drawRoundedRect(box, 2, 2);
            painter.setPen(QPen(QColor(0xC6, 0x28, 0x28), 1.8, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(3.5, 3.5), QPointF(8.5, 8.5));
            painter.drawLine(QPointF(8.5, 3.5), QPointF(3.5, 8.5));
        }
        return pixmap;
    };
    static const QPixmap allowed = make(true);
    static const QPixmap restricted = make(false);
    return iAllowed ? allowed : restricted;
}

// Paints a weekday cell's image in the middle of the cell.
class THourCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* iPainter, const QStyleOptionViewItem& iOption,
               const QModelIndex& iIndex) const override {
        QStyledItemDelegate::paint(iPainter, iOption, iIndex);
        // ShowRestrictions stores this value in the weekday cells only. The hour column has none,
        // so its numbers stay as the base class painted them.
        const QVariant allowed = iIndex.data(Qt::UserRole);
        if (!allowed.isValid()) return;
        const QPixmap& image = HourImage(allowed.toBool());
        // Back from device pixels to logical ones, the unit of the cell's rectangle.
        const QSize size = image.size() / image.devicePixelRatio();
        iPainter->drawPixmap(
            QRect(QPoint(0, 0), size).translated(iOption.rect.center() - QRect(QPoint(0, 0), size).center()),
            image);
    }
};

// Looking at direct children is enough, because every node above a checked one is itself checked
// or mixed; BuildFolderTree and FolderChanged keep it that way.
bool HasCheckedOrMixedChild(QTreeWidgetItem* iNode) {
    for (int i = 0; i < iNode->childCount(); ++i)
        if (iNode->child(i)->checkState(0) != Qt::Unchecked) return true;
    return false;
}

} // namespace

const TDBEditPlaylistItemPageForm::TClass TDBEditPlaylistItemPageForm::Class;

std::string TDBEditPlaylistItemPageForm::TClass::GetClassDescription() const {
    return _("Database");
}

TBaseInstanceForm* TDBEditPlaylistItemPageForm::TClass::Create(QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance) const {
    return new TDBEditPlaylistItemPageForm(iOwner, iInstance);
}

TDBEditPlaylistItemPageForm::TDBEditPlaylistItemPageForm(QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance)
    : TBaseEditPlaylistItemPageForm(Class, iOwner, iInstance) {
    // All hours count as allowed until an item is loaded. ShowRestrictions at the end of the
    // constructor already reads this array.
    for (auto& day : fRestrictions)
        day.fill(true);

    auto* folderGroup = new QGroupBox(Translated("Folder Assignment"), this);
    folderGroup->setObjectName("gbFolders");
    fFolders = new QTreeWidget(folderGroup);
    fFolders->setObjectName("tvFolders");
    fFolders->setHeaderHidden(true);
    fFolders->setIconSize(QSize(kDatabaseIconSize, kDatabaseIconSize));
    (new QVBoxLayout(folderGroup))->addWidget(fFolders);
    // itemChanged is also raised when code sets a check state; FolderChanged tells the two apart
    // by fFilling.
    connect(fFolders, &QTreeWidget::itemChanged, this,
            GuardedSlot([this](QTreeWidgetItem* iNode, int) { FolderChanged(iNode); }));

    auto* historyGroup = new QGroupBox(Translated("Playback History"), this);
    historyGroup->setObjectName("gbHistory");
    fHistory = new QTreeWidget(historyGroup);
    fHistory->setObjectName("lvHistory");
    fHistory->setRootIsDecorated(false);
    fHistory->setColumnCount(2);
    fHistory->setHeaderLabels({Translated("Date/Time"), Translated("Studio")});
    // The header is only made clickable, and Qt's own sorting stays off: it would compare the
    // shown texts, which for dates is not the order in time. The plays are sorted in fPlays
    // instead.
    fHistory->header()->setSectionsClickable(true);
    fHistory->header()->setSortIndicatorShown(true);
    fHistory->header()->setSortIndicator(ipcStartTime, Qt::DescendingOrder);
    fHistory->header()->resizeSection(ipcStartTime, 200);
    (new QVBoxLayout(historyGroup))->addWidget(fHistory);
    connect(fHistory->header(), &QHeaderView::sectionClicked, this,
            GuardedSlot([this](int iColumn) { ClickHistoryHeader(iColumn); }));

    auto* hourGroup = new QGroupBox(Translated("Hour Restrictions"), this);
    hourGroup->setObjectName("gbRestrictions");
    // One row per hour; column 0 holds the hour's number and columns 1 to 7 the days. Column d
    // shows fRestrictions[d - 1].
    fHours = new QTableWidget(24, 8, hourGroup);
    fHours->setObjectName("dgHours");
    fHours->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fHours->setSelectionMode(QAbstractItemView::NoSelection);
    fHours->setFocusPolicy(Qt::NoFocus);
    fHours->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fHours->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fHours->verticalHeader()->hide();
    fHours->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fHours->verticalHeader()->setMinimumSectionSize(kCellSize);
    fHours->verticalHeader()->setDefaultSectionSize(kCellSize);
    fHours->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fHours->horizontalHeader()->setMinimumSectionSize(kCellSize);
    fHours->horizontalHeader()->setSectionsClickable(true);
    fHours->setItemDelegate(new THourCellDelegate(fHours));
    QStringList headers{QString()};
    const TFormatSettings& format = LocaleFormatSettings();
    // The modulo reads the names at 1 to 6 and then at 0, so the array's first name heads the last
    // column.
    for (int day = 1; day <= 7; ++day)
        headers << Text(format.ShortDayNames[day % 7]).left(1);
    fHours->setHorizontalHeaderLabels(headers);
    fHours->setColumnWidth(kHourColumn, kHourColumnWidth);
    for (int day = 1; day <= 7; ++day)
        fHours->setColumnWidth(day, kDayColumnWidth);
    for (int hour = 0; hour < 24; ++hour) {
        auto* number = new QTableWidgetItem(QString::number(hour));
        number->setTextAlignment(Qt::AlignCenter);
        number->setFlags(Qt::ItemIsEnabled);
        fHours->setItem(hour, kHourColumn, number);
        for (int day = 1; day <= 7; ++day) {
            // Each cell needs its item now, since ShowRestrictions uses item() without a null
            // test.
            auto* cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled);
            fHours->setItem(hour, day, cell);
        }
    }
    // Without frame and header this gives 30 + 7 * 24 = 198 pixels in width and 24 * 16 = 384 in
    // height.
    fHours->setFixedSize(kHourColumnWidth + 7 * kDayColumnWidth + 2 * fHours->frameWidth(),
                         fHours->horizontalHeader()->sizeHint().height() + 24 * kCellSize +
                             2 * fHours->frameWidth());
    auto* hourLayout = new QVBoxLayout(hourGroup);
    hourLayout->addWidget(fHours);
    hourLayout->addStretch();
    // cellClicked carries no modifier keys, so Shift is read from the application. The signal
    // gives row before column, while ClickDayCell takes the day first.
    connect(fHours, &QTableWidget::cellClicked, this, GuardedSlot([this](int iRow, int iColumn) {
                if (iColumn == kHourColumn)
                    ClickHourCell(iRow, QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
                else
                    ClickDayCell(iColumn, iRow);
            }));
    connect(fHours->horizontalHeader(), &QHeaderView::sectionClicked, this, GuardedSlot([this](int iColumn) {
                if (iColumn != kHourColumn) ClickDayHeader(iColumn);
            }));

    auto* left = new QVBoxLayout;
    left->addWidget(folderGroup, 3);
    left->addWidget(historyGroup, 2);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(hourGroup);
    ShowRestrictions();
}

// Accepts an item only if its database id is a positive number and the instance's list leads to an
// IKorvandiDB. An id that is no number falls back to 0 and is refused like a real 0. LoadFromItem
// relies on this check when it converts the id.
bool TDBEditPlaylistItemPageForm::SupportsItem(const TRef<IPlaylistItem>& iItem,
                                               const TRef<IPlaylistItemMetadata>&) {
    if (!iItem) return false;
    TRef<IDatabaseList> list = Instance()->GetDatabases();
    if (!list) return false;
    const std::string database = iItem->GetDatabase();
    if (database.empty()) return false;
    // Only a row number names an item of the music database.
    if (StrToIntSafe(iItem->GetDatabaseID(), 0) <= 0) return false;
    return static_cast<bool>(Supports<IKorvandiDB>(list->FindByUniqueID(database)));
}

void TDBEditPlaylistItemPageForm::LoadFromItem() {
    TBaseEditPlaylistItemPageForm::LoadFromItem();
    // Cleared first, so that a failed lookup cannot leave the previous item's database in place.
    fDB = nullptr;
    if (TRef<IDatabaseList> list = Instance()->GetDatabases())
        fDB = Supports<IKorvandiDB>(list->FindByUniqueID(Item()->GetDatabase()));
    if (!fDB) throw EMessage(_(kInvalidItem));
    fItemID = StrToInt(Item()->GetDatabaseID());
    // Must be known before BuildFolderTree, which enables or disables the nodes by it.
    fEditable = fDB->GetUserLevel() >= ulManager;

    BuildFolderTree(LoadItemFolders(*fDB, fItemID));
    LoadHistory();
    fRestrictions = LoadItemRestrictions(*fDB, fItemID);
    ShowRestrictions();
    // Page and database agree at this point, so there is nothing to save until the next click.
    fFoldersModified = false;
    fRestrictionsModified = false;
}

void TDBEditPlaylistItemPageForm::BuildFolderTree(const std::vector<int>& iItemFolders) {
    // Every setCheckState below raises itemChanged; without the flag, filling the tree would count
    // as a change by the user.
    fFilling = true;
    fFolders->clear();
    const QIcon icon = DatabaseIcon(diFolder);
    TRef<IStrings> folders = fDB->GetFolders(false);
    // The last node made at each depth.
    std::vector<QTreeWidgetItem*> path;
    std::vector<QTreeWidgetItem*> checked;
    for (int i = 0; folders && i < folders->GetCount(); ++i) {
        const int depth = std::max(0, static_cast<int>(folders->GetData(i)));
        const int number = StrToIntSafe(folders->GetName(i), 0);
        // Deeper than the previous node: its child; else a sibling at its depth.
        const size_t level = std::min(static_cast<size_t>(depth), path.size());
        // Takes depths 0, 1, 1, 3 as an example: the third entry cuts the path back to one node
        // and becomes a sibling of the second. The fourth is held to level 2 and becomes a child
        // of the third, so a gap in the depths cannot reach past the path.
        path.resize(level);
        QTreeWidgetItem* node =
            path.empty() ? new QTreeWidgetItem(fFolders) : new QTreeWidgetItem(path.back());
        path.push_back(node);
        node->setText(0, Text(folders->GetValueFromIndex(i)));
        node->setIcon(0, icon);
        node->setData(0, kFolderRole, number);
        // A node that is not enabled still shows its check box but cannot be toggled.
        node->setFlags(Qt::ItemIsUserCheckable | (fEditable ? Qt::ItemIsEnabled : Qt::NoItemFlags));
        const bool in = std::find(iItemFolders.begin(), iItemFolders.end(), number) != iItemFolders.end();
        node->setCheckState(0, in ? Qt::Checked : Qt::Unchecked);
        if (in) checked.push_back(node);
    }
    // Opens the way to each of the item's folders and marks the folders above as mixed, unless the
    // item lies in them too.
    for (QTreeWidgetItem* node : checked)
        for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent()) {
            parent->setExpanded(true);
            if (parent->checkState(0) != Qt::Checked) parent->setCheckState(0, Qt::PartiallyChecked);
        }
    fFilling = false;
}

// Brings the folders above into line after a click. A check mark stands for one folder and is not
// passed down to its subfolders; mixed means that the folder is not checked but something below it
// is.
void TDBEditPlaylistItemPageForm::FolderChanged(QTreeWidgetItem* iNode) {
    if (fFilling || !fEditable || !iNode) return;
    // The check states set below raise itemChanged again, and this flag ends those nested calls at
    // once. TDone resets it on every way out, exceptions included.
    fFilling = true;
    struct TDone {
        bool& Filling;
        ~TDone() { Filling = false; }
    } done{fFilling};
    fFoldersModified = true;
    if (iNode->checkState(0) == Qt::Checked) {
        for (QTreeWidgetItem* parent = iNode->parent(); parent; parent = parent->parent())
            if (parent->checkState(0) != Qt::Checked) parent->setCheckState(0, Qt::PartiallyChecked);
        return;
    }
    // A mixed node clicked becomes checked; here it was unchecked.
    for (QTreeWidgetItem* node = iNode; node && node->checkState(0) != Qt::Checked; node = node->parent()) {
        // With A > B > C and only C checked, unchecking C clears B and then A. If A has another
        // checked child, A stays mixed and the walk ends there, since the nodes above it are
        // already mixed or checked. A checked ancestor ends the loop as well, because its own mark
        // does not depend on its children.
        if (HasCheckedOrMixedChild(node)) {
            node->setCheckState(0, Qt::PartiallyChecked);
            break;
        }
        node->setCheckState(0, Qt::Unchecked);
    }
}

// Searches the nodes of all levels; null when none carries the number.
QTreeWidgetItem* TDBEditPlaylistItemPageForm::FolderNode(int iFolder) const {
    for (QTreeWidgetItemIterator it(fFolders); *it; ++it)
        if ((*it)->data(0, kFolderRole).toInt() == iFolder) return *it;
    return nullptr;
}

// Mixed nodes are left out: the item lies in one of their subfolders, not in the folder itself.
std::vector<int> TDBEditPlaylistItemPageForm::CheckedFolders() const {
    std::vector<int> folders;
    for (QTreeWidgetItemIterator it(fFolders); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked) folders.push_back((*it)->data(0, kFolderRole).toInt());
    return folders;
}

void TDBEditPlaylistItemPageForm::LoadHistory() {
    // Emptied before the query, so that a failure shows an empty list and not the previous item's
    // plays.
    fPlays.clear();
    try {
        fPlays = LoadItemPlays(*fDB, fItemID);
    } catch (const std::exception& e) {
        // The page stays usable without its history.
        ShowErrorMessage(e.what());
    }
    // The column and direction the user last chose also apply to the next item.
    SortItemPlays(fPlays, fSortColumn, fSortAscending);
    ShowHistory();
}

void TDBEditPlaylistItemPageForm::ShowHistory() {
    fHistory->clear();
    QList<QTreeWidgetItem*> rows;
    for (const TDBItemPlay& play : fPlays)
        rows << new QTreeWidgetItem(
            QStringList{Text(FormatDateTime("ddddd tt", play.StartTime)), Text(play.Studio)});
    fHistory->addTopLevelItems(rows);
    // The arrow has to be set by hand, as the header does not know how fPlays was sorted.
    fHistory->header()->setSortIndicator(fSortColumn,
                                         fSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// A second click on the same column reverses the order, and a click on the other column starts
// ascending. The first test also keeps the cast to TDBItemPlayColumn within the two known columns.
void TDBEditPlaylistItemPageForm::ClickHistoryHeader(int iColumn) {
    if (iColumn != ipcStartTime && iColumn != ipcStudio) return;
    if (iColumn == fSortColumn) {
        fSortAscending = !fSortAscending;
    } else {
        fSortColumn = static_cast<TDBItemPlayColumn>(iColumn);
        fSortAscending = true;
    }
    SortItemPlays(fPlays, fSortColumn, fSortAscending);
    ShowHistory();
}

// Copies the array into the cells' user data, from which THourCellDelegate picks the image; the
// view repaints the changed cells by itself.
void TDBEditPlaylistItemPageForm::ShowRestrictions() {
    for (int hour = 0; hour < 24; ++hour)
        for (int day = 1; day <= 7; ++day)
            fHours->item(hour, day)->setData(Qt::UserRole, fRestrictions[day - 1][hour]);
}

// Common end of the three click handlers, which change fRestrictions first and then call this.
void TDBEditPlaylistItemPageForm::RestrictionsChanged() {
    fRestrictionsModified = true;
    ShowRestrictions();
}

void TDBEditPlaylistItemPageForm::ClickDayCell(int iDay, int iHour) {
    if (!fEditable || iDay < 1 || iDay > 7 || iHour < 0 || iHour > 23) return;
    fRestrictions[iDay - 1][iHour] = !fRestrictions[iDay - 1][iHour];
    RestrictionsChanged();
}

// Without Shift the hour is switched for the whole week at once. An hour allowed on 5 of 7 days
// becomes allowed on all of them with the first click and restricted on all with the second. With
// Shift, all 168 values are overwritten.
void TDBEditPlaylistItemPageForm::ClickHourCell(int iHour, bool iShift) {
    if (!fEditable || iHour < 0 || iHour > 23) return;
    if (iShift) {
        // Only this hour, on every day.
        for (auto& day : fRestrictions)
            for (int hour = 0; hour < 24; ++hour)
                day[hour] = hour == iHour;
    } else {
        bool all = true;
        for (const auto& day : fRestrictions)
            all = all && day[iHour];
        for (auto& day : fRestrictions)
            day[iHour] = !all;
    }
    RestrictionsChanged();
}

void TDBEditPlaylistItemPageForm::ClickDayHeader(int iDay) {
    if (!fEditable || iDay < 1 || iDay > 7) return;
    auto& day = fRestrictions[iDay - 1];
    // Worked out before the fill: a day with 23 allowed hours becomes fully allowed, and only a
    // fully allowed day becomes fully restricted.
    const bool all = std::all_of(day.begin(), day.end(), [](bool h) { return h; });
    day.fill(!all);
    RestrictionsChanged();
}

void TDBEditPlaylistItemPageForm::SaveToItem() {
    TBaseEditPlaylistItemPageForm::SaveToItem();
    if (!fDB || !fEditable || (!fFoldersModified && !fRestrictionsModified)) return;
    // SaveItemPageData receives pointers to this list and to fRestrictions, so the list has to
    // live until that call returns.
    const std::vector<int> folders = CheckedFolders();
    TDBItemPageChanges changes;
    if (fFoldersModified) changes.Folders = &folders;
    if (fRestrictionsModified) changes.Restrictions = &fRestrictions;
    SaveItemPageData(*fDB, fItemID, changes);
    // Reached only when the write did not throw; after a failure the flags stay set and the next
    // SaveToItem writes the same parts again.
    fFoldersModified = false;
    fRestrictionsModified = false;
}

void TDBEditPlaylistItemPageForm::ReleaseItem() {
    TBaseEditPlaylistItemPageForm::ReleaseItem();
    // Gives up the page's reference to the database; SaveToItem does nothing of its own until
    // another item is loaded.
    fDB = nullptr;
}

} // namespace korvandi
