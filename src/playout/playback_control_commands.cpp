// The text commands a playback control obeys, carried out as the command
// parser reads them. Each takes the playlist's bracket for as long as it
// needs it.
//
// Commands that read files (LOAD, INSERT, APPEND, ADDFILE, INSERTFILE) build
// their playlist or item before they take the playlist's lock: a slow or
// unreachable file must not stall the playlist and its players, which share
// that lock. They log what they did and catch every failure; the other words
// let failures pass to the dispatcher.

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/object/factory.h"
#include "playlist/formats/playlist_storage.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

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
    const TPlaybackCommand command = fCommandParser.Parse(iCommand);
    const std::string& filename = command.File;
    switch (command.Kind) {
    case TPlaybackCommandKind::pckNone:
        break;
    case TPlaybackCommandKind::pckAutomation: {
        TUpdateBracket bracket(*this);
        if (!command.Word) break;
        switch (*command.Word) {
        case TAutomationWord::awOn:
            SetAutomation(true);
            break;
        case TAutomationWord::awOff:
            SetAutomation(false);
            break;
        case TAutomationWord::awOnOff:
            SetAutomation(!GetAutomation());
            break;
        case TAutomationWord::awPlay:
            AutomationPlay();
            break;
        case TAutomationWord::awNext:
            AutomationNext();
            break;
        case TAutomationWord::awForceNext:
            AutomationForceNext();
            break;
        case TAutomationWord::awStop:
            AutomationStop();
            break;
        case TAutomationWord::awBreak:
            AutomationBreak();
            break;
        }
        break;
    }
    case TPlaybackCommandKind::pckAssistNext: {
        TUpdateBracket bracket(*this);
        AssistNext();
        break;
    }
    case TPlaybackCommandKind::pckSwap: {
        TUpdateBracket bracket(*this);
        SwapPlayers(command.Player1, command.Player2);
        break;
    }
    case TPlaybackCommandKind::pckOption: {
        TUpdateBracket bracket(*this);
        if (command.Option)
            SetOptions(TPlaybackCommandParser::Switched(GetOptions(), *command.Option, command.Switch));
        break;
    }
    case TPlaybackCommandKind::pckCheck: {
        TUpdateBracket bracket(*this);
        if (ErrorCheck())
            SystemLog(lcInfo, kNoErrorsFound);
        else
            SystemLogError(kSomeItemsCausedErrors);
        break;
    }
    case TPlaybackCommandKind::pckLoad:
        // The playlist reads the whole file before it locks itself to
        // replace its content (items that busy players hold stay).
        LoggedFileCommand(filename, kLoaded, kErrorLoading, [&] { LoadFromFile(filename); });
        break;
    case TPlaybackCommandKind::pckInsert:
        LoggedFileCommand(filename, kInserted, kErrorInserting, [&] {
            TRef<IPlaylist> items = GetInstance()->GetFactory()->CreatePlaylistFromFile(filename);
            TUpdateBracket bracket(*this);
            InsertList(InsertionIndex(*this), items, true);
        });
        break;
    case TPlaybackCommandKind::pckAppend:
        LoggedFileCommand(filename, kAppended, kErrorAppending, [&] {
            TRef<IPlaylist> items = GetInstance()->GetFactory()->CreatePlaylistFromFile(filename);
            Append(items, true);
        });
        break;
    case TPlaybackCommandKind::pckAddFile:
        LoggedFileCommand(filename, kAdded, kErrorAdding, [&] {
            TRef<IPlaylistItem> item =
                GetInstance()->GetFactory()->CreatePlaylistItemFromFile(filename, TFileImportTasks::All());
            Add(item);
        });
        break;
    case TPlaybackCommandKind::pckInsertFile:
        LoggedFileCommand(filename, kInserted, kErrorInserting, [&] {
            TRef<IPlaylistItem> item =
                GetInstance()->GetFactory()->CreatePlaylistItemFromFile(filename, TFileImportTasks::All());
            TUpdateBracket bracket(*this);
            Insert(InsertionIndex(*this), item);
        });
        break;
    case TPlaybackCommandKind::pckAllPlayers: {
        TUpdateBracket bracket(*this);
        for (int p = 0; p < GetPlayerCount(); ++p)
            GetPlayer(p)->ExecutePlayerCommand(command.PlayerCommand);
        break;
    }
    }
}

} // namespace korvandi
