/*
 * Shows a scheduler's events as sortable rows and lets the user change, store and run them. Each
 * row holds its own copy of times and texts, filled when the row gets its item and again when that
 * event changes; painting and time sorting read only this copy. The dialog's commands take their
 * events from the view's selection, in row order, and act directly on the list it was given, so
 * there is no closing step that could discard changes. Editing goes through a separate modal
 * editor, and the on-air windows reach the dialog through an installed callback.
 */
#include "config_gui/edit_event_list_form.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/printf.h>

#include "config_gui/edit_event_form.h"
#include "core/base/date_time_format.h"
#include "core/base/translate.h"
#include "core/config/enum_config.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "playlist/formats/playlist_storage.h"
#include "playout/action_failures.h"
#include "playout/built_in_actions.h"
#include "playout/gui/event_scheduler_hook.h"

namespace korvandi {

namespace {

// Used for the cell texts and for measuring the column width, so changing it here keeps the two in
// step.
constexpr const char* kExecutionFormat = "ddddd, tt";

// The row's copy of what it shows.
struct TEventNodeData final : TListTreeNodeData {
    // -1 means that no next execution exists. It differs from the mark in Last, where any value of
    // 0 or less means never executed.
    TDateTime Next = -1;
    TDateTime Last = 0;
    // Indexed by TEventListView::TColumn, so a new column needs a larger array here and a new
    // limit in GetNodeText.
    QString Texts[4];
};

// Gives null for a null node, for a node without data and for data of another type, so callers
// test one result for all three cases.
TEventNodeData* DataOf(TListTreeNode* iNode) {
    return iNode ? dynamic_cast<TEventNodeData*>(iNode->Data.get()) : nullptr;
}

// The titles of the actions (a caption where the title is empty), joined by ", ".
std::string ActionTitles(IActionList& iActions) {
    std::string result;
    // Held until the return, so the count and the items read by index belong to the same state of
    // the list.
    TReadBracket read(iActions);
    for (int i = 0; i < iActions.GetCount(); ++i) {
        const TRef<IAction> action = iActions.GetItem(i);
        if (!action) continue;
        std::string title = action->GetTitle();
        if (title.empty()) title = action->GetCaption();
        if (i > 0) result += ", ";
        result += title;
    }
    return result;
}

// "Korvandi Event List (*.kve)|*.kve|All files|*.*"
std::string EventListFilter() {
    return _(kEventListFilterName) + " (*.kve)|*.kve|" + _(kAllFilesFilter) + kAllFilesMask;
}

// -1, 0 or 1 for two values where the ones without a time (iNone) come first.
int CompareTimes(TDateTime iA, TDateTime iB, bool iNoneA, bool iNoneB) {
    // Two values without a time are equal, which keeps the order consistent for the sort. With
    // only A lacking a time the result is -1, with only B lacking one it is 1, and the time values
    // themselves are then not compared.
    if (iNoneA || iNoneB) return iNoneA == iNoneB ? 0 : iNoneA ? -1 : 1;
    return iA < iB ? -1 : iA > iB ? 1 : 0;
}

} // namespace

// ---- TEventListView -----------------------------------------------------------

TEventListView::TEventListView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TPersistentListTreeView(iOwner, std::move(iInstance)) {
    setObjectName("TEventListView");
    // The captions stand in the order of TColumn, whose values also index the widths below and the
    // texts of a row.
    Model().SetColumns({Translated("Next Execution"), Translated("Last Execution"), Translated("Description"),
                        Translated("Actions")});
    // 120 pixels, or what a time in the user's format needs.
    const int timeWidth = std::max(
        120, fontMetrics().horizontalAdvance(
                 Text(FormatDateTime(kExecutionFormat, *TryEncodeDateTime(2000, 12, 28, 23, 58, 58)))) + 16);
    // The sample time has two digits in day, month, hour, minute and second, so it measures a long
    // text rather than a short one. A text 150 pixels wide gives 150 + 16 = 166; one of 90 gives
    // 106 and the minimum of 120 applies.
    setColumnWidth(ecNextExecution, timeWidth);
    setColumnWidth(ecLastExecution, timeWidth);
    setColumnWidth(ecDescription, 150);
    header()->setStretchLastSection(true);
    setRootIsDecorated(false);
    SetSelectionOptions({toFullRowSelect, toMultiSelect});
    SetAutoSort(true);
    SetSortColumn(ecNextExecution, Qt::AscendingOrder);
}

// Refreshes the row's copy from its event, creating the data on first use. This is where the event
// itself is queried for display; GetNodeText and the time comparisons use what is stored here.
void TEventListView::CopyNode(TListTreeNode& iNode) {
    auto* data = DataOf(&iNode);
    if (!data) {
        auto fresh = std::make_unique<TEventNodeData>();
        data = fresh.get();
        // The move hands over ownership but not a new object, so the raw pointer taken before it
        // stays valid.
        iNode.Data = std::move(fresh);
    }
    const TRef<IEventListItem> event = Supports<IEventListItem>(iNode.Item);
    // A row whose item is not an event is reset to blank, so texts of an earlier item cannot
    // remain.
    if (!event) {
        *data = TEventNodeData();
        return;
    }
    // Each time is read once and its text is made from that copy, so the sort key and the visible
    // text agree even if the event runs meanwhile.
    data->Next = event->GetNextExecution();
    data->Last = event->GetLastExecution();
    data->Texts[ecNextExecution] =
        data->Next == -1 ? QString() : Text(FormatDateTime(kExecutionFormat, data->Next));
    data->Texts[ecLastExecution] = data->Last > 0 ? Text(FormatDateTime(kExecutionFormat, data->Last)) : QString();
    data->Texts[ecDescription] = Text(event->GetDescription());
    // An event may have no action list; its cell is then empty.
    const TRef<IActionList> actions = event->GetActionList();
    data->Texts[ecActions] = actions ? Text(ActionTitles(*actions)) : QString();
}

void TEventListView::SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                                 const TRef<IInterface>& iMetadata) {
    // The base class goes first because CopyNode reads the event from the node's Item.
    TPersistentListTreeView::SetNodeData(iNode, iItem, iMetadata);
    CopyNode(*iNode);
}

