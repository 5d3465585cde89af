// The playlist tab of the database program's main window: the categories,
// the slot shown and the commands that move it, saving and clearing.

#include <QComboBox>
#include <QDateEdit>
#include <QTabBar>

#include "core/base/date_time_format.h"
#include "core/base/translate.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

// fPlaylists, fSavedStates, fStateQueries and fLastAnswers share the category as their index, so
// they grow together. Existing playlists keep their contents: with one playlist and three
// categories, two are added. The vectors do not shrink here.
void TBaseDBMainForm::LoadCategories() {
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
    // Removing and adding tabs changes the bar's current index, and the flag marks those changes
    // as the form's own.
    fLoadingCategories = true;
    while (fCategoryTabs->count() > 0)
        fCategoryTabs->removeTab(0);
    // With a single category the tab control shows no tabs.
    if (count > 1)
        for (int i = 0; i < count; ++i)
            fCategoryTabs->addTab(Text(fCategories->GetItem(i)));
    fCategoryTabs->setVisible(count > 1);
    fCategoryTabs->setFixedHeight(count > 1 ? fCategoryTabs->sizeHint().height() : 0);
    fLoadingCategories = false;
    SelectCategory(fCurrentCategory);
}

void TBaseDBMainForm::LoadCategoryGroups() {
    fCategoryGroups.clear();
    fDB->BeginUpdate();
    try {
        const TRef<ISQLResultSet> rows =
            fDB->GetConnection()->CreateStatement()->ExecuteQuery(kCategoryGroupsSQL);
        while (rows->Next())
            fCategoryGroups.push_back(rows->GetString(1));
    } catch (...) {
        // BeginUpdate needs its EndUpdate on failure too, before the error goes on to the caller.
        fDB->EndUpdate();
        throw;
    }
    fDB->EndUpdate();
    // One "Import" entry per group.
    RebuildImportMenu();
}

void TBaseDBMainForm::SelectCategory(int iIndex) {
    const int count = GetCategoryCount();
    if (count == 0) return;
    // A remembered index may lie past a shortened list: 4 becomes 2 when three categories are
    // left.
    fCurrentCategory = std::clamp(iIndex, 0, count - 1);
    if (fCategoryTabs->count() > 0 && fCategoryTabs->currentIndex() != fCurrentCategory)
        fCategoryTabs->setCurrentIndex(fCurrentCategory);
    fPlaylistView->SetList(TRef<IBaseList>(fPlaylists[static_cast<size_t>(fCurrentCategory)]));
    UpdateStatusText();
    UpdateCommands();
}

bool TBaseDBMainForm::IsPlaylistModified() {
    // Compares for difference, not order, and covers the hidden categories as well as the one on
    // display.
    for (size_t i = 0; i < fPlaylists.size(); ++i)
        if (fPlaylists[i]->GetUpdateState() != fSavedStates[i]) return true;
    return false;
}

