// Feeds arbitrary bytes to the readers of skin values the way a skin file is
// read: the bytes are the "skin" category's INI file, and a player's button
// skins read their colours and fonts from its sections, with and without a
// button's prefix, as the player window does; every line is also a skin font
// command. A skin that was read writes its keys, and those read back to the
// same looks. The bytes are read twice: as they are, and with each
// line's first byte chosen among the skin's keys.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/value_conversions.h"
#include "core/config/ini_file_configuration.h"
#include "fuzz_support.h"
#include "gui/window_helpers.h"
#include "line_starts.h"
#include "playout/gui/button_skin.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kLineStarts[] = {
    "[Player]",         "[Cartwall]",          "ButtonColor=",          "ButtonActiveColor=",
    "ButtonBorderColor=", "ButtonInactiveHoverFont", "PlayButtonDisabledFont", "ButtonFontName=",
    "ButtonFontSize=",  "ButtonFontStyle=",    "ButtonFontColor=",      "ACTIVEFONTSIZE ",
    "PLAYINACTIVEFONTCOLOR #", "ACTIVEHOVERFONTNAME ", "",
};

// The same colours on screen (a system colour is written as its RGB value),
// the same fonts.
bool SameLooks(const TALButtonSkin& iA, const TALButtonSkin& iB) {
    for (int s = 0; s < kButtonStateCount; ++s) {
        const auto state = static_cast<TButtonState>(s);
        TFontDesc a = iA.GetFont(state), b = iB.GetFont(state);
        a.Color = ColorToRGB(a.Color);
        b.Color = ColorToRGB(b.Color);
        if (ColorToRGB(iA.GetColor(state)) != ColorToRGB(iB.GetColor(state)) ||
            ColorToRGB(iA.GetBorderColor(state)) != ColorToRGB(iB.GetBorderColor(state)) || !(a == b))
            return false;
    }
    return true;
}

void Check(std::string_view iBytes) {
    WriteBytes(RunFolder() + "skin.ini", iBytes);
    TIniFileConfiguration config(RunFolder());
    std::vector<std::string> sections = config.GetSections(kSkinCategory);
    if (sections.size() > 4) sections.resize(4);
    for (const char* prefix : {"Button", "PlayButton"}) {
        TALButtonSkin skin;
        try {
            skin.LoadFromConfig(config, kSkinCategory, sections, prefix);
        } catch (const EConvertError&) {
            // A malformed colour: the player window reports it with its key.
            continue;
        }
        for (size_t start = 0; start < iBytes.size();) {
            const size_t end = std::min(iBytes.find('\n', start), iBytes.size());
            skin.ParseSkinLines(iBytes.substr(start, end - start), prefix == std::string_view("Button") ? "" : "PLAY");
            start = end + 1;
        }
        skin.SaveToConfig(config, kSkinCategory, "Written", prefix);
        TALButtonSkin back;
        back.LoadFromConfig(config, kSkinCategory, {"Written"}, prefix);
        if (!SameLooks(skin, back)) Fail("a skin reads back other looks", iBytes);
    }
    config.EraseCategory(kSkinCategory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(bytes);
    Check(fuzz::WithLineStarts(bytes, kLineStarts, "\n"));
    return 0;
}
