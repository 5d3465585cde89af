// The playlist tab of the database program's main window: its page, the
// categories, the slot shown and the commands that move it, saving and
// clearing.

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/base/date_time_format.h"
#include "core/base/translate.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "dbadmin/gui/db_playlist_tab.h"
#include "dbadmin/gui/db_prelisten_bar.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/guarded_call.h"
#include "gui/date_edits.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

// Builds the page without a parent, so the window that owns the tab has to place it. There are no
// playlists yet: Load creates and fills them.
TDBPlaylistTab::TDBPlaylistTab(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance, TDBMainWindowLinks iLinks,
                               TDBPrelistenBar& iPrelisten)
    : fDB(std::move(iDB)), fInstance(std::move(iInstance)), fLinks(std::move(iLinks)) {
    fPage = new QWidget;
    BuildPage(iPrelisten);
}

// The double-click handler keeps a reference to iPrelisten, so the bar must live as long as the
// playlist view can be clicked.
void TDBPlaylistTab::BuildPage(TDBPrelistenBar& iPrelisten) {
    auto* layout = new QVBoxLayout(fPage);
    layout->setContentsMargins(2, 2, 2, 2);

    // The toolbar of the slot and the slot panel.
    auto* toolbar = new QToolBar;
    toolbar->setObjectName("tbPlaylist");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fPrevious = toolbar->addAction(Translated("Previous"));
    fPrevious->setObjectName("actPrevious");
    fNext = toolbar->addAction(Translated("Next"));
    fNext->setObjectName("actNext");
    fGoTo = toolbar->addAction(Translated("Go To..."));
    fGoTo->setObjectName("actGoTo");
    toolbar->addSeparator();
    fSave = toolbar->addAction(Translated("Save"));
    fSave->setObjectName("actSave");
    fClear = toolbar->addAction(Translated("Clear"));
    fClear->setObjectName("actClear");
    connect(fPrevious, &QAction::triggered, this, GuardedCall([this] { GoToPrevious(); }));
    connect(fNext, &QAction::triggered, this, GuardedCall([this] { GoToNext(); }));
    connect(fGoTo, &QAction::triggered, this, GuardedCall([this] { GoToDialog(); }));
    connect(fSave, &QAction::triggered, this, GuardedCall([this] { SavePlaylists(); }));
    connect(fClear, &QAction::triggered, this, GuardedCall([this] { ClearPlaylist(); }));
    BuildCommands(*toolbar);

    auto* slotRow = new QHBoxLayout;
    fDate = new QDateEdit;
    fDate->setObjectName("dtpDate");
    fDate->setCalendarPopup(true);
    UseProgramDateFormat(*fDate, TDateEditFormat::Long);
    fHour = new QComboBox;
    fHour->setObjectName("cbHour");
    slotRow->addWidget(toolbar, 1);
    slotRow->addWidget(fDate);
    slotRow->addWidget(fHour);
    layout->addLayout(slotRow);
    // Date and hour lead to the same handler, which reads both controls and so does not need to
    // know which one changed.
    connect(fDate, &QDateEdit::dateChanged, this, GuardedCall([this] { SlotControlsChanged(); }));
    connect(fHour, &QComboBox::currentIndexChanged, this, GuardedCall([this] { SlotControlsChanged(); }));

    // The category tabs over the playlist view, the library panel below.
    auto* playlistPanel = new QWidget;
    auto* playlistLayout = new QVBoxLayout(playlistPanel);
    playlistLayout->setContentsMargins(0, 0, 0, 0);
    playlistLayout->setSpacing(0);
    fCategoryTabs = new QTabBar;
    fCategoryTabs->setObjectName("tcCategories");
    fCategoryTabs->setExpanding(false);
    fCategoryTabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    playlistLayout->addWidget(fCategoryTabs);
    fPlaylistView = new TDBTextPlaylistTreeView(playlistPanel, fDB, fInstance);
    fPlaylistView->header()->resizeSection(tpcArtist, 400);
    // Users below the level ulDJ can look at the playlists but not edit them.
    fPlaylistView->SetReadOnly(fDB->GetUserLevel() < ulDJ);
    // Whether a double click plays or opens the properties is asked at each click, so a change of
    // that setting takes effect at once.
    fPlaylistView->SetOnDoubleClick([this, &iPrelisten] {
        if (iPrelisten.DoubleClickPlays())
            iPrelisten.ListenToSelection();
        else
            fPlaylistView->ShowProperties();
    });
    connect(fPlaylistView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            GuardedCall([this] { fLinks.UpdateStatusText(); }));
    playlistLayout->addWidget(fPlaylistView, 1);
    // The flag is set while LoadCategories rebuilds the tabs, when the index announced does not
    // stand for a choice of the user.
    connect(fCategoryTabs, &QTabBar::currentChanged, this, GuardedSlot([this](int iIndex) {
                if (!fLoadingCategories) SelectCategory(iIndex);
            }));

    fSplitter = new QSplitter(Qt::Vertical);
    fSplitter->setObjectName("splPlaylist");
    fSplitter->setChildrenCollapsible(false);
    fSplitter->addWidget(playlistPanel);
    playlistPanel->setMinimumHeight(160);
    layout->addWidget(fSplitter, 1);
}

