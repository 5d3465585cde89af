#pragma once

// The option sets of the on-air windows and their configuration pages (main
// window, playlist view, control bar, cart wall, players and their buttons,
// progress bar, waveform, cue editor, browser) and a few fixed word lists.
//
// A value's key is its name without its type's prefix (mfoStatusBar:
// "StatusBar"); a set is stored as one on/off key per value, optionally
// behind a key prefix, and moved to and from a check list (a QListWidget of
// checkable items) over a mask of the values a page offers. Captions are
// display texts: they go through the program's catalogue, and an ordinal
// outside its type reads "???". Which category, section and defaults a
// window uses is the window's business.

#include <cstdint>
#include <string>
#include <string_view>

#include <QStringList>

#include "core/base/enum_text.h"
#include "core/base/enums.h"
#include "gui/progress_bar_options.h"

class QComboBox;
class QListWidget;

namespace korvandi {

class IConfiguration;

enum TMainFormOption : uint8_t {
    mfoRememberPosition,
    mfoStatusBar,
    mfoSaveConfirmation,
    mfoMinimizeToTray,
    mfoOpenSavePlaylist,
    mfoSmallIcons,
};
template <> inline constexpr int EnumCount<TMainFormOption> = mfoSmallIcons + 1;
using TMainFormOptions = TSet<TMainFormOption, 8>;

enum TPlaylistGUIOption : uint8_t {
    plgoColumnHeaders,
    plgoExtended,
    plgoSwapArtistTitle,
    plgoBacktiming,
    plgoShowPosition,
    plgoRampOverlay,
    plgoNearestRamp,
    plgoEOFWarningOverlay,
    plgoCommentButtons,
    plgoExpandComments,
    plgoHidePlayedItems,
    plgoHidePlayedItemsTop,
    plgoIcons,
    plgoIconClickPFL,
    plgoPlayerColors,
    plgoPlayerName,
    plgoAlwaysShowDuration,
    plgoAlwaysShowRamp,
    plgoTruncateTime,
    plgoScrollIntoView,
    plgoSpacebarAutomationNext,
    plgoEscapeAutomationBreak,
    plgoEscapeAutomationStop,
    plgoFixedItemColors,
    plgoBreakDuration,
    plgoUnderruns,
    plgoExpandContainers,
};
template <> inline constexpr int EnumCount<TPlaylistGUIOption> = plgoExpandContainers + 1;
using TPlaylistGUIOptions = TSet<TPlaylistGUIOption, 32>;

enum TControlBarOption : uint8_t {
    cboVisible,
    cboBottom,
    cboSeparateAutomationButtons,
    cboAssistNextButton,
    cboAutomationFlash,
    cboShowEvents,
    cboShowDuration,
};
template <> inline constexpr int EnumCount<TControlBarOption> = cboShowDuration + 1;
using TControlBarOptions = TSet<TControlBarOption, 8>;

enum TCartwallEmbeddedOption : uint8_t {
    cweoVisibleAtStartup,
    cweoAlwaysShowButton,
    cweoStandaloneStretch,
};
template <> inline constexpr int EnumCount<TCartwallEmbeddedOption> = cweoStandaloneStretch + 1;
using TCartwallEmbeddedOptions = TSet<TCartwallEmbeddedOption, 8>;

enum TCartwallWindowOption : uint8_t {
    cwwoOpenAtStartup,
    cwwoAlwaysOnTop,
    cwwoRememberPosition,
};
template <> inline constexpr int EnumCount<TCartwallWindowOption> = cwwoRememberPosition + 1;
using TCartwallWindowOptions = TSet<TCartwallWindowOption, 8>;

enum TCartwallOption : uint8_t {
    cwoToolbar,
    cwoFavoritesDropDown,
    cwoFavoritesTabs,
    cwoFavoritesButtons,
};
template <> inline constexpr int EnumCount<TCartwallOption> = cwoFavoritesButtons + 1;
using TCartwallOptions = TSet<TCartwallOption, 8>;

enum TPlayerOption : uint8_t {
    poTruncateTime,
    poCueEditor,
    poPFLSaveButtons,
    poFlashEOFWarning,
    poShowRampWhenIdle,
    poNearestRamp,
    poSwapArtistTitle,
    poItemColor,
    poCueMode,
    poDragging,
    poVolumeSlider,
    poTransparentButtons,
};
template <> inline constexpr int EnumCount<TPlayerOption> = poTransparentButtons + 1;
using TPlayerOptions = TSet<TPlayerOption, 16>;

enum TPlayerButton : uint8_t {
    btnStart,
    btnStop,
    btnPause,
    btnClose,
    btnPFL,
    btnJump,
    btnLoop,
    btnHook,
    btnFadeOut,
    btnPrevious,
    btnNext,
    btnReset,
};
template <> inline constexpr int EnumCount<TPlayerButton> = btnReset + 1;
using TPlayerButtons = TSet<TPlayerButton, 16>;

// One value, stored as its name.
enum TPlayerDisplayMode : uint8_t { dmElapsed, dmRemain, dmBoth, dmBacktime };
template <> inline constexpr int EnumCount<TPlayerDisplayMode> = dmBacktime + 1;

enum TWaveformOption : uint8_t {
    woVisible,
    woLiveUpdate,
    woCurrentPositionLine,
    woCurrentPositionColor,
    woCueData,
    woCueDataLabel,
    woCueDataPosition,
    woFadeEnvelope,
    woVolumeEnvelope,
    woTimeline,
    woTitles,
    woScrollbar,
};
template <> inline constexpr int EnumCount<TWaveformOption> = woScrollbar + 1;
using TWaveformOptions = TSet<TWaveformOption, 16>;

enum TCueEditorOption : uint8_t { ceoStutter };
template <> inline constexpr int EnumCount<TCueEditorOption> = ceoStutter + 1;
using TCueEditorOptions = TSet<TCueEditorOption, 8>;

enum TBrowserOption : uint8_t {
    boSaveWithDesktop,
    boSaveWithTemplate,
    boKeepOpen,
    boAlwaysShowRecycleBin,
    boOldStyle,
    boResizablePanes,
    boFileDuration,
    boDirectoryAutoUpdate,
    boSearchHistory,
    boSearchAutoComplete,
};
template <> inline constexpr int EnumCount<TBrowserOption> = boSearchAutoComplete + 1;
using TBrowserOptions = TSet<TBrowserOption, 16>;

// The font ids of the configuration's font keys.
enum TPlayerFontCategory : uint8_t { pfcName, pfcTime, pfcTitle, pfcArtist, pfcState };
template <> inline constexpr int EnumCount<TPlayerFontCategory> = pfcState + 1;
enum TPlaylistFontCategory : uint8_t {
    plfcPlayerName,
    plfcBacktiming,
    plfcTitle,
    plfcArtist,
    plfcDuration,
    plfcRamp,
    plfcEnding,
    plfcComment,
    plfcWarning,
};
template <> inline constexpr int EnumCount<TPlaylistFontCategory> = plfcWarning + 1;

// Where a playlist view shows an item's own colour.
enum TShowItemColors : uint8_t { sicRow, sicFirstColumn, sicOff };
template <> inline constexpr int EnumCount<TShowItemColors> = sicOff + 1;

const TEnumTypeInfo& EnumTypeInfo(TMainFormOption);
const TEnumTypeInfo& EnumTypeInfo(TPlaylistGUIOption);
const TEnumTypeInfo& EnumTypeInfo(TControlBarOption);
const TEnumTypeInfo& EnumTypeInfo(TCartwallEmbeddedOption);
const TEnumTypeInfo& EnumTypeInfo(TCartwallWindowOption);
const TEnumTypeInfo& EnumTypeInfo(TCartwallOption);
const TEnumTypeInfo& EnumTypeInfo(TPlayerOption);
const TEnumTypeInfo& EnumTypeInfo(TPlayerButton);
const TEnumTypeInfo& EnumTypeInfo(TPlayerDisplayMode);
const TEnumTypeInfo& EnumTypeInfo(TProgressBarOption);
const TEnumTypeInfo& EnumTypeInfo(TWaveformOption);
const TEnumTypeInfo& EnumTypeInfo(TCueEditorOption);
const TEnumTypeInfo& EnumTypeInfo(TBrowserOption);
const TEnumTypeInfo& EnumTypeInfo(TPlayerFontCategory);
const TEnumTypeInfo& EnumTypeInfo(TPlaylistFontCategory);
const TEnumTypeInfo& EnumTypeInfo(TShowItemColors);

// ---- Reading, writing and check lists of any of the sets ----------------

namespace detail {
using TOptionKeyFunction = std::string (*)(unsigned iOrdinal);
uint32_t ReadOnOffMask(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                       std::string_view iKeyPrefix, uint32_t iDefaults, int iCount, TOptionKeyFunction iKey);
void WriteOnOffMask(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                    std::string_view iKeyPrefix, uint32_t iMask, uint32_t iValues, int iCount,
                    TOptionKeyFunction iKey);
void MaskToCheckList(uint32_t iValues, uint32_t iMask, int iCount, QListWidget& iBox);
uint32_t CheckListToMask(const QListWidget& iBox, uint32_t iMask, int iCount);
template <class E> std::string NameKey(unsigned iOrdinal) {
    return EnumToStr(static_cast<E>(iOrdinal));
}
} // namespace detail

// For each value in order: ReadOnOff(prefix + key, value in iDefaults).
template <class S>
S ReadOptionSet(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                std::string_view iKeyPrefix, S iDefaults,
                detail::TOptionKeyFunction iKey = &detail::NameKey<typename S::TValue>) {
    return S::FromMask(static_cast<typename S::TMask>(detail::ReadOnOffMask(
        iConfig, iCategory, iSection, iKeyPrefix, iDefaults.Mask(), EnumCount<typename S::TValue>, iKey)));
}
// WriteOnOff(prefix + key, value in iValues) for each value in iMask; the
// keys of the other values stay untouched.
template <class S>
void WriteOptionSet(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                    std::string_view iKeyPrefix, S iMask, S iValues,
                    detail::TOptionKeyFunction iKey = &detail::NameKey<typename S::TValue>) {
    detail::WriteOnOffMask(iConfig, iCategory, iSection, iKeyPrefix, iMask.Mask(), iValues.Mask(),
                           EnumCount<typename S::TValue>, iKey);
}
// The box holds the captions of the masked values in order (the caller
// fills it); item k, counted over the masked values, is checked when its
// value is in iValues. Items the box lacks are passed over.
template <class S> void OptionsToCheckList(S iValues, S iMask, QListWidget& iBox) {
    detail::MaskToCheckList(iValues.Mask(), iMask.Mask(), EnumCount<typename S::TValue>, iBox);
}
// The masked values whose item is checked.
template <class S> S CheckListToOptions(const QListWidget& iBox, S iMask) {
    return S::FromMask(static_cast<typename S::TMask>(
        detail::CheckListToMask(iBox, iMask.Mask(), EnumCount<typename S::TValue>)));
}

// ---- The sets under their own names --------------------------------------

#define KORVANDI_OPTION_TEXTS(Set, Value)                                                                    \
    inline std::string Set##Name(Value iValue) {                                                             \
        return EnumToStr(iValue);                                                                            \
    }                                                                                                        \
    inline std::string Set##Caption(Value iValue) {                                                          \
        return EnumToDisplayName(iValue);                                                                    \
    }

