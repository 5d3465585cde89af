// The text commands the on-air playlist view answers: "PLAYLIST n ..." for
// its playlist n (the playback control's index + 1) and "PLAYER n-d LOAD".

#include <QItemSelectionModel>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/base/enum_text.h"
#include "core/base/text.h"
#include "core/object/module.h"
#include "gui/gui_options.h"
#include "playlist/item_helpers.h"
#include "playout/gui/event_scheduler_hook.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/playback_view_command_parser.h"

namespace korvandi {

void SetItemTiming(IPlaylistItem& iItem, IPlaylistItemMetadata* iMetadata, TTiming iTiming) {
    // Only a change of timing fills in the fixed time: an item already hard at 00:00:00 keeps that
    // time when it is set to hard again. Without metadata there is no start to take, and the fixed
    // time stays 0.
    if ((iTiming == timHard || iTiming == timSoft) && iItem.GetTiming() != iTiming && iItem.GetFixTime() == 0 &&
        iMetadata) {
        const TDateTime start = iMetadata->GetStartTime(sttCalculated);
        // A fixed time is a time of day, so the whole days are cut off: a start of 45000.75 gives
        // 0.75, which is 18:00. It is set before the timing, so the item is not hard or soft at
        // midnight in between.
        if (start > 0) iItem.SetFixTime(start - std::floor(start));
    }
    iItem.SetTiming(iTiming);
}

// Does nothing for a null row, which is what RowAbove and RowBelow return for an empty list.
// Selecting with ClearAndSelect makes the new row the whole selection, so commands that work on
// the selection then act on this row alone.
void TPlaybackTreeView::MoveFocusTo(TListTreeNode* iNode) {
    if (!iNode || !selectionModel()) return;
    const QModelIndex index = Model().IndexOf(iNode);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

// True means the command was taken, not that something changed: moving the last item down or
// stepping the cursor in an empty list also returns true. False is left for texts that are not the
// view's and for conditions that fail, such as no focused item.
bool TPlaybackTreeView::ExecuteCommand(const std::string& iCommand) {
    if (!fControl) return false;
    const TViewCommand command = TPlaybackViewCommandParser(fControl->GetIndex()).Parse(iCommand);
    const TRef<IPlaylistItem> focusedItem = GetFocusedPlaylistItem();
    switch (command.Kind) {
    case TViewCommandKind::vckNone:
        return false;
    case TViewCommandKind::vckMoveDown:
    case TViewCommandKind::vckMoveUp: {
        if (!focusedItem) return false;
        // The index is the item's place in the playback control itself. With 5 items, index 4
        // cannot move down and index 0 cannot move up; an item that is not found (below 0) stays
        // put as well.
        const int i = fControl->IndexOf(focusedItem);
        if (command.Kind == TViewCommandKind::vckMoveDown && i >= 0 && i < fControl->GetCount() - 1)
            fControl->Move(i, i + 1);
        else if (command.Kind == TViewCommandKind::vckMoveUp && i > 0)
            fControl->Move(i, i - 1);
        return true;
    }
    case TViewCommandKind::vckCursorUp:
        MoveFocusTo(RowAbove(GetFocusedNode()));
        return true;
    case TViewCommandKind::vckCursorDown:
        setFocus(Qt::OtherFocusReason);
        MoveFocusTo(RowBelow(GetFocusedNode()));
        return true;
    case TViewCommandKind::vckDelete: {
        // The focused item is only the condition; what goes is the whole selection. The removed
        // items are let go when the case ends.
        if (!focusedItem) return false;
        TRef<IPlaylist> removed;
        DeletePlaylistSelection(removed);
        return true;
    }
    case TViewCommandKind::vckMarkAsPlayed:
        MarkSelectionAsPlayed();
        return true;
    case TViewCommandKind::vckRecycle:
        RecycleSelection();
        return true;
    case TViewCommandKind::vckRecycleAll:
        RecycleAll();
        return true;
    case TViewCommandKind::vckSkipToHere:
        SkipToSelection();
        return true;
    case TViewCommandKind::vckGUIOption:
        if (command.GUIOption)
            SetGUIOptions(TPlaybackCommandParser::Switched(fOptions, *command.GUIOption, command.Switch));
        return true;
    case TViewCommandKind::vckProgressBar:
        if (command.ProgressBarOption)
            SetProgressBarOptions(
                TPlaybackCommandParser::Switched(fProgressBarOptions, *command.ProgressBarOption, command.Switch));
        return true;
    case TViewCommandKind::vckPlayerLoad:
        // The player number comes from the command text, so it is checked against the player count
        // before GetPlayer uses it.
        if (!focusedItem || command.Player < 0 || command.Player >= fControl->GetPlayerCount()) return false;
        fControl->GetPlayer(command.Player)->Open(focusedItem, nullptr);
        return true;
    case TViewCommandKind::vckEdit:
        if (!focusedItem) return false;
        ShowFocusedItemProperties();
        return true;
    case TViewCommandKind::vckEvents:
        return focusedItem && ShowEventScheduler(this, fControl->GetIndex(), fControl->GetEventList(), GetInstance());
    case TViewCommandKind::vckExtraPFL:
        if (!focusedItem || !GetInstance()->GetFeatures().Contains(kfExtraPFL)) return false;
        ExtraPFL(command.Switch);
        return true;
    case TViewCommandKind::vckMixEditorSelection:
    case TViewCommandKind::vckMixEditorPrevious:
    case TViewCommandKind::vckMixEditorNext:
        return RequestMixEditor(command.Kind);
    }
    return false;
}

// Stays on one level where it can: the previous sibling is taken even when it is an open
// container, whose inner rows are skipped. From a container's first inner row it goes to the
// container, and the topmost row returns itself. Without a focused row it starts at the last
// top-level row.
TListTreeNode* TPlaybackTreeView::RowAbove(TListTreeNode* iFocused) {
    TListTreeNode* root = Model().Root();
    if (!iFocused) return root->Children.empty() ? nullptr : root->Children.back().get();
    if (iFocused->Row > 0) return iFocused->Parent->Children[iFocused->Row - 1].get();
    if (iFocused->Parent != root) return iFocused->Parent;
    return iFocused;
}

// Never enters a container's inner rows. After the last inner row comes the row below the
// container, looked for one level up only; if there is none, the focus stays. Without a focused
// row it starts at the first top-level row.
TListTreeNode* TPlaybackTreeView::RowBelow(TListTreeNode* iFocused) {
    TListTreeNode* root = Model().Root();
    if (!iFocused) return root->Children.empty() ? nullptr : root->Children.front().get();
    if (iFocused->Row + 1 < static_cast<int>(iFocused->Parent->Children.size()))
        return iFocused->Parent->Children[iFocused->Row + 1].get();
    if (TListTreeNode* parent = iFocused->Parent; parent != root) {
        if (parent->Row + 1 < static_cast<int>(parent->Parent->Children.size()))
            return parent->Parent->Children[parent->Row + 1].get();
    }
    return iFocused;
}

// Needs both a handler and a mix editor module, otherwise the command counts as not carried out.
bool TPlaybackTreeView::RequestMixEditor(TViewCommandKind iKind) {
    const bool mixEditor = fOnMixEditorRequest && GetInstance() && GetInstance()->GetModules() &&
                           FindModuleByInterface(*GetInstance(), IMixEditorModule::IID, false) != nullptr;
    if (!mixEditor) return false;
    if (iKind == TViewCommandKind::vckMixEditorSelection) {
        fOnMixEditorRequest(*this, GetPlaylistSelection());
        return true;
    }
    const TRef<IPlaylist> pair =
        iKind == TViewCommandKind::vckMixEditorPrevious ? GetThisAndPrevious() : GetThisAndNext();
    // An empty pair makes no request, yet the command still counts as carried out.
    if (pair->GetCount() > 0) fOnMixEditorRequest(*this, pair);
    return true;
}

} // namespace korvandi
