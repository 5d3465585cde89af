/*
 * Supplies the texts behind the player, playback and cart wall enumerations and builds the path of
 * a standard action list's file. A table has one row per enumerator in the order of the enum,
 * since the rows name no enumerator and only their position ties them to a value. The
 * KORVANDI_ENUM_TEXTS lines join each enum to its table, and the conversion helpers in the header
 * read the texts through that link. The path function uses the same name texts, so they also
 * decide which file belongs to a list.
 */
#include "core/base/enums_player.h"

#include "platform/platform.h"

namespace korvandi {

namespace {

// Row n belongs to the state with ordinal n: psPaused is 7 and takes the eighth entry, "Paused". A
// state inserted in the enum needs its row at the same place, or the states after it take a
// neighbour's name.
constexpr TEnumValueText kPlayerStates[] = {
    {"Empty"},   {"Loading"}, {"Loaded"},   {"Playing"}, {"Fading"},  {"EOF"},      {"Error"},    {"Paused"},
    {"Stopped"}, {"PFL"},     {"FlashEOF"}, {"Next"},    {"History"}, {"Overflow"}, {"Underrun"}, {"Region"},
};

// Shares words with the player states but not their positions: "Paused" is entry 3 here and entry
// 7 above, so an ordinal of one enum must not be used with the other.
constexpr TEnumValueText kPlaybackStates[] = {{"None"},   {"Buffered"}, {"Playing"}, {"Paused"},
                                              {"Fading"}, {"EOF"},      {"Error"}};

// The command words are the same in every language; only "(none)" is translated.
constexpr TEnumValueText kPlayerCommands[] = {
    {"None", "(none)"},
    {"Start", "START", 0, true},
    {"Pause", "PAUSE", 0, true},
    {"Stop", "STOP", 0, true},
    {"FadeOut", "FADEOUT", 0, true},
    {"StartPause", "START/PAUSE", 0, true},
    {"PauseStop", "PAUSE/STOP", 0, true},
    {"StartPauseStop", "START/PAUSE/STOP", 0, true},
    {"StartStop", "START/STOP", 0, true},
    {"StartFadeOut", "START/FADEOUT", 0, true},
    {"PFLOn", "PFL ON", 0, true},
    {"PFLOff", "PFL OFF", 0, true},
    {"PFLOnOff", "PFL ON/OFF", 0, true},
    {"Reset", "RESET", 0, true},
    {"Close", "CLOSE", 0, true},
    {"Next", "NEXT", 0, true},
    {"Previous", "PREVIOUS", 0, true},
};

// The first text is the name, the second the wording for display. These rows leave out the flag
// that the command words set, so their wording is not marked as the same in every language.
constexpr TEnumValueText kPlayerControlOptions[] = {
    {"AutoLoad", "Auto load in assist mode"},
    {"AutoLoadOnDemand", "Auto load on demand"},
    {"AutoLoadSingle", "Only auto-load if all other players are empty"},
    {"AutoUnloadSTOP", "Auto close on STOP in assist mode"},
    {"AutoUnloadEOF", "Auto close at EOF in assist mode"},
    {"AutoStopOnEOF", "Auto rewind at EOF in assist mode"},
    {"AutoReleasePause", "Auto release PAUSE when other player is playing or started"},
    {"AutoPFLOff", "Auto PFL OFF on START"},
    {"AutoStopPFL", "Auto close PFL at EOF"},
    {"AutoFadeOut", "Auto fadeout at Fade Out marker in assist mode"},
    {"UseInAutomation", "Use in automation mode"},
    {"HistoryOnClose", "Move item to history when closing paused/EOF player"},
    {"HistoryOnCloseLoaded", "Move item to history when closing loaded player"},
    {"Logging", "Include in logging"},
    {"IndependentPFL", "Allow simultaneous playback and PFL"},
    {"PFLOutputPlayback", "Only use PFL audio device while player is playing"},
    {"IndependentPFLEndMon", "PFL during playback starts End Mon"},
    {"LoopAudio", "Loop audio"},
    {"HookMode", "Hook mode"},
    {"ResetLoop", "Switch off loop mode when player is closed"},
    {"ResetHook", "Switch off hook mode when player is closed"},
};

constexpr TEnumValueText kPlaybackControlOptions[] = {
    {"AllowAutomation", "Allow automation mode"},
    {"AutomationSinglePlayer", "Use only a single player in automation mode"},
    {"CleanUpHistory", "Move played items to Recycle Bin"},
    {"CleanUpHistoryTop", "Only move played items at the top of the playlist to Recycle Bin"},
    {"CleanUpNonPlayables", "Automatically mark non-playable items as played in assist mode"},
    {"SaveEvents", "Save event list contents in desktop files and templates (.kvd/.kvt)"},
    {"AutoSaveEvents", "Automatically save event list at shutdown"},
    {"UseRecycleBin", "Move deleted items into Recycle Bin"},
    {"HandleFixedTime", "Automatically jump to fixed time items in automation mode"},
    {"FixedTimeWaitHard", "Wait for hard fixed time items"},
    {"FixedTimeWaitSoft", "Wait for soft fixed time items"},
    {"LiveBacktiming", "Update backtiming with current time when idle"},
};

// Some names also occur among the player options at other ordinals: AutoPFLOff is 6 here and 7
// there. A name alone therefore does not tell which enum it belongs to.
constexpr TEnumValueText kCartwallControlOptions[] = {
    {"SaveWithDesktop", "Save cartwall content in desktop files (.kvd)"},
    {"SaveWithTemplate", "Save cartwall content in desktop templates (.kvt)"},
    {"KeepOpen", "Keep open when starting a new desktop"},
    {"Logging", "Include in logging"},
    {"IndependentPFL", "Allow simultaneous playback and PFL"},
    {"IndependentPFLEndMon", "PFL during playback starts End Mon"},
    {"AutoPFLOff", "Auto PFL OFF on START"},
    {"AutoFadeOut", "Auto fadeout at Fade Out marker"},
    {"ResetLoop", "Switch off loop mode when player is closed"},
    {"ResetHook", "Switch off hook mode when player is closed"},
};

// The names differ from the enumerators: ptOrdinaryPlayer is "Player" and ptCartPlayer is
// "Cartwall". Changing one changes the device mapping identifiers that contain it.
constexpr TEnumValueText kPlayerTypes[] = {{"Player"}, {"Cartwall"}, {"PFL"}, {"ErrorCheck"}};

// The first text becomes part of a file name, so renaming it makes the program look for another
// file. The second text is for display and can change freely.
constexpr TEnumValueText kStandardActionLists[] = {
    {"Menu", "Action Menu"},
    {"Startup", "After Startup"},
    {"Shutdown", "Before Shutdown"},
    {"PlaylistEmpty", "When playlist runs empty during automation"},
    {"OnAir", "When entering ON AIR mode"},
    {"OffAir", "When entering OFF AIR mode"},
    {"PFLOn", "When PFL output is started"},
    {"PFLOff", "When PFL output is stopped"},
};

constexpr TEnumValueText kRepositoryItems[] = {
    {"HookOpener", "Hook Opener"},
    {"HookSweeper", "Hook Sweeper"},
    {"HookCloser", "Hook Closer"},
};

constexpr const char* kConfigFolder = "config";
// Follows the list's name with no separator, so "OnAir" gives "OnAirActions.kva".
constexpr const char* kActionListFileSuffix = "Actions.kva";

} // namespace

// The three option enums also pass kUnknownOptionText; the other six leave that argument out.
KORVANDI_ENUM_TEXTS(TPlayerState, kPlayerStates)
KORVANDI_ENUM_TEXTS(TPlaybackState, kPlaybackStates)
KORVANDI_ENUM_TEXTS(TPlayerCommand, kPlayerCommands)
KORVANDI_ENUM_TEXTS(TPlayerControlOption, kPlayerControlOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TPlaybackControlOption, kPlaybackControlOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TCartwallControlOption, kCartwallControlOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TPlayerType, kPlayerTypes)
KORVANDI_ENUM_TEXTS(TStandardActionList, kStandardActionLists)
KORVANDI_ENUM_TEXTS(TRepositoryItem, kRepositoryItems)

std::string StandardActionListFileName(const std::string& iRootFolder, TStandardActionList iKind) {
    // The root may come with or without its trailing delimiter and gives the same path either way.
    // Only the string is built here; whether the folder or file exists is not checked.
    return IncludeTrailingPathDelimiter(iRootFolder) + kConfigFolder + PathDelim +
           StandardActionListToStr(iKind) + kActionListFileSuffix;
}

} // namespace korvandi