// Expects the playlist panel as the only other widget, so that the library becomes index 1. The
// first time the height is split 3 to 2, about 600 and 400 of 1000 pixels; later the sizes saved
// by UndockLibraryPanel are used.
void TDBPlaylistTab::DockLibraryPanel(QWidget& iPanel) {
    fSplitter->addWidget(&iPanel);
    fSplitter->setStretchFactor(0, 1);
    fSplitter->setStretchFactor(1, 1);
    // The library's own size would take most of the height: the hour
    // gets its share (the splitter scales these to its height).
    fSplitter->setSizes(fSplit.isEmpty() ? QList<int>{3000, 2000} : fSplit);
}

// Must be called while the panel is still in the splitter, as its share of the height is lost once
// it has left. For a panel docked elsewhere the saved sizes stay as they are.
void TDBPlaylistTab::UndockLibraryPanel(QWidget& iPanel) {
    if (iPanel.parentWidget() == fSplitter) fSplit = fSplitter->sizes();
}

// The order matters: LoadCategories subscribes the new playlists to the queue, the fixed time
// setting needs those playlists, and GoToSlot fills them.
void TDBPlaylistTab::Load(TVCLMessageQueue& iQueue, TDateTime iNow, uint8_t iFixedTimeWait) {
    fQueue = &iQueue;
    // Hours 0 to 23 in the short time format.
    for (int hour = 0; hour < 24; ++hour)
        fHour->addItem(Text(FormatDateTime("t", hour / 24.0)));
    LoadCategories();
    LoadCategoryGroups();
    for (const TRef<TDatabasePlaylist>& playlist : fPlaylists)
        playlist->SetFixedTimeWait(iFixedTimeWait);
    // Forced, so the new playlists are loaded without comparing slots or asking about unsaved
    // changes.
    GoToSlot(true, TruncToHour(iNow));
}

void TDBPlaylistTab::SetFixedTimeWait(uint8_t iFlags) {
    for (const TRef<TDatabasePlaylist>& playlist : fPlaylists)
        playlist->SetFixedTimeWait(iFlags);
}

// --- status, command rights and messages ------------------------------------------------

std::string TDBPlaylistTab::StatusText() const {
    // Without categories there is no playlist to index.
    if (fCurrentCategory >= GetCategoryCount()) return {};
    const TRef<TDatabasePlaylist> playlist = fPlaylists[static_cast<size_t>(fCurrentCategory)];
    int selected = 0;
    double selectedDuration = 0;
    if (fPlaylistView->GetList()) {
        const TRef<IBaseList> selection = fPlaylistView->GetSelection();
        selected = selection->GetCount();
        // The duration is summed only if the selection can be read as a playlist; otherwise just
        // the number of selected rows is shown.
        if (const TRef<IPlaylist> items = Supports<IPlaylist>(selection))
            for (int i = 0; i < items->GetCount(); ++i)
                selectedDuration += items->GetItem(i)->GetEffectivePlaybackDuration();
    }
    return PlaylistStatusText(playlist->GetCount(), playlist->GetDuration(), selected, selectedDuration);
}