void TEventListView::ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) {
    // The copy is renewed before the base class handles the change, so whatever it asks of this
    // row already gets the new texts.
    CopyNode(*iNode);
    TPersistentListTreeView::ItemChanged(iItem, iNode);
    // Comes last, as sorting compares the copies. A new next execution can move the row, so the
    // top level is sorted again, but only while a sort order is active.
    if (IsSorted()) Model().SortChildren(Model().Root());
}

QString TEventListView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    const TEventNodeData* data = DataOf(iNode);
    // A column outside 0 to 3 or a node without event data gives an empty text instead of reading
    // past the array.
    return data && iColumn >= 0 && iColumn < 4 ? data->Texts[iColumn] : QString();
}

int TEventListView::CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) {
    const TEventNodeData* a = DataOf(iA);
    const TEventNodeData* b = DataOf(iB);
    // Without both copies there are no times to compare, so the base class decides.
    if (!a || !b) return TPersistentListTreeView::CompareNodes(iA, iB, iColumn);
    switch (iColumn) {
    case ecNextExecution:
        return CompareTimes(a->Next, b->Next, a->Next == -1, b->Next == -1);
    case ecLastExecution:
        return CompareTimes(a->Last, b->Last, a->Last <= 0, b->Last <= 0);
    default:
        return TPersistentListTreeView::CompareNodes(iA, iB, iColumn);
    }
}

std::vector<TRef<IEventListItem>> TEventListView::SelectedEvents() {
    std::vector<TListTreeNode*> nodes;
    if (selectionModel())
        for (const QModelIndex& index : selectionModel()->selectedRows())
            if (TListTreeNode* node = Model().NodeOf(index); node && IsListNode(node)) nodes.push_back(node);
    // The selection model promises no row order. Rows selected as 5, then 2 come out as 2, 5, so
    // callers that take front() get the topmost selected event.
    std::sort(nodes.begin(), nodes.end(), [](TListTreeNode* iA, TListTreeNode* iB) { return iA->Row < iB->Row; });
    std::vector<TRef<IEventListItem>> result;
    for (TListTreeNode* node : nodes)
        if (TRef<IEventListItem> event = Supports<IEventListItem>(node->Item)) result.push_back(event);
    // Can be empty even with a selection, since nodes that are not list nodes or hold no event are
    // left out; callers check for that.
    return result;
}

// ---- TEditEventListForm -------------------------------------------------------

