// The text commands the on-air playlist view answers: "PLAYLIST n ..." for
// its playlist n (the playback control's index + 1) and "PLAYER n-d LOAD".

#include <QItemSelectionModel>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/base/enum_text.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/text.h"
#include "core/object/module.h"
#include "gui/gui_options.h"
#include "playlist/item_helpers.h"
#include "playout/gui/playback_tree_view.h"

namespace korvandi {

namespace {

std::string Upper(std::string iText) {
    std::transform(iText.begin(), iText.end(), iText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return iText;
}

// The enumeration value whose name without its lower-case prefix equals
// iName (both upper-cased), or -1.
template <class E> int FindOptionName(const std::string& iName) {
    const std::string wanted = Upper(iName);
    for (int value = 0; value < EnumCount<E>; ++value) {
        const std::string name = EnumToStr(static_cast<E>(value));
        size_t start = 0;
        while (start < name.size() && name[start] >= 'a' && name[start] <= 'z')
            ++start;
        if (Upper(name.substr(start)) == wanted) return value;
    }
    return -1;
}

template <class S> bool Switch(S& ioSet, int iValue, const std::string& iSwitch) {
    if (iValue < 0) return false;
    const auto value = static_cast<typename S::TValue>(iValue);
    if (iSwitch == "ON")
        ioSet.Include(value);
    else if (iSwitch == "OFF")
        ioSet.Exclude(value);
    else if (ioSet.Contains(value))
        ioSet.Exclude(value);
    else
        ioSet.Include(value);
    return true;
}

} // namespace

void SetItemTiming(IPlaylistItem& iItem, IPlaylistItemMetadata* iMetadata, TTiming iTiming) {
    if ((iTiming == timHard || iTiming == timSoft) && iItem.GetTiming() != iTiming && iItem.GetFixTime() == 0 &&
        iMetadata) {
        const TDateTime start = iMetadata->GetStartTime(sttCalculated);
        if (start > 0) iItem.SetFixTime(start - std::floor(start));
    }
    iItem.SetTiming(iTiming);
}

void TPlaybackTreeView::MoveFocusTo(TListTreeNode* iNode) {
    if (!iNode || !selectionModel()) return;
    const QModelIndex index = Model().IndexOf(iNode);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

bool TPlaybackTreeView::ExecuteCommand(const std::string& iCommand) {
    if (!fControl) return false;
    const std::string number = std::to_string(fControl->GetIndex() + 1);
    const std::string playlist = "^PLAYLIST " + number + " ";
    TKorvandiRegExpr re;
    const auto match = [&](const std::string& iPattern) {
        return MatchRegExpr(re, playlist + iPattern, iCommand);
    };
    TListTreeNode* focused = GetFocusedNode();
    const TRef<IPlaylistItem> focusedItem = GetFocusedPlaylistItem();

    if (match("MOVE DOWN$") && focusedItem) {
        const int i = fControl->IndexOf(focusedItem);
        if (i >= 0 && i < fControl->GetCount() - 1) fControl->Move(i, i + 1);
        return true;
    }
    if (match("MOVE UP$") && focusedItem) {
        const int i = fControl->IndexOf(focusedItem);
        if (i > 0) fControl->Move(i, i - 1);
        return true;
    }
    if (match("CURSOR UP$")) {
        TListTreeNode* root = Model().Root();
        TListTreeNode* next = nullptr;
        if (!focused) {
            if (!root->Children.empty()) next = root->Children.back().get();
        } else if (focused->Row > 0) {
            next = focused->Parent->Children[focused->Row - 1].get();
        } else if (focused->Parent != root) {
            next = focused->Parent;
        }
        MoveFocusTo(next ? next : focused);
        return true;
    }
    if (match("CURSOR DOWN$")) {
        setFocus(Qt::OtherFocusReason);
        TListTreeNode* root = Model().Root();
        TListTreeNode* next = nullptr;
        if (!focused) {
            if (!root->Children.empty()) next = root->Children.front().get();
        } else if (focused->Row + 1 < static_cast<int>(focused->Parent->Children.size())) {
            next = focused->Parent->Children[focused->Row + 1].get();
        } else if (TListTreeNode* parent = focused->Parent; parent != root) {
            if (parent->Row + 1 < static_cast<int>(parent->Parent->Children.size()))
                next = parent->Parent->Children[parent->Row + 1].get();
        }
        MoveFocusTo(next ? next : focused);
        return true;
    }
    if (match("DELETE$") && focusedItem) {
        TRef<IPlaylist> removed;
        DeletePlaylistSelection(removed);
        return true;
    }
    if (match("MARKASPLAYED$")) {
        MarkSelectionAsPlayed();
        return true;
    }
    if (match("RECYCLE$")) {
        RecycleSelection();
        return true;
    }
    if (match("RECYCLE ALL$")) {
        RecycleAll();
        return true;
    }
    if (match("SKIPTOHERE$")) {
        SkipToSelection();
        return true;
    }
    if (match("GUIOPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$")) {
        TPlaylistGUIOptions options = fOptions;
        if (Switch(options, FindOptionName<TPlaylistGUIOption>(re.Match(1)), re.Match(2)))
            SetGUIOptions(options);
        return true;
    }
    if (match("PROGRESSBAR\\s+(.*)\\s+(ON|OFF|ON/OFF)$")) {
        TProgressBarOptions options = fProgressBarOptions;
        if (Switch(options, FindOptionName<TProgressBarOption>(re.Match(1)), re.Match(2)))
            SetProgressBarOptions(options);
        return true;
    }
    if (MatchRegExpr(re, "^PLAYER " + number + "-(\\d) LOAD", iCommand) && focusedItem) {
        const int player = re.Match(1)[0] - '0';
        if (player < 1 || player > fControl->GetPlayerCount()) return false;
        fControl->GetPlayer(player - 1)->Open(focusedItem, nullptr);
        return true;
    }
    const bool mixEditor = fOnMixEditorRequest && GetInstance() && GetInstance()->GetModules() &&
                           FindModuleByInterface(*GetInstance(), IMixEditorModule::IID, false) != nullptr;
    if (match("MIXEDITOR SELECTION$") && mixEditor) {
        fOnMixEditorRequest(*this, GetPlaylistSelection());
        return true;
    }
    if (match("MIXEDITOR PREVIOUS$") && mixEditor) {
        if (const TRef<IPlaylist> pair = GetThisAndPrevious(); pair->GetCount() > 0)
            fOnMixEditorRequest(*this, pair);
        return true;
    }
    if (match("MIXEDITOR NEXT$") && mixEditor) {
        if (const TRef<IPlaylist> pair = GetThisAndNext(); pair->GetCount() > 0)
            fOnMixEditorRequest(*this, pair);
        return true;
    }
    return false;
}

} // namespace korvandi
