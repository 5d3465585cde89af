/*
 * Declares the enumerations of playlist items together with the value counts, set types and
 * conversion functions built on them. An ordinal serves as the row of a text table and, where a
 * set type exists, as a bit of its mask. Since masks are stored, inserting or reordering
 * enumerators changes the meaning of existing data. The inline functions give the generic
 * templates a fixed type each and reach the tables through the EnumTypeInfo overloads, whose
 * definitions are in enums_item.cpp.
 */
#pragma once

// Enumerations of playlist items: kinds, states, options, timing and cue
// positions, with their texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/enum_set.h"
#include "core/base/enum_text.h"
#include "core/base/value_conversions.h"

namespace korvandi {

enum TPlaylistItemType : uint8_t {
    pitUnknown,
    pitMusic,
    pitVoice,
    pitNews,
    pitWeather,
    pitAdvertising,
    pitPackage,
    pitJingle,
    pitSound,
    pitEffect,
    pitTrailer,
    pitPromo,
    pitSponsorship,
    pitSweeper,
    pitDrop,
    pitStationID,
    pitBed,
    pitInstrumental,
    pitShow,
    pitStream,
    pitContainer,
    pitCommand,
    pitBreak,
    pitDummy,
    pitOther,
    pitCustom1,
    pitCustom2,
    pitCustom3,
    pitCustom4,
};
// The count is taken from the last enumerator, so a value added after it must be named here
// instead. At 29 values the 32-bit set has room for three more.
template <> inline constexpr int EnumCount<TPlaylistItemType> = pitCustom4 + 1;
using TPlaylistItemTypes = TSet<TPlaylistItemType, 32>;

enum TPlaylistItemState : uint8_t { pisNormal, pisPlaying, pisHistory };
template <> inline constexpr int EnumCount<TPlaylistItemState> = pisHistory + 1;

// Unscoped enumerators share the namespace, and TPlaylistItemCapability uses the same pic prefix,
// so a name may appear in only one of the two.
enum TPlaylistItemCategory : uint8_t {
    picFile,
    picStream,
    picBreak,
    picCommand,
    picContainer,
    picDummy,
    picOther
};
template <> inline constexpr int EnumCount<TPlaylistItemCategory> = picOther + 1;

// Eleven values need a 16-bit mask, in which pioLinked, ordinal 5, is 0x20 and pioExpandVariables,
// ordinal 10, is 0x400. A seventeenth value would require TSet<..., 32>, which a static_assert in
// TSet enforces.
enum TPlaylistItemOption : uint8_t {
    pioNoLogging,
    pioSkipInAutomation,
    pioFadeOutAll,
    pioAdjustTime,
    pioFadeOnStop,
    pioLinked,
    pioDontMoveToHistory,
    pioHourlyFixTime,
    pioNoPrebuffering,
    pioVBR,
    pioExpandVariables,
};
template <> inline constexpr int EnumCount<TPlaylistItemOption> = pioExpandVariables + 1;
using TPlaylistItemOptions = TSet<TPlaylistItemOption, 16>;

enum TPlaylistItemFlag : uint8_t { pifCustomized };
// Even a single value needs its count: both the set type and the table check in
// KORVANDI_ENUM_TEXTS compare against it.
template <> inline constexpr int EnumCount<TPlaylistItemFlag> = pifCustomized + 1;
using TPlaylistItemFlags = TSet<TPlaylistItemFlag, 8>;

enum TTiming : uint8_t { timNormal, timHard, timSoft, timBacktimed, timExcluded };
template <> inline constexpr int EnumCount<TTiming> = timExcluded + 1;

enum TAutoFillMethod : uint8_t { afmNone, afmSilence };
template <> inline constexpr int EnumCount<TAutoFillMethod> = afmSilence + 1;

// The order ties two tables in enums_item.cpp to this list, the texts and the categories; a new
// position needs a row in each.
enum TCuePositionType : uint8_t {
    ptCueIn,
    ptRamp1,
    ptRamp2,
    ptRamp3,
    ptHookIn,
    ptHookFade,
    ptHookOut,
    ptOutro,
    ptStartNext,
    ptFadeOut,
    ptCueOut,
    ptAnchor,
};
template <> inline constexpr int EnumCount<TCuePositionType> = ptAnchor + 1;
using TCuePositionTypes = TSet<TCuePositionType, 16>;

// Groups cue positions that share a marker colour, such as the three ramps. The order is that of
// the colour table.
enum TCuePositionCategory : uint8_t {
    cpcCueIn,
    cpcRamp,
    cpcHook,
    cpcOutro,
    cpcStartNext,
    cpcFadeOut,
    cpcCueOut,
    cpcMisc,
};
template <> inline constexpr int EnumCount<TCuePositionCategory> = cpcMisc + 1;

// Item enumerations without texts.
enum TStartTimeType : uint8_t { sttStarted, sttCalculated, sttReal, sttSinceLastBreak };
enum TCalculatedDurationType : uint8_t { cdtTotal, cdtRemaining, cdtUnderrun };
enum TCuePositionChangedDetail : uint8_t { cdCPValue, cdCPAlternatives };

// Has a set but no EnumTypeInfo, so the text templates do not compile for it; the same holds for
// the status flags and data parts below.
enum TPlaylistItemCapability : uint8_t {
    picPlayable,
    picCueable,
    picEditDuration,
    picAutoCue,
    picPersistentCueData,
};
template <> inline constexpr int EnumCount<TPlaylistItemCapability> = picPersistentCueData + 1;
using TPlaylistItemCapabilities = TSet<TPlaylistItemCapability, 8>;

// The ninth value, pisfRealtime, is bit 0x100, which is why this set takes 16 bits rather than 8.
enum TPlaylistItemStatusFlag : uint8_t {
    pisfInLinkChain,
    pisfError,
    pisfPrebufferError,
    pisfFixedStart,
    pisfFixedStartWait,
    pisfOverflow,
    pisfWasStarted,
    pisfPrebuffering,
    pisfRealtime,
};
template <> inline constexpr int EnumCount<TPlaylistItemStatusFlag> = pisfRealtime + 1;
using TPlaylistItemStatusFlags = TSet<TPlaylistItemStatusFlag, 16>;

// Parts of an item's XML; TPlaylistItemDataFilter selects which are written or read.
enum TPlaylistItemData : uint8_t {
    // Each part is one bit of the filter: pidArtist is 0x1 and pidTiming, ordinal 18, is 0x40000.
    pidArtist,
    pidTitle,
    pidDuration,
    pidItemType,
    pidFilename,
    pidAttributes,
    pidInlineData,
    pidDatabaseLink,
    pidComment,
    pidCueData,
    pidFadeDuration,
    pidAmplification,
    pidEndType,
    pidColor,
    pidIcon,
    pidPitch,
    pidTempo,
    pidExternalID,
    pidTiming,
};
template <> inline constexpr int EnumCount<TPlaylistItemData> = pidTiming + 1;
using TPlaylistItemDataFilter = TSet<TPlaylistItemData, 32>;

// The argument only selects the overload by its type, and its value is ignored. The templates find
// these by argument-dependent lookup, so they must stay in the namespace of the enumerations.
const TEnumTypeInfo& EnumTypeInfo(TPlaylistItemType);
const TEnumTypeInfo& EnumTypeInfo(TPlaylistItemState);
const TEnumTypeInfo& EnumTypeInfo(TPlaylistItemCategory);
const TEnumTypeInfo& EnumTypeInfo(TPlaylistItemOption);
const TEnumTypeInfo& EnumTypeInfo(TPlaylistItemFlag);
const TEnumTypeInfo& EnumTypeInfo(TTiming);
const TEnumTypeInfo& EnumTypeInfo(TAutoFillMethod);
const TEnumTypeInfo& EnumTypeInfo(TCuePositionType);

// An ordinal outside the table gives an empty string here and in the other name functions below.
inline std::string PlaylistItemTypeToStr(TPlaylistItemType v) {
    return EnumToStr(v);
}
inline std::string TimingToStr(TTiming v) {
    return EnumToStr(v);
}
inline std::string AutoFillMethodToStr(TAutoFillMethod v) {
    return EnumToStr(v);
}
inline std::string CuePositionTypeToStr(TCuePositionType v) {
    return EnumToStr(v);
}

// The match is exact, letter case included, and d is the answer for anything else: "Music" gives
// pitMusic, but "music" or an empty text gives d.
inline TPlaylistItemType StrToPlaylistItemType(std::string_view t, TPlaylistItemType d) {
    return StrToEnum(t, d);
}
inline TPlaylistItemState StrToPlaylistItemState(std::string_view t, TPlaylistItemState d) {
    return StrToEnum(t, d);
}
inline TTiming StrToTiming(std::string_view t, TTiming d) {
    return StrToEnum(t, d);
}
inline TAutoFillMethod StrToAutoFillMethod(std::string_view t, TAutoFillMethod d) {
    return StrToEnum(t, d);
}

// The result is translated and meant for the user; it must not be stored or passed to
// StrToPlaylistItemType, which knows only the name texts.
inline std::string PlaylistItemTypeToDisplayName(TPlaylistItemType v) {
    return EnumToDisplayName(v);
}
inline std::string PlaylistItemOptionToDisplayName(TPlaylistItemOption v) {
    return EnumToDisplayName(v);
}
inline std::string TimingToDisplayName(TTiming v) {
    return EnumToDisplayName(v);
}
inline std::string CuePositionTypeToDisplayName(TCuePositionType v) {
    return EnumToDisplayName(v);
}

// The name text in upper case (CUEIN, RAMP1 ...), used as a command word.
std::string CuePositionTypeToUpperStr(TCuePositionType iType);
// cpcMisc for an ordinal outside the list.
TCuePositionCategory GetCuePositionCategory(TCuePositionType iType);
// The marker colour of a category; black for an ordinal outside the list.
TColor GetCuePositionColor(TCuePositionCategory iCategory);

} // namespace korvandi
