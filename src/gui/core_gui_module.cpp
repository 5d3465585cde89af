#include "gui/core_gui_module.h"

#include <fmt/format.h>

#include <string_view>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/contracts/playout_contracts.h"
#include "gui/gui_options.h"

namespace korvandi {

namespace {

// An option's name without its prefix ("plgoBacktiming" gives "Backtiming").
template <class E> std::string OptionWord(E iValue, std::string_view iPrefix) {
    std::string name = EnumToStr(iValue);
    return name.starts_with(iPrefix) ? name.substr(iPrefix.size()) : name;
}

// The progress bar options a command switches: the first four (auto-hiding
// and ignoring the cart wall are not switched by command).
constexpr int kSwitchedProgressBarOptions = 4;

// The three lines that switch an option on, off and over.
void AddSwitch(IStrings& ioList, const std::string& iPrefix, const std::string& iWord) {
    for (const char* state : {"ON", "OFF", "ON/OFF"})
        ioList.Add(fmt::format("{} {} {}", iPrefix, iWord, state));
}

void AddProgressBarSwitches(IStrings& ioList, const std::string& iOwner) {
    for (int o = 0; o < kSwitchedProgressBarOptions; ++o)
        AddSwitch(ioList, iOwner + " PROGRESSBAR", OptionWord(static_cast<TProgressBarOption>(o), "pbo"));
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
        for (int o = 0; o < EnumCount<TPlaylistGUIOption>; ++o)
            AddSwitch(*list, playlist + " GUIOPTION", OptionWord(static_cast<TPlaylistGUIOption>(o), "plgo"));
        AddProgressBarSwitches(*list, playlist);
        const int players = engine->GetPlayerCount(p - 1);
        for (int k = 1; k <= players; ++k) {
            const std::string player = fmt::format("PLAYER {}-{}", p, k);
            list->Add(player + " LOAD");
            AddSwitch(*list, player, "EXTRAPFL");
            for (int o = 0; o < EnumCount<TPlayerOption>; ++o)
                AddSwitch(*list, player + " GUIOPTION", OptionWord(static_cast<TPlayerOption>(o), "po"));
            AddProgressBarSwitches(*list, player);
        }
    }
    for (int c = 0; c < kBrowserCommandCount; ++c)
        list->Add("BROWSER " + BrowserCommandName(c));
    return list;
}

} // namespace korvandi
