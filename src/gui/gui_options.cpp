/*
 * Moves option sets between three forms: typed sets, on/off keys in the configuration and check
 * marks in list boxes. The common currency is a 32-bit mask in which bit i stands for the value
 * with ordinal i, and the header's set templates call the mask functions here with it. The text
 * tables give each value its key and caption, so their order must follow the enums. The rest fills
 * lists and combo boxes whose row numbers are ordinals too.
 */
#include "gui/gui_options.h"

#include <algorithm>
#include <cctype>

#include <QComboBox>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "gui/image_store.h"

namespace korvandi {

namespace {

// A row carries no ordinal, so a new value needs its row at the same place as in the enum. The
// first text is also the configuration key: changing it loses touch with settings already stored,
// while the caption can change freely.
constexpr TEnumValueText kMainFormOptions[] = {
    {"RememberPosition", "Remember window size and position"},
    {"StatusBar", "Show status bar"},
    {"SaveConfirmation", "Show save confirmation"},
    {"MinimizeToTray", "Minimize to tray"},
    {"OpenSavePlaylist", "Open and Save buttons apply to first playlist"},
    {"SmallIcons", "Use small icons"},
};

// These 27 values use bits 0 to 26 of a set of 32. The mask functions work in uint32_t, so 32
// values are the most a set can hold here.
constexpr TEnumValueText kPlaylistGUIOptions[] = {
    {"ColumnHeaders", "Show column headers"},
    {"Extended", "Extended display mode"},
    {"SwapArtistTitle", "Swap artist and title in extended display mode"},
    {"Backtiming", "Backtiming display"},
    {"ShowPosition", "Display remaining time and ramp for playing items"},
    {"RampOverlay", "Show ramp countdown overlay"},
    {"NearestRamp", "Show only nearest ramp"},
    {"EOFWarningOverlay", "Show EOF warning countdown overlay"},
    {"CommentButtons", "Show comment expand/collapse buttons"},
    {"ExpandComments", "Always expand comments"},
    {"HidePlayedItems", "Hide played items"},
    {"HidePlayedItemsTop", "Hide played items only if item is at top of playlist"},
    {"Icons", "Use playlist icons"},
    {"IconClickPFL", "Click on playlist icon toggles Extra PFL"},
    {"PlayerColors", "Use player colors"},
    {"PlayerName", "Show player name in any state"},
    {"AlwaysShowDuration", "Always show duration"},
    {"AlwaysShowRamp", "Always show ramp"},
    {"TruncateTime", "Auto-truncate time"},
    {"ScrollIntoView", "Automatically scroll to playing item"},
    {"SpacebarAutomationNext", "Spacebar triggers AUTOMATION NEXT"},
    {"EscapeAutomationBreak", "Escape triggers AUTOMATION BREAK"},
    {"EscapeAutomationStop", "Escape triggers AUTOMATION STOP"},
    {"FixedItemColors", "Item-specific colors have priority over skin.ini"},
    {"BreakDuration", "Show break duration"},
    {"Underruns", "Show underruns as separate rows"},
    {"ExpandContainers", "Expandable containers"},
};

constexpr TEnumValueText kControlBarOptions[] = {
    {"Visible", "Show control bar"},
    {"Bottom", "Position at bottom (default is at top)"},
    {"SeparateAutomationButtons", "Separate ASSIST/AUTO buttons"},
    {"AssistNextButton", "Show NEXT button in assist mode"},
    {"AutomationFlash", "AUTO button flashes while playing"},
    {"ShowEvents", "Show next event time box"},
    {"ShowDuration", "Show item count and duration boxes"},
};

constexpr TEnumValueText kCartwallEmbeddedOptions[] = {
    {"VisibleAtStartup", "Visible at startup"},
    {"AlwaysShowButton", "Show Cartwall button in toolbar"},
    {"StandaloneStretch", "Automatically stretch if no playlists are configured"},
};

constexpr TEnumValueText kCartwallWindowOptions[] = {
    {"OpenAtStartup", "Visible at startup"},
    {"AlwaysOnTop", "Always on top"},
    {"RememberPosition", "Remember window position and size"},
};

constexpr TEnumValueText kCartwallOptions[] = {
    {"Toolbar", "Show toolbar"},
    {"FavoritesDropDown", "Show favorites as a drop-down"},
    {"FavoritesTabs", "Show favorites as tabs"},
    {"FavoritesButtons", "Show favorites as buttons"},
};

// TruncateTime, NearestRamp and SwapArtistTitle are also keys in kPlaylistGUIOptions, and both
// sets are stored without a prefix. Only the category and section passed by the caller keep the
// two apart.
constexpr TEnumValueText kPlayerOptions[] = {
    {"TruncateTime", "Auto-truncate time"},
    {"CueEditor", "Show cue editor during PFL"},
    {"PFLSaveButtons", "Show save buttons in PFL cue dialog"},
    {"FlashEOFWarning", "Flash during EOF warning"},
    {"ShowRampWhenIdle", "Show ramp when idle"},
    {"NearestRamp", "Show only nearest ramp"},
    {"SwapArtistTitle", "Swap artist and title"},
    {"ItemColor", "Use item color when idle"},
    {"CueMode", "Use \"stutter\" mode while cueing"},
    {"Dragging", "Allow dragging"},
    {"VolumeSlider", "Show volume slider"},
    {"TransparentButtons", "Transparent buttons"},
};

// Every button reads "Show", its name and "button" in the check list.
constexpr TEnumValueText kPlayerButtons[] = {
    {"Start", "Show Start button"},       {"Stop", "Show Stop button"}, {"Pause", "Show Pause button"},
    {"Close", "Show Close button"},       {"PFL", "Show PFL button"},   {"Jump", "Show Jump button"},
    {"Loop", "Show Loop button"},         {"Hook", "Show Hook button"}, {"FadeOut", "Show Fade Out button"},
    {"Previous", "Show Previous button"}, {"Next", "Show Next button"}, {"Reset", "Show Reset button"},
};

// Just one of these is in force at a time, so the name itself is stored as the value instead of an
// on/off key for each row.
constexpr TEnumValueText kPlayerDisplayModes[] = {
    {"Elapsed", "Elapsed time"},
    {"Remain", "Remaining time"},
    {"Both", "Elapsed and remaining time"},
    {"Backtime", "Backtiming mode"},
};

constexpr TEnumValueText kProgressBarOptions[] = {
    {"Enabled", "Enable progress bar"},          {"Ramp", "Show ramp in progress bar"},
    {"Split", "Split progress bar during ramp"}, {"NearestRamp", "Show only nearest ramp"},
    {"AutoHide", "Auto-hide when inactive"},     {"IgnoreCartwall", "Ignore cartwall"},
};

constexpr TEnumValueText kWaveformOptions[] = {
    {"Visible", "Enable waveform display"},
    {"LiveUpdate", "Live update"},
    {"CurrentPositionLine", "Show current position as line"},
    {"CurrentPositionColor", "Show segment before current position using a different color"},
    {"CueData", "Show cue markers"},
    {"CueDataLabel", "Show cue marker labels"},
    {"CueDataPosition", "Show cue marker position"},
    {"FadeEnvelope", "Show fade envelope"},
    {"VolumeEnvelope", "Show volume envelope"},
    {"Timeline", "Show timeline"},
    {"Titles", "Show item titles"},
    {"Scrollbar", "Show scrollbar"},
};

constexpr TEnumValueText kCueEditorOptions[] = {
    {"Stutter", "Use \"stutter\" mode while cueing"},
};

constexpr TEnumValueText kBrowserOptions[] = {
    {"SaveWithDesktop", "Save within desktop files (.kvd)"},
    {"SaveWithTemplate", "Save within desktop templates (.kvt)"},
    {"KeepOpen", "Keep open when starting a new desktop"},
    {"AlwaysShowRecycleBin", "Always show Recycle Bin"},
    {"OldStyle", "Show panes as tabs"},
    {"ResizablePanes", "Allow stack of panes to be minimized"},
    {"FileDuration", "Show file durations (may be slow)"},
    {"DirectoryAutoUpdate", "Auto update folder contents"},
    {"SearchHistory", "Keep search history"},
    {"SearchAutoComplete", "Enable autocompletion for search history"},
};

// Rows with a single text have no caption of their own; the name serves as the font id.
constexpr TEnumValueText kPlayerFontCategories[] = {{"Name"}, {"Time"}, {"Title"}, {"Artist"}, {"State"}};

constexpr TEnumValueText kPlaylistFontCategories[] = {
    {"PlayerName"}, {"Backtiming"}, {"Title"},   {"Artist"},  {"Duration"},
    {"Ramp"},       {"Ending"},     {"Comment"}, {"Warning"},
};

constexpr TEnumValueText kShowItemColors[] = {{"Row"}, {"FirstColumn"}, {"Off"}};

// The declared size must equal the number of words: an extra word does not compile, but a missing
// one would leave a null pointer for BrowserCommandName to turn into a string.
constexpr const char* kBrowserCommands[kBrowserCommandCount] = {
    "FOCUS",       "PREVIOUS",     "NEXT",   "CURSOR UP", "CURSOR DOWN",
    "CURSOR LEFT", "CURSOR RIGHT", "SELECT", "DESELECT",  "TOGGLE SELECT",
};

constexpr const char* kTimeFormats[] = {"hh:n!n:ss", "hh:n!n:ss.u", "hh:n!n:ss.zzz",
                                        "hh:nn:ss",  "nn:s!s",      "nn:s!s.u"};

// Adapts PlayerButtonKey to TOptionKeyFunction, which takes a plain ordinal; a function taking the
// enum has a different pointer type and could not be passed.
std::string PlayerButtonKeyOf(unsigned iOrdinal) {
    return PlayerButtonKey(static_cast<TPlayerButton>(iOrdinal));
}

} // namespace

// Ties each enum to its table, which the name, caption and key functions depend on.
// TProgressBarOption is declared in another header, yet its rows live here, so a value added there
// needs a row in this file.
KORVANDI_ENUM_TEXTS(TMainFormOption, kMainFormOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TPlaylistGUIOption, kPlaylistGUIOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TControlBarOption, kControlBarOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TCartwallEmbeddedOption, kCartwallEmbeddedOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TCartwallWindowOption, kCartwallWindowOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TCartwallOption, kCartwallOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TPlayerOption, kPlayerOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TPlayerButton, kPlayerButtons, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TPlayerDisplayMode, kPlayerDisplayModes, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TProgressBarOption, kProgressBarOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TWaveformOption, kWaveformOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TCueEditorOption, kCueEditorOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TBrowserOption, kBrowserOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TPlayerFontCategory, kPlayerFontCategories)
KORVANDI_ENUM_TEXTS(TPlaylistFontCategory, kPlaylistFontCategories)
KORVANDI_ENUM_TEXTS(TShowItemColors, kShowItemColors)

namespace detail {

// Builds the mask from zero and asks the configuration about every value, handing over that
// value's bit of iDefaults as its default. With iDefaults 5 for the main window, RememberPosition
// and SaveConfirmation (bits 0 and 2) are asked with true, the others with false.
uint32_t ReadOnOffMask(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                       std::string_view iKeyPrefix, uint32_t iDefaults, int iCount, TOptionKeyFunction iKey) {
    uint32_t result = 0;
    for (int i = 0; i < iCount; ++i) {
        // The one is unsigned so that bit 31 can be reached; iCount must not exceed 32, since a
        // shift by the full width is undefined.
        const uint32_t bit = uint32_t{1} << i;
        if (iConfig.ReadOnOff(iCategory, iSection, std::string(iKeyPrefix) + iKey(i), (iDefaults & bit) != 0))
            result |= bit;
    }
    return result;
}

// A masked value that is not in iValues is written as off, not left out. With iMask 3 and iValues
// 2, key 0 is written off, key 1 on, and key 2 is not touched; bits of iValues outside the mask
// have no effect.
void WriteOnOffMask(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                    std::string_view iKeyPrefix, uint32_t iMask, uint32_t iValues, int iCount,
                    TOptionKeyFunction iKey) {
    for (int i = 0; i < iCount; ++i) {
        const uint32_t bit = uint32_t{1} << i;
        if (iMask & bit)
            iConfig.WriteOnOff(iCategory, iSection, std::string(iKeyPrefix) + iKey(i), (iValues & bit) != 0);
    }
}

// Runs two counters: i over the ordinals and item over the rows, which exist for masked values
// only. With iMask 13 (bits 0, 2, 3) and iValues 9 (bits 0, 3), rows 0, 1 and 2 become checked,
// unchecked and checked.
void MaskToCheckList(uint32_t iValues, uint32_t iMask, int iCount, QListWidget& iBox) {
    int item = 0;
    for (int i = 0; i < iCount; ++i) {
        const uint32_t bit = uint32_t{1} << i;
        // Skips before item is advanced, because a value outside the mask has no row; counting it
        // would shift every later mark.
        if (!(iMask & bit)) continue;
        // The row counter advances even when the box returns null for a missing row. Changing a
        // check state can make the box emit itemChanged, which matters to callers with a connected
        // slot.
        if (QListWidgetItem* entry = iBox.item(item++))
            entry->setCheckState(iValues & bit ? Qt::Checked : Qt::Unchecked);
    }
}

// The inverse of MaskToCheckList, and it needs the same mask to pair rows with values: with iMask
// 13 and rows 0 and 2 checked, the result is 9. Values outside the mask come back as off, so a
// caller must store the result over that mask or it would switch them off.
uint32_t CheckListToMask(const QListWidget& iBox, uint32_t iMask, int iCount) {
    uint32_t result = 0;
    int item = 0;
    for (int i = 0; i < iCount; ++i) {
        const uint32_t bit = uint32_t{1} << i;
        if (!(iMask & bit)) continue;
        // A missing row counts as off, and so does a partially checked one.
        if (const QListWidgetItem* entry = iBox.item(item++); entry && entry->checkState() == Qt::Checked)
            result |= bit;
    }
    return result;
}

} // namespace detail

// Derives the key from the button's name, so FadeOut is stored as "ShowFadeOutButton". Renaming a
// button in its table therefore changes its key and its image name as well.
std::string PlayerButtonKey(TPlayerButton iButton) {
    return "Show" + PlayerButtonName(iButton) + "Button";
}

std::string PlayerButtonImageName(TPlayerButton iButton) {
    std::string name = PlayerButtonName(iButton);
    // Taking the character as unsigned char matters: tolower is undefined for negative values
    // other than EOF. "FadeOut" becomes "fadeout".
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

TPlayerButtons ReadPlayerButtons(IConfiguration& iConfig, std::string_view iCategory,
                                 std::string_view iSection, TPlayerButtons iDefaults) {
    // The key function replaces the default NameKey, and WritePlayerButtons must pass the same
    // one, or stored buttons would not be found again.
    return ReadOptionSet(iConfig, iCategory, iSection, {}, iDefaults, &PlayerButtonKeyOf);
}

void WritePlayerButtons(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                        TPlayerButtons iMask, TPlayerButtons iValues) {
    WriteOptionSet(iConfig, iCategory, iSection, {}, iMask, iValues, &PlayerButtonKeyOf);
}

TPlayerDisplayMode ReadPlayerDisplayMode(IConfiguration& iConfig, std::string_view iCategory,
                                         std::string_view iSection, TPlayerDisplayMode iDefault,
                                         std::string_view iKey) {
    return StrToEnum(iConfig.ReadString(iCategory, iSection, iKey, ""), iDefault);
}

void WritePlayerDisplayMode(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                            TPlayerDisplayMode iMode, std::string_view iKey) {
    // Stores the name, not the translated caption, so the entry can be read back whatever the
    // display language.
    iConfig.WriteString(iCategory, iSection, iKey, PlayerDisplayModeName(iMode));
}

std::string BrowserCommandName(int iIndex) {
    return iIndex >= 0 && iIndex < kBrowserCommandCount ? kBrowserCommands[iIndex] : "";
}

void FillTimeFormatList(QStringList& oList) {
    oList.clear();
    for (const char* format : kTimeFormats)
        oList << QString::fromLatin1(format);
}

// Offers every item type without a mask, so row i is ordinal i. CheckListToItemTypes relies on
// this; sorting or removing rows would assign marks to the wrong types.
void ItemTypesToCheckList(QListWidget& iBox, TPlaylistItemTypes iTypes) {
    iBox.clear();
    for (int i = 0; i < EnumCount<TPlaylistItemType>; ++i) {
        const auto type = static_cast<TPlaylistItemType>(i);
        // Passing the box as parent adds the item to it and gives it ownership, so the next clear
        // deletes the item.
        auto* item = new QListWidgetItem(
            QString::fromStdString(i == 0 ? _("Unknown/not set") : PlaylistItemTypeToDisplayName(type)),
            &iBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(iTypes.Contains(type) ? Qt::Checked : Qt::Unchecked);
    }
}

TPlaylistItemTypes CheckListToItemTypes(const QListWidget& iBox) {
    TPlaylistItemTypes result;
    // The smaller of both counts bounds the loop: a shorter box never yields a null item, and
    // surplus rows never become values outside the enum.
    for (int i = 0; i < std::min(iBox.count(), EnumCount<TPlaylistItemType>); ++i)
        if (iBox.item(i)->checkState() == Qt::Checked) result.Include(static_cast<TPlaylistItemType>(i));
    return result;
}

namespace {

// Pairs image i with caption i, and the captions decide the number of rows, so row numbers stay
// equal to ordinals even if images run short; such rows get an empty icon. Clearing also loses the
// current choice, so callers select after filling.
void FillImageComboBox(QComboBox& iBox, const std::vector<QImage>& iImages,
                       const std::vector<std::string>& iCaptions) {
    iBox.clear();
    iBox.setIconSize(QSize(16, 16));
    for (size_t i = 0; i < iCaptions.size(); ++i)
        iBox.addItem(i < iImages.size() ? QIcon(QPixmap::fromImage(iImages[i])) : QIcon(),
                     QString::fromStdString(iCaptions[i]));
}

} // namespace

void FillTimingComboBox(QComboBox& iBox) {
    // The images are made once, on the first call, and kept for the program's life; the captions
    // are fetched anew on every call. The size 16 matches the icon size set in FillImageComboBox.
    static const std::vector<QImage> images = CreateTimingImageList(16);
    std::vector<std::string> captions;
    for (int i = 0; i < EnumCount<TTiming>; ++i)
        captions.push_back(TimingToDisplayName(static_cast<TTiming>(i)));
    FillImageComboBox(iBox, images, captions);
}

void FillItemTypeComboBox(QComboBox& iBox) {
    static const std::vector<QImage> images = CreateItemTypeImageList(16);
    std::vector<std::string> captions;
    // Ordinal 0 keeps its ordinary display name here, unlike in ItemTypesToCheckList, which gives
    // it a caption of its own.
    for (int i = 0; i < EnumCount<TPlaylistItemType>; ++i)
        captions.push_back(PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(i)));
    FillImageComboBox(iBox, images, captions);
}

} // namespace korvandi