void TDBPlaylistTab::FillCommandState(TDBMainState& ioState) {
    ioState.PlaylistViewFocused = HoldsFocus(fPlaylistView);
    ioState.PlaylistViewHasFocusedRow = fPlaylistView->GetFocusedNode() != nullptr;
    ioState.SlotModified = IsPlaylistModified();
    // No category counts as an empty playlist, and the test comes first to keep the index in
    // range.
    ioState.CurrentPlaylistEmpty = fCurrentCategory >= GetCategoryCount() ||
                                   fPlaylists[static_cast<size_t>(fCurrentCategory)]->GetCount() == 0;
}

void TDBPlaylistTab::ApplyCommandState(const TDBMainCommands& iEnabled) {
    fPrevious->setEnabled(iEnabled.Contains(mcPrevious));
    fNext->setEnabled(iEnabled.Contains(mcNext));
    fGoTo->setEnabled(iEnabled.Contains(mcGoTo));
    fSave->setEnabled(iEnabled.Contains(mcSave));
    fClear->setEnabled(iEnabled.Contains(mcClear));
    fInsertAction->setEnabled(iEnabled.Contains(mcInsert));
    fGenerateAction->setEnabled(iEnabled.Contains(mcGenerate));
    fImportAction->setEnabled(iEnabled.Contains(mcImport));
    fExportAction->setEnabled(iEnabled.Contains(mcExport));
}

// Takes a playlist's answer to QueryUpdateState and keeps it as the state that counts as saved.
// Returns false if the sender is none of the tab's playlists, so the caller can tell that the
// message was not for it.
bool TDBPlaylistTab::HandleUpdateState(const TRef<IBaseMessage>& iMessage) {
    for (size_t i = 0; i < fPlaylists.size(); ++i)
        if (fPlaylists[i]->GetObjectID() == iMessage->GetSender()) {
            const auto answer = static_cast<int32_t>(iMessage->GetData(0).AsInteger());
            // Asked again until two answers agree: the changes the load made
            // are announced after the first answer.
            if (fStateQueries[i] > 0 && --fStateQueries[i] > 0 && answer != fLastAnswers[i])
                QueryUpdateState(static_cast<int>(i));
            else
                fStateQueries[i] = 0;
            fLastAnswers[i] = answer;
            fSavedStates[i] = answer;
            return true;
        }
    return false;
}

// --- categories and slots -----------------------------------------------------------------

void TDBPlaylistTab::LoadCategories() {
    // Keeps fPlaylists, fSavedStates, fStateQueries and fLastAnswers in step: index i is category
    // i in all of them. Playlists that already exist are kept when this runs again.
    fCategories = fDB->GetPlaylistCategories();
    const int count = fCategories->GetCount();
    while (static_cast<int>(fPlaylists.size()) < count) {
        TRef<TDatabasePlaylist> playlist = TDatabasePlaylist::Create(fInstance, fDB->GetUniqueID());
        fQueue->Subscribe(playlist.Get());
        fSavedStates.push_back(playlist->GetUpdateState());
        fStateQueries.push_back(0);
        fLastAnswers.push_back(-1);
        fPlaylists.push_back(std::move(playlist));
    }
    // Removing and adding tabs moves the current index, and each move would otherwise select a
    // category.
    fLoadingCategories = true;
    while (fCategoryTabs->count() > 0)
        fCategoryTabs->removeTab(0);
    // With a single category the tab control shows no tabs.
    if (count > 1)
        for (int i = 0; i < count; ++i)
            fCategoryTabs->addTab(Text(fCategories->GetItem(i)));
    fCategoryTabs->setVisible(count > 1);
    // Measured after the tabs were added, as the size hint depends on them.
    fCategoryTabs->setFixedHeight(count > 1 ? fCategoryTabs->sizeHint().height() : 0);
    fLoadingCategories = false;
    // Puts the earlier category back, or the last one if there are now fewer: 4 becomes 2 when
    // three are left.
    SelectCategory(fCurrentCategory);
}

