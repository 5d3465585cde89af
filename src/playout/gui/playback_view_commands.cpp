// The on-air playlist view's commands: the context menu and the shortcuts,
// and the text commands it answers (playback_view_commands.h).

#include "playout/gui/playback_view_commands.h"

#include <QAction>
#include <QActionGroup>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>
#include <cmath>

#include "audio/tools/mixdown.h"
#include "core/base/translate.h"
#include "core/contracts/database_contracts.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "gui/gui_exceptions.h"
#include "gui/item_dialogs.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"
#include "playlist/item_helpers.h"
#include "playout/gui/event_scheduler_hook.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/playback_view_command_parser.h"
#include "playout/playback_command_parser.h"

namespace korvandi {

namespace {

// The text is translated at the moment of the call, so an entry keeps the words it was built with
// until something sets them again, as Update does for PFL.
QString Caption(const char* iText) {
    return QString::fromStdString(_(iText));
}

} // namespace

// Gives a hard or soft item a fix time to hold to, taken from its calculated start, when it has
// none yet. An item that has this timing already, has a fix time other than 0 or comes without
// metadata keeps its fix time, and its timing is set all the same.
void SetItemTiming(IPlaylistItem& iItem, IPlaylistItemMetadata* iMetadata, TTiming iTiming) {
    if ((iTiming == timHard || iTiming == timSoft) && iItem.GetTiming() != iTiming && iItem.GetFixTime() == 0 &&
        iMetadata) {
        // A start that is not above 0 counts as unknown and sets nothing; CopyMetadata, for one,
        // uses -1 for a row without metadata.
        const TDateTime start = iMetadata->GetStartTime(sttCalculated);
        // Drops the whole days and keeps the part of the day: a start of 45000.75 becomes a fix
        // time of 0.75.
        if (start > 0) iItem.SetFixTime(start - std::floor(start));
    }
    // Comes last, since the test above compares the new timing with the one the item had before.
    iItem.SetTiming(iTiming);
}

// ---- The context menu and the shortcuts ------------------------------------

QAction* TPlaybackViewCommands::AddCommand(QMenu& iMenu, const char* iCaption, std::function<void()> iHandler) {
    // The new entry belongs to the menu, so the pointers kept from here hold as long as the menu
    // is not cleared.
    QAction* action = iMenu.addAction(Caption(iCaption));
    // With the view as the connection's context, Qt drops the connection when the view goes, so
    // the handler cannot run on a destroyed view. The checked state is swallowed here; entries
    // that need it connect on their own.
    QObject::connect(action, &QAction::triggered, &fView,
            GuardedSlot([handler = std::move(iHandler)](bool) { handler(); }));
    return action;
}

void TPlaybackViewCommands::AddShortcut(QAction* iAction, QKeySequence iKey) {
    iAction->setShortcut(iKey);
    // The key works while the focus is in the view or one of its children, so several playlist
    // views in one window can use the same keys without a clash.
    iAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut's context is judged by the widgets an action is added to; being in the popup
    // menu alone would not tie the key to the view.
    fView.addAction(iAction);
}

// Must run once, and before the first Update, which uses the actions and menus created here
// without testing them for null. A second run would connect the click again, and ColumnClick would
// then run twice for each click.
void TPlaybackViewCommands::Build() {
    QObject::connect(&fView, &QAbstractItemView::clicked, &fView,
            GuardedSlot([this](const QModelIndex&) { fView.ColumnClick(); }));

    QMenu& menu = *fView.PopupMenu();
    // Clearing comes before the three parts, whose order is the order of the entries from top to
    // bottom. BuildItemCommands adds the base's Copy, Cut, Paste and Delete after it.
    menu.clear();
    BuildPlaylistCommands(menu);
    BuildOptionMenus(menu);
    BuildItemCommands(menu);
}

// Looked up at each call and not kept, so Update and ShowMixdown both go by the modules present at
// that moment.
TRef<IMixdownModule> TPlaybackViewCommands::MixdownModule() {
    return Supports<IMixdownModule>(FindModuleByInterface(*fView.GetInstance(), IMixdownModule::IID, false));
}

void TPlaybackViewCommands::ShowMixdown(const TRef<IPlaylist>& iItems) {
    if (!iItems || iItems->GetCount() == 0) return;
    if (const TRef<IMixdownModule> module = MixdownModule()) module->ShowMixdown(iItems);
}

// The container is made first and its place searched afterwards, so the index fits the list as it
// stands right before the Insert.
void TPlaybackViewCommands::InsertContainerOfSelection(bool iHook) {
    const TRef<IPlaylist> selection = fView.GetPlaylistSelection();
    const TRef<IContainerPlaylistItem> container = iHook ? CreateHookContainer(*fView.GetInstance(), selection)
                                                         : CreateContainerItem(*fView.GetInstance(), selection, true);
    const TRef<IPlaybackControl> control = fView.GetPlaybackControl();
    // Starts at the end of the list and is lowered to the smallest place found: in a list of 10,
    // selected items at 7 and 4 give 4. Items that are not in the control's own list yield a
    // negative place and are passed over; if that goes for all of them, the container is inserted
    // at 10, the end.
    int index = control->GetCount();
    for (int i = 0; i < selection->GetCount(); ++i)
        if (const int at = control->IndexOf(selection->GetItem(i)); at >= 0) index = std::min(index, at);
    control->Insert(index, TRef<IInterface>(static_cast<IPlaylistItem*>(container.Get())));
}

// The handlers ask the view for its selection and its control when they run, not now, so one build
// serves every later selection.
void TPlaybackViewCommands::BuildPlaylistCommands(QMenu& iMenu) {
    fPFLAction = AddCommand(iMenu, "PFL", [this] { fView.PreListenSelection(); });
    AddShortcut(fPFLAction, QKeySequence(Qt::CTRL | Qt::Key_P));
    iMenu.addSeparator();
    const auto mixEditor = [this](const TRef<IPlaylist>& iItems) {
        // The request handler is tested at the click, so it may be set after Build. Without one,
        // or with no items, the entry does nothing.
        if (fOnMixEditorRequest && iItems && iItems->GetCount() > 0) fOnMixEditorRequest(fView, iItems);
    };
    // The capture by value copies mixEditor into the handler. A reference would dangle, because
    // the local is gone long before anyone picks the entry.
    fMixPreviousAction =
        AddCommand(iMenu, "Mix Editor (this and previous)", [=, this] { mixEditor(fView.GetThisAndPrevious()); });
    fMixSelectionAction =
        AddCommand(iMenu, "Mix Editor (selection)", [=, this] { mixEditor(fView.GetPlaylistSelection()); });
    fMixNextAction = AddCommand(iMenu, "Mix Editor (this and next)", [=, this] { mixEditor(fView.GetThisAndNext()); });
    iMenu.addSeparator();
    fMixdownSelectionAction = AddCommand(iMenu, "Mixdown selection", [this] { ShowMixdown(fView.GetPlaylistSelection()); });

    fCreateContainerAction = AddCommand(iMenu, "Create Container", [this] { InsertContainerOfSelection(false); });
    fCreateHookAction = AddCommand(iMenu, "Create Hook Container", [this] { InsertContainerOfSelection(true); });
    iMenu.addSeparator();

    QMenu* playlist = iMenu.addMenu(Caption("This Playlist..."));
    AddCommand(*playlist, "Load...", [this] {
        OpenPlaylistWithProgress(fView.GetInstance(), fView.GetPlaybackControl(), _("Load Playlist"), nullptr, nullptr, true);
    });
    // Insert and Append read the files into a playlist of their own and pass it on when the
    // loading reports success, so a failed load leaves the on-air list as it was. Load... above
    // hands the control itself to the loader.
    AddCommand(*playlist, "Insert...", [this] {
        const TRef<IPlaylist> loaded = fView.GetInstance()->GetFactory()->CreatePlaylist();
        int index = 0;
        TRef<IBaseList> target;
        // The place is asked for before the files, so without a valid place no loading starts. The
        // target list comes back together with the index, and the loaded items go into that list,
        // which need not be the control itself.
        if (!fView.GetInsertPosition(index, target)) return;
        if (LoadPlaylistFiles(fView.GetInstance(), loaded, _("Insert playlist"), nullptr, nullptr, nullptr, true))
            target->InsertList(index, loaded, true);
    });
    AddCommand(*playlist, "Append...", [this] {
        const TRef<IPlaylist> loaded = fView.GetInstance()->GetFactory()->CreatePlaylist();
        if (LoadPlaylistFiles(fView.GetInstance(), loaded, _("Append playlist"), nullptr, nullptr, nullptr, true))
            fView.GetPlaybackControl()->Append(loaded, true);
    });
    AddCommand(*playlist, "Save...", [this] {
        std::string name;
        ExecuteSavePlaylistDialog(fView.GetInstance(), fView.GetPlaybackControl(), _("Save playlist"), nullptr, name);
    });
    playlist->addSeparator();
    fMixdownPlaylistAction =
        AddCommand(*playlist, "Mixdown...", [this] { ShowMixdown(TRef<IPlaylist>(fView.GetPlaybackControl())); });
    AddCommand(*playlist, "Check for errors", [this] {
        TMessagePrompt prompt;
        // A true result of ErrorCheck means that no item failed.
        prompt.Text = fView.GetPlaybackControl()->ErrorCheck() ? _("No errors found.") : _("Some items caused errors.");
        prompt.Buttons = {_("OK")};
        ModalPrompts().ShowMessage(prompt);
    });
    iMenu.addSeparator();
}

// Builds the option menus by running through each enum from 0 upwards, so an entry's position
// stands for its option's value. Update finds the options back by position alone; an entry or
// separator put in between would shift the check marks onto the wrong options.
void TPlaybackViewCommands::BuildOptionMenus(QMenu& iMenu) {
    const auto on = [](bool iChecked) { return iChecked ? TOptionSwitch::osOn : TOptionSwitch::osOff; };
    fControlOptionsMenu = iMenu.addMenu(Caption("Options"));
    for (int value = 0; value < EnumCount<TPlaybackControlOption>; ++value) {
        const auto option = static_cast<TPlaybackControlOption>(value);
        // This option has no entry; it decides in Update whether Automation is shown. Skipping it
        // moves the others up by one, so position 0 stands for value 1, which Update makes good by
        // adding 1. Skipping another value as well would break that sum.
        if (option == plcoAllowAutomation) continue;
        QAction* action = fControlOptionsMenu->addAction(
            QString::fromStdString(PlaybackControlOptionToDisplayName(option)));
        action->setCheckable(true);
        // Qt emits triggered when an entry is activated and not on setChecked, so the check marks
        // Update sets do not come back here as changes.
        QObject::connect(action, &QAction::triggered, &fView, GuardedSlot([this, option, on](bool iChecked) {
                    fView.GetPlaybackControl()->SetOptions(TPlaybackCommandParser::Switched(fView.GetPlaybackControl()->GetOptions(), option, on(iChecked)));
                    fView.ApplyGUIOptions();
                }));
    }
    fGUIOptionsMenu = iMenu.addMenu(Caption("GUI Options"));
    for (int value = 0; value < EnumCount<TPlaylistGUIOption>; ++value) {
        const auto option = static_cast<TPlaylistGUIOption>(value);
        QAction* action = fGUIOptionsMenu->addAction(QString::fromStdString(PlaylistGUIOptionCaption(option)));
        action->setCheckable(true);
        if (option == plgoExtended) AddShortcut(action, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
        if (option == plgoBacktiming) AddShortcut(action, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));
        if (option == plgoExpandComments) AddShortcut(action, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
        // A shortcut reaches the entry without the menu: the options decide.
        QObject::connect(action, &QAction::triggered, &fView, GuardedSlot([this, option](bool) {
                    // The check mark is refreshed when the menu opens, so after a GUIOPTION text
                    // command it can lag behind. Switching from the view's present options turns
                    // the right way even then, which the entry's own checked state would not.
                    fView.SetGUIOptions(TPlaybackCommandParser::Switched(fView.GUIOptions(), option, TOptionSwitch::osOnOff));
                }));
    }
    fProgressBarMenu = iMenu.addMenu(Caption("Progress Bar"));
    for (int value = 0; value < EnumCount<TProgressBarOption>; ++value) {
        const auto option = static_cast<TProgressBarOption>(value);
        QAction* action = fProgressBarMenu->addAction(QString::fromStdString(ProgressBarOptionCaption(option)));
        action->setCheckable(true);
        if (option == pboEnabled) AddShortcut(action, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
        QObject::connect(action, &QAction::triggered, &fView, GuardedSlot([this, option](bool) {
                    fView.SetProgressBarOptions(
                        TPlaybackCommandParser::Switched(fView.ProgressBarOptions(), option, TOptionSwitch::osOnOff));
                }));
    }
    iMenu.addSeparator();
    fAutomationAction = iMenu.addAction(Caption("Automation"));
    fAutomationAction->setCheckable(true);
    // Connected directly and not through AddCommand, because the handler needs the new checked
    // state.
    QObject::connect(fAutomationAction, &QAction::triggered, &fView,
            GuardedSlot([this](bool iChecked) { fView.GetPlaybackControl()->SetAutomation(iChecked); }));
    iMenu.addSeparator();
}

void TPlaybackViewCommands::BuildItemCommands(QMenu& iMenu) {
    // The base's Copy, Cut and Paste, which are the view's own actions already.
    const std::pair<QAction*, QKeySequence> edits[] = {{fView.CopyAction(), QKeySequence(Qt::CTRL | Qt::Key_C)},
                                                       {fView.CutAction(), QKeySequence(Qt::CTRL | Qt::Key_X)},
                                                       {fView.PasteAction(), QKeySequence(Qt::CTRL | Qt::Key_V)}};
    for (const auto& [action, key] : edits) {
        // These actions belong to the view and are shared with the menu, so they get their keys
        // here without a second addAction on the view.
        iMenu.addAction(action);
        action->setShortcut(key);
    }
    iMenu.addSeparator();
    // The base's Delete (Del) removes the selected items from their playlist.
    iMenu.addAction(fView.DeleteAction());
    fMarkPlayedAction = AddCommand(iMenu, "Mark as Played", [this] { fView.MarkSelectionAsPlayed(); });
    fSkipAction = AddCommand(iMenu, "Skip to here", [this] { fView.SkipToSelection(); });
    fRecycleAction = AddCommand(iMenu, "Recycle", [this] { fView.RecycleSelection(); });
    iMenu.addSeparator();

    fItemOptionsMenu = iMenu.addMenu(Caption("Item Options"));
    for (int value = 0; value < EnumCount<TPlaylistItemOption>; ++value) {
        const auto option = static_cast<TPlaylistItemOption>(value);
        QAction* action =
            fItemOptionsMenu->addAction(QString::fromStdString(PlaylistItemOptionToDisplayName(option)));
        action->setCheckable(true);
        // Changes the first selected item. Update shows this menu for a single selection, but the
        // selection is read anew at the click and may have become empty since, hence the count
        // test before GetItem(0).
        QObject::connect(action, &QAction::triggered, &fView, GuardedSlot([this, option](bool iChecked) {
                    const TRef<IPlaylist> selection = fView.GetPlaylistSelection();
                    if (selection->GetCount() == 0) return;
                    const TRef<IPlaylistItem> item = selection->GetItem(0);
                    item->SetOptions(TPlaybackCommandParser::Switched(
                        item->GetOptions(), option, iChecked ? TOptionSwitch::osOn : TOptionSwitch::osOff));
                }));
    }
    // Created here to keep its place above Mass Edit and Properties; its entries are filled in at
    // the end of the method.
    fTimingMenu = iMenu.addMenu(Caption("Timing"));
    iMenu.addSeparator();
    fMassEditAction = AddCommand(iMenu, "Mass Edit", [this] { fView.MassEditSelection(); });
    fPropertiesAction = AddCommand(iMenu, "Properties", [this] { fView.ShowFocusedItemProperties(); });
    // Marks the entry as the default in the menu's look; it binds no key and no double click.
    iMenu.setDefaultAction(fPropertiesAction);
    // An action group is exclusive by default: checking one timing clears the one checked before.
    // As a child of the menu it is deleted along with it.
    auto* timings = new QActionGroup(fTimingMenu);
    for (int value = 0; value < EnumCount<TTiming>; ++value) {
        const auto timing = static_cast<TTiming>(value);
        QAction* action = fTimingMenu->addAction(QString::fromStdString(TimingToDisplayName(timing)));
        action->setCheckable(true);
        timings->addAction(action);
        QObject::connect(action, &QAction::triggered, &fView, GuardedSlot([this, timing](bool) {
                    const TRef<IPlaylist> selection = fView.GetPlaylistSelection();
                    if (selection->GetCount() == 0) return;
                    const TRef<IPlaylistItem> item = selection->GetItem(0);
                    // The reference returned by GetMetadataOfItem lives until the end of this
                    // statement, so the bare pointer is valid throughout the call. It may be null,
                    // which SetItemTiming allows for.
                    SetItemTiming(*item, fView.GetPlaybackControl()->GetMetadataOfItem(item).Get(), timing);
                }));
    }
}

// Sets visibility, captions and check marks from the selection, the installed modules, the
// program's features and the present options. It changes nothing in the playlist itself.
void TPlaybackViewCommands::Update() {
    const TRef<IPlaylist> selection = fView.GetPlaylistSelection();
    const int count = selection->GetCount();
    const TKorvandiFeatures features = fView.GetInstance()->GetFeatures();
    const bool runtimeOptions = features.Contains(kfRuntimePlaylistOptions);
    // Counts the selected items already in the history; comparing it with the size of the
    // selection decides on Mark as Played, Recycle and Item Options below.
    int played = 0;
    for (int i = 0; i < count; ++i) {
        const TRef<IPlaylistItemMetadata> metadata = selection->GetMetadata(i);
        if (metadata && metadata->GetState() == pisHistory) ++played;
    }
    const bool mixEditor = FindModuleByInterface(*fView.GetInstance(), IMixEditorModule::IID, false) != nullptr;
    fMixPreviousAction->setVisible(mixEditor && fView.GetThisAndPrevious()->GetCount() > 0);
    fMixSelectionAction->setVisible(mixEditor && count > 0);
    fMixNextAction->setVisible(mixEditor && fView.GetThisAndNext()->GetCount() > 0);
    // The feature is tested first, so the module is not looked up in a program that lacks it.
    const bool mixdown = features.Contains(kfMixdown) && MixdownModule();
    fMixdownSelectionAction->setVisible(mixdown && count > 0);
    fMixdownPlaylistAction->setVisible(mixdown && fView.GetPlaybackControl()->GetCount() > 0);
    // The item dialogs come with the editing windows.
    const bool dialogs = ItemDialogsInstalled();
    const TRef<IPlaylistItem> focused = fView.GetFocusedPlaylistItem();
    fPFLAction->setText(Caption(count > 1 ? "Selection PFL" : "PFL"));
    // Several selected items are enough to offer PFL; with fewer, the focused item decides and has
    // to be playable.
    fPFLAction->setVisible(dialogs && features.Contains(kfExtraPFL) &&
                           (count > 1 || (focused && focused->IsPlayable())));
    fMassEditAction->setVisible(dialogs && features.Contains(kfProperties) && count > 1);
    fPropertiesAction->setVisible(dialogs && features.Contains(kfProperties) && count == 1);
    fCreateContainerAction->setVisible(count > 0);
    fCreateHookAction->setVisible(count > 0);
    const TPlaybackControlOptions controlOptions = fView.GetPlaybackControl()->GetOptions();
    // A submenu is hidden through its entry in the parent menu; hiding the QMenu itself would
    // leave that entry standing.
    fControlOptionsMenu->menuAction()->setVisible(runtimeOptions);
    // The entries skip plcoAllowAutomation, the first value.
    for (int i = 0; i < fControlOptionsMenu->actions().size(); ++i)
        fControlOptionsMenu->actions()[i]->setChecked(
            controlOptions.Contains(static_cast<TPlaybackControlOption>(i + 1)));
    fGUIOptionsMenu->menuAction()->setVisible(runtimeOptions);
    for (int i = 0; i < fGUIOptionsMenu->actions().size(); ++i)
        fGUIOptionsMenu->actions()[i]->setChecked(fView.GUIOptions().Contains(static_cast<TPlaylistGUIOption>(i)));
    fProgressBarMenu->menuAction()->setVisible(runtimeOptions);
    for (int i = 0; i < fProgressBarMenu->actions().size(); ++i)
        fProgressBarMenu->actions()[i]->setChecked(
            fView.ProgressBarOptions().Contains(static_cast<TProgressBarOption>(i)));
    fAutomationAction->setVisible(controlOptions.Contains(plcoAllowAutomation));
    fAutomationAction->setChecked(fView.GetPlaybackControl()->GetAutomation());
    // For three selected items of which one is played, Mark as Played shows (3 > 1), Recycle shows
    // (1 > 0) and Skip to here is hidden, as it needs exactly one.
    fMarkPlayedAction->setVisible(count > played);
    fSkipAction->setVisible(count == 1);
    fRecycleAction->setVisible(played > 0);
    const bool single = count == 1;
    // A played item can no longer have its options changed from here, while its Timing menu stays
    // available.
    fItemOptionsMenu->menuAction()->setVisible(single && played == 0);
    fTimingMenu->menuAction()->setVisible(single);
    if (single) {
        const TRef<IPlaylistItem> item = selection->GetItem(0);
        const TPlaylistItemOptions options = item->GetOptions();
        for (int i = 0; i < fItemOptionsMenu->actions().size(); ++i)
            fItemOptionsMenu->actions()[i]->setChecked(options.Contains(static_cast<TPlaylistItemOption>(i)));
        const int timing = item->GetTiming();
        // The timing's value serves as the entry's position and is checked against the number of
        // entries first. The exclusive group clears the previous item's mark.
        if (timing < fTimingMenu->actions().size()) fTimingMenu->actions()[timing]->setChecked(true);
    }
}

// ---- Text commands -----------------------------------------------------------

void TPlaybackViewCommands::MoveFocusTo(TListTreeNode* iNode) {
    // RowAbove and RowBelow return null for an empty list, which ends here without a change.
    if (!iNode || !fView.selectionModel()) return;
    const QModelIndex index = fView.Model().IndexOf(iNode);
    // The selection moves along with the focus, so commands that work on the selection, such as
    // MARKASPLAYED or SKIPTOHERE, act on the row a CURSOR command went to.
    fView.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fView.scrollTo(index, QAbstractItemView::EnsureVisible);
}

// Returns false when the command is not for this view or lacks something it needs, such as a
// focused item, a player or a feature. True means it was taken, even where there was nothing to
// change.
bool TPlaybackViewCommands::Execute(const std::string& iCommand) {
    if (!fView.GetPlaybackControl()) return false;
    // The parser is made anew for each command, so it follows the control's present index: index 0
    // answers to "PLAYLIST 1".
    const TViewCommand command = TPlaybackViewCommandParser(fView.GetPlaybackControl()->GetIndex()).Parse(iCommand);
    const TRef<IPlaylistItem> focusedItem = fView.GetFocusedPlaylistItem();
    switch (command.Kind) {
    case TViewCommandKind::vckNone:
        return false;
    case TViewCommandKind::vckMoveDown:
    case TViewCommandKind::vckMoveUp: {
        if (!focusedItem) return false;
        const int i = fView.GetPlaybackControl()->IndexOf(focusedItem);
        // IndexOf is negative for an item outside the control's own list, and without the test i
        // >= 0 such an item would pass the upper bound and be moved from -1. In a list of 5 the
        // item at 4 cannot go further down; the command still counts as taken.
        if (command.Kind == TViewCommandKind::vckMoveDown && i >= 0 && i < fView.GetPlaybackControl()->GetCount() - 1)
            fView.GetPlaybackControl()->Move(i, i + 1);
        else if (command.Kind == TViewCommandKind::vckMoveUp && i > 0)
            fView.GetPlaybackControl()->Move(i, i - 1);
        return true;
    }
    case TViewCommandKind::vckCursorUp:
        MoveFocusTo(RowAbove(fView.GetFocusedNode()));
        return true;
    case TViewCommandKind::vckCursorDown:
        fView.setFocus(Qt::OtherFocusReason);
        MoveFocusTo(RowBelow(fView.GetFocusedNode()));
        return true;
    case TViewCommandKind::vckDelete: {
        // The focused item is the condition, but what gets deleted is the selection.
        if (!focusedItem) return false;
        TRef<IPlaylist> removed;
        fView.DeletePlaylistSelection(removed);
        return true;
    }
    case TViewCommandKind::vckMarkAsPlayed:
        fView.MarkSelectionAsPlayed();
        return true;
    case TViewCommandKind::vckRecycle:
        fView.RecycleSelection();
        return true;
    case TViewCommandKind::vckRecycleAll:
        fView.RecycleAll();
        return true;
    case TViewCommandKind::vckSkipToHere:
        fView.SkipToSelection();
        return true;
    case TViewCommandKind::vckGUIOption:
        // A name that no option has leaves GUIOption empty. The command was still addressed to
        // this playlist, so it is answered with true and changes nothing; PROGRESSBAR below does
        // the same.
        if (command.GUIOption)
            fView.SetGUIOptions(TPlaybackCommandParser::Switched(fView.GUIOptions(), *command.GUIOption, command.Switch));
        return true;
    case TViewCommandKind::vckProgressBar:
        if (command.ProgressBarOption)
            fView.SetProgressBarOptions(
                TPlaybackCommandParser::Switched(fView.ProgressBarOptions(), *command.ProgressBarOption, command.Switch));
        return true;
    case TViewCommandKind::vckPlayerLoad:
        // The digit 0 arrives as -1 and is refused. With three players the digit 3 gives index 2
        // and loads, while the digit 4 gives index 3 and is refused.
        if (!focusedItem || command.Player < 0 || command.Player >= fView.GetPlaybackControl()->GetPlayerCount()) return false;
        fView.GetPlaybackControl()->GetPlayer(command.Player)->Open(focusedItem, nullptr);
        return true;
    case TViewCommandKind::vckEdit:
        if (!focusedItem) return false;
        fView.ShowFocusedItemProperties();
        return true;
    case TViewCommandKind::vckEvents:
        // The scheduler opens only with a focused item, and its own result becomes the answer.
        return focusedItem && ShowEventScheduler(&fView, fView.GetPlaybackControl()->GetIndex(), fView.GetPlaybackControl()->GetEventList(), fView.GetInstance());
    case TViewCommandKind::vckExtraPFL:
        if (!focusedItem || !fView.GetInstance()->GetFeatures().Contains(kfExtraPFL)) return false;
        fView.ExtraPFL(command.Switch);
        return true;
    case TViewCommandKind::vckMixEditorSelection:
    case TViewCommandKind::vckMixEditorPrevious:
    case TViewCommandKind::vckMixEditorNext:
        return RequestMixEditor(command.Kind);
    }
    // Each kind returns inside the switch, so this is reached only by a value that is no
    // enumerator. With no default case, a compiler can warn when a new kind is not handled.
    return false;
}

// Steps to the previous sibling, or from a first child to its parent; the first top-level row
// stays where it is. It does not enter the children of the row above. Without a focus it starts
// from the bottom, at the last top-level row.
TListTreeNode* TPlaybackViewCommands::RowAbove(TListTreeNode* iFocused) {
    TListTreeNode* root = fView.Model().Root();
    if (!iFocused) return root->Children.empty() ? nullptr : root->Children.back().get();
    if (iFocused->Row > 0) return iFocused->Parent->Children[iFocused->Row - 1].get();
    if (iFocused->Parent != root) return iFocused->Parent;
    return iFocused;
}

// Steps to the next sibling, or from a last child to the row after its parent: from the last item
// in a container at row 4 to row 5. The focused row's own children are not entered. With no such
// row the focus stays, and without a focus it starts at the first top-level row.
TListTreeNode* TPlaybackViewCommands::RowBelow(TListTreeNode* iFocused) {
    TListTreeNode* root = fView.Model().Root();
    if (!iFocused) return root->Children.empty() ? nullptr : root->Children.front().get();
    if (iFocused->Row + 1 < static_cast<int>(iFocused->Parent->Children.size()))
        return iFocused->Parent->Children[iFocused->Row + 1].get();
    // The root has no parent to look into, so top-level rows must not get past this test. One
    // level is climbed, no more.
    if (TListTreeNode* parent = iFocused->Parent; parent != root) {
        if (parent->Row + 1 < static_cast<int>(parent->Parent->Children.size()))
            return parent->Parent->Children[parent->Row + 1].get();
    }
    return iFocused;
}

bool TPlaybackViewCommands::RequestMixEditor(TViewCommandKind iKind) {
    const bool mixEditor = fOnMixEditorRequest && fView.GetInstance() && fView.GetInstance()->GetModules() &&
                           FindModuleByInterface(*fView.GetInstance(), IMixEditorModule::IID, false) != nullptr;
    // False is kept for a missing handler or module, so the caller can tell that nothing here
    // could answer.
    if (!mixEditor) return false;
    if (iKind == TViewCommandKind::vckMixEditorSelection) {
        fOnMixEditorRequest(fView, fView.GetPlaylistSelection());
        return true;
    }
    const TRef<IPlaylist> pair =
        iKind == TViewCommandKind::vckMixEditorPrevious ? fView.GetThisAndPrevious() : fView.GetThisAndNext();
    // An empty pair opens no editor, yet the command counts as taken.
    if (pair->GetCount() > 0) fOnMixEditorRequest(fView, pair);
    return true;
}

} // namespace korvandi