// Sets stored without key prefix, always written whole.
#define KORVANDI_PLAIN_OPTION_SET(Set, Value)                                                                \
    KORVANDI_OPTION_TEXTS(Set, Value)                                                                        \
    inline Value##s Read##Set##s(IConfiguration& iConfig, std::string_view iCategory,                        \
                                 std::string_view iSection, Value##s iDefaults) {                            \
        return ReadOptionSet(iConfig, iCategory, iSection, {}, iDefaults);                                   \
    }                                                                                                        \
    inline void Write##Set##s(IConfiguration& iConfig, std::string_view iCategory,                           \
                              std::string_view iSection, Value##s iValues) {                                 \
        WriteOptionSet(iConfig, iCategory, iSection, {}, Value##s::All(), iValues);                          \
    }

KORVANDI_PLAIN_OPTION_SET(MainFormOption, TMainFormOption)
KORVANDI_PLAIN_OPTION_SET(PlaylistGUIOption, TPlaylistGUIOption)
KORVANDI_PLAIN_OPTION_SET(ControlBarOption, TControlBarOption)
KORVANDI_PLAIN_OPTION_SET(CartwallEmbeddedOption, TCartwallEmbeddedOption)
KORVANDI_PLAIN_OPTION_SET(CartwallWindowOption, TCartwallWindowOption)
KORVANDI_PLAIN_OPTION_SET(CartwallOption, TCartwallOption)
KORVANDI_PLAIN_OPTION_SET(BrowserOption, TBrowserOption)

