// The text commands a playback control obeys: the automation words for its
// playlist, its playlist words and the words for all players. The patterns
// are tried in a fixed order and the first that matches decides; a text that
// none matches is someone else's.
//
// Commands that read files (LOAD, INSERT, APPEND, ADDFILE, INSERTFILE) build
// their playlist or item before they take the playlist's lock: a slow or
// unreachable file must not stall the playlist and its players, which share
// that lock. They log what they did and catch every failure; the other words
// let failures pass to the dispatcher.

#include <climits>
#include <cstdlib>

#include <fmt/printf.h>

#include "core/factory.h"
#include "core/korvandi_reg_expr.h"
#include "core/system_log.h"
#include "core/text.h"
#include "playlist/playlist_storage.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

inline constexpr const char* kAutomationPattern = "AUTOMATION\\s%d\\s(.+)$";
inline constexpr const char* kPlaylistPrefix = "^PLAYLIST %d ";
inline constexpr const char* kNextPattern = "NEXT";
inline constexpr const char* kSwapPattern = "SWAP\\s+(\\d+)\\s+(\\d+)";
inline constexpr const char* kOptionPattern = "OPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$";
inline constexpr const char* kCheckPattern = "CHECK$";
inline constexpr const char* kLoadPattern = "LOAD\\s+(.*)";
inline constexpr const char* kInsertPattern = "INSERT\\s+(.*)";
inline constexpr const char* kAppendPattern = "APPEND\\s+(.*)";
inline constexpr const char* kAddFilePattern = "ADDFILE\\s+(.*)";
inline constexpr const char* kInsertFilePattern = "INSERTFILE\\s+(.*)";
inline constexpr const char* kAllPlayersPrefix = "^ALL PLAYERS ";

inline constexpr const char* kWordOn = "ON";
inline constexpr const char* kWordOff = "OFF";
inline constexpr const char* kWordOnOff = "ON/OFF";
inline constexpr const char* kWordPlay = "PLAY";
inline constexpr const char* kWordNext = "NEXT";
inline constexpr const char* kWordForceNext = "FORCENEXT";
inline constexpr const char* kWordStop = "STOP";
inline constexpr const char* kWordBreak = "BREAK";

inline constexpr const char* kNoErrorsFound = "No errors found.";
inline constexpr const char* kSomeItemsCausedErrors = "Some items caused errors.";
inline constexpr const char* kLoaded = "Loaded %s";
inline constexpr const char* kErrorLoading = "Error loading %s: %s";
inline constexpr const char* kInserted = "Inserted %s";
inline constexpr const char* kErrorInserting = "Error inserting %s: %s";
inline constexpr const char* kAppended = "Appended %s";
inline constexpr const char* kErrorAppending = "Error appending %s: %s";
inline constexpr const char* kAdded = "Added %s";
inline constexpr const char* kErrorAdding = "Error adding %s: %s";

// A player number of a command, from 1, as an index from 0; digits too
// many for an int give an index no player has.
int PlayerIndexOf(const std::string& iDigits) {
    const long value = std::strtol(iDigits.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value) - 1;
}

// Where inserted items go: before the next player's item, after the loaded
// ones; the top when the next player holds an item that is not in the list.
int InsertionIndex(IPlaybackControl& iControl) {
    const int index = iControl.GetNextIndex();
    return index < 0 ? 0 : index;
}

// Runs iWork and logs iDone with the file name, or iFailed with the file
// name and the failure's message.
template <class F>
void LoggedFileCommand(const std::string& iFilename, const char* iDone, const char* iFailed, F&& iWork) {
    try {
        iWork();
    } catch (...) {
        SystemLogError(fmt::sprintf(iFailed, iFilename, FailureText()));
        return;
    }
    SystemLog(lcInfo, fmt::sprintf(iDone, iFilename));
}

} // namespace

