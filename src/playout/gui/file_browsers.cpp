/*
 * Builds the panes that list a playlist or a disk folder and turn their selected rows into a
 * playlist. Two bases set up the panel, the view and the double click; the leaf classes choose the
 * columns, the model and the source of the rows. Panes are made through static Class objects,
 * which RegisterBrowserClasses hands to the factory; for files and folders these objects take the
 * path from a dialog or from the attribute that SaveAsXML wrote. Folder panes may put a proxy
 * between the view and the file system model, so indexes are mapped before either side sees the
 * other's.
 */
#include "playout/gui/file_browsers.h"

#include <initializer_list>

#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/base/strings_adapter.h"
#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/object/factory.h"
#include "gui/list_tree_view.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"
#include "gui/text_playlist_view.h"
#include "playlist/item_helpers.h"
#include "playlist/playlist_item_metadata.h"
#include "playout/gui/clock_browsers.h"
#include "playout/gui/database_browser.h"
#include "playout/gui/database_list_browsers.h"
#include "playout/gui/directory_duration_model.h"

namespace korvandi {

namespace {

// Returns a panel that fills the pane and already has a layout, which callers reach through
// panel->layout(). Call it once per pane, since a widget takes only one layout. Panel and layouts
// belong to the pane through Qt's parent chain.
QWidget* NewClientPanel(QWidget& iPane, const char* iName) {
    auto* layout = new QVBoxLayout(&iPane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(&iPane);
    panel->setObjectName(iName);
    layout->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    return panel;
}

// A column's place in the mask for SetVisibleColumns: a column with the value 3 gives 8. The
// values must stay below 32, the width of the mask.
constexpr uint32_t ColumnBit(TTextPlaylistColumn iColumn) {
    return 1u << iColumn;
}

} // namespace

// ---- Playlist panes -------------------------------------------------------------

TBasePlaylistBrowserForm::TBasePlaylistBrowserForm(const TClass& iClass, QWidget* iOwner, std::string iCaption,
                                                   const TRef<IInstanceData>& iInstance,
                                                   const TRef<IPlaylist>& iPlaylist)
    : TBaseVTBrowserForm(iClass, iOwner, std::move(iCaption), iInstance), fPlaylist(iPlaylist) {
    QWidget* panel = NewClientPanel(*this, "pnlTreeView");
    fView = new TTextPlaylistTreeView(panel, iInstance);
    panel->layout()->addWidget(fView);
    // A drag source sortable by its header; drops are not taken.
    fView->SetOptions({tpvoDragSource, tpvoSortGlyphs});
    fView->setSortingEnabled(true);
    fView->setRootIsDecorated(false);
    // The view is given the pane's own playlist object. New content is put into that same object,
    // as TPlaylistFileBrowserForm::Refresh does with Assign, so the view needs no second SetList.
    fView->SetList(fPlaylist);
    connect(fView, &QAbstractItemView::doubleClicked, this, GuardedSlot([this](const QModelIndex& iIndex) {
                if (iIndex.isValid()) AddPlaylist(0);
            }));
    SetTree(fView);
    LoadTreeSkin();
}

// The view returns its selection as a plain list. Where that is not a playlist, the base class
// answers instead, so callers do not get the failed conversion.
TRef<IPlaylist> TBasePlaylistBrowserForm::GetSelectedItems() {
    const TRef<IBaseList> selection = fView->GetSelection();
    TRef<IPlaylist> result = Supports<IPlaylist>(selection);
    return result ? result : TBaseVTBrowserForm::GetSelectedItems();
}

// Recycle bin

const TRecycleBinBrowserForm::TClass TRecycleBinBrowserForm::Class;

std::string TRecycleBinBrowserForm::TClass::GetClassDescription() const {
    return _("Recycle Bin");
}

TBaseBrowserForm* TRecycleBinBrowserForm::TClass::Create(QWidget* iOwner, const std::string& iCaption,
                                                         const TRef<IInstanceData>& iInstance) const {
    return new TRecycleBinBrowserForm(iOwner, iCaption, iInstance);
}

// Shows the list that GetRecycleBin hands out. Unlike the playlist file pane, this one creates no
// playlist of its own and has nothing to load.
TRecycleBinBrowserForm::TRecycleBinBrowserForm(QWidget* iOwner, std::string iCaption,
                                               const TRef<IInstanceData>& iInstance)
    : TBasePlaylistBrowserForm(Class, iOwner, std::move(iCaption), iInstance, iInstance->GetRecycleBin()) {
    View()->SetVisibleColumns(ColumnBit(tpcTime) | ColumnBit(tpcTitle));
    // A row's time is when its item was started; "-" for an item without metadata.
    View()->SetOnGetItemTime([](TTextPlaylistTreeView& iView, const TRef<IPlaylistItem>& iItem, TDateTime& ioTime) {
        const TRef<IPlaylistItemMetadata> metadata = iView.GetPlaylist()->GetMetadataOfItem(iItem);
        ioTime = metadata ? metadata->GetStartTime(sttStarted) : kNodeTimeOverflow;
    });
}

// Playlist file

const TPlaylistFileBrowserForm::TClass TPlaylistFileBrowserForm::Class;

std::string TPlaylistFileBrowserForm::TClass::GetClassDescription() const {
    return _("Playlist");
}

// Returns null when the dialog is cancelled or gives no file, so the caller must be ready for no
// pane. Only the first file is used, and the caption is left empty.
TBaseBrowserForm* TPlaylistFileBrowserForm::TClass::CreateBrowserInteractive(
    QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
    TFileDialogRequest request;
    request.Title = _(kAddPlaylistTitle);
    request.Filter = GetPlaylistFilterString(*iInstance);
    request.InitialFolder = ReadDefaultDirectory(*iInstance->GetConfig(), ddAddPlaylistBrowser, "");
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return nullptr;
    return CreateForFile(iOwner, answer->Files.front(), {}, iInstance);
}

// There is no file name to go with a caption alone. The pane is still made, but Refresh returns at
// once for an empty name and the list stays empty.
TBaseBrowserForm* TPlaylistFileBrowserForm::TClass::Create(QWidget* iOwner, const std::string& iCaption,
                                                           const TRef<IInstanceData>& iInstance) const {
    return CreateForFile(iOwner, {}, iCaption, iInstance);
}

// Counterpart of SaveAsXML: the file name comes from the same attribute that is written there.
TBaseBrowserForm* TPlaylistFileBrowserForm::TClass::CreateFromConfig(QWidget* iOwner,
                                                                     const TRef<IXMLElement>& iElement,
                                                                     const TRef<IInstanceData>& iInstance) const {
    return CreateForFile(iOwner, iElement->GetAttribute(kFilenameAttribute),
                         iElement->GetAttribute(kBrowserCaptionAttribute), iInstance);
}

TBaseBrowserForm* TPlaylistFileBrowserForm::TClass::CreateForFile(QWidget* iOwner, const std::string& iFilename,
                                                                  const std::string& iCaption,
                                                                  const TRef<IInstanceData>& iInstance) const {
    return new TPlaylistFileBrowserForm(iOwner, iFilename, iCaption, iInstance);
}

TPlaylistFileBrowserForm::TPlaylistFileBrowserForm(QWidget* iOwner, std::string iFilename, std::string iCaption,
                                                   const TRef<IInstanceData>& iInstance)
    : TBasePlaylistBrowserForm(Class, iOwner, std::move(iCaption), iInstance,
                               iInstance->GetFactory()->CreatePlaylist()),
      fFilename(std::move(iFilename)) {
    View()->SetVisibleColumns(ColumnBit(tpcNumber) | ColumnBit(tpcTitle) | ColumnBit(tpcArtist) |
                              ColumnBit(tpcDuration));
    // Read when the event loop runs next: a pane made while a desktop loads
    // is made under the engine's lock, which no file read may hold.
    // A file that cannot be read says so; the pane stays empty.
    QTimer::singleShot(0, this, [this] {
        // The timer has the pane as its context, so nothing runs if the pane is deleted before the
        // event loop gets here. The error is caught inside the callback because Qt does not
        // support exceptions that leave one into the event loop.
        try {
            Refresh();
        } catch (const std::exception& e) {
            ShowErrorMessage(e.what());
        }
    });
}

void TPlaylistFileBrowserForm::Refresh() {
    if (fFilename.empty()) return;
    // Read on the GUI thread: the playlist's loaders refuse a named pipe or a
    // device, which would block it.
    const TRef<IPlaylist> loaded = Instance()->GetFactory()->CreateTemporaryPlaylist();
    // Loading goes into a temporary playlist first. If it throws, Assign is not reached and the
    // rows shown before stay as they were; the exception goes on to the caller.
    loaded->LoadFromFile(fFilename);
    Playlist()->Assign(loaded);
}

TRef<IXMLElement> TPlaylistFileBrowserForm::SaveAsXML(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBasePlaylistBrowserForm::SaveAsXML(iDocument);
    element->SetAttribute(kFilenameAttribute, fFilename);
    return element;
}

// ---- Folder panes -----------------------------------------------------------

TRef<IFactoryClass> TBaseDirectoryBrowserForm::TClass::GetFactoryClass() const {
    // A new adapter is made on each call, around the Class object of the actual pane. The folder
    // panes are registered under two categories each and so get two adapters over one object.
    return MakeRef<TDirectoryBrowserAdapter>(*this);
}

// Shared by both folder panes: the dialog is the same, and the virtual CreateForDirectory decides
// whether a list or a tree is made. A cancelled dialog gives null.
TBaseBrowserForm* TBaseDirectoryBrowserForm::TClass::CreateBrowserInteractive(
    QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
    TFileDialogRequest request;
    request.Title = _(kAddFolderTitle);
    request.InitialFolder = ReadDefaultDirectory(*iInstance->GetConfig(), ddAddDirectoryBrowser, "");
    request.Folder = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return nullptr;
    return CreateForDirectory(iOwner, answer->Files.front(), {}, iInstance);
}

TBaseBrowserForm* TBaseDirectoryBrowserForm::TClass::CreateFromConfig(QWidget* iOwner,
                                                                      const TRef<IXMLElement>& iElement,
                                                                      const TRef<IInstanceData>& iInstance) const {
    return CreateForDirectory(iOwner, iElement->GetAttribute(kDirectoryAttribute),
                              iElement->GetAttribute(kBrowserCaptionAttribute), iInstance);
}

// Prepares the file system model only. The derived constructor must still create its view, and a
// proxy where it wants one, and pass them to SetView; until then there is no tree for the other
// methods to work on.
TBaseDirectoryBrowserForm::TBaseDirectoryBrowserForm(const TClass& iClass, QWidget* iOwner, std::string iFolder,
                                                     std::string iCaption, const TRef<IInstanceData>& iInstance,
                                                     bool iWithFolders)
    : TBaseVTBrowserForm(iClass, iOwner, std::move(iCaption), iInstance), fFolder(std::move(iFolder)) {
    fFileSystem = new QFileSystemModel(this);
    // The option is a negative one: without boDirectoryAutoUpdate the model does not watch the
    // disk, and changes made there are picked up through Refresh.
    fFileSystem->setOption(QFileSystemModel::DontWatchForChanges, !Options().Contains(boDirectoryAutoUpdate));
    // Folders are always listed (in the tree); files only with a supported extension.
    fFileSystem->setFilter(iWithFolders ? QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot
                                        : QDir::Files | QDir::NoDotAndDotDot);
    // Only a star is put in front, so the extensions must bring their own dot: ".wav" becomes
    // "*.wav". Without an extension list the patterns stay empty, and Qt then filters no file by
    // name.
    QStringList patterns;
    if (const TRef<IStrings> extensions = iInstance->GetSupportedFileExtensions())
        for (int i = 0; i < extensions->GetCount(); ++i)
            patterns << QStringLiteral("*") + QString::fromStdString(extensions->GetItem(i));
    fFileSystem->setNameFilters(patterns);
    // With false, files that do not match are left out; Qt's default would show them greyed.
    fFileSystem->setNameFilterDisables(false);
    fFileSystem->setReadOnly(true);
}

// Joins the view to its model and opens the folder. iModel is either the file system model itself
// or a proxy that already has it as source, because the folder's index is mapped through it here.
// Settings that differ from the ones made here, such as edit triggers, have to be applied after
// this call or they are overwritten.
void TBaseDirectoryBrowserForm::SetView(QTreeView* iView, QAbstractItemModel* iModel) {
    QWidget* panel = NewClientPanel(*this, "pnlTree");
    iView->setParent(panel);
    panel->layout()->addWidget(iView);
    iView->setModel(iModel);
    iView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    iView->setSelectionBehavior(QAbstractItemView::SelectRows);
    iView->setDragEnabled(true);
    iView->setDragDropMode(QAbstractItemView::DragOnly);
    iView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    iView->setContextMenuPolicy(Qt::NoContextMenu);
    iView->setExpandsOnDoubleClick(true);
    iView->header()->setMinimumHeight(17);
    SetTree(iView);
    LoadTreeSkin();
    // setRootPath makes the model read the folder, but the view does not follow it and needs its
    // own root index. ViewRootIndex asks Tree() for its model, so SetTree and setModel must have
    // run by now.
    fFileSystem->setRootPath(QString::fromStdString(fFolder));
    iView->setRootIndex(ViewRootIndex());
    connect(iView, &QAbstractItemView::doubleClicked, this,
            GuardedSlot([this](const QModelIndex& iIndex) { DoubleClicked(iIndex); }));
}

// The folder's index in terms of the view's own model. A view accepts only indexes of the model it
// shows, so a proxy's must be used where there is one; without a proxy the file system index
// serves directly.
QModelIndex TBaseDirectoryBrowserForm::ViewRootIndex() {
    const QModelIndex folder = fFileSystem->index(QString::fromStdString(fFolder));
    auto* proxy = qobject_cast<QAbstractProxyModel*>(Tree()->model());
    return proxy ? proxy->mapFromSource(folder) : folder;
}

// The way back from the view to the file system model. isDir and filePath read the index's
// internal data as their own, so an unmapped proxy index must not reach them.
QModelIndex TBaseDirectoryBrowserForm::SourceIndex(const QModelIndex& iIndex) const {
    auto* proxy = qobject_cast<QAbstractProxyModel*>(Tree()->model());
    return proxy ? proxy->mapToSource(iIndex) : iIndex;
}

void TBaseDirectoryBrowserForm::DoubleClicked(const QModelIndex& iIndex) {
    // A folder opens in the tree; a file goes to the host.
    const QModelIndex source = SourceIndex(iIndex);
    if (!source.isValid() || fFileSystem->isDir(source)) return;
    AddPlaylist(0);
}

// A pane without its own caption, such as one just added through the folder dialog, goes by its
// full folder path.
std::string TBaseDirectoryBrowserForm::GetCaption() {
    return OwnCaption().empty() ? fFolder : OwnCaption();
}

// selectedRows(0) gives one index per row, however many columns are shown. Folders are skipped,
// not searched: two files and a folder give two paths. When only folders are selected, or nothing
// is, the base class answers and no import starts.
TRef<IPlaylist> TBaseDirectoryBrowserForm::GetSelectedItems() {
    const TRef<TStringsAdapter> files = TStringsAdapter::CreateEmpty();
    for (const QModelIndex& index : Tree()->selectionModel()->selectedRows(0))
        if (const QModelIndex source = SourceIndex(index); !fFileSystem->isDir(source))
            files->Add(fFileSystem->filePath(source).toStdString());
    if (files->GetCount() == 0) return TBaseVTBrowserForm::GetSelectedItems();
    return ImportFilesWithProgress(Instance(), files);
}

void TBaseDirectoryBrowserForm::Refresh() {
    // Setting the root again makes the model read the folder anew.
    fFileSystem->setRootPath(QString());
    fFileSystem->setRootPath(QString::fromStdString(fFolder));
    // The view's root index is separate from the model's root path, so it is looked up and set
    // again after the path was changed.
    Tree()->setRootIndex(ViewRootIndex());
}

// Stores the folder itself, not GetCaption's result, since CreateFromConfig needs the path to open
// the pane again.
TRef<IXMLElement> TBaseDirectoryBrowserForm::SaveAsXML(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseVTBrowserForm::SaveAsXML(iDocument);
    element->SetAttribute(kDirectoryAttribute, fFolder);
    return element;
}

// Folder list

const TDirectoryBrowserForm::TClass TDirectoryBrowserForm::Class;

std::string TDirectoryBrowserForm::TClass::GetClassDescription() const {
    return _("Folder");
}

TBaseBrowserForm* TDirectoryBrowserForm::TClass::CreateForDirectory(QWidget* iOwner, const std::string& iFolder,
                                                                    const std::string& iCaption,
                                                                    const TRef<IInstanceData>& iInstance) const {
    return new TDirectoryBrowserForm(iOwner, iFolder, iCaption, iInstance);
}

namespace {

// Hands the edited name to the file system model, which renames the file; a
// name the file system refuses (taken, invalid, no right) is said, not lost silently.
class TRenamingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // An unchanged or empty name ends the edit without touching the disk. Editors other than a
    // line edit take Qt's usual path, which reports no refusal.
    void setModelData(QWidget* iEditor, QAbstractItemModel* iModel, const QModelIndex& iIndex) const override {
        auto* edit = qobject_cast<QLineEdit*>(iEditor);
        if (!edit) return QStyledItemDelegate::setModelData(iEditor, iModel, iIndex);
        const QString name = edit->text();
        const QString old = iIndex.data(Qt::EditRole).toString();
        if (name == old || name.isEmpty()) return;
        // With the duration column on, iModel is the proxy, which passes setData through to the
        // file system model. False means that the file was not renamed.
        if (!iModel->setData(iIndex, name, Qt::EditRole))
            ShowErrorMessage(fmt::sprintf(Translate(kCannotRenameFile), old.toStdString(), name.toStdString()));
    }
};

} // namespace

TDirectoryBrowserForm::TDirectoryBrowserForm(QWidget* iOwner, std::string iFolder, std::string iCaption,
                                             const TRef<IInstanceData>& iInstance)
    : TBaseDirectoryBrowserForm(Class, iOwner, std::move(iFolder), std::move(iCaption), iInstance, false) {
    // The false passed to the base leaves subfolders out, so this view is flat and needs neither
    // branches nor expanding.
    auto* view = new QTreeView(this);
    view->setObjectName("tvFiles");
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setSortingEnabled(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    // The name and, with "FileDuration", the Duration column (right-aligned,
    // 54 pixels); without it no file is read for the list.
    if (Options().Contains(boFileDuration)) fDurations = new TDurationColumnModel(FileSystem(), iInstance, this);
    SetView(view, fDurations ? static_cast<QAbstractItemModel*>(fDurations) : FileSystem());
    // Names are edited in place (F2, or a click on the selected row), which renames the file.
    FileSystem()->setReadOnly(false);
    // Has to come after SetView, which switches editing off for both folder panes.
    view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view->setItemDelegateForColumn(0, new TRenamingDelegate(view));
    // Hides what remains besides the name: size, type and date. With durations the model reports
    // two columns, so a loop starting at 2 hides nothing.
    for (int column = fDurations ? 2 : 1; column < view->model()->columnCount(); ++column)
        view->setColumnHidden(column, true);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    if (fDurations) {
        view->header()->setSectionResizeMode(kDurationColumn, QHeaderView::Interactive);
        // 54 pixels, or the header's text where that is wider.
        const int text = view->header()->fontMetrics().horizontalAdvance(
                             fDurations->headerData(kDurationColumn, Qt::Horizontal, Qt::DisplayRole).toString()) +
                         16;
        view->header()->resizeSection(kDurationColumn, std::max(54, text));
    }
}

// The durations are forgotten before the folder is read again, so the cells painted afterwards ask
// for fresh values. Without the Duration column there is no cache to clear.
void TDirectoryBrowserForm::Refresh() {
    if (fDurations) fDurations->ClearCache();
    TBaseDirectoryBrowserForm::Refresh();
}

// Folder tree

namespace {

// Sorts the folder tree. It casts its source without a check, so it may only be set over a
// QFileSystemModel.
class TNaturalFileOrderModel final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& iLeft, const QModelIndex& iRight) const override {
        auto* files = static_cast<QFileSystemModel*>(sourceModel());
        const bool leftFolder = files->isDir(iLeft);
        // If just one side is a folder, that side is the smaller one whatever the names are. The
        // names decide only between two folders or two files.
        if (leftFolder != files->isDir(iRight)) return leftFolder;
        return NaturalCompareText(files->fileName(iLeft), files->fileName(iRight), false) < 0;
    }
};

} // namespace

