#include "gui/core_gui_module.h"

#include <fmt/format.h>

#include <iterator>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/contracts/playout_contracts.h"

namespace korvandi {

namespace {

// The words of the playlist view's display options, in their order.
constexpr const char* kPlaylistGUIOptionWords[] = {
    "ColumnHeaders",
    "Extended",
    "SwapArtistTitle",
    "Backtiming",
    "ShowPosition",
    "RampOverlay",
    "NearestRamp",
    "EOFWarningOverlay",
    "CommentButtons",
    "ExpandComments",
    "HidePlayedItems",
    "HidePlayedItemsTop",
    "Icons",
    "IconClickPFL",
    "PlayerColors",
    "PlayerName",
    "AlwaysShowDuration",
    "AlwaysShowRamp",
    "TruncateTime",
    "ScrollIntoView",
    "SpacebarAutomationNext",
    "EscapeAutomationBreak",
    "EscapeAutomationStop",
    "FixedItemColors",
    "BreakDuration",
    "Underruns",
    "ExpandContainers",
};
static_assert(std::size(kPlaylistGUIOptionWords) == 27);

// The words of a player window's display options, in their order.
constexpr const char* kPlayerOptionWords[] = {
    "TruncateTime",     "CueEditor",   "PFLSaveButtons",  "FlashEOFWarning",
    "ShowRampWhenIdle", "NearestRamp", "SwapArtistTitle", "ItemColor",
    "CueMode",          "Dragging",    "VolumeSlider",    "TransparentButtons",
};
static_assert(std::size(kPlayerOptionWords) == 12);

// The progress bar options a command switches: the first four (auto-hiding
// and ignoring the cart wall are not switched by command).
constexpr const char* kProgressBarOptionWords[] = {"Enabled", "Ramp", "Split", "NearestRamp"};

// The browser's words, by command index.
constexpr const char* kBrowserCommandWords[] = {
    "FOCUS",       "PREVIOUS",     "NEXT",   "CURSOR UP", "CURSOR DOWN",
    "CURSOR LEFT", "CURSOR RIGHT", "SELECT", "DESELECT",  "TOGGLE SELECT",
};

// The three lines that switch an option on, off and over.
void AddSwitch(IStrings& ioList, const std::string& iPrefix, const char* iWord) {
    for (const char* state : {"ON", "OFF", "ON/OFF"})
        ioList.Add(fmt::format("{} {} {}", iPrefix, iWord, state));
}

} // namespace

const TClassInfo TCoreGUIModule::ClassInfo = TClassInfo::Of<TCoreGUIModule>("TCoreGUIModule");

std::string TCoreGUIModule::GetDescription() {
    return Translate(kCoreGUIModuleDescription);
}

void TCoreGUIModule::Initialize() {
    TBaseModule::Initialize();
    // The windows of the common user interface register here as they come,
    // all with priority 0 and in the order their hosts offer them: dialogs,
    // the notification script plug-in, main window kinds, tool windows and
    // their dialogs, browser panes, configuration and control panel pages,
    // item pages, cue editors.
}

TRef<IStrings> TCoreGUIModule::GetCommandList() {
    TRef<IStrings> list = TStringsAdapter::CreateEmpty();
    const TRef<IEngineInfo> engine = GetInstance()->GetEngineInfo();
    const int playlists = engine ? engine->GetPlaybackControlCount() : 0;
    for (int p = 1; p <= playlists; ++p) {
        const std::string playlist = fmt::format("PLAYLIST {}", p);
        for (const char* word : kPlaylistGUIOptionWords)
            AddSwitch(*list, playlist + " GUIOPTION", word);
        for (const char* word : kProgressBarOptionWords)
            AddSwitch(*list, playlist + " PROGRESSBAR", word);
        const int players = engine->GetPlayerCount(p - 1);
        for (int k = 1; k <= players; ++k) {
            const std::string player = fmt::format("PLAYER {}-{}", p, k);
            list->Add(player + " LOAD");
            AddSwitch(*list, player, "EXTRAPFL");
            for (const char* word : kPlayerOptionWords)
                AddSwitch(*list, player + " GUIOPTION", word);
            for (const char* word : kProgressBarOptionWords)
                AddSwitch(*list, player + " PROGRESSBAR", word);
        }
    }
    for (const char* word : kBrowserCommandWords)
        list->Add(std::string("BROWSER ") + word);
    return list;
}

} // namespace korvandi