TEditEventListForm::TEditEventListForm(QWidget* iOwner, int iPlaylist, const TRef<IEventList>& iList,
                                       const TRef<IInstanceData>& iInstance)
    : QDialog(iOwner), fPlaylist(iPlaylist), fList(iList), fInstance(iInstance) {
    setObjectName("TEditEventListForm");
    setWindowTitle(Translated(kEventSchedulerCaption));

    // Static, so the images are created with the first dialog and shared by later ones. The
    // position of a name is the index passed to command below: 0 is New, 6 is Run.
    static const std::vector<QImage> images = CreatePNGImageList(
        16, nullptr,
        {"nuvola__16x16__actions__filenew", "nuvola__16x16__actions__fileopen", "nuvola__16x16__actions__filesave",
         "nuvola__16x16__actions__edit_add", "nuvola__16x16__apps__kate", "nuvola__16x16__actions__editdelete",
         "nuvola__16x16__actions__misc"});
    fToolBar = new QToolBar(this);
    fToolBar->setObjectName("tbEvents");
    fToolBar->setIconSize(QSize(16, 16));
    fToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Builds one toolbar action and ties it to a member function. An image index beyond the list
    // gives an action with an empty icon, so the command still works by its caption.
    const auto command = [this](const char* iName, const char* iCaption, size_t iImage, void (TEditEventListForm::*iHandler)()) {
        const QIcon icon = iImage < images.size() ? QIcon(QPixmap::fromImage(images[iImage])) : QIcon();
        auto* action = new QAction(icon, Translated(iCaption), this);
        action->setObjectName(iName);
        connect(action, &QAction::triggered, this, GuardedSlot([this, iHandler](bool) { (this->*iHandler)(); }));
        fToolBar->addAction(action);
        return action;
    };
    fNew = command("acNew", "New", 0, &TEditEventListForm::acNewExecute);
    fOpen = command("acOpen", "Open", 1, &TEditEventListForm::acOpenExecute);
    fSave = command("acSave", "Save", 2, &TEditEventListForm::acSaveExecute);
    fToolBar->addSeparator();
    fAdd = command("acAdd", "Add", 3, &TEditEventListForm::acAddExecute);
    fEdit = command("acEdit", "Edit", 4, &TEditEventListForm::acEditExecute);
    fDelete = command("acDelete", "Delete", 5, &TEditEventListForm::acDeleteExecute);
    fToolBar->addSeparator();
    fRun = command("acRun", "Run", 6, &TEditEventListForm::acRunExecute);

    fView = new TEventListView(this, fInstance);
    fView->SetList(fList);
    connect(fView, &QAbstractItemView::doubleClicked, this,
            GuardedSlot([this](const QModelIndex&) { acEditExecute(); }));
    connect(fView, &QAbstractItemView::clicked, this, GuardedSlot([this](const QModelIndex&) { UpdateCommands(); }));
    // Keys and the rubber band select too.
    connect(fView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            GuardedSlot([this](const QItemSelection&, const QItemSelection&) { UpdateCommands(); }));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fToolBar);
    layout->addWidget(fView, 1);
    resize(640, 360);
    // Sets the starting state of Edit, Delete and Run before any selection signal has arrived.
    UpdateCommands();
}

void TEditEventListForm::UpdateCommands() {
    const bool selected = fView->selectionModel() && fView->selectionModel()->hasSelection();
    for (QAction* action : {fEdit, fDelete, fRun})
        action->setEnabled(selected);
}

// The editor writes to the event itself on OK, so the result matters only to a caller that must
// still do something with the event, as acAddExecute does.
bool TEditEventListForm::EditEvent(const TRef<IEventListItem>& iEvent) {
    const TFormPtr<TEditEventForm> editor(new TEditEventForm(this, fInstance));
    editor->LoadEvent(iEvent);
    return RunModal(*editor) == QDialog::Accepted;
}

void TEditEventListForm::acNewExecute() {
    // An empty list raises no question. After a yes the list is cleared at once.
    if (fList->GetCount() > 0 && ConfirmYesNo(_("Clear event list?"), false)) fList->Clear();
    UpdateCommands();
}

