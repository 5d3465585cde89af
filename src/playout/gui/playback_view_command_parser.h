#pragma once

// The text commands the on-air playlist view answers, read into a plain
// value: "PLAYLIST <n> <word>" for its playlist and "PLAYER <n>-<d> LOAD".
// The patterns are tried in a fixed order and the first that matches
// decides; a text none matches is someone else's (the playback control's
// own words among them). Reading a command touches nothing: the view
// carries it out.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/enums_player.h"
#include "gui/gui_options.h"
#include "gui/progress_bar_options.h"
#include "playout/playback_command_parser.h"

namespace korvandi {

enum class TViewCommandKind : uint8_t {
    // None of the patterns matched: the command is not for this view.
    vckNone,
    // "PLAYLIST <n> MOVE DOWN|MOVE UP": the focused item one place on or back.
    vckMoveDown,
    vckMoveUp,
    // "PLAYLIST <n> CURSOR UP|CURSOR DOWN": the focus one row back or on.
    vckCursorUp,
    vckCursorDown,
    // "PLAYLIST <n> DELETE|MARKASPLAYED|RECYCLE|RECYCLE ALL|SKIPTOHERE".
    vckDelete,
    vckMarkAsPlayed,
    vckRecycle,
    vckRecycleAll,
    vckSkipToHere,
    // "PLAYLIST <n> GUIOPTION <name> ON|OFF|ON/OFF": GUIOption (none for a
    // name no display option has) and Switch.
    vckGUIOption,
    // "PLAYLIST <n> PROGRESSBAR <name> ON|OFF|ON/OFF": ProgressBarOption
    // (none for a name no option has) and Switch.
    vckProgressBar,
    // "PLAYLIST <n> EDIT": the focused item's properties.
    vckEdit,
    // "PLAYLIST <n> EVENTS": the playlist's event scheduler.
    vckEvents,
    // "PLAYLIST <n> EXTRAPFL ON|OFF|ON/OFF": Switch.
    vckExtraPFL,
    // "PLAYER <n>-<d> LOAD": Player, the digit d as an index from 0.
    vckPlayerLoad,
    // "PLAYLIST <n> MIXEDITOR SELECTION|PREVIOUS|NEXT".
    vckMixEditorSelection,
    vckMixEditorPrevious,
    vckMixEditorNext,
};

struct TViewCommand {
    TViewCommandKind Kind = TViewCommandKind::vckNone;
    std::optional<TPlaylistGUIOption> GUIOption;
    std::optional<TProgressBarOption> ProgressBarOption;
    TOptionSwitch Switch = TOptionSwitch::osOn;
    // A player digit of LOAD as an index from 0 (-1 for the digit 0).
    int Player = -1;

    bool operator==(const TViewCommand&) const = default;
};

class TPlaybackViewCommandParser {
public:
    // The commands of the playlist with index iIndex (from 0); commands
    // count playlists from 1.
    explicit TPlaybackViewCommandParser(int iIndex) : fNumber(iIndex + 1) {}

    TViewCommand Parse(const std::string& iCommand) const;

private:
    int fNumber;
};

} // namespace korvandi