void TDBPlaylistTab::LoadCategoryGroups() {
    fCategoryGroups.clear();
    // Each way out has to call EndUpdate once, hence the catch block that ends the update and
    // passes the error on.
    fDB->BeginUpdate();
    try {
        const TRef<ISQLResultSet> rows =
            fDB->GetConnection()->CreateStatement()->ExecuteQuery(kCategoryGroupsSQL);
        while (rows->Next())
            fCategoryGroups.push_back(rows->GetString(1));
    } catch (...) {
        fDB->EndUpdate();
        throw;
    }
    fDB->EndUpdate();
    // One "Import" entry per group.
    RebuildImportMenu();
}

// Shows the playlist of a category; an index out of range is moved to the nearest one. Setting the
// tab announces a change that calls this method again with the same index. That inner call finds
// the tab already right, so it goes no deeper.
void TDBPlaylistTab::SelectCategory(int iIndex) {
    const int count = GetCategoryCount();
    if (count == 0) return;
    fCurrentCategory = std::clamp(iIndex, 0, count - 1);
    if (fCategoryTabs->count() > 0 && fCategoryTabs->currentIndex() != fCurrentCategory)
        fCategoryTabs->setCurrentIndex(fCurrentCategory);
    fPlaylistView->SetList(TRef<IBaseList>(fPlaylists[static_cast<size_t>(fCurrentCategory)]));
    fLinks.UpdateStatusText();
    fLinks.UpdateCommands();
}

// A playlist is modified when its update state differs from the one noted at the last load, save
// or answer. All categories count, not just the one shown.
bool TDBPlaylistTab::IsPlaylistModified() {
    for (size_t i = 0; i < fPlaylists.size(); ++i)
        if (fPlaylists[i]->GetUpdateState() != fSavedStates[i]) return true;
    return false;
}

// Returns whether the caller may leave the slot. The answer is the index of the button: Yes (0)
// saves first, No (1) goes on without saving, and Cancel (2) stops the move.
bool TDBPlaylistTab::ConfirmSavePlaylist() {
    if (!IsPlaylistModified()) return true;
    const int answer = ModalPrompts().ShowMessage({_(kPlaylistModifiedSave),
                                                   TPromptType::Custom,
                                                   _("Confirmation"),
                                                   2,
                                                   0,
                                                   {_("Yes"), _("No"), _("Cancel")}});
    if (answer == 2) return false;
    if (answer == 0) SavePlaylists();
    return true;
}

void TDBPlaylistTab::SavePlaylists() {
    // Only what changed: an unchanged playlist would overwrite what another
    // user or the generate action stored for the slot meanwhile.
    for (size_t i = 0; i < fPlaylists.size(); ++i) {
        const TRef<TDatabasePlaylist>& playlist = fPlaylists[i];
        if (playlist->GetUpdateState() == fSavedStates[i]) continue;
        // Stores under fCurrentSlot, so this has to run before GoToSlot changes it.
        fDB->SavePlaylist(fCurrentSlot, static_cast<int>(i), TRef<IPlaylist>(playlist));
        // Noted per playlist right after its own save. If a later one raises, those already stored
        // are no longer modified, while the failed one and the rest still are.
        fSavedStates[i] = playlist->GetUpdateState();
    }
    fLinks.UpdateCommands();
}

// Posts the question instead of reading the state directly; the answer comes back through
// HandleUpdateState. Without a dispatcher nothing is asked, and the state noted by GoToSlot
// stands.
void TDBPlaylistTab::QueryUpdateState(int iCategory) {
    if (IMessageDispatcher* dispatcher = fInstance->GetMessageDispatcher())
        dispatcher->PostMessage(fPlaylists[static_cast<size_t>(iCategory)]->GetMessageHandle(),
                                TBaseMessage::Create(kMsgQueryUpdateState, 0));
}

