#pragma once

// The commands of the on-air playlist view, from a person and from the
// remote controller. The context menu and the shortcuts: the playlist's
// commands (PFL, mix editor, mixdown, containers, load and save), the option
// menus of the playback control, the view and the progress bar, and the
// item commands (edit, mark as played, skip, recycle, item options, timing,
// mass edit, properties); built once with the view, and shown, hidden and
// checked for the selection and the options each time the menu opens. The
// text commands addressed to the view's playlist ("PLAYLIST n ..." for
// playlist n, the playback control's index + 1, and "PLAYER n-d LOAD").
// Owned by its view; what they run are the view's operations, and the
// playlist commands (mixdown, containers) its own.

#include <QKeySequence>

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/interface.h"

class QAction;
class QMenu;

namespace korvandi {

class TPlaybackTreeView;
class IPlaylist;
class IMixdownModule;
struct TListTreeNode;
enum class TViewCommandKind : uint8_t;

class TPlaybackViewCommands {
public:
    // What the mix editor commands ask the window for: the editor with the items.
    using TMixEditorRequestEvent = std::function<void(TPlaybackTreeView&, const TRef<IPlaylist>&)>;

    explicit TPlaybackViewCommands(TPlaybackTreeView& iView) : fView(iView) {}
    TPlaybackViewCommands(const TPlaybackViewCommands&) = delete;
    TPlaybackViewCommands& operator=(const TPlaybackViewCommands&) = delete;

    // The menu and the shortcuts, in its three parts.
    void Build();
    // The entries as the selection and the options stand, as the menu opens.
    void Update();
    // As the view's ExecuteCommand (playback_tree_view.h).
    bool Execute(const std::string& iCommand);
    void SetOnMixEditorRequest(TMixEditorRequestEvent iEvent) { fOnMixEditorRequest = std::move(iEvent); }

private:
    // A container (a hook container with iHook) of the selected items, inserted before the first of them.
    void InsertContainerOfSelection(bool iHook);
    // The mixdown module, or none when the program has none.
    TRef<IMixdownModule> MixdownModule();
    // The mixdown window for the items, when they are any and the module is there.
    void ShowMixdown(const TRef<IPlaylist>& iItems);
    void BuildPlaylistCommands(QMenu& iMenu);
    void BuildOptionMenus(QMenu& iMenu);
    void BuildItemCommands(QMenu& iMenu);
    QAction* AddCommand(QMenu& iMenu, const char* iCaption, std::function<void()> iHandler);
    void AddShortcut(QAction* iAction, QKeySequence iKey);
    void MoveFocusTo(TListTreeNode* iNode);
    // Where CURSOR UP and CURSOR DOWN move the focus from iFocused (none: no row).
    TListTreeNode* RowAbove(TListTreeNode* iFocused);
    TListTreeNode* RowBelow(TListTreeNode* iFocused);
    // The mix editor with the selection or a pair; false without the editor's module or a handler.
    bool RequestMixEditor(TViewCommandKind iKind);

    TPlaybackTreeView& fView;
    TMixEditorRequestEvent fOnMixEditorRequest;
    QAction* fMarkPlayedAction = nullptr;
    QAction* fSkipAction = nullptr;
    QAction* fRecycleAction = nullptr;
    QAction* fMixPreviousAction = nullptr;
    QAction* fMixSelectionAction = nullptr;
    QAction* fMixNextAction = nullptr;
    QAction* fMixdownSelectionAction = nullptr;
    QAction* fMixdownPlaylistAction = nullptr;
    QAction* fCreateContainerAction = nullptr;
    QAction* fCreateHookAction = nullptr;
    QAction* fAutomationAction = nullptr;
    QAction* fPFLAction = nullptr;
    QAction* fMassEditAction = nullptr;
    QAction* fPropertiesAction = nullptr;
    QMenu* fTimingMenu = nullptr;
    QMenu* fItemOptionsMenu = nullptr;
    QMenu* fGUIOptionsMenu = nullptr;
    QMenu* fProgressBarMenu = nullptr;
    QMenu* fControlOptionsMenu = nullptr;
};

} // namespace korvandi