void TPlaybackControl::ExecuteCommand(const std::string& iCommand) {
    TKorvandiRegExpr re;
    const int number = GetIndex() + 1;
    const std::string prefix = fmt::sprintf(kPlaylistPrefix, number);
    auto playlist = [&](const char* iRest) { return MatchRegExpr(re, prefix + iRest, iCommand); };

    if (MatchRegExpr(re, fmt::sprintf(kAutomationPattern, number), iCommand)) {
        TUpdateBracket bracket(*this);
        const std::string word = re.Match(1);
        if (word == kWordOn)
            SetAutomation(true);
        else if (word == kWordOff)
            SetAutomation(false);
        else if (word == kWordOnOff)
            SetAutomation(!GetAutomation());
        else if (word == kWordPlay)
            AutomationPlay();
        else if (word == kWordNext)
            AutomationNext();
        else if (word == kWordForceNext)
            AutomationForceNext();
        else if (word == kWordStop)
            AutomationStop();
        else if (word == kWordBreak)
            AutomationBreak();
    } else if (playlist(kNextPattern)) {
        TUpdateBracket bracket(*this);
        AssistNext();
    } else if (playlist(kSwapPattern)) {
        TUpdateBracket bracket(*this);
        SwapPlayers(PlayerIndexOf(re.Match(1)), PlayerIndexOf(re.Match(2)));
    } else if (playlist(kOptionPattern)) {
        TUpdateBracket bracket(*this);
        const std::string name = re.Match(1);
        const std::string action = re.Match(2);
        // Automation itself cannot be allowed or forbidden by command.
        for (int o = plcoAutomationSinglePlayer; o < EnumCount<TPlaybackControlOption>; ++o) {
            const auto option = static_cast<TPlaybackControlOption>(o);
            if (!SameText(PlaybackControlOptionToStr(option), name)) continue;
            TPlaybackControlOptions options = GetOptions();
            const bool on = action == kWordOn || (action == kWordOnOff && !options.Contains(option));
            on ? options.Include(option) : options.Exclude(option);
            SetOptions(options);
            break;
        }
    } else if (playlist(kCheckPattern)) {
        TUpdateBracket bracket(*this);
        if (ErrorCheck())
            SystemLog(lcInfo, kNoErrorsFound);
        else
            SystemLogError(kSomeItemsCausedErrors);
    } else if (playlist(kLoadPattern)) {
        // The playlist reads the whole file before it locks itself to
        // replace its content (items that busy players hold stay).
        const std::string filename = re.Match(1);
        LoggedFileCommand(filename, kLoaded, kErrorLoading, [&] { LoadFromFile(filename); });
    } else if (playlist(kInsertPattern)) {
        const std::string filename = re.Match(1);
        LoggedFileCommand(filename, kInserted, kErrorInserting, [&] {
            TRef<IPlaylist> items = GetInstance()->GetFactory()->CreatePlaylistFromFile(filename);
            TUpdateBracket bracket(*this);
            InsertList(InsertionIndex(*this), items, true);
        });
    } else if (playlist(kAppendPattern)) {
        const std::string filename = re.Match(1);
        LoggedFileCommand(filename, kAppended, kErrorAppending, [&] {
            TRef<IPlaylist> items = GetInstance()->GetFactory()->CreatePlaylistFromFile(filename);
            Append(items, true);
        });
    } else if (playlist(kAddFilePattern)) {
        const std::string filename = re.Match(1);
        LoggedFileCommand(filename, kAdded, kErrorAdding, [&] {
            TRef<IPlaylistItem> item =
                GetInstance()->GetFactory()->CreatePlaylistItemFromFile(filename, TFileImportTasks::All());
            Add(item);
        });
    } else if (playlist(kInsertFilePattern)) {
        const std::string filename = re.Match(1);
        LoggedFileCommand(filename, kInserted, kErrorInserting, [&] {
            TRef<IPlaylistItem> item =
                GetInstance()->GetFactory()->CreatePlaylistItemFromFile(filename, TFileImportTasks::All());
            TUpdateBracket bracket(*this);
            Insert(InsertionIndex(*this), item);
        });
    } else {
        for (int c = pcStart; c < EnumCount<TPlayerCommand>; ++c) {
            const auto command = static_cast<TPlayerCommand>(c);
            if (!MatchRegExpr(re, kAllPlayersPrefix + PlayerCommandToDisplayName(command) + "$", iCommand))
                continue;
            TUpdateBracket bracket(*this);
            for (int p = 0; p < GetPlayerCount(); ++p)
                GetPlayer(p)->ExecutePlayerCommand(command);
            return;
        }
    }
}

} // namespace korvandi
