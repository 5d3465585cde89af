/*
 * Specialises the base player form for a player that belongs to a playback control. It sets the
 * default buttons and options, locks the buttons under automation, opens dropped playlists, fills
 * the context menu and obeys text commands. Menu clicks and commands change options the same way:
 * the current set is read, one value is switched in a copy, and the copy is stored. The form
 * subscribes to the playback control for its lifetime, and messages from the queue lead to a
 * display update or to ExecuteCommand.
 */
#include "playout/gui/playlist_player_form.h"

#include <QMenu>

#include <fmt/printf.h>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/gui_exceptions.h"
#include "gui/item_dialogs.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"
#include "playlist/playlist.h"
#include "playlist/playlist_item_metadata.h"
#include "playout/playback_control.h"
#include "playout/player_control.h"
#include "playout/playlist_player_control.h"

namespace korvandi {

namespace {

IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

// A sub-menu of check entries, one per value, ticked when in iValues; a click
// hands the value and the new tick to iToggle.
template <class E, class TSetOf, class TCaption, class TToggle>
void AddCheckMenu(QMenu& iMenu, const char* iTitle, const std::vector<E>& iEntries, TSetOf iValues,
                  TCaption iCaption, TToggle iToggle) {
    // The title is translated for display, while the object name keeps the untranslated text and
    // so stays the same in every language.
    QMenu* sub = iMenu.addMenu(Text(_(iTitle)));
    sub->setObjectName(Text(iTitle));
    for (E value : iEntries) {
        QAction* action = sub->addAction(Text(iCaption(value)));
        action->setCheckable(true);
        // The tick shows the set as it was when the menu was built; iToggle has to read the
        // current set itself.
        action->setChecked(iValues.Contains(value));
        // With the sub-menu as context object, the connection ends when the sub-menu is destroyed.
        QObject::connect(action, &QAction::triggered, sub,
                         GuardedSlot([iToggle, value](bool iChecked) { iToggle(value, iChecked); }));
    }
}

// Relies on the enum's values running from 0 to EnumCount - 1 without gaps.
template <class E> std::vector<E> AllValues() {
    std::vector<E> values;
    for (int i = 0; i < EnumCount<E>; ++i)
        values.push_back(static_cast<E>(i));
    return values;
}

// Works on its own copy of the set; nothing changes until the caller stores the result.
template <class TSetOf, class E> TSetOf Toggled(TSetOf iSet, E iValue, bool iOn) {
    if (iOn)
        iSet.Include(iValue);
    else
        iSet.Exclude(iValue);
    return iSet;
}

// ON adds, OFF removes, ON/OFF toggles.
template <class TSetOf, class E> TSetOf Switched(TSetOf iSet, E iValue, const std::string& iHow) {
    // From {A, B}, "ON/OFF" with B gives {A}, and once more gives {A, B} again. Text other than
    // "ON" and "ON/OFF" removes the value, so callers have to check the word first, as the
    // patterns in ExecuteCommand do.
    const bool on = iHow == "ON" || (iHow == "ON/OFF" && !iSet.Contains(iValue));
    return Toggled(iSet, iValue, on);
}

} // namespace

const TBaseInstanceForm::TClass TOrdinaryPlayerForm::Class("TOrdinaryPlayerForm");

TOrdinaryPlayerForm::TOrdinaryPlayerForm(QWidget* iOwner, const TRef<IPlaybackControl>& iPlaybackControl,
                                         const TRef<IPlayerControl>& iPlayer,
                                         const TRef<IInstanceData>& iInstance)
    : TBasePlayerForm(Class, iOwner, iPlayer, iInstance), fPlaybackControl(iPlaybackControl) {
    // Playback control 0 and player 1 give "Player0_1", which LoadPlayerSkin passes on as the last
    // of its skin names.
    fSection = fmt::sprintf("Player%d_%d", fPlaybackControl->GetIndex(), iPlayer->GetIndex());
    fPlayerOptions = {poCueEditor, poFlashEOFWarning, poCueMode, poVolumeSlider};
    fVisibleButtons = {btnStart, btnStop, btnPause, btnClose, btnPFL, btnLoop, btnHook, btnFadeOut, btnReset};
    fWaveformOptions = {woVisible, woCurrentPositionLine, woCurrentPositionColor, woCueData};
    // Called once the section and the defaults are set. At this point virtual calls reach this
    // class's overrides, which they would not do from the base constructor.
    FormCreate();
    Queue().Subscribe(Observable(fPlaybackControl.Get()));
}

// Mirrors the subscription of the constructor, so the queue keeps none for this form's playback
// control after the form is gone.
TOrdinaryPlayerForm::~TOrdinaryPlayerForm() {
    Queue().Unsubscribe(Observable(fPlaybackControl.Get()));
}

void TOrdinaryPlayerForm::LoadPlayerSkin() {
    LoadSkin({"Player", "PlaylistPlayer", fSection});
}

void TOrdinaryPlayerForm::UpdateEnabledButtons() {
    // The playlist drives its players while it runs in automation.
    if (fPlaybackControl->GetAutomation()) {
        // The base rules are skipped altogether, so no button stays enabled whatever the player's
        // state.
        fEnabledButtons = {};
        return;
    }
    TBasePlayerForm::UpdateEnabledButtons();
}

bool TOrdinaryPlayerForm::AcceptsDragSource(IDragDataProvider& iProvider) {
    // Rows from inside a container of this playlist stay where they are.
    return iProvider.GetDragSourceLevel(fPlaybackControl) <= 0;
}

// The player opens a single item, so a list has to become one: with Shift a hook container,
// otherwise a lone item as it is, and three items as one container holding all three.
void TOrdinaryPlayerForm::LoadDroppedPlaylist(const TRef<IPlaylist>& iPlaylist) {
    TRef<IPlaylistItem> item;
    if (fDropModifiers & Qt::ShiftModifier) {
        item = CreateHookContainer(*Instance(), iPlaylist);
    } else if (iPlaylist->GetCount() < 2) {
        item = iPlaylist->GetItem(0);
    } else {
        TRef<IContainerPlaylistItem> container = Instance()->GetFactory()->CreateContainerPlaylistItem();
        container->GetPlaylist()->Assign(iPlaylist);
        item = container;
    }
    // Only a failure to open is reported here; one while the item is being put together passes to
    // the caller.
    try {
        PlayerControl()->Open(item, nullptr);
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kErrorLoadingPlayer), e.what()));
    }
}