// Player options: no key prefix, written over a mask, with check lists.
KORVANDI_OPTION_TEXTS(PlayerOption, TPlayerOption)
inline TPlayerOptions ReadPlayerOptions(IConfiguration& iConfig, std::string_view iCategory,
                                        std::string_view iSection, TPlayerOptions iDefaults) {
    return ReadOptionSet(iConfig, iCategory, iSection, {}, iDefaults);
}
inline void WritePlayerOptions(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                               TPlayerOptions iMask, TPlayerOptions iValues) {
    WriteOptionSet(iConfig, iCategory, iSection, {}, iMask, iValues);
}
inline void PlayerOptionsToCheckList(TPlayerOptions iValues, TPlayerOptions iMask, QListWidget& iBox) {
    OptionsToCheckList(iValues, iMask, iBox);
}
inline TPlayerOptions CheckListToPlayerOptions(const QListWidget& iBox, TPlayerOptions iMask) {
    return CheckListToOptions(iBox, iMask);
}

// Player buttons: the name is "Start"..., the key "ShowStartButton", the
// picture the lower-case name used after "button_".
KORVANDI_OPTION_TEXTS(PlayerButton, TPlayerButton)
std::string PlayerButtonKey(TPlayerButton iButton);
std::string PlayerButtonImageName(TPlayerButton iButton);
TPlayerButtons ReadPlayerButtons(IConfiguration& iConfig, std::string_view iCategory,
                                 std::string_view iSection, TPlayerButtons iDefaults);
