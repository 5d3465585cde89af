// The text commands a playback control obeys, carried out as the command
// parser reads them. Each takes the playlist's bracket for as long as it
// needs it.
//
// Commands that read files (LOAD, INSERT, APPEND, ADDFILE, INSERTFILE) hand
// the file to the playlist's reading thread (playlist_file_reader.h): a slow,
// large or unreachable file must stall neither the playlist and its players,
// which share its lock, nor this message thread, which starts the next item
// when one ends. Each read joins the list when it is finished, in the order
// the commands came, where the command would have put it at that moment;
// what was done, or why not, is logged then. The other words let failures
// pass to the dispatcher.

#include "core/base/system_log.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

inline constexpr const char* kNoErrorsFound = "No errors found.";
inline constexpr const char* kSomeItemsCausedErrors = "Some items caused errors.";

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
    case TPlaybackCommandKind::pckInsert:
    case TPlaybackCommandKind::pckAppend:
    case TPlaybackCommandKind::pckAddFile:
    case TPlaybackCommandKind::pckInsertFile:
        // Read on the reading thread; the items join the list in
        // the reader's JoinFinished, in the order the commands came.
        fFileReader->Queue(command.Kind, filename);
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