void TOrdinaryPlayerForm::FillContextMenu(QMenu& iMenu) {
    const bool runtime = Instance()->GetFeatures().Contains(kfRuntimePlayerOptions);
    const TRef<IPlayerControl>& player = PlayerControl();
    if (runtime) {
        AddCheckMenu<TPlayerControlOption>(
            iMenu, "Options", AllValues<TPlayerControlOption>(), player->GetOptions(),
            [](TPlayerControlOption iValue) { return PlayerControlOptionToDisplayName(iValue); },
            [this](TPlayerControlOption iValue, bool iOn) {
                // The set is read again at the click. If the menu opened on {A} and B was added
                // since, ticking C stores {A, B, C} and does not lose B.
                PlayerControl()->SetOptions(Toggled(PlayerControl()->GetOptions(), iValue, iOn));
                UpdateDisplay();
                update();
            });
        std::vector<TPlayerOption> guiOptions;
        for (TPlayerOption option : AllValues<TPlayerOption>())
            if (option != poDragging) guiOptions.push_back(option);
        AddCheckMenu<TPlayerOption>(
            iMenu, "GUI Options", guiOptions, GetPlayerOptions(),
            [](TPlayerOption iValue) { return PlayerOptionCaption(iValue); },
            [this](TPlayerOption iValue, bool iOn) {
                SetPlayerOptions(Toggled(GetPlayerOptions(), iValue, iOn));
                UpdateDisplay();
                RaiseLayoutChange();
                update();
            });
        AddCheckMenu<TProgressBarOption>(
            iMenu, "Progress Bar", {pboEnabled, pboRamp, pboSplit, pboNearestRamp}, GetProgressBarOptions(),
            [](TProgressBarOption iValue) { return ProgressBarOptionCaption(iValue); },
            [this](TProgressBarOption iValue, bool iOn) {
                SetProgressBarOptions(Toggled(GetProgressBarOptions(), iValue, iOn));
            });
        // "Waveform" needs a waveform display, which this program does not have.
    }
    // Added whether or not runtime options are enabled, but only for a player that supports the
    // playlist interface.
    if (TRef<IPlaylistPlayerControl> playlistPlayer = Supports<IPlaylistPlayerControl>(player))
        AddCheckMenu<TPlaylistItemType>(
            iMenu, "Item Types", AllValues<TPlaylistItemType>(), playlistPlayer->GetAutoLoadItemTypes(),
            [](TPlaylistItemType iValue) { return PlaylistItemTypeToDisplayName(iValue); },
            [playlistPlayer](TPlaylistItemType iValue, bool iOn) {
                playlistPlayer->SetAutoLoadItemTypes(
                    Toggled(playlistPlayer->GetAutoLoadItemTypes(), iValue, iOn));
            });
}

