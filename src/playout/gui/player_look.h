#pragma once

// How a player window looks and words its time line: the state colours, the
// fonts, the button skins and their glyphs, the progress bar's colours, the
// frame colour, the button row's size, the margins, the XML layout's name,
// and the time formats of the window's section. Owned by its window, which
// has it read the "gui" keys and the subclass's skin sections. Runs on the
// GUI thread.

#include <QImage>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/base/enums_player.h"
#include "core/base/item_time.h"
#include "core/config/configuration.h"
#include "gui/gui_options.h"
#include "gui/progress_bar.h"

namespace korvandi {

class IInstanceData;
class TALButtonSkin;
class TALGraphicButton;

inline constexpr const char* kPlayerSkinValueError = "Invalid skin value %s in [%s]: %s";
inline constexpr const char* kNegativeMarginError = "Negative margin";
inline constexpr int kDefaultButtonSize = 38;

// What the time line shows, read once inside the player's bracket.
struct TPlayerTimeCopy {
    bool Shown = false;
    TTimeValue Position = 0;
    bool Ramp = false;
    TRampTimeSource RampSource;
    TTimeValue End = 0;
    TPlayerDisplayMode Mode = dmRemain;
    TDateTime Now = 0;
};

class TPlayerLook {
public:
    using TStateFonts = std::array<TFontDesc, EnumCount<TPlayerState>>;

    // Skin values that cannot be used go to iInstance's log.
    explicit TPlayerLook(IInstanceData& iInstance);
    ~TPlayerLook();
    TPlayerLook(const TPlayerLook&) = delete;
    TPlayerLook& operator=(const TPlayerLook&) = delete;

    // The time formats and the ramp's prefix of the window's section, the
    // ramp separator of "General".
    void ReadTexts(IConfiguration& iConfig, const std::string& iSection);
    // The look before the skin: the player's colour while it sounds, the
    // usual fonts, empty button skins.
    void SetDefaults(TColor iPlayerColor);
    // One font category's face and size in every state (style and colour stay).
    void SetDefaultFont(TPlayerFontCategory iCategory, const std::string& iName, int iSize);
    void SetButtonSize(int iSize) { fButtonSize = iSize; }
    // Reads the skin keys of the sections (the common one first); the
    // progress bar's and the waveform pane's heights come in as they stand
    // and go out as the skin sets them. A value the window cannot use goes
    // to the log with its key and its section, and its default stays.
    void LoadSkin(IConfiguration& iConfig, const std::vector<std::string>& iSections, int& ioProgressBarHeight,
                  int& ioWaveformHeight);
    // The buttons' glyphs at 0.8 of the row's height, normal and disabled.
    void LoadGlyphs();
    // A button drawn in its skin, pressed in or not.
    void ApplyButtonSkin(TALGraphicButton& iButton, TPlayerButton iWhich, bool iActive);

    // The time line for the copy with the position iAhead seconds further.
    std::string TimeText(const TPlayerTimeCopy& iCopy, TTimeValue iAhead, TPlayerOptions iOptions) const;

    TColor StateColor(TPlayerState iState) const { return fStateColors[iState]; }
    const TFontDesc& Font(TPlayerFontCategory iCategory, TPlayerState iState) const {
        return fFonts[iCategory][iState];
    }
    const TStateFonts& Fonts(TPlayerFontCategory iCategory) const { return fFonts[iCategory]; }
    const TProgressBarColors& ProgressBarColors() const { return fProgressBarColors; }
    TColor BorderColor() const { return fBorderColor; }
    const std::string& RampPrefix() const { return fRampPrefix; }
    int ButtonSize() const { return fButtonSize; }
    int ProgressBarMargin() const { return fProgressBarMargin; }
    int WaveformMargin() const { return fWaveformMargin; }
    const std::string& XMLLayout() const { return fXMLLayout; }
    // The least width of a button: its glyph with a margin each side for
    // its frame and a pixel of air, at most the row's height.
    int LeastButtonWidth() const;

private:
    void SkinError(const std::string& iKey, const std::string& iSection, const std::string& iText);

    IInstanceData& fInstance;
    std::string fTimeFormatRemain = "nn:ss";
    std::string fTimeFormatElapsed = "nn:ss";
    std::string fTimeFormatRamp = "ss";
    std::string fRampPrefix = "R ";
    std::string fRampSeparator = "/";
    std::array<TColor, EnumCount<TPlayerState>> fStateColors{};
    std::array<TStateFonts, EnumCount<TPlayerFontCategory>> fFonts;
    std::array<std::unique_ptr<TALButtonSkin>, EnumCount<TPlayerButton>> fSkins;
    std::vector<QImage> fGlyphs;
    std::vector<QImage> fDisabledGlyphs;
    TProgressBarColors fProgressBarColors;
    TColor fBorderColor = 0;
    int fButtonSize = kDefaultButtonSize;
    int fProgressBarMargin = 2;
    int fWaveformMargin = 2;
    std::string fXMLLayout;
};

} // namespace korvandi