void WritePlayerButtons(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                        TPlayerButtons iMask, TPlayerButtons iValues);
inline void PlayerButtonsToCheckList(TPlayerButtons iValues, TPlayerButtons iMask, QListWidget& iBox) {
    OptionsToCheckList(iValues, iMask, iBox);
}
inline TPlayerButtons CheckListToPlayerButtons(const QListWidget& iBox, TPlayerButtons iMask) {
    return CheckListToOptions(iBox, iMask);
}

// Sets stored behind a key prefix, written over a mask, with check lists.
#define KORVANDI_PREFIXED_OPTION_SET(Set, Value)                                                             \
    KORVANDI_OPTION_TEXTS(Set, Value)                                                                        \
    inline Value##s Read##Set##s(IConfiguration& iConfig, std::string_view iCategory,                        \
                                 std::string_view iSection, std::string_view iKeyPrefix,                     \
                                 Value##s iDefaults) {                                                       \
        return ReadOptionSet(iConfig, iCategory, iSection, iKeyPrefix, iDefaults);                           \
    }                                                                                                        \
    inline void Write##Set##s(IConfiguration& iConfig, std::string_view iCategory,                           \
                              std::string_view iSection, std::string_view iKeyPrefix, Value##s iMask,        \
                              Value##s iValues) {                                                            \
        WriteOptionSet(iConfig, iCategory, iSection, iKeyPrefix, iMask, iValues);                            \
    }                                                                                                        \
    inline void Set##sToCheckList(Value##s iValues, Value##s iMask, QListWidget& iBox) {                     \
        OptionsToCheckList(iValues, iMask, iBox);                                                            \
    }                                                                                                        \
    inline Value##s CheckListTo##Set##s(const QListWidget& iBox, Value##s iMask) {                           \
        return CheckListToOptions(iBox, iMask);                                                              \
    }

KORVANDI_PREFIXED_OPTION_SET(ProgressBarOption, TProgressBarOption)
KORVANDI_PREFIXED_OPTION_SET(WaveformOption, TWaveformOption)
KORVANDI_PREFIXED_OPTION_SET(CueEditorOption, TCueEditorOption)

#undef KORVANDI_PREFIXED_OPTION_SET
#undef KORVANDI_PLAIN_OPTION_SET

// The display mode stored as its name under iKey; a text that is no mode's
// name exactly (letter case counts) gives iDefault.
KORVANDI_OPTION_TEXTS(PlayerDisplayMode, TPlayerDisplayMode)
#undef KORVANDI_OPTION_TEXTS
TPlayerDisplayMode ReadPlayerDisplayMode(IConfiguration& iConfig, std::string_view iCategory,
                                         std::string_view iSection, TPlayerDisplayMode iDefault,
                                         std::string_view iKey);
void WritePlayerDisplayMode(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                            TPlayerDisplayMode iMode, std::string_view iKey);

// The font ids ("Name", "PlayerName"...).
inline std::string PlayerFontCategoryName(TPlayerFontCategory iValue) {
    return EnumToStr(iValue);
}
inline std::string PlaylistFontCategoryName(TPlaylistFontCategory iValue) {
    return EnumToStr(iValue);
}

// The browser's remote command words by index 0 to 9 ("FOCUS" ... "TOGGLE
// SELECT"); "" outside.
inline constexpr int kBrowserCommandCount = 10;
std::string BrowserCommandName(int iIndex);

// The time formats offered for the time displays, in order: the list is
// cleared first.
void FillTimeFormatList(QStringList& oList);
// "Unknown/not set" and the display names of the other item types, checked
// when in iTypes; the box is cleared first.
void ItemTypesToCheckList(QListWidget& iBox, TPlaylistItemTypes iTypes);
TPlaylistItemTypes CheckListToItemTypes(const QListWidget& iBox);
// One item per timing or item type with its display name and its 16-pixel
// picture; the item's index is the value. The box is cleared first.
void FillTimingComboBox(QComboBox& iBox);
void FillItemTypeComboBox(QComboBox& iBox);

} // namespace korvandi
