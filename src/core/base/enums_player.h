/*
 * Fixes the ordinals of the player, playback, command, option and audio source enums, and offers
 * inline helpers that turn many of them into names or display texts. A helper passes its value to
 * EnumToStr or EnumToDisplayName, and the EnumTypeInfo overload for that enum leads to its text
 * table in the source file. Ordinals run from zero without gaps, which both the EnumCount values
 * and the row order of the tables rely on. Enums whose values can be combined also get a TSet
 * alias.
 */
#pragma once

// Enumerations of players, playlists, cart walls and audio sources, with
// their texts.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/base/enum_set.h"
#include "core/base/enum_text.h"

namespace korvandi {

// The uint8_t base makes a state one byte and lets it hold ordinals past psRegion, for instance
// after a cast from a number. The enumerators are unscoped, so the prefix is what keeps psPlaying
// apart from pbsPlaying and scsPlaying in the same namespace.
enum TPlayerState : uint8_t {
    psEmpty,
    psLoading,
    psLoaded,
    psPlaying,
    psFading,
    psEOF,
    psError,
    psPaused,
    psStopped,
    psPFL,
    psFlashEOF,
    psNext,
    psHistory,
    psOverflow,
    psUnderrun,
    psRegion,
};

// Compares from front to back and stops at the first match: psFading against {psPlaying, psFading}
// succeeds on the second comparison. An empty list gives false.
inline bool IsOneOf(TPlayerState iState, std::initializer_list<TPlayerState> iStates) {
    for (TPlayerState s : iStates)
        if (s == iState) return true;
    return false;
}

// One past the last enumerator: psRegion is 15, so the count is 16. A state appended after
// psRegion is not counted until this line names it instead.
template <> inline constexpr int EnumCount<TPlayerState> = psRegion + 1;

enum TPlaybackState : uint8_t { pbsNone, pbsBuffered, pbsPlaying, pbsPaused, pbsFading, pbsEOF, pbsError };
template <> inline constexpr int EnumCount<TPlaybackState> = pbsError + 1;

// Combined commands are values of their own, not sums of flags: pcStart is 1, pcPause is 2 and
// pcStartPause is 5. A test for pcStart therefore does not match pcStartPause.
enum TPlayerCommand : uint8_t {
    pcNone,
    pcStart,
    pcPause,
    pcStop,
    pcFadeOut,
    pcStartPause,
    pcPauseStop,
    pcStartPauseStop,
    pcStartStop,
    pcStartFadeOut,
    pcPFLOn,
    pcPFLOff,
    pcPFLOnOff,
    pcReset,
    pcClose,
    pcNext,
    pcPrevious,
};
template <> inline constexpr int EnumCount<TPlayerCommand> = pcPrevious + 1;

// Values are ordinals, not bit masks, so they are combined through TPlayerControlOptions and not
// with the | operator: poAutoLoadOnDemand | poAutoLoadSingle is 1 | 2 = 3, which is the ordinal of
// poAutoUnloadSTOP.
enum TPlayerControlOption : uint8_t {
    poAutoLoad,
    poAutoLoadOnDemand,
    poAutoLoadSingle,
    poAutoUnloadSTOP,
    poAutoUnloadEOF,
    poAutoStopOnEOF,
    poAutoReleasePause,
    poAutoPFLOff,
    poAutoStopPFL,
    poAutoFadeOut,
    poUseInAutomation,
    poHistoryOnClose,
    poHistoryOnCloseLoaded,
    poLogging,
    poIndependentPFL,
    poPFLOutputPlayback,
    poIndependentPFLEndMon,
    poLoopAudio,
    poHookMode,
    poResetLoop,
    poResetHook,
};
// poResetHook is 20, which makes 21 options. That is more than 16, so the set below is sized 32,
// where the playback and cart wall option sets have 16.
template <> inline constexpr int EnumCount<TPlayerControlOption> = poResetHook + 1;
using TPlayerControlOptions = TSet<TPlayerControlOption, 32>;

enum TPlaybackControlOption : uint8_t {
    plcoAllowAutomation,
    plcoAutomationSinglePlayer,
    plcoCleanUpHistory,
    plcoCleanUpHistoryTop,
    plcoCleanUpNonPlayables,
    plcoSaveEvents,
    plcoAutoSaveEvents,
    plcoUseRecycleBin,
    plcoHandleFixedTime,
    plcoFixedTimeWaitHard,
    plcoFixedTimeWaitSoft,
    plcoLiveBacktiming,
};
template <> inline constexpr int EnumCount<TPlaybackControlOption> = plcoLiveBacktiming + 1;
using TPlaybackControlOptions = TSet<TPlaybackControlOption, 16>;

enum TCartwallControlOption : uint8_t {
    cwcoSaveWithDesktop,
    cwcoSaveWithTemplate,
    cwcoKeepOpen,
    cwcoLogging,
    cwcoIndependentPFL,
    cwcoIndependentPFLEndMon,
    cwcoAutoPFLOff,
    cwcoAutoFadeOut,
    cwcoResetLoop,
    cwcoResetHook,
};
template <> inline constexpr int EnumCount<TCartwallControlOption> = cwcoResetHook + 1;
using TCartwallControlOptions = TSet<TCartwallControlOption, 16>;

// Its texts name players in device mapping identifiers.
enum TPlayerType : uint8_t { ptOrdinaryPlayer, ptCartPlayer, ptPFLPlayer, ptErrorCheck };
template <> inline constexpr int EnumCount<TPlayerType> = ptErrorCheck + 1;

// Each list lives in the config folder in a file named after its name text.
enum TStandardActionList : uint8_t {
    salMenu,
    salStartup,
    salShutdown,
    salPlaylistEmpty,
    salOnAir,
    salOffAir,
    salPFLOn,
    salPFLOff,
};
template <> inline constexpr int EnumCount<TStandardActionList> = salPFLOff + 1;

// Has texts but no named helper below, so its values are converted by calling EnumToStr or
// EnumToDisplayName directly.
enum TRepositoryItem : uint8_t { riHookOpener, riHookSweeper, riHookCloser };
template <> inline constexpr int EnumCount<TRepositoryItem> = riHookCloser + 1;

// Audio source enumerations without texts.
enum TAudioSourceOption : uint8_t { asoLogging, asoWorkActionLists };
template <> inline constexpr int EnumCount<TAudioSourceOption> = asoWorkActionLists + 1;
using TAudioSourceOptions = TSet<TAudioSourceOption, 8>;

enum TAudioSourceCapability : uint8_t { ascCueable, ascDynamicTitle, ascCueMode };
template <> inline constexpr int EnumCount<TAudioSourceCapability> = ascCueMode + 1;
using TAudioSourceCapabilities = TSet<TAudioSourceCapability, 8>;

enum TAudioDeviceCapability : uint8_t { asdMultiRegion };
template <> inline constexpr int EnumCount<TAudioDeviceCapability> = asdMultiRegion + 1;
using TAudioDeviceCapabilities = TSet<TAudioDeviceCapability, 8>;

// Ordinals differ from those of TPlaybackState: scsPlaying is 1 while pbsPlaying is 2. Going from
// one to the other takes a mapping by value, not a cast.
enum TSourceControlState : uint8_t { scsStopped, scsPlaying, scsPaused, scsFading, scsEOF };

// Logging and action lists also occur in TAudioSourceOption at other ordinals: scoLogging is 5 and
// asoLogging is 0, so the two option sets cannot be exchanged.
enum TSourceControlOption : uint8_t {
    scoAutoFadeOut,
    scoAutoCueOut,
    scoAutoRewind,
    scoHookMode,
    scoLoop,
    scoLogging,
    scoWorkActionLists,
};
template <> inline constexpr int EnumCount<TSourceControlOption> = scoWorkActionLists + 1;
using TSourceControlOptions = TSet<TSourceControlOption, 8>;

enum TPeakAnalyzerState : uint8_t { pasUninitialized, pasReady, pasError };

// The parameter has no name because its type alone picks the overload. One enum does not convert
// implicitly to another, so a TPlayerCommand cannot end up at the table of TPlayerState.
const TEnumTypeInfo& EnumTypeInfo(TPlayerState);
const TEnumTypeInfo& EnumTypeInfo(TPlaybackState);
const TEnumTypeInfo& EnumTypeInfo(TPlayerCommand);
const TEnumTypeInfo& EnumTypeInfo(TPlayerControlOption);
const TEnumTypeInfo& EnumTypeInfo(TPlaybackControlOption);
const TEnumTypeInfo& EnumTypeInfo(TCartwallControlOption);
const TEnumTypeInfo& EnumTypeInfo(TPlayerType);
const TEnumTypeInfo& EnumTypeInfo(TStandardActionList);
const TEnumTypeInfo& EnumTypeInfo(TRepositoryItem);

// Naming the enum in the signature makes the compiler reject a plain integer or a value of another
// enum, which the generic function could otherwise look up in the wrong table.
inline std::string PlayerStateToStr(TPlayerState v) {
    return EnumToStr(v);
}
inline std::string PlaybackStateToStr(TPlaybackState v) {
    return EnumToStr(v);
}
inline std::string PlayerCommandToStr(TPlayerCommand v) {
    return EnumToStr(v);
}
inline std::string PlayerControlOptionToStr(TPlayerControlOption v) {
    return EnumToStr(v);
}
inline std::string PlaybackControlOptionToStr(TPlaybackControlOption v) {
    return EnumToStr(v);
}
inline std::string CartwallControlOptionToStr(TCartwallControlOption v) {
    return EnumToStr(v);
}
// Gives the name that StandardActionListFileName puts into the file name, "OnAir" for salOnAir.
// The display name, "When entering ON AIR mode", does not lead to the file.
inline std::string StandardActionListToStr(TStandardActionList v) {
    return EnumToStr(v);
}
// "Player", "Cartwall", "PFL", "ErrorCheck"; "" for an ordinal outside the list.
inline std::string PlayerTypeToStr(TPlayerType v) {
    return EnumToStr(v);
}

// The command word ("START/PAUSE"): fixed in every language, only "(none)" is translated.
inline std::string PlayerCommandToDisplayName(TPlayerCommand v) {
    return EnumToDisplayName(v);
}
inline std::string PlayerControlOptionToDisplayName(TPlayerControlOption v) {
    return EnumToDisplayName(v);
}
inline std::string PlaybackControlOptionToDisplayName(TPlaybackControlOption v) {
    return EnumToDisplayName(v);
}
inline std::string StandardActionListToDisplayName(TStandardActionList v) {
    return EnumToDisplayName(v);
}

// The file of a standard action list: the instance's root folder, "config", the
// list's name text and "Actions.kva" (config/MenuActions.kva). Loading and saving
// the list needs the factory's action list class and belongs to the instance.
std::string StandardActionListFileName(const std::string& iRootFolder, TStandardActionList iKind);
// Logged as a warning when a list's file does not load: the file and the error's text.
inline constexpr const char* kActionListLoadErrorText = "Error loading %s: %s";

} // namespace korvandi