// Returns false when the caller must stay where it is. The answer is the button's index: 0 saves,
// 1 goes on without saving, 2 cancels.
bool TBaseDBMainForm::ConfirmSavePlaylist() {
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

void TBaseDBMainForm::SavePlaylists() {
    // Only what changed: an unchanged playlist would overwrite what another
    // user or the generate action stored for the slot meanwhile.
    for (size_t i = 0; i < fPlaylists.size(); ++i) {
        const TRef<TDatabasePlaylist>& playlist = fPlaylists[i];
        if (playlist->GetUpdateState() == fSavedStates[i]) continue;
        fDB->SavePlaylist(fCurrentSlot, static_cast<int>(i), TRef<IPlaylist>(playlist));
        // Recorded as soon as a playlist is written, so if a later one throws, those already
        // stored count as saved and the rest are still modified.
        fSavedStates[i] = playlist->GetUpdateState();
    }
    UpdateCommands();
}

// Posts the question and returns; nothing here waits for the answer. Without a dispatcher no
// question is asked.
void TBaseDBMainForm::QueryUpdateState(int iCategory) {
    if (IMessageDispatcher* dispatcher = fInstance->GetMessageDispatcher())
        dispatcher->PostMessage(fPlaylists[static_cast<size_t>(iCategory)]->GetMessageHandle(),
                                TBaseMessage::Create(kMsgQueryUpdateState, 0));
}

bool TBaseDBMainForm::GoToSlot(bool iForce, TDateTime iSlot) {
    const TDateTime slot = NormalizedSlot(iSlot);
    if (!iForce) {
        if (slot == fCurrentSlot) return true;
        if (!ConfirmSavePlaylist()) {
            // The date and hour controls may already show the slot the user asked for, so they are
            // set back to the one still loaded.
            ShowSlotInControls();
            return false;
        }
    }
    fCurrentSlot = slot;
    const uint32_t station = fDB->GetStation();
    for (size_t i = 0; i < fPlaylists.size(); ++i) {
        const TRef<TDatabasePlaylist>& playlist = fPlaylists[i];
        const TRef<IPlaylist> stored = fDB->GetPlaylistEx(slot, station, static_cast<int>(i));
        {
            // Contents and base time change inside one bracket, which closes with this block,
            // before the update state is read.
            TUpdateBracket bracket(*playlist);
            playlist->Assign(TRef<IBaseList>(stored));
            playlist->SetBaseTime(slot);
        }
        // What the load changed is no change of the user's; the playlist's
        // answer to the query confirms the state once its messages are out.
        fSavedStates[i] = playlist->GetUpdateState();
        fStateQueries[i] = kStateQueriesPerLoad;
        fLastAnswers[i] = -1;
        QueryUpdateState(static_cast<int>(i));
    }
    ShowSlotInControls();
    UpdateStatusText();
    UpdateCommands();
    return true;
}

void TBaseDBMainForm::ShowSlotInControls() {
    // Setting the date signals a change before the hour is set. Going from 23:00 to 00:00 the next
    // day, SlotControlsChanged would otherwise ask for 23:00 on that next day.
    fUpdatingSlotControls = true;
    const TDateTimeParts parts = DecodeDateTime(fCurrentSlot);
    fDate->setDate(QDate(parts.Year, parts.Month, parts.Day));
    fHour->setCurrentIndex(parts.Hour);
    fUpdatingSlotControls = false;
}

void TBaseDBMainForm::SlotControlsChanged() {
    if (fUpdatingSlotControls || fHour->currentIndex() < 0) return;
    const QDate date = fDate->date();
    const std::optional<TDateTime> day = TryEncodeDateTime(date.year(), date.month(), date.day());
    if (!day) return;
    // The index in the hour box is the hour itself: 18 adds 0.75 of a day.
    GoToSlot(false, *day + fHour->currentIndex() / 24.0);
}

void TBaseDBMainForm::GoToPrevious() {
    // A TDateTime counts days, so an hour is 1/24, and stepping back from 00:00 leads to 23:00 of
    // the day before. GoToSlot normalizes the result before comparing it.
    GoToSlot(false, fCurrentSlot - 1.0 / 24);
}

void TBaseDBMainForm::GoToNext() {
    GoToSlot(false, fCurrentSlot + 1.0 / 24);
}

void TBaseDBMainForm::GoToDialog() {
    const std::optional<TSelectedPlaylistSlot> chosen =
        ExecuteSelectPlaylistDialog(this, *fDB, fCurrentSlot, fCurrentCategory);
    if (!chosen) {
        // The week grid may have deleted stored playlists.
        GoToSlot(true, fCurrentSlot);
        return;
    }
    // The slot goes first: GoToSlot loads the playlist of every category, so choosing the category
    // afterwards needs no second load.
    GoToSlot(false, chosen->slot);
    if (chosen->category != fCurrentCategory) SelectCategory(chosen->category);
}

void TBaseDBMainForm::ClearPlaylist() {
    // With no categories the index 0 is not below the count, and there is no playlist to clear.
    if (fCurrentCategory >= GetCategoryCount()) return;
    fPlaylists[static_cast<size_t>(fCurrentCategory)]->Clear();
    UpdateStatusText();
    UpdateCommands();
}

} // namespace korvandi
