/*
 * Lists the logger's entries in a tree with a time and a message column, inside a window with a
 * toolbar and a category filter. The tree attaches to the logger's entry list at the end of its
 * constructor and lets go of it in its destructor. In between, SetNodeData gives a row its sort
 * serial and hides it when its category is filtered out. The filter is kept in the tree alone: the
 * menu reads it on opening and writes it back on each toggle. One form serves both as a toggled
 * window and as a modal dialog.
 */
#include "gui/system_log_viewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "core/base/date_time_format.h"
#include "core/base/translate.h"
#include "core/instance/logger.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

// "lcInfo" -> "info".
std::string LogIconName(TLogCategory iCategory) {
    std::string name = LogCategoryToStr(iCategory);
    // A search that may start no later than position 0 can match nothing but a prefix, so an "lc"
    // further inside a name stays.
    if (name.rfind("lc", 0) == 0) name.erase(0, 2);
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return "logicon_" + name;
}

// A null image gives an empty icon, so the button still appears with its text.
QIcon ToolbarIcon(const char* iName) {
    const QImage& image = GetImage(iName, 16);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid and
// painting a row loads no pictures. The names are gathered in enum order, which lets callers use a
// category as the index.
const std::vector<QImage>& LogIcons() {
    static const std::vector<QImage> icons = [] {
        std::vector<std::string> names;
        for (int i = 0; i < EnumCount<TLogCategory>; ++i)
            names.push_back(LogIconName(TLogCategory(i)));
        return CreatePNGImageList(16, nullptr, names);
    }();
    return icons;
}

// ---------------------------------------------------------------------------
// TSystemLogTreeView

TSystemLogTreeView::TSystemLogTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TBaseListTreeView(iOwner, std::move(iInstance)) {
    Model().SetColumns({QString::fromStdString(_("Time")), QString::fromStdString(_("Message"))});
    header()->setStretchLastSection(true);
    // 136 pixels at least; wider where the font needs it for a whole date and time and the icon.
    const QString sample =
        QString::fromStdString(FormatDateTime("ddddd tt", *TryEncodeDateTime(2000, 12, 28, 23, 58, 58)));
    // A date text 130 pixels wide asks for 130 + 16 + 24 = 170 and gets it; one of 90 asks for 130
    // and gets 136.
    header()->resizeSection(0, std::max(136, fontMetrics().horizontalAdvance(sample) + 16 + 24));
    header()->resizeSection(1, 200);
    setIconSize(QSize(16, 16));
    AddCopyCommand();
    SetAutoSort(true);
    // Column 0 compares serials, so descending order puts the highest serial on top. CopySelection
    // counts on this order.
    SetSortColumn(0, Qt::DescendingOrder);
    // The list comes last: columns, sort order and the Copy command exist before the first row
    // does. Without a logger the view stays empty.
    if (TRef<ILogger> logger = GetInstance()->GetLogger()) SetList(logger->GetEntries());
}

TSystemLogTreeView::~TSystemLogTreeView() {
    // Detached here because virtual calls made from the base destructor would no longer reach this
    // class's overrides.
    SetList(nullptr);
}

// A null node and an item that is no log entry give the same null reference, so callers test the
// result alone.
TRef<ILogEntry> TSystemLogTreeView::EntryOf(TListTreeNode* iNode) {
    return iNode ? Supports<ILogEntry>(iNode->Item) : TRef<ILogEntry>();
}

QString TSystemLogTreeView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    TRef<ILogEntry> entry = EntryOf(iNode);
    if (!entry) return {};
    if (iColumn == 0) return QString::fromStdString(FormatDateTime("ddddd tt", entry->GetTime()));
    if (iColumn == 1) return QString::fromStdString(entry->GetMessage());
    return {};
}

QVariant TSystemLogTreeView::GetNodeImage(TListTreeNode* iNode, int iColumn) {
    TRef<ILogEntry> entry = EntryOf(iNode);
    if (!entry || iColumn != 0) return {};
    const auto& icons = LogIcons();
    const size_t index = entry->GetCategory();
    // A category without a picture leaves the row without an icon.
    return index < icons.size() ? QVariant(icons[index]) : QVariant();
}

// The time column compares serials instead of subtracting them, since a difference could wrap and
// turn the order round: 7 against 9 gives -1.
int TSystemLogTreeView::CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) {
    // The log order: the serial kept in the row, no lookup of the entry.
    if (iColumn == 0 && IsListNode(iA) && IsListNode(iB))
        return iA->Number < iB->Number ? -1 : (iA->Number > iB->Number ? 1 : 0);
    TRef<ILogEntry> a = EntryOf(iA), b = EntryOf(iB);
    // Rows that hold no log entry are left to the base's order.
    if (!a || !b) return TBaseListTreeView::CompareNodes(iA, iB, iColumn);
    return NaturalCompareText(QString::fromStdString(a->GetMessage()),
                              QString::fromStdString(b->GetMessage()), false);
}