void TEditEventListForm::acOpenExecute() {
    TFileDialogRequest request;
    request.Title = _("Load Event List");
    request.Filter = EventListFilter();
    request.DefaultExtensions = {kEventListFileExtension};
    // Without a configuration the request keeps its default initial folder.
    if (TRef<IConfiguration> config = fInstance->GetConfig())
        request.InitialFolder = ReadDefaultDirectory(*config, ddSchedulerLoadList, "");
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // A cancelled file dialog leaves the list untouched.
    if (!answer || answer->Files.empty()) return;
    try {
        fList->LoadFromFile(answer->Files.front());
    } catch (...) {
        // FailureText takes no argument, so it is called inside the handler, where the exception
        // is still the current one.
        ShowErrorMessage(fmt::sprintf(_("Error loading event list: %s"), FailureText()));
    }
    setWindowTitle(Translated(kEventSchedulerCaption));
}

void TEditEventListForm::acSaveExecute() {
    TFileDialogRequest request;
    request.Title = _("Save Event List");
    request.Filter = EventListFilter();
    request.DefaultExtensions = {kEventListFileExtension};
    request.Save = true;
    if (TRef<IConfiguration> config = fInstance->GetConfig())
        request.InitialFolder = ReadDefaultDirectory(*config, ddSchedulerSaveList, "");
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    try {
        fList->SaveToFile(answer->Files.front());
    } catch (...) {
        ShowErrorMessage(fmt::sprintf(_("Error writing event list: %s"), FailureText()));
    }
    setWindowTitle(Translated(kEventSchedulerCaption));
}

void TEditEventListForm::acAddExecute() {
    const TRef<IEventListItem> event = fInstance->GetFactory()->CreateEventListItem();
    // Until OK the event is known only to this method and the editor; after Cancel it is never
    // added to the list.
    if (EditEvent(event)) fList->Add(event);
}

void TEditEventListForm::acEditExecute() {
    const std::vector<TRef<IEventListItem>> selected = fView->SelectedEvents();
    // The event is already in the list, so nothing is added; its row is renewed through
    // ItemChanged. The check also covers a double click that leaves no event selected.
    if (!selected.empty()) EditEvent(selected.front());
}

void TEditEventListForm::acDeleteExecute() {
    // Taken before the question and the removals. The vector holds references to the events, not
    // to rows, so it stays usable while rows disappear.
    const std::vector<TRef<IEventListItem>> selected = fView->SelectedEvents();
    if (!selected.empty() && ConfirmYesNo(_("Delete selected events?"), false)) {
        // Groups the removals into one update, which ends before UpdateCommands looks at the
        // selection.
        TUpdateBracket update(*fList);
        for (const TRef<IEventListItem>& event : selected)
            fList->Remove(event);
    }
    UpdateCommands();
}

void TEditEventListForm::acRunExecute() {
    const std::vector<TRef<IEventListItem>> selected = fView->SelectedEvents();
    if (selected.empty()) return;
    // Refers into the vector above, which keeps the event alive during the question and the run
    // even if it leaves the list meanwhile.
    const TRef<IEventListItem>& event = selected.front();
    if (!ConfirmYesNo(fmt::sprintf(_("Run event '%s'?"), event->GetDescription()), true)) return;
    // The list logs each failed action and goes on; the person who pressed
    // Run sees what failed as well.
    std::string failures;
    {
        // Must exist before Execute to collect its failures. The inner block ends the watch before
        // the message box below opens.
        TActionFailureWatch watch;
        try {
            event->GetActionList()->Execute(fPlaylist, 0);
        } catch (...) {
            ShowErrorMessage(fmt::sprintf(_("Error executing event: %s"), FailureText()));
            // An exception from Execute gets its own message, and failures collected up to then
            // are not shown.
            return;
        }
        // One failure per line: "A" and "B" become "A", a line break, then "B", with no break at
        // the start or end.
        for (const std::string& failure : watch.Failures())
            failures += (failures.empty() ? "" : "\n") + failure;
    }
    if (!failures.empty()) ShowErrorBox(fmt::sprintf(_("Error executing event: %s"), failures));
}

void InstallEventSchedulerDialog() {
    InstallEventScheduler([](QWidget* iOwner, int iPlaylist, const TRef<IEventList>& iList,
                             const TRef<IInstanceData>& iInstance) {
        // Each call builds a new dialog, which lives until its modal run ends. The result is
        // ignored because the commands have already changed the list.
        const TFormPtr<TEditEventListForm> dialog(new TEditEventListForm(iOwner, iPlaylist, iList, iInstance));
        RunModal(*dialog);
    });
}

} // namespace korvandi
