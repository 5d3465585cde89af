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
// Owned by its view; what they run are the view's operations.

#include <QKeySequence>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QMenu;

namespace korvandi {

class TPlaybackTreeView;
struct TListTreeNode;
enum class TViewCommandKind : uint8_t;

class TPlaybackViewCommands {
public:
    explicit TPlaybackViewCommands(TPlaybackTreeView& iView) : fView(iView) {}
    TPlaybackViewCommands(const TPlaybackViewCommands&) = delete;
    TPlaybackViewCommands& operator=(const TPlaybackViewCommands&) = delete;

    // The menu and the shortcuts, in its three parts.
    void Build();
    // The entries as the selection and the options stand, as the menu opens.
    void Update();
    // As the view's ExecuteCommand (playback_tree_view.h).
    bool Execute(const std::string& iCommand);

private:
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