void TSystemLogTreeView::SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                                     const TRef<IInterface>& iMetadata) {
    // The base goes first: EntryOf reads the item from the node, and the lines below depend on it.
    TBaseListTreeView::SetNodeData(iNode, iItem, iMetadata);
    TRef<ILogEntry> entry = EntryOf(iNode);
    // Rows sort by serial (the number word is free in this view).
    iNode->Number = entry ? entry->GetSerial() : 0;
    // Filters a row as it is filled; SetCategoryFilter does the same for rows already there. A row
    // without an entry is not hidden.
    setRowHidden(iNode->Row, Model().IndexOf(iNode->Parent),
                 entry && !fCategoryFilter.Contains(entry->GetCategory()));
}

void TSystemLogTreeView::SetCategoryFilter(TLogCategories iCategories) {
    if (iCategories == fCategoryFilter) return;
    fCategoryFilter = iCategories;
    TListTreeNode* root = Model().Root();
    // Rows are hidden or shown again, not removed, so widening the filter needs no reload from the
    // logger.
    for (const auto& child : root->Children) {
        TRef<ILogEntry> entry = EntryOf(child.get());
        setRowHidden(child->Row, QModelIndex(), entry && !fCategoryFilter.Contains(entry->GetCategory()));
    }
}

void TSystemLogTreeView::AddCopyCommand() {
    fCopyAction = new QAction(QString::fromStdString(_("Copy")), this);
    fCopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    fCopyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Added to the view as well as to the menu, so that the shortcut works while the menu is
    // closed.
    addAction(fCopyAction);
    connect(fCopyAction, &QAction::triggered, this, GuardedSlot([this](bool) { CopySelection(); }));
    // Both inserts go directly before Delete, which gives the order Copy, separator, Delete.
    PopupMenu()->insertAction(DeleteAction(), fCopyAction);
    PopupMenu()->insertSeparator(DeleteAction());
    // Gives the new action its first enabled state.
    UpdateEditCommands();
}

void TSystemLogTreeView::UpdateEditCommands() {
    TBaseListTreeView::UpdateEditCommands();
    // Made after the base's first call.
    if (fCopyAction) fCopyAction->setEnabled(selectionModel() && selectionModel()->hasSelection());
}

