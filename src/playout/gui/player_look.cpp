/*
 * Holds the colours, fonts, button skins, sizes and text formats of a player window, and turns
 * copied player times into the text of the time line. Values are laid in layers: SetDefaults fills
 * everything and creates the button skins, then LoadSkin reads the configuration over it, with the
 * value already held as the fallback. LoadGlyphs comes after that, as the picture size follows
 * from the button size. A skin value that can't be read is logged and the loading goes on.
 */
#include "playout/gui/player_look.h"

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/time_value.h"
#include "core/instance/logger.h"
#include "gui/image_store.h"
#include "playout/gui/button_skin.h"

namespace korvandi {

namespace {

constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clGray = 0x808080;
constexpr TColor clBlack = 0x000000;
constexpr int kFontBold = 1;
constexpr const char* kSkinCategory = "skin";
constexpr const char* kGuiCategory = "gui";
// The room a button keeps each side of its glyph: its frame and a pixel of air.
constexpr int kButtonGlyphMargin = 2;

} // namespace

TPlayerLook::TPlayerLook(IInstanceData& iInstance) : fInstance(iInstance) {}

TPlayerLook::~TPlayerLook() = default;

// Each read passes the present value as its default, so a missing key changes nothing. The ramp
// separator comes from "General", not from iSection, so it is the same for all sections.
void TPlayerLook::ReadTexts(IConfiguration& iConfig, const std::string& iSection) {
    fRampPrefix = iConfig.ReadString(kGuiCategory, iSection, "RampPrefix", fRampPrefix);
    fTimeFormatRemain = iConfig.ReadString(kGuiCategory, iSection, "TimeFormatRemain", fTimeFormatRemain);
    fTimeFormatElapsed = iConfig.ReadString(kGuiCategory, iSection, "TimeFormatElapsed", fTimeFormatElapsed);
    fTimeFormatRamp = iConfig.ReadString(kGuiCategory, iSection, "TimeFormatRamp", fTimeFormatRamp);
    fRampSeparator = iConfig.ReadString(kGuiCategory, "General", "RampSeparator", fRampSeparator);
}

// Sets every state's colour and fonts, so that LoadSkin has a full set to fall back on. Playing,
// fading, EOF and PFL take the player's own colour.
void TPlayerLook::SetDefaults(TColor iPlayerColor) {
    fProgressBarColors = DefaultOnAirProgressBarColors();
    for (int s = 0; s < EnumCount<TPlayerState>; ++s) {
        const auto state = static_cast<TPlayerState>(s);
        fStateColors[s] = IsOneOf(state, {psPlaying, psFading, psEOF, psPFL})             ? iPlayerColor
                          : IsOneOf(state, {psHistory, psOverflow, psUnderrun, psRegion}) ? clBlack
                                                                                          : clBtnFace;
        fFonts[pfcName][s] = {"Arial", 48, 0, clBlack};
        fFonts[pfcState][s] = {"Arial Narrow", 20, 0, clBlack};
        fFonts[pfcTime][s] = {"Arial", 32, 0, clBlack};
        fFonts[pfcTitle][s] = {"Arial", 12, kFontBold, clBlack};
        fFonts[pfcArtist][s] = {"Arial", 12, kFontBold, clBlack};
    }
    fBorderColor = clGray;
    // New skins each time, which drops what an earlier LoadSkin put into them. LoadSkin and
    // ApplyButtonSkin use these pointers without a test, so they have to be filled first.
    for (std::unique_ptr<TALButtonSkin>& skin : fSkins)
        skin = std::make_unique<TALButtonSkin>();
}

// Changes name and size for all states of the category; style and colour stay. Called after
// LoadSkin it would overwrite the skin's fonts.
void TPlayerLook::SetDefaultFont(TPlayerFontCategory iCategory, const std::string& iName, int iSize) {
    for (TFontDesc& font : fFonts[iCategory]) {
        font.Name = iName;
        font.Size = iSize;
    }
}

// Reads the skin over the present values. Colours, button skins and fonts are each tried on their
// own, so one bad entry is logged and the rest still load. The two heights belong to the caller,
// who passes in the defaults and gets the results back.
void TPlayerLook::LoadSkin(IConfiguration& iConfig, const std::vector<std::string>& iSections,
                           int& ioProgressBarHeight, int& ioWaveformHeight) {
    // Errors are logged under the last section of the list, though the value may have come from
    // another one.
    const std::string where = iSections.empty() ? std::string() : iSections.back();
    const auto color = [&](const std::string& iKey, TColor iDefault) {
        try {
            return iConfig.ReadColorEx(kSkinCategory, iSections, iKey, iDefault);
        } catch (const std::exception& e) {
            SkinError(iKey, where, e.what());
            return iDefault;
        }
    };
    for (int s = 0; s < EnumCount<TPlayerState>; ++s)
        fStateColors[s] = color(EnumToStr(static_cast<TPlayerState>(s)) + "Color", fStateColors[s]);

    // The common "Button" prefix is read before the button's own, so settings for one button
    // override those for all. A failure in one prefix does not stop the other.
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        for (const std::string& prefix :
             {std::string("Button"), PlayerButtonName(static_cast<TPlayerButton>(b)) + "Button"}) {
            try {
                fSkins[b]->LoadFromConfig(iConfig, kSkinCategory, iSections, prefix);
            } catch (const std::exception& e) {
                SkinError(prefix, where, e.what());
            }
        }

    TProgressBarColors& bar = fProgressBarColors;
    const std::pair<const char*, TColor*> barKeys[] = {{"ProgressBarIdleColor", &bar.Idle},
                                                       {"ProgressBarBorderColor", &bar.Border},
                                                       {"ProgressBarIdleBorderColor", &bar.IdleBorder},
                                                       {"ProgressBarElapsedColor", &bar.Elapsed},
                                                       {"ProgressBarRemainColor", &bar.Remain},
                                                       {"ProgressBarOutroColor", &bar.Outro},
                                                       {"ProgressBarRamp1Color", &bar.Ramp1},
                                                       {"ProgressBarRamp2Color", &bar.Ramp2},
                                                       {"ProgressBarRamp3Color", &bar.Ramp3},
                                                       {"ProgressBarElapsedRampColor", &bar.ElapsedRamp}};
    for (const auto& [key, value] : barKeys)
        *value = color(key, *value);

    fBorderColor = color("BorderColor", fBorderColor);
    fRampPrefix = iConfig.ReadStringEx(kSkinCategory, iSections, "RampPrefix", fRampPrefix);

    for (int c = 0; c < EnumCount<TPlayerFontCategory>; ++c) {
        const std::string category = PlayerFontCategoryName(static_cast<TPlayerFontCategory>(c));
        for (int s = 0; s < EnumCount<TPlayerState>; ++s) {
            TFontDesc& font = fFonts[c][s];
            try {
                // The font for the whole category is read first and the state's own on top of it,
                // both into the same entry, so a state names only what differs.
                iConfig.ReadFontEx(kSkinCategory, iSections, category, font);
                iConfig.ReadFontEx(kSkinCategory, iSections, EnumToStr(static_cast<TPlayerState>(s)) + category,
                                   font);
            } catch (const std::exception& e) {
                SkinError(category + "Font", where, e.what());
            }
        }
    }

    // Reads the number as text, so that a missing key can be told from a bad one: an empty text
    // gives the default without an error. "12000" or a word is logged and gives the default; "-3"
    // does too, with a message of its own for margins. "0" is let through.
    const auto integer = [&](const std::string& iKey, int iDefault, bool iMargin) {
        const std::string text = iConfig.ReadStringEx(kSkinCategory, iSections, iKey, "");
        if (text.empty()) return iDefault;
        int32_t value = 0;
        if (!TryStrToInt(text, value) || value > 10000) {
            SkinError(iKey, where, fmt::sprintf(kInvalidIntegerText, text));
            return iDefault;
        }
        if (value < 0) {
            SkinError(iKey, where, iMargin ? kNegativeMarginError : fmt::sprintf(kInvalidIntegerText, text));
            return iDefault;
        }
        return static_cast<int>(value);
    };
    // A size of 0 passes the check above and is raised to 1 here.
    fButtonSize = std::max(1, integer("ButtonSize", fButtonSize, false));
    ioProgressBarHeight = integer("ProgressBarHeight", ioProgressBarHeight, false);
    fProgressBarMargin = integer("ProgressBarMargin", fProgressBarMargin, true);
    ioWaveformHeight = integer("WaveformHeight", ioWaveformHeight, false);
    fWaveformMargin = integer("WaveformMargin", fWaveformMargin, true);
    fXMLLayout = iConfig.ReadStringEx(kSkinCategory, iSections, "XMLLayout", fXMLLayout);
}

void TPlayerLook::SkinError(const std::string& iKey, const std::string& iSection, const std::string& iText) {
    InstanceLog(fInstance, lcError, fmt::sprintf(kPlayerSkinValueError, iKey, iSection, iText));
}

// Loads the button pictures at 0.8 of the button size: 40 gives 32, and 24 gives 19.2, rounded to
// 19. The names follow the order of TPlayerButton and both lists are filled from them, so a button
// has the same index in each. Run it again after fButtonSize changes.
void TPlayerLook::LoadGlyphs() {
    const int glyph = static_cast<int>(std::lround(0.8 * fButtonSize));
    std::vector<std::string> names;
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        names.push_back("button_" + PlayerButtonImageName(static_cast<TPlayerButton>(b)));
    fGlyphs = CreatePNGImageList(glyph, nullptr, names);
    fDisabledGlyphs.clear();
    for (const std::string& name : names) {
        QImage image = GetImage(name, glyph, false, true);
        fDisabledGlyphs.push_back(image);
    }
}

void TPlayerLook::ApplyButtonSkin(TALGraphicButton& iButton, TPlayerButton iWhich, bool iActive) {
    fSkins[iWhich]->ApplyToButton(iButton, iActive, &fGlyphs, &fDisabledGlyphs);
}

// The narrowest a button can get without cutting its picture, but never more than the button size.
// For size 40 the picture is 32 and the result 32 + 4 = 36; for size 10 it is 8 + 4 = 12, held to
// 10. The loaded pictures count too, as one may be wider than asked for.
int TPlayerLook::LeastButtonWidth() const {
    int glyph = static_cast<int>(std::lround(0.8 * fButtonSize));
    for (const QImage& image : fGlyphs)
        glyph = std::max(glyph, image.width());
    return std::min(fButtonSize, glyph + 2 * kButtonGlyphMargin);
}

// Works from the copy alone, so the player form can ask for the text as it will be iAhead seconds
// from now. Equal arguments give equal texts as long as the formats stay, and TimerTick's look
// ahead rests on that.
std::string TPlayerLook::TimeText(const TPlayerTimeCopy& iCopy, TTimeValue iAhead, TPlayerOptions iOptions) const {
    if (!iCopy.Shown) return {};
    const bool truncate = iOptions.Contains(poTruncateTime);
    const TTimeValue position = iCopy.Position + iAhead;
    if (iCopy.Ramp) {
        // A copy, because the ramp time has to be worked out for the shifted position and iCopy
        // must stay as it is for the next question.
        TRampTimeSource ramp = iCopy.RampSource;
        ramp.SourcePosition = position;
        const std::string countdown = FormatPlayerRampTime(ramp, fTimeFormatRamp, fRampSeparator, false, truncate,
                                                           iOptions.Contains(poNearestRamp));
        // A ramp countdown takes the place of the chosen mode. Once it comes back empty, the text
        // falls through to that mode.
        if (!countdown.empty()) return fRampPrefix + countdown;
    }
    const TTimeValue end = iCopy.End;
    switch (iCopy.Mode) {
    case dmElapsed:
        return "+" + FormatTimeValue(fTimeFormatElapsed, truncate, position);
    case dmRemain:
        return "-" + FormatTimeValue(fTimeFormatRemain, truncate, end - position);
    case dmBoth:
        return FormatTimeValue(fTimeFormatElapsed, truncate, position) + " / " +
               FormatTimeValue(fTimeFormatRemain, truncate, end - position);
    case dmBacktime:
        // Date values count in days, so the seconds left are divided by 86400. With the end at 200
        // s and the position at 80 s, 120 s are left, and a Now of 12:00:00 shows 12:02:00.
        return FormatDateTime("hh:nn:ss", iCopy.Now + (end - position) / 86400.0);
    }
    return {};
}

} // namespace korvandi
