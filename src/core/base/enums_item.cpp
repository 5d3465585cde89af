/*
 * Holds the text tables of the playlist item enumerations and the lookups from a cue position to
 * its category and from a category to its colour. The tables are plain arrays indexed by ordinal,
 * so their rows must follow the order of the enumerators in the header. KORVANDI_ENUM_TEXTS wraps
 * each text table in an EnumTypeInfo overload, through which the templates of enum_text.h reach
 * it. The compile-time checks compare lengths only: two swapped rows would still build, but would
 * change what names are written and how stored names are read.
 */
#include "core/base/enums_item.h"

namespace korvandi {

namespace {

// The first text is the untranslated name, the second the display text. The custom types share one
// catalogue key, and the number replaces %d after translation, so Custom2 shows as "Custom 2" in
// English.
constexpr TEnumValueText kPlaylistItemTypes[] = {
    {"Unknown", "(not set)"},
    {"Music", "Music"},
    {"Voice", "Voice Track"},
    {"News", "News"},
    {"Weather", "Weather"},
    {"Advertising", "Advertising"},
    {"Package", "Package"},
    {"Jingle", "Jingle"},
    {"Sound", "Sound"},
    {"Effect", "Sound Effect"},
    {"Trailer", "Trailer"},
    {"Promo", "Promo"},
    {"Sponsorship", "Sponsorship"},
    {"Sweeper", "Sweeper"},
    {"Drop", "Drop"},
    {"StationID", "Station ID"},
    {"Bed", "Bed"},
    {"Instrumental", "Instrumental"},
    {"Show", "Show"},
    {"Stream", "Stream"},
    {"Container", "Container"},
    {"Command", "Command"},
    {"Break", "Break"},
    {"Dummy", "Dummy"},
    {"Other", "Other"},
    {"Custom1", "Custom %d", 1},
    {"Custom2", "Custom %d", 2},
    {"Custom3", "Custom %d", 3},
    {"Custom4", "Custom %d", 4},
};

// These rows have no display text, so EnumToDisplayName answers an empty string for them.
constexpr TEnumValueText kPlaylistItemStates[] = {{"Normal"}, {"Playing"}, {"History"}};

constexpr TEnumValueText kPlaylistItemCategories[] = {{"File"},      {"Stream"}, {"Break"}, {"Command"},
                                                      {"Container"}, {"Dummy"},  {"Other"}};

constexpr TEnumValueText kPlaylistItemOptions[] = {
    {"NoLogging", "Exclude from logging"},
    {"SkipInAutomation", "Skip in automation mode"},
    {"FadeOutAll", "Fade out all other players in automation mode"},
    {"AdjustTime", "Set internal clock to fixed time when started"},
    {"FadeOnStop", "Always fade out on STOP"},
    {"Linked", "Linked to next item"},
    {"DontMoveToHistory", "Don't move to history"},
    {"HourlyFixTime", "Hourly fixed time"},
    {"NoPrebuffering", "Do not prebuffer"},
    {"VBR", "Extra handling for VBR files"},
    {"ExpandVariables", "Expand variables in URL/filename"},
};

constexpr TEnumValueText kPlaylistItemFlags[] = {{"Customized"}};

constexpr TEnumValueText kTimings[] = {
    {"Normal", "Normal"},
    {"Hard", "Hard fixed time"},
    {"Soft", "Soft fixed time"},
    {"Backtimed", "Backtimed"},
    {"Excluded", "Excluded from backtiming"},
};

constexpr TEnumValueText kAutoFillMethods[] = {{"None", "None"}, {"Silence", "Silence"}};

constexpr TEnumValueText kCuePositionTypes[] = {
    {"CueIn", "Cue In"},         {"Ramp1", "Ramp 1"},       {"Ramp2", "Ramp 2"},     {"Ramp3", "Ramp 3"},
    {"HookIn", "Hook In"},       {"HookFade", "Hook Fade"}, {"HookOut", "Hook Out"}, {"Outro", "Outro"},
    {"StartNext", "Start Next"}, {"FadeOut", "Fade Out"},   {"CueOut", "Cue Out"},   {"Anchor", "Anchor"},
};

// Parallel to TCuePositionType: ptRamp1 to ptRamp3, ordinals 1 to 3, all land in cpcRamp, and
// ptAnchor, the last, in cpcMisc.
constexpr TCuePositionCategory kCuePositionCategories[] = {
    cpcCueIn, cpcRamp,  cpcRamp,      cpcRamp,    cpcHook,   cpcHook,
    cpcHook,  cpcOutro, cpcStartNext, cpcFadeOut, cpcCueOut, cpcMisc,
};

constexpr TColor RGB(uint8_t iRed, uint8_t iGreen, uint8_t iBlue) {
    // Red goes into the lowest byte and blue into the third, so RGB(0xFF, 0x80, 0x40) is 0x4080FF.
    return static_cast<TColor>(iRed | iGreen << 8 | iBlue << 16);
}

constexpr TColor kCuePositionColors[] = {
    RGB(0x00, 0xFF, 0x00), // cpcCueIn
    RGB(0xFF, 0xFF, 0x00), // cpcRamp
    RGB(0xFF, 0x00, 0xFF), // cpcHook
    RGB(0x80, 0x80, 0x00), // cpcOutro
    RGB(0xC0, 0xDC, 0xC0), // cpcStartNext
    RGB(0xA6, 0xCA, 0xF0), // cpcFadeOut
    RGB(0xFF, 0x00, 0x00), // cpcCueOut
    RGB(0xFF, 0x80, 0x40), // cpcMisc
};

// A new cue position or category without its row here stops the build instead of silently taking
// the fallback of the lookups below.
static_assert(std::size(kCuePositionCategories) == EnumCount<TCuePositionType>);
static_assert(std::size(kCuePositionColors) == EnumCount<TCuePositionCategory>);

} // namespace

KORVANDI_ENUM_TEXTS(TPlaylistItemType, kPlaylistItemTypes)
KORVANDI_ENUM_TEXTS(TPlaylistItemState, kPlaylistItemStates)
KORVANDI_ENUM_TEXTS(TPlaylistItemCategory, kPlaylistItemCategories)
KORVANDI_ENUM_TEXTS(TPlaylistItemOption, kPlaylistItemOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TPlaylistItemFlag, kPlaylistItemFlags)
KORVANDI_ENUM_TEXTS(TTiming, kTimings)
KORVANDI_ENUM_TEXTS(TAutoFillMethod, kAutoFillMethods)
KORVANDI_ENUM_TEXTS(TCuePositionType, kCuePositionTypes)

std::string CuePositionTypeToUpperStr(TCuePositionType iType) {
    std::string text = CuePositionTypeToStr(iType);
    // Changes ASCII letters only, whatever the locale, so a command word is the same on every
    // system: HookFade becomes HOOKFADE.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TCuePositionCategory GetCuePositionCategory(TCuePositionType iType) {
    // An enumeration variable can hold a byte beyond its last enumerator, for instance after a
    // cast, so the index is checked before the table is read.
    return iType < std::size(kCuePositionCategories) ? kCuePositionCategories[iType] : cpcMisc;
}

TColor GetCuePositionColor(TCuePositionCategory iCategory) {
    return iCategory < std::size(kCuePositionColors) ? kCuePositionColors[iCategory] : 0;
}

} // namespace korvandi