// Collects the selected rows from top to bottom and writes them from bottom to top. With the
// initial order, newest on top, rows with serials 9, 8, 7 are copied as 7, 8, 9.
void TSystemLogTreeView::CopySelection() {
    if (!selectionModel()) return;
    std::vector<TListTreeNode*> nodes;
    // Going through the rows, not through the selection, keeps the result independent of the order
    // in which they were selected.
    for (const auto& child : Model().Root()->Children)
        if (selectionModel()->isRowSelected(child->Row, QModelIndex())) nodes.push_back(child.get());
    std::string text;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        TRef<ILogEntry> entry = EntryOf(*it);
        if (!entry) continue;
        // The category is padded to 12 characters so that the messages line up; a longer name is
        // not cut and moves its message to the right.
        text += fmt::format("{} {:<12} {}\r\n", FormatDateTime("ddddd tt", entry->GetTime()),
                            LogCategoryToDisplayName(entry->GetCategory()), entry->GetMessage());
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

// ---------------------------------------------------------------------------
// TSystemLogViewerForm

const TBaseInstanceForm::TClass TSystemLogViewerForm::Class("TSystemLogViewerForm");

TSystemLogViewerForm::TSystemLogViewerForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, nullptr, iInstance) {
    // Its own taskbar button: a top-level window that no window owns (so no
    // window manager keeps it above its owner). It goes with the window
    // that made it.
    setWindowFlags(Qt::Window);
    // Stands in for Qt's parent ownership. The form is also the context of the connection, so if
    // it goes first the connection ends with it and nothing is deleted twice.
    if (iOwner) connect(iOwner, &QObject::destroyed, this, [this] { delete this; });
    setWindowTitle(QString::fromStdString(_("System Log")));
    resize(560, 360);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    fToolBar = new QToolBar(this);
    fToolBar->setObjectName("tbMain");
    fToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fToolBar->setIconSize(QSize(16, 16));
    fClearAction = fToolBar->addAction(ToolbarIcon("nuvola__16x16__actions__cancel"),
                                       QString::fromStdString(_("Clear")));
    connect(fClearAction, &QAction::triggered, this, GuardedSlot([this](bool) { ClearExecute(); }));

    fViewMenu = new QMenu(this);
    fViewMenu->setObjectName("mnuView");
    for (int i = 0; i < EnumCount<TLogCategory>; ++i) {
        const auto category = TLogCategory(i);
        QAction* item = fViewMenu->addAction(QString::fromStdString(LogCategoryToDisplayName(category)));
        item->setCheckable(true);
        // ViewMenuPopup turns this number back into the category.
        item->setData(i);
        if (size_t(i) < LogIcons().size()) item->setIcon(QIcon(QPixmap::fromImage(LogIcons()[i])));
        // Reads the whole filter, changes one category and writes it back. The view is created
        // further down in this constructor; the handler needs it only once an item is toggled.
        connect(item, &QAction::toggled, this, [this, category](bool iChecked) {
            TLogCategories filter = fView->GetCategoryFilter();
            if (iChecked)
                filter.Include(category);
            else
                filter.Exclude(category);
            fView->SetCategoryFilter(filter);
        });
    }
    // Synchronised at each opening, because the filter can also be changed directly on the view.
    connect(fViewMenu, &QMenu::aboutToShow, this, [this] { ViewMenuPopup(); });
    fFilterButton = new QToolButton(fToolBar);
    fFilterButton->setText(QString::fromStdString(_("Filter")));
    fFilterButton->setIcon(ToolbarIcon("nuvola__16x16__actions__viewmag"));
    fFilterButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fFilterButton->setPopupMode(QToolButton::InstantPopup);
    fFilterButton->setMenu(fViewMenu);
    fToolBar->addWidget(fFilterButton);
    layout->addWidget(fToolBar);

    fTreePanel = new QWidget(this);
    fTreePanel->setObjectName("pnlTreeView");
    auto* treeLayout = new QVBoxLayout(fTreePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    fView = new TSystemLogTreeView(fTreePanel, iInstance);
    treeLayout->addWidget(fView);
    layout->addWidget(fTreePanel, 1);

    fModalButtons = new QWidget(this);
    fModalButtons->setObjectName("pnlModalButtons");
    auto* buttons = new QHBoxLayout(fModalButtons);
    buttons->addStretch(1);
    fCloseButton = new QPushButton(QString::fromStdString(_("Close")), fModalButtons);
    fCloseButton->setObjectName("btnClose");
    fCloseButton->setDefault(true);
    connect(fCloseButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    buttons->addWidget(fCloseButton);
    layout->addWidget(fModalButtons);
}

TSystemLogViewerForm::~TSystemLogViewerForm() {
    // Deleted here while the whole form still exists. Left to Qt, the view would go in the QWidget
    // destructor, after the form's own parts. Its own destructor takes it off its parent, so there
    // is no second delete.
    delete fView;
    fView = nullptr;
}

void TSystemLogViewerForm::ViewMenuPopup() {
    const TLogCategories filter = fView->GetCategoryFilter();
    for (QAction* item : fViewMenu->actions()) {
        // Without the blocker, setChecked would emit toggled and the item's handler would write
        // the filter while it is being read into the menu.
        const QSignalBlocker block(item);
        item->setChecked(filter.Contains(TLogCategory(item->data().toInt())));
    }
}

void TSystemLogViewerForm::ClearExecute() {
    if (!ConfirmYesNo(_("Are you sure you want to clear the system log?"), false)) return;
    if (TRef<ILogger> logger = Instance()->GetLogger()) logger->GetEntries()->Clear();
}

void TSystemLogViewerForm::showEvent(QShowEvent* iEvent) {
    // The name is read at every show. It replaces the placeholder as plain text, so percent signs
    // in the name have no effect.
    setWindowTitle(QString::fromStdString(_("Korvandi System Log - %s"))
                       .replace(QStringLiteral("%s"), QString::fromStdString(Instance()->GetName())));
    // Whether the window is modal is settled just before it is shown, so the Close button's panel
    // is decided here and not in the constructor.
    fModalButtons->setVisible(isModal());
    TBaseInstanceForm::showEvent(iEvent);
}

void ToggleSystemLogViewer(TSystemLogViewerForm& iViewer) {
    if (iViewer.isVisible()) {
        iViewer.hide();
        return;
    }
    // Must come before show(): showEvent reads it, and Qt applies a changed modality only when a
    // window is shown anew.
    iViewer.setModal(false);
    iViewer.show();
    iViewer.raise();
    iViewer.activateWindow();
}

int ShowSystemLogViewerModal(QWidget* iOwner, const TRef<IInstanceData>& iInstance) {
    TFormPtr<TSystemLogViewerForm> viewer(new TSystemLogViewerForm(iOwner, iInstance));
    return RunModal(*viewer);
}

} // namespace korvandi