const TDirectoryTreeBrowserForm::TClass TDirectoryTreeBrowserForm::Class;

std::string TDirectoryTreeBrowserForm::TClass::GetClassDescription() const {
    return _("Folder Tree");
}

TBaseBrowserForm* TDirectoryTreeBrowserForm::TClass::CreateForDirectory(
    QWidget* iOwner, const std::string& iFolder, const std::string& iCaption,
    const TRef<IInstanceData>& iInstance) const {
    return new TDirectoryTreeBrowserForm(iOwner, iFolder, iCaption, iInstance);
}

TDirectoryTreeBrowserForm::TDirectoryTreeBrowserForm(QWidget* iOwner, std::string iFolder, std::string iCaption,
                                                     const TRef<IInstanceData>& iInstance)
    : TBaseDirectoryBrowserForm(Class, iOwner, std::move(iFolder), std::move(iCaption), iInstance, true) {
    auto* view = new QTreeView(this);
    view->setObjectName("tvTree");
    view->setRootIsDecorated(true);
    // Folders first, then in natural order ("Take 9" before "Take 10"),
    // letter case ignored; folders the model reads later fall into place.
    auto* sorted = new TNaturalFileOrderModel(this);
    // The source has to be set before SetView, which maps the folder's index through this proxy to
    // find the view's root.
    sorted->setSourceModel(FileSystem());
    sorted->setDynamicSortFilter(true);
    // Unlike the folder list, this pane leaves the file system model read-only and keeps SetView's
    // edit triggers, so names cannot be edited here.
    SetView(view, sorted);
    view->setSortingEnabled(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    for (int column = 1; column < FileSystem()->columnCount(); ++column)
        view->setColumnHidden(column, true);
    view->setHeaderHidden(true);
}

// Built from GetCaption, so a tree without its own caption shows its folder path in the hint. The
// format must take exactly one string.
std::string TDirectoryTreeBrowserForm::GetHint() {
    return fmt::sprintf(_(kTreeHintFormat), GetCaption());
}

// ---- Registration -------------------------------------------------------------

void RegisterBrowserClasses(IFactory& iFactory) {
    // The Add menu's order.
    for (const TBaseBrowserForm::TClass* pane : std::initializer_list<const TBaseBrowserForm::TClass*>{
             &TDirectoryBrowserForm::Class, &TDirectoryTreeBrowserForm::Class, &TPlaylistFileBrowserForm::Class,
             &TDummyBrowserClass::Class,
             // The database tree, search and hour playlist panes (database_browser.h,
             // database_list_browsers.h).
             &TDatabaseBrowserForm::Class, &TDatabaseSearchBrowserForm::Class, &TDatabasePlaylistBrowserForm::Class,
             &TDummyBrowserClass::Class,
             // The clock, LED clock and comment viewer panes (clock_browsers.h).
             &TClockBrowserForm::Class, &TLEDClockBrowserForm::Class, &TCommentViewerBrowserForm::Class,
             &TDummyBrowserClass::Class, &TRecycleBinBrowserForm::Class})
        iFactory.RegisterClass(kBrowserCategory, pane->GetFactoryClass(), 0);
    // These three panes are in kBrowserCategory already. Each is registered once more under a
    // category of its own, through which code can ask for that kind of pane without going through
    // the general list.
    iFactory.RegisterClass(kRecycleBinBrowserCategory, TRecycleBinBrowserForm::Class.GetFactoryClass(), 0);
    iFactory.RegisterClass(kDirectoryBrowserCategory, TDirectoryBrowserForm::Class.GetFactoryClass(), 0);
    iFactory.RegisterClass(kDirectoryTreeBrowserCategory, TDirectoryTreeBrowserForm::Class.GetFactoryClass(), 0);
}

} // namespace korvandi