// None when the player is empty, so callers can pass the result on without looking for an item
// first.
TRef<IPlaylistItemMetadata> TOrdinaryPlayerForm::LoadedItemMetadata() {
    const TRef<IPlaylistItem> item = PlayerControl()->GetItem();
    return item ? fPlaybackControl->GetMetadataOfItem(item) : nullptr;
}

// Commands carry the player's command ID in front; one meant for another player matches none of
// the forms below and is ignored.
void TOrdinaryPlayerForm::ExecuteCommand(const std::string& iCommand) {
    const std::string id = PlayerControl()->GetCommandID();
    // Pre-listening the loaded item in the item properties dialog.
    if (iCommand == id + " EXTRAPFL ON" || iCommand == id + " EXTRAPFL OFF" || iCommand == id + " EXTRAPFL ON/OFF") {
        const TRef<IPlaylistItem> item = PlayerControl()->GetItem();
        // The command counts as handled even when nothing is loaded or the feature is missing.
        if (!item || !Instance()->GetFeatures().Contains(kfExtraPFL)) return;
        const bool onAir = PlayerControl()->GetState() == psPlaying;
        if (iCommand == id + " EXTRAPFL ON")
            ShowItemPropertiesEx(this, Instance(), item, onAir, LoadedItemMetadata());
        else if (iCommand == id + " EXTRAPFL OFF")
            CloseItemProperties(item);
        else
            ToggleItemPropertiesPFL(this, Instance(), item, onAir, LoadedItemMetadata());
        return;
    }
    TKorvandiRegExpr expr;
    // The first group is the option's name, the second the switch word. The closing $ makes
    // "ON/OFF" match whole, since its leading "ON" alone does not reach the end.
    if (MatchRegExpr(expr, "^" + id + " GUIOPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$", iCommand)) {
        const std::string name = expr.Match(1);
        for (TPlayerOption option : AllValues<TPlayerOption>())
            if (SameText(PlayerOptionName(option), name)) {
                SetPlayerOptions(Switched(GetPlayerOptions(), option, expr.Match(2)));
                UpdateDisplay();
                RaiseLayoutChange();
                return;
            }
        return;
    }
    if (MatchRegExpr(expr, "^" + id + " PROGRESSBAR\\s+(.*)\\s+(ON|OFF|ON/OFF)$", iCommand)) {
        const std::string name = expr.Match(1);
        for (TProgressBarOption option : AllValues<TProgressBarOption>())
            if (SameText(ProgressBarOptionName(option), name)) {
                // The stored options only: the bar is not shown or hidden by this.
                StoreProgressBarOptions(Switched(GetProgressBarOptions(), option, expr.Match(2)));
                UpdateDisplay();
                RaiseLayoutChange();
                return;
            }
    }
}

void TOrdinaryPlayerForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    // The base form handles every message first, so the updates below come on top of its own
    // reaction.
    TBasePlayerForm::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    // The sender is compared by object ID, so a change in another playback control's playlist does
    // not refresh this form. Execute messages are taken from any sender, because ExecuteCommand
    // sorts them by command ID.
    if (type == kMsgPlaylistChange &&
        iMessage->GetSender() == Observable(fPlaybackControl.Get())->GetObjectID())
        UpdateDisplay();
    else if (type == kMsgExecute)
        ExecuteCommand(iMessage->GetData(0).AsString());
}

} // namespace korvandi
