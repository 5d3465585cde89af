#pragma once

// The text commands a playback control obeys, read into a plain value: the
// automation words for its playlist, its playlist words and the words for
// all players. The patterns are tried in a fixed order and the first that
// matches decides; a text that none matches is someone else's. Reading a
// command touches nothing: the playback control carries it out.

#include <optional>
#include <string>

#include "core/base/enums_player.h"

namespace korvandi {

enum class TPlaybackCommandKind : uint8_t {
    // None of the patterns matched: the command is not for this playlist.
    pckNone,
    // "AUTOMATION <n> <word>"; Word is none for a word automation does not know.
    pckAutomation,
    // "PLAYLIST <n> NEXT".
    pckAssistNext,
    // "PLAYLIST <n> SWAP <p1> <p2>": Player1 and Player2.
    pckSwap,
    // "PLAYLIST <n> OPTION <name> ON|OFF|ON/OFF": Option (none for a name no
    // switchable option has) and Switch.
    pckOption,
    // "PLAYLIST <n> CHECK".
    pckCheck,
    // "PLAYLIST <n> LOAD|INSERT|APPEND|ADDFILE|INSERTFILE <file>": File.
    pckLoad,
    pckInsert,
    pckAppend,
    pckAddFile,
    pckInsertFile,
    // "ALL PLAYERS <command>": PlayerCommand.
    pckAllPlayers,
};

enum class TAutomationWord : uint8_t { awOn, awOff, awOnOff, awPlay, awNext, awForceNext, awStop, awBreak };

enum class TOptionSwitch : uint8_t { osOn, osOff, osOnOff };

struct TPlaybackCommand {
    TPlaybackCommandKind Kind = TPlaybackCommandKind::pckNone;
    std::optional<TAutomationWord> Word;
    // Player numbers of a swap as indexes from 0; digits too many for an int
    // give an index no player has.
    int Player1 = -1;
    int Player2 = -1;
    std::optional<TPlaybackControlOption> Option;
    TOptionSwitch Switch = TOptionSwitch::osOn;
    // The file name as the command gives it, blanks and quotes kept.
    std::string File;
    TPlayerCommand PlayerCommand = pcNone;

    bool operator==(const TPlaybackCommand&) const = default;
};

// The switch word of an option command: "ON", "OFF" or "ON/OFF" (the
// patterns let no other word through).
TOptionSwitch OptionSwitchOf(const std::string& iWord);

class TPlaybackCommandParser {
public:
    // The commands of the playlist with index iIndex (from 0); commands
    // count playlists from 1.
    explicit TPlaybackCommandParser(int iIndex) : fNumber(iIndex + 1) {}

    TPlaybackCommand Parse(const std::string& iCommand) const;

    // The set after switching iOption as iSwitch asks.
    template <class S> static S Switched(S iOptions, typename S::TValue iOption, TOptionSwitch iSwitch) {
        const bool on = iSwitch == TOptionSwitch::osOn ||
                        (iSwitch == TOptionSwitch::osOnOff && !iOptions.Contains(iOption));
        on ? iOptions.Include(iOption) : iOptions.Exclude(iOption);
        return iOptions;
    }

private:
    int fNumber;
};

} // namespace korvandi