// Loads the playlists of all categories for a slot. Returns false only when the user cancelled the
// question about unsaved changes. iForce skips that question and also reloads the slot already
// shown.
bool TDBPlaylistTab::GoToSlot(bool iForce, TDateTime iSlot) {
    const TDateTime slot = NormalizedSlot(iSlot);
    if (!iForce) {
        if (slot == fCurrentSlot) return true;
        if (!ConfirmSavePlaylist()) {
            // The user may have moved the date or hour already, so the controls are set back to
            // the slot that stays.
            ShowSlotInControls();
            return false;
        }
    }
    // Changed only after the question above, because saving from there still needs the old slot.
    fCurrentSlot = slot;
    const uint32_t station = fDB->GetStation();
    for (size_t i = 0; i < fPlaylists.size(); ++i) {
        const TRef<TDatabasePlaylist>& playlist = fPlaylists[i];
        const TRef<IPlaylist> stored = fDB->GetPlaylistEx(slot, station, static_cast<int>(i));
        {
            // The bracket joins the assignment and the new base time into one update. It has to be
            // closed before the state is read below.
            TUpdateBracket bracket(*playlist);
            playlist->Assign(TRef<IBaseList>(stored));
            playlist->SetBaseTime(slot);
        }
        // What the load changed is no change of the user's; the playlist's
        // answer to the query confirms the state once its messages are out.
        fSavedStates[i] = playlist->GetUpdateState();
        fStateQueries[i] = kStateQueriesPerLoad;
        // Marks that no answer has arrived since the load.
        fLastAnswers[i] = -1;
        QueryUpdateState(static_cast<int>(i));
    }
    ShowSlotInControls();
    fLinks.UpdateStatusText();
    fLinks.UpdateCommands();
    return true;
}

void TDBPlaylistTab::ShowSlotInControls() {
    // Setting the date would otherwise announce a mixed slot. Going from 23:00 on 10 May to 0:00
    // on 11 May, the date changes first, and the handler would load 23:00 on 11 May.
    fUpdatingSlotControls = true;
    const TDateTimeParts parts = DecodeDateTime(fCurrentSlot);
    fDate->setDate(QDate(parts.Year, parts.Month, parts.Day));
    fHour->setCurrentIndex(parts.Hour);
    fUpdatingSlotControls = false;
}

void TDBPlaylistTab::SlotControlsChanged() {
    // Ignores changes made by ShowSlotInControls and the time before the hour box has an entry.
    if (fUpdatingSlotControls || fHour->currentIndex() < 0) return;
    const QDate date = fDate->date();
    const std::optional<TDateTime> day = TryEncodeDateTime(date.year(), date.month(), date.day());
    if (!day) return;
    // The hour is added as a fraction of the day: 18 gives 0.75. Not forced, so unsaved changes
    // are asked about first.
    GoToSlot(false, *day + fHour->currentIndex() / 24.0);
}

// A slot is one hour, 1/24 of a day, so going back from 0:00 leads to 23:00 of the day before.
void TDBPlaylistTab::GoToPrevious() {
    GoToSlot(false, fCurrentSlot - 1.0 / 24);
}

void TDBPlaylistTab::GoToNext() {
    GoToSlot(false, fCurrentSlot + 1.0 / 24);
}

void TDBPlaylistTab::GoToDialog() {
    const std::optional<TSelectedPlaylistSlot> chosen =
        ExecuteSelectPlaylistDialog(fLinks.Window, *fDB, fCurrentSlot, fCurrentCategory);
    if (!chosen) {
        // The week grid may have deleted stored playlists.
        GoToSlot(true, fCurrentSlot);
        return;
    }
    GoToSlot(false, chosen->slot);
    // GoToSlot leaves the category alone, so the one chosen in the dialog is selected separately.
    if (chosen->category != fCurrentCategory) SelectCategory(chosen->category);
}

// Empties only the category shown and saves nothing itself. The cleared playlist reaches the
// database through SavePlaylists.
void TDBPlaylistTab::ClearPlaylist() {
    if (fCurrentCategory >= GetCategoryCount()) return;
    fPlaylists[static_cast<size_t>(fCurrentCategory)]->Clear();
    fLinks.UpdateStatusText();
    fLinks.UpdateCommands();
}

} // namespace korvandi
