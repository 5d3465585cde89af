// What the presenter does with the on-air playlist view: keys, clicks, the
// context menu, the clipboard and drag and drop.

#include <QAction>
#include <QActionGroup>
#include <QDrag>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <fmt/printf.h>

#include <algorithm>

#include "audio/tools/mixdown.h"
#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/contracts/database_contracts.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "gui/clipboard.h"
#include "gui/gui_exceptions.h"
#include "gui/item_dialogs.h"
#include "gui/modal_prompts.h"
#include "gui/persistent_list_tree_view.h"
#include "gui/playlist_dialogs.h"
#include "playlist/item_helpers.h"
#include "playlist/items/playlist_item.h"
#include "playlist/playlist.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/playback_view_parts.h"
#include "playout/playback_command_parser.h"

namespace korvandi {

namespace {

bool SameObject(IInterface* iA, IInterface* iB) {
    if (!iA || !iB) return false;
    return dynamic_cast<void*>(iA) == dynamic_cast<void*>(iB);
}

// Whether iTarget is the inner playlist of the item or of a container
// anywhere inside it: the playlist would go with the item when it moves.
bool HoldsPlaylist(const TRef<IPlaylistItem>& iItem, IPlaylist* iTarget, int iRegionCount) {
    std::vector<TRef<IPlaylist>> inner;
    if (TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(iItem)) {
        if (TRef<IPlaylist> list = container->GetPlaylist()) inner.push_back(list);
    } else if (TRef<IRegionContainerPlaylistItem> regions = Supports<IRegionContainerPlaylistItem>(iItem)) {
        for (int region = 0; region < iRegionCount; ++region)
            if (regions->HasContent(static_cast<TRegion>(region)))
                inner.push_back(regions->GetContent(static_cast<TRegion>(region)));
    }
    for (const TRef<IPlaylist>& list : inner) {
        if (SameObject(list.Get(), iTarget)) return true;
        TReadBracket read(*list);
        for (int i = 0; i < list->GetCount(); ++i)
            if (HoldsPlaylist(list->GetItem(i), iTarget, iRegionCount)) return true;
    }
    return false;
}

QString Caption(const char* iText) {
    return QString::fromStdString(_(iText));
}

} // namespace

// ---- Building the menu and the shortcuts ------------------------------------

QAction* TPlaybackTreeView::AddCommand(QMenu& iMenu, const char* iCaption, std::function<void()> iHandler) {
    QAction* action = iMenu.addAction(Caption(iCaption));
    connect(action, &QAction::triggered, this,
            GuardedSlot([handler = std::move(iHandler)](bool) { handler(); }));
    return action;
}

void TPlaybackTreeView::AddShortcut(QAction* iAction, QKeySequence iKey) {
    iAction->setShortcut(iKey);
    iAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(iAction);
}

TRef<IMixdownModule> TPlaybackTreeView::MixdownModule() {
    return Supports<IMixdownModule>(FindModuleByInterface(*GetInstance(), IMixdownModule::IID, false));
}

void TPlaybackTreeView::ShowMixdown(const TRef<IPlaylist>& iItems) {
    if (!iItems || iItems->GetCount() == 0) return;
    if (const TRef<IMixdownModule> module = MixdownModule()) module->ShowMixdown(iItems);
}

void TPlaybackTreeView::InsertContainerOfSelection(bool iHook) {
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    const TRef<IContainerPlaylistItem> container = iHook ? CreateHookContainer(*GetInstance(), selection)
                                                         : CreateContainerItem(*GetInstance(), selection, true);
    int index = fControl->GetCount();
    for (int i = 0; i < selection->GetCount(); ++i)
        if (const int at = fControl->IndexOf(selection->GetItem(i)); at >= 0) index = std::min(index, at);
    fControl->Insert(index, TRef<IInterface>(static_cast<IPlaylistItem*>(container.Get())));
}

void TPlaybackTreeView::BuildInput() {
    connect(this, &QAbstractItemView::clicked, this,
            GuardedSlot([this](const QModelIndex&) { ColumnClick(); }));

    QMenu& menu = *PopupMenu();
    menu.clear();
    BuildPlaylistCommands(menu);
    BuildOptionMenus(menu);
    BuildItemCommands(menu);
    UpdateEditCommands();
}

void TPlaybackTreeView::BuildPlaylistCommands(QMenu& iMenu) {
    fPFLAction = AddCommand(iMenu, "PFL", [this] { PreListenSelection(); });
    AddShortcut(fPFLAction, QKeySequence(Qt::CTRL | Qt::Key_P));
    iMenu.addSeparator();
    const auto mixEditor = [this](const TRef<IPlaylist>& iItems) {
        if (fOnMixEditorRequest && iItems && iItems->GetCount() > 0) fOnMixEditorRequest(*this, iItems);
    };
    fMixPreviousAction =
        AddCommand(iMenu, "Mix Editor (this and previous)", [=, this] { mixEditor(GetThisAndPrevious()); });
    fMixSelectionAction =
        AddCommand(iMenu, "Mix Editor (selection)", [=, this] { mixEditor(GetPlaylistSelection()); });
    fMixNextAction = AddCommand(iMenu, "Mix Editor (this and next)", [=, this] { mixEditor(GetThisAndNext()); });
    iMenu.addSeparator();
    fMixdownSelectionAction = AddCommand(iMenu, "Mixdown selection", [this] { ShowMixdown(GetPlaylistSelection()); });

    fCreateContainerAction = AddCommand(iMenu, "Create Container", [this] { InsertContainerOfSelection(false); });
    fCreateHookAction = AddCommand(iMenu, "Create Hook Container", [this] { InsertContainerOfSelection(true); });
    iMenu.addSeparator();

    QMenu* playlist = iMenu.addMenu(Caption("This Playlist..."));
    AddCommand(*playlist, "Load...", [this] {
        OpenPlaylistWithProgress(GetInstance(), fControl, _("Load Playlist"), nullptr, nullptr, true);
    });
    AddCommand(*playlist, "Insert...", [this] {
        const TRef<IPlaylist> loaded = GetInstance()->GetFactory()->CreatePlaylist();
        int index = 0;
        TRef<IBaseList> target;
        if (!GetInsertPosition(index, target)) return;
        if (LoadPlaylistFiles(GetInstance(), loaded, _("Insert playlist"), nullptr, nullptr, nullptr, true))
            target->InsertList(index, loaded, true);
    });
    AddCommand(*playlist, "Append...", [this] {
        const TRef<IPlaylist> loaded = GetInstance()->GetFactory()->CreatePlaylist();
        if (LoadPlaylistFiles(GetInstance(), loaded, _("Append playlist"), nullptr, nullptr, nullptr, true))
            fControl->Append(loaded, true);
    });
    AddCommand(*playlist, "Save...", [this] {
        std::string name;
        ExecuteSavePlaylistDialog(GetInstance(), fControl, _("Save playlist"), nullptr, name);
    });
    playlist->addSeparator();
    fMixdownPlaylistAction =
        AddCommand(*playlist, "Mixdown...", [this] { ShowMixdown(TRef<IPlaylist>(fControl)); });
    AddCommand(*playlist, "Check for errors", [this] {
        TMessagePrompt prompt;
        prompt.Text = fControl->ErrorCheck() ? _("No errors found.") : _("Some items caused errors.");
        prompt.Buttons = {_("OK")};
        ModalPrompts().ShowMessage(prompt);
    });
    iMenu.addSeparator();
}

void TPlaybackTreeView::BuildOptionMenus(QMenu& iMenu) {
    const auto on = [](bool iChecked) { return iChecked ? TOptionSwitch::osOn : TOptionSwitch::osOff; };
    fControlOptionsMenu = iMenu.addMenu(Caption("Options"));
    for (int value = 0; value < EnumCount<TPlaybackControlOption>; ++value) {
        const auto option = static_cast<TPlaybackControlOption>(value);
        if (option == plcoAllowAutomation) continue;
        QAction* action = fControlOptionsMenu->addAction(
            QString::fromStdString(PlaybackControlOptionToDisplayName(option)));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, GuardedSlot([this, option, on](bool iChecked) {
                    fControl->SetOptions(TPlaybackCommandParser::Switched(fControl->GetOptions(), option, on(iChecked)));
                    ApplyGUIOptions();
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
        connect(action, &QAction::triggered, this, GuardedSlot([this, option](bool) {
                    SetGUIOptions(TPlaybackCommandParser::Switched(fOptions, option, TOptionSwitch::osOnOff));
                }));
    }
    fProgressBarMenu = iMenu.addMenu(Caption("Progress Bar"));
    for (int value = 0; value < EnumCount<TProgressBarOption>; ++value) {
        const auto option = static_cast<TProgressBarOption>(value);
        QAction* action = fProgressBarMenu->addAction(QString::fromStdString(ProgressBarOptionCaption(option)));
        action->setCheckable(true);
        if (option == pboEnabled) AddShortcut(action, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
        connect(action, &QAction::triggered, this, GuardedSlot([this, option](bool) {
                    SetProgressBarOptions(
                        TPlaybackCommandParser::Switched(fProgressBarOptions, option, TOptionSwitch::osOnOff));
                }));
    }
    iMenu.addSeparator();
    fAutomationAction = iMenu.addAction(Caption("Automation"));
    fAutomationAction->setCheckable(true);
    connect(fAutomationAction, &QAction::triggered, this,
            GuardedSlot([this](bool iChecked) { fControl->SetAutomation(iChecked); }));
    iMenu.addSeparator();
}

void TPlaybackTreeView::BuildItemCommands(QMenu& iMenu) {
    // The base's Copy, Cut and Paste, which are the view's own actions already.
    const std::pair<QAction*, QKeySequence> edits[] = {{CopyAction(), QKeySequence(Qt::CTRL | Qt::Key_C)},
                                                       {CutAction(), QKeySequence(Qt::CTRL | Qt::Key_X)},
                                                       {PasteAction(), QKeySequence(Qt::CTRL | Qt::Key_V)}};
    for (const auto& [action, key] : edits) {
        iMenu.addAction(action);
        action->setShortcut(key);
    }
    iMenu.addSeparator();
    // The base's Delete (Del) removes the selected items from their playlist.
    iMenu.addAction(DeleteAction());
    fMarkPlayedAction = AddCommand(iMenu, "Mark as Played", [this] { MarkSelectionAsPlayed(); });
    fSkipAction = AddCommand(iMenu, "Skip to here", [this] { SkipToSelection(); });
    fRecycleAction = AddCommand(iMenu, "Recycle", [this] { RecycleSelection(); });
    iMenu.addSeparator();

    fItemOptionsMenu = iMenu.addMenu(Caption("Item Options"));
    for (int value = 0; value < EnumCount<TPlaylistItemOption>; ++value) {
        const auto option = static_cast<TPlaylistItemOption>(value);
        QAction* action =
            fItemOptionsMenu->addAction(QString::fromStdString(PlaylistItemOptionToDisplayName(option)));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, GuardedSlot([this, option](bool iChecked) {
                    const TRef<IPlaylist> selection = GetPlaylistSelection();
                    if (selection->GetCount() == 0) return;
                    const TRef<IPlaylistItem> item = selection->GetItem(0);
                    item->SetOptions(TPlaybackCommandParser::Switched(
                        item->GetOptions(), option, iChecked ? TOptionSwitch::osOn : TOptionSwitch::osOff));
                }));
    }
    fTimingMenu = iMenu.addMenu(Caption("Timing"));
    iMenu.addSeparator();
    fMassEditAction = AddCommand(iMenu, "Mass Edit", [this] { MassEditSelection(); });
    fPropertiesAction = AddCommand(iMenu, "Properties", [this] { ShowFocusedItemProperties(); });
    iMenu.setDefaultAction(fPropertiesAction);
    auto* timings = new QActionGroup(fTimingMenu);
    for (int value = 0; value < EnumCount<TTiming>; ++value) {
        const auto timing = static_cast<TTiming>(value);
        QAction* action = fTimingMenu->addAction(QString::fromStdString(TimingToDisplayName(timing)));
        action->setCheckable(true);
        timings->addAction(action);
        connect(action, &QAction::triggered, this, GuardedSlot([this, timing](bool) {
                    const TRef<IPlaylist> selection = GetPlaylistSelection();
                    if (selection->GetCount() == 0) return;
                    const TRef<IPlaylistItem> item = selection->GetItem(0);
                    SetItemTiming(*item, fControl->GetMetadataOfItem(item).Get(), timing);
                }));
    }
}

void TPlaybackTreeView::UpdatePopupMenu() {
    TPersistentListTreeView::UpdatePopupMenu();
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    const int count = selection->GetCount();
    const TKorvandiFeatures features = GetInstance()->GetFeatures();
    const bool runtimeOptions = features.Contains(kfRuntimePlaylistOptions);
    int played = 0;
    for (int i = 0; i < count; ++i) {
        const TRef<IPlaylistItemMetadata> metadata = selection->GetMetadata(i);
        if (metadata && metadata->GetState() == pisHistory) ++played;
    }
    const bool mixEditor = FindModuleByInterface(*GetInstance(), IMixEditorModule::IID, false) != nullptr;
    fMixPreviousAction->setVisible(mixEditor && GetThisAndPrevious()->GetCount() > 0);
    fMixSelectionAction->setVisible(mixEditor && count > 0);
    fMixNextAction->setVisible(mixEditor && GetThisAndNext()->GetCount() > 0);
    const bool mixdown = features.Contains(kfMixdown) && MixdownModule();
    fMixdownSelectionAction->setVisible(mixdown && count > 0);
    fMixdownPlaylistAction->setVisible(mixdown && fControl->GetCount() > 0);
    // The item dialogs come with the editing windows.
    const bool dialogs = ItemDialogsInstalled();
    const TRef<IPlaylistItem> focused = GetFocusedPlaylistItem();
    fPFLAction->setText(Caption(count > 1 ? "Selection PFL" : "PFL"));
    fPFLAction->setVisible(dialogs && features.Contains(kfExtraPFL) &&
                           (count > 1 || (focused && focused->IsPlayable())));
    fMassEditAction->setVisible(dialogs && features.Contains(kfProperties) && count > 1);
    fPropertiesAction->setVisible(dialogs && features.Contains(kfProperties) && count == 1);
    fCreateContainerAction->setVisible(count > 0);
    fCreateHookAction->setVisible(count > 0);
    const TPlaybackControlOptions controlOptions = fControl->GetOptions();
    fControlOptionsMenu->menuAction()->setVisible(runtimeOptions);
    // The entries skip plcoAllowAutomation, the first value.
    for (int i = 0; i < fControlOptionsMenu->actions().size(); ++i)
        fControlOptionsMenu->actions()[i]->setChecked(
            controlOptions.Contains(static_cast<TPlaybackControlOption>(i + 1)));
    fGUIOptionsMenu->menuAction()->setVisible(runtimeOptions);
    for (int i = 0; i < fGUIOptionsMenu->actions().size(); ++i)
        fGUIOptionsMenu->actions()[i]->setChecked(fOptions.Contains(static_cast<TPlaylistGUIOption>(i)));
    fProgressBarMenu->menuAction()->setVisible(runtimeOptions);
    for (int i = 0; i < fProgressBarMenu->actions().size(); ++i)
        fProgressBarMenu->actions()[i]->setChecked(
            fProgressBarOptions.Contains(static_cast<TProgressBarOption>(i)));
    fAutomationAction->setVisible(controlOptions.Contains(plcoAllowAutomation));
    fAutomationAction->setChecked(fControl->GetAutomation());
    fMarkPlayedAction->setVisible(count > played);
    fSkipAction->setVisible(count == 1);
    fRecycleAction->setVisible(played > 0);
    const bool single = count == 1;
    fItemOptionsMenu->menuAction()->setVisible(single && played == 0);
    fTimingMenu->menuAction()->setVisible(single);
    if (single) {
        const TRef<IPlaylistItem> item = selection->GetItem(0);
        const TPlaylistItemOptions options = item->GetOptions();
        for (int i = 0; i < fItemOptionsMenu->actions().size(); ++i)
            fItemOptionsMenu->actions()[i]->setChecked(options.Contains(static_cast<TPlaylistItemOption>(i)));
        const int timing = item->GetTiming();
        if (timing < fTimingMenu->actions().size()) fTimingMenu->actions()[timing]->setChecked(true);
    }
}

void TPlaybackTreeView::UpdateEditCommands() {
    const bool focused = GetFocusedPlaylistItem() != nullptr;
    CopyAction()->setEnabled(focused);
    CutAction()->setEnabled(focused);
    PasteAction()->setEnabled(ClipboardHasFormat(GetClipboardFormatID(kPlaylistClipboardFormat)) ||
                             ClipboardHasFiles());
    DeleteAction()->setVisible(focused);
    DeleteAction()->setEnabled(true);
}

// ---- Keys and clicks ------------------------------------------------------------

void TPlaybackTreeView::keyPressEvent(QKeyEvent* iEvent) {
    bool handled = false;
    GuardGuiCall([&] {
        if (!fControl) return;
        if (iEvent->key() == Qt::Key_Space && fOptions.Contains(plgoSpacebarAutomationNext)) {
            fControl->AutomationNext();
            handled = true;
        } else if (iEvent->key() == Qt::Key_Escape) {
            if (fOptions.Contains(plgoEscapeAutomationStop)) {
                fControl->AutomationStop();
                handled = true;
            } else if (fOptions.Contains(plgoEscapeAutomationBreak)) {
                fControl->AutomationBreak();
                handled = true;
            }
        }
    });
    if (handled)
        iEvent->accept();
    else
        TPersistentListTreeView::keyPressEvent(iEvent);
}

void TPlaybackTreeView::mousePressEvent(QMouseEvent* iEvent) {
    fClickPoint = iEvent->position().toPoint();
    TPersistentListTreeView::mousePressEvent(iEvent);
}

void TPlaybackTreeView::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    fClickPoint = iEvent->position().toPoint();
    TPersistentListTreeView::mouseDoubleClickEvent(iEvent);
    if (GetInstance()->GetFeatures().Contains(kfProperties))
        GuardGuiCall([this] { ShowFocusedItemProperties(); });
}

// ---- The item dialogs ---------------------------------------------------------------

namespace {

// Whether the item's player plays it now.
bool ItemOnAir(IPlaybackControl& iControl, const TRef<IPlaylistItem>& iItem) {
    const int player = iControl.GetPlayerOfItem(iItem);
    return player >= 0 && iControl.GetPlayer(player)->GetState() == psPlaying;
}

} // namespace

void TPlaybackTreeView::ShowFocusedItemProperties() {
    const TRef<IPlaylistItem> item = GetFocusedPlaylistItem();
    if (!item || !fControl) return;
    ShowItemProperties(this, GetInstance(), item, fControl->GetMetadataOfItem(item));
}

void TPlaybackTreeView::ExtraPFL(TOptionSwitch iSwitch) {
    const TRef<IPlaylistItem> item = GetFocusedPlaylistItem();
    if (!item || !fControl) return;
    if (iSwitch == TOptionSwitch::osOff) {
        CloseItemProperties(item);
        return;
    }
    const bool onAir = ItemOnAir(*fControl, item);
    const TRef<IPlaylistItemMetadata> metadata = fControl->GetMetadataOfItem(item);
    if (iSwitch == TOptionSwitch::osOn)
        ShowItemPropertiesEx(this, GetInstance(), item, onAir, metadata);
    else
        ToggleItemPropertiesPFL(this, GetInstance(), item, onAir, metadata);
}

void TPlaybackTreeView::PreListenSelection() {
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    if (selection->GetCount() == 1) {
        const TRef<IPlaylistItem> item = selection->GetItem(0);
        ShowItemPropertiesEx(this, GetInstance(), item, ItemOnAir(*fControl, item), fControl->GetMetadataOfItem(item));
        return;
    }
    if (selection->GetCount() == 0) return;
    // Several items are heard one after the other, as one container.
    const TRef<IContainerPlaylistItem> container = GetInstance()->GetFactory()->CreateContainerPlaylistItem();
    container->SetTitle(_("Selection PFL"));
    container->SetFadeDuration(GetInstance()->GetDefaultFadeDuration());
    container->SetInnerFadeDuration(GetInstance()->GetDefaultFadeDuration());
    container->GetPlaylist()->Copy(selection, true);
    ShowItemPropertiesEx(this, GetInstance(), container, false, nullptr);
}

void TPlaybackTreeView::MassEditSelection() {
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    if (selection->GetCount() > 0) ExecuteMassEdit(this, selection, GetInstance());
}

void TPlaybackTreeView::ColumnClick() {
    const QModelIndex index = indexAt(fClickPoint);
    TListTreeNode* node = Model().NodeOf(index);
    if (!node || node->Kind != kListNodeKind) return;
    const TRef<IPlaylistItem> item = playback_view::ItemOf(node);
    if (!item) return;
    // A click on the row's icon pre-listens the item, or ends its pre-listening.
    if (fControl && GetInstance()->GetFeatures().Contains(kfExtraPFL) && fOptions.Contains(plgoIcons) &&
        fOptions.Contains(plgoIconClickPFL) &&
        DataOf(node).IconRect.contains(fClickPoint.x(), fClickPoint.y() - visualRect(index).top())) {
        ToggleItemPropertiesPFL(this, GetInstance(), item, ItemOnAir(*fControl, item), fControl->GetMetadataOfItem(item));
        return;
    }
    if (node->Parent != Model().Root()) return;
    const int left = columnViewportPosition(pcLink);
    if (isColumnHidden(pcLink) || fClickPoint.x() < left || fClickPoint.x() >= left + columnWidth(pcLink))
        return;
    TPlaylistItemOptions options = item->GetOptions();
    if (options.Contains(pioLinked))
        options.Exclude(pioLinked);
    else
        options.Include(pioLinked);
    item->SetOptions(options);
}

// ---- Operations on the selection --------------------------------------------------

std::vector<TListTreeNode*> TPlaybackTreeView::SelectedNodes() {
    std::vector<TListTreeNode*> nodes;
    if (!selectionModel()) return nodes;
    std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
        const QModelIndex parent = Model().IndexOf(iParent);
        for (const auto& child : iParent->Children) {
            if (selectionModel()->isRowSelected(child->Row, parent)) nodes.push_back(child.get());
            walk(child.get());
        }
    };
    walk(Model().Root());
    return nodes;
}

std::vector<TRef<IPlaylistItem>> TPlaybackTreeView::SelectedItems() {
    // The rows' own items, without a list of copies whose lock the playlist
    // brackets that follow would nest.
    std::vector<TRef<IPlaylistItem>> items;
    for (TListTreeNode* node : SelectedNodes())
        if (node->Kind == kListNodeKind)
            if (TRef<IPlaylistItem> item = Supports<IPlaylistItem>(node->Item)) items.push_back(item);
    return items;
}

void TPlaybackTreeView::MarkSelectionAsPlayed() {
    const std::vector<TRef<IPlaylistItem>> selection = SelectedItems();
    TUpdateBracket update(*fControl);
    for (const TRef<IPlaylistItem>& item : selection)
        fControl->MoveToHistory(item);
}

void TPlaybackTreeView::RecycleSelection() {
    const std::vector<TRef<IPlaylistItem>> selection = SelectedItems();
    TUpdateBracket update(*fControl);
    for (const TRef<IPlaylistItem>& item : selection)
        fControl->RecycleFromHistory(item);
}

void TPlaybackTreeView::RecycleAll() {
    TUpdateBracket update(*fControl);
    for (int i = 0; i < fControl->GetCount(); ++i)
        fControl->RecycleFromHistory(fControl->GetItem(i));
}

void TPlaybackTreeView::SkipToSelection() {
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    if (selection->GetCount() > 0) fControl->SkipTo(selection->GetItem(0));
}

// ---- Clipboard ------------------------------------------------------------------

namespace {

// Opens the clipboard for a bracket of the caller, or raises kCannotOpenClipboard.
void OpenClipboardOrRaise() {
    if (!OpenAppClipboard()) throw EMessage(fmt::sprintf(_(kCannotOpenClipboard), ClipboardLastError()));
}

} // namespace

void TPlaybackTreeView::CopyToClipboard() {
    OpenClipboardOrRaise();
    TClipboardBracket close;
    CopyItemsToClipboard(GetPlaylistSelection());
}

void TPlaybackTreeView::CutToClipboard() {
    // Opened before anything goes, so items the clipboard cannot take stay.
    OpenClipboardOrRaise();
    TClipboardBracket close;
    TRef<IPlaylist> removed;
    DeletePlaylistSelection(removed);
    if (removed && removed->GetCount() > 0) CopyItemsToClipboard(removed);
}

void TPlaybackTreeView::PasteFromClipboard() {
    OpenClipboardOrRaise();
    TClipboardBracket close;
    TRef<IPlaylist> target;
    int index = 0;
    if (!GetDropTarget(GetFocusedNode(), TDropMode::dmAbove, target, index)) return;
    const uint16_t format = GetClipboardFormatID(kPlaylistClipboardFormat);
    TRef<IPlaylist> pasted;
    if (ClipboardHasFormat(format)) {
        const TRef<IXMLDocument> document = ReadClipboardXML(format);
        pasted = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
        pasted->LoadFromXML(document->GetDocumentElement());
    } else if (ClipboardHasFiles()) {
        pasted = ImportFilesWithProgress(GetInstance(), GetClipboardFiles());
    }
    if (pasted && pasted->GetCount() > 0) target->InsertList(index, pasted, true);
}

// ---- Drop targets and moves -------------------------------------------------------

bool TPlaybackTreeView::GetDropTarget(TListTreeNode* iNode, TDropMode iMode, TRef<IPlaylist>& oPlaylist,
                                      int& oIndex) {
    oPlaylist = nullptr;
    oIndex = 0;
    if (!fControl) return false;
    if (!iNode || iNode == Model().Root()) {
        oPlaylist = fControl;
        oIndex = fControl->GetCount();
        return true;
    }
    switch (iNode->Kind) {
    case kPlaybackRegionKind: {
        if (iMode != TDropMode::dmOnNode && iMode != TDropMode::dmBelow) return false;
        const TRef<IRegionContainerPlaylistItem> regions =
            Supports<IRegionContainerPlaylistItem>(iNode->Item);
        if (!regions) return false;
        oPlaylist = regions->GetContent(static_cast<TRegion>(iNode->Number));
        oIndex = oPlaylist ? oPlaylist->GetCount() : 0;
        return oPlaylist != nullptr;
    }
    case kPlaybackUnderrunKind: {
        const int index = fControl->IndexOf(iNode->Item);
        if (index < 0) return false;
        oPlaylist = fControl;
        oIndex = index;
        return true;
    }
    case kListNodeKind: {
        const TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(iNode->Item);
        if (container && iMode == TDropMode::dmOnNode && fOptions.Contains(plgoExpandContainers)) {
            oPlaylist = container->GetPlaylist();
            oIndex = oPlaylist ? oPlaylist->GetCount() : 0;
            return oPlaylist != nullptr;
        }
        if (container && iMode == TDropMode::dmBelow && isExpanded(Model().IndexOf(iNode))) {
            oPlaylist = container->GetPlaylist();
            oIndex = 0;
            return oPlaylist != nullptr;
        }
        if (iNode->Parent && iNode->Parent->Kind == kPlaybackUnderrunKind) return false;
        TRef<IPlaylist> owner = GetNodeParentPlaylist(iNode);
        if (!owner) return false;
        const int index = owner->IndexOf(iNode->Item);
        if (index < 0) return false;
        oPlaylist = owner;
        oIndex = index + (iMode == TDropMode::dmBelow ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

void TPlaybackTreeView::MoveSelection(const TRef<IPlaylist>& iTarget, int iIndex) {
    if (!iTarget) return;
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    const TRef<IPlaylist> owner = GetSelectionParentPlaylist();
    if (!owner || selection->GetCount() == 0) return;
    // A container never goes into itself: the drop would lose it.
    const int regionCount = fRegionNames ? fRegionNames->GetCount() : 1;
    for (int i = 0; i < selection->GetCount(); ++i)
        if (HoldsPlaylist(selection->GetItem(i), iTarget.Get(), regionCount)) return;
    // Where each item stood, to put it back when the insertion fails.
    struct TPlace {
        int Index;
        TRef<IInterface> Item;
        TRef<IInterface> Metadata;
    };
    std::vector<TPlace> places;
    // The selection's items first: its lock is not taken inside the owner's.
    std::vector<TRef<IInterface>> selected;
    for (int i = 0; i < selection->GetCount(); ++i)
        selected.emplace_back(selection->GetItem(i).Get());
    {
        TReadBracket read(*owner);
        for (const TRef<IInterface>& item : selected) {
            const int index = owner->IndexOf(item);
            if (index >= 0) places.push_back({index, item, owner->GetListItemMetadata(index)});
        }
    }
    std::sort(places.begin(), places.end(),
              [](const TPlace& a, const TPlace& b) { return a.Index < b.Index; });

    // The playback control's bracket first, as the engine takes it before
    // those of the playlists inside it; then the target's.
    TUpdateBracket control(*fControl);
    TUpdateBracket update(*iTarget);
    const int count = iTarget->GetCount();
    const int index = std::clamp(iIndex, 0, count);
    const TRef<IInterface> following = index < count ? iTarget->GetListItem(index) : nullptr;
    const TRef<IInterface> preceding = index > 0 ? iTarget->GetListItem(index - 1) : nullptr;
    TRef<IPlaylist> removed;
    DeletePlaylistSelection(removed);
    if (!removed || removed->GetCount() == 0) return;
    int newIndex = following ? iTarget->IndexOf(following) : -1;
    if (newIndex < 0 && preceding) {
        newIndex = iTarget->IndexOf(preceding);
        if (newIndex >= 0) ++newIndex;
    }
    try {
        if (newIndex < 0)
            iTarget->Append(removed, true);
        else
            iTarget->InsertList(newIndex, removed, true);
    } catch (...) {
        // The items that arrived go again; all go back where they stood.
        for (int i = 0; i < removed->GetCount(); ++i) {
            const int at = iTarget->IndexOf(removed->GetListItem(i));
            if (at >= 0) iTarget->Delete(at);
        }
        TUpdateBracket back(*owner);
        for (const TPlace& place : places) {
            if (removed->IndexOf(place.Item) < 0 || owner->IndexOf(place.Item) >= 0) continue;
            owner->InsertWithMetadata(std::min(place.Index, owner->GetCount()), place.Item, place.Metadata);
        }
        throw;
    }
}

void TPlaybackTreeView::InsertDroppedList(const TRef<IPlaylist>& iTarget, int iIndex,
                                          const TRef<IPlaylist>& iList, bool iAsContainer) {
    if (!iTarget || !iList) return;
    const TRef<IPlaylist> copy = Required<IPlaylist>(iList->Clone(true));
    if (!iAsContainer) {
        iTarget->InsertList(iIndex, copy, true);
        return;
    }
    const TRef<IPlaylist> wrapper = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
    const TRef<IContainerPlaylistItem> container = CreateContainerItem(*GetInstance(), copy, false);
    wrapper->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(container.Get())));
    iTarget->InsertList(iIndex, wrapper, true);
}

// ---- IDragDataProvider ---------------------------------------------------------

bool TPlaybackTreeView::SupportsDragData(const TGUID& iGUID) {
    return iGUID == IPlaylist::IID;
}

TRef<IInterface> TPlaybackTreeView::GetDragData(const TGUID& iGUID) {
    if (iGUID != IPlaylist::IID) throw Exception(kPlaybackInvalidDataType);
    return GetPlaylistSelection();
}

int TPlaybackTreeView::GetDragSourceLevel(const TRef<IInterface>& iObject) {
    const std::vector<TListTreeNode*> nodes = SelectedNodes();
    if (nodes.empty()) return -1;
    int level = 0;
    for (TListTreeNode* node = nodes.front(); node && node != Model().Root(); node = node->Parent, ++level) {
        TRef<IPlaylist> list;
        try {
            list = GetNodeParentPlaylist(node);
        } catch (const Exception&) {
            return -1;
        }
        if (SameObject(list.Get(), iObject.Get())) return level;
    }
    return -1;
}

// ---- Drag and drop ---------------------------------------------------------------

void TPlaybackTreeView::startDrag(Qt::DropActions) {
    GuardGuiCall([&] {
        const std::vector<TListTreeNode*> nodes = SelectedNodes();
        if (nodes.empty() || nodes.front()->Kind != kListNodeKind) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(new TDragSourceMimeData(this, this));
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    });
}

bool TPlaybackTreeView::GetDropPosition(TListTreeNode* iNode, TDropMode iMode, int& oIndex,
                                        TRef<IBaseList>& oList) {
    TRef<IPlaylist> target;
    const bool found = GetDropTarget(iNode, iMode, target, oIndex);
    oList = target;
    return found;
}

void TPlaybackTreeView::MoveSelection(const TRef<IBaseList>& iTarget, int iIndex) {
    MoveSelection(Supports<IPlaylist>(iTarget), iIndex);
}

void TPlaybackTreeView::DropData(const TRef<IPersistentList>& iTargetList, int iIndex,
                                 Qt::KeyboardModifiers iShift, const TRef<IPersistentList>& iData) {
    InsertDroppedList(Supports<IPlaylist>(iTargetList), iIndex, Supports<IPlaylist>(iData),
                      (iShift & Qt::ShiftModifier) != 0);
}

bool TPlaybackTreeView::DragOverForeign(const QMimeData& iData, TListTreeNode*, TDropMode) {
    // What comes from outside the program is decided at the drop.
    return DragDataProviderOf(&iData) == nullptr;
}

void TPlaybackTreeView::DropForeign(const QMimeData& iData, TListTreeNode* iNode, TDropMode iMode,
                                    Qt::KeyboardModifiers iShift) {
    if (DragDataProviderOf(&iData)) return;
    TRef<IPlaylist> target;
    int index = 0;
    if (!GetDropTarget(iNode, iMode, target, index)) return;
    // The program's own playlist format (another copy of it), else files.
    const uint16_t format = GetClipboardFormatID(kPlaylistClipboardFormat);
    TRef<IPlaylist> dropped;
    if (iData.hasFormat(ClipboardFormatMimeType(format))) {
        const TRef<IXMLDocument> document = ReadMimeDataXML(iData, format);
        dropped = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
        dropped->LoadFromXML(document->GetDocumentElement());
    } else if (iData.hasUrls()) {
        dropped = ImportDroppedFiles(GetInstance(), iData);
    }
    if (dropped && dropped->GetCount() > 0)
        InsertDroppedList(target, index, dropped, (iShift & Qt::ShiftModifier) != 0);
}

} // namespace korvandi
