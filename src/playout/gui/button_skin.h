#pragma once

// The look of the program's skinnable buttons (control bar, player buttons,
// screen object buttons, the encoder's LIVE button): a fill colour, a border
// colour and a font for each of five states, read from and written to the
// configuration, and the button widget that draws them.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QStaticText>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/configuration.h"

namespace korvandi {

enum TButtonState { bsInactive, bsInactiveHover, bsActive, bsActiveHover, bsDisabled };
inline constexpr int kButtonStateCount = 5;

// "Inactive", "InactiveHover", ... : the state's part of a configuration key.
std::string_view ButtonStateKeyName(TButtonState iState);
// "Inactive", "Hover", "Active", "Active+Hover", "Disabled" (translated by the caller).
std::string_view ButtonStateDisplayText(TButtonState iState);

// The largest font the windows draw, in points; a stored size beyond it (or
// below 1) is drawn at the nearest end of 1..kMaxFontPoints.
inline constexpr int kMaxFontPoints = 1000;
// |iPoints| held to 1..kMaxFontPoints.
int ClampFontPoints(int iPoints);
// Pixels of a font of |iPoints| points (at most kMaxFontPoints) on the
// screen, 96 dots per inch without one.
int PointsToPixels(int iPoints);

// A font of the store as a Qt font (name, points, style bits); the colour is not part of it.
QFont ToQFont(const TFontDesc& iFont);
// A Qt font in the store's terms, with the colour given.
TFontDesc FromQFont(const QFont& iFont, TColor iColor);

// One font command of a screen object or skin: iHead (anchored at the start,
// may be empty or a state's name such as "ACTIVE") followed by "FONTNAME"
// and the name, "FONTSIZE" and points, "FONTSTYLE" and the style bits or
// "FONTCOLOR" and "#RRGGBB". A size beyond what the windows draw is held to
// 1..kMaxFontPoints, a style to its four bits; a colour that does not
// convert keeps the font's. True when one of the four matched.
bool ExecuteFontCommand(std::string_view iText, std::string_view iHead, TFontDesc& ioFont);

// A button drawn as a filled rectangle with a one-pixel border, an optional
// glyph from an image list and its caption in its font colour. It tells its
// owner when the mouse enters or leaves, so the owner can apply its skin again.
class TALGraphicButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TALGraphicButton(QWidget* iParent = nullptr);

    void SetColor(const QColor& iColor);
    QColor GetColor() const { return fColor; }
    void SetBorderColor(const QColor& iColor);
    QColor GetBorderColor() const { return fBorderColor; }
    void SetFontColor(const QColor& iColor);
    QColor GetFontColor() const { return fFontColor; }
    // The glyph is image iIndex of the list; no list or an index out of range draws none.
    // The list must outlive its use by the button.
    void SetGlyphs(const std::vector<QImage>* iGlyphs);
    const std::vector<QImage>* GetGlyphs() const { return fGlyphs; }
    void SetImageIndex(int iIndex);
    int GetImageIndex() const { return fImageIndex; }
    bool IsMouseOver() const { return fMouseOver; }
    // A transparent button paints no fill: its parent shows through.
    void SetTransparent(bool iValue);

    QSize sizeHint() const override;
    // The font a caption is drawn in: the button's own, or smaller where the
    // caption would not fit in iRoom pixels (never below kMinCaptionPixels).
    static QFont FittingFont(const QFont& iFont, const QString& iCaption, int iRoom);
    static constexpr int kMinCaptionPixels = 8;

signals:
    // The mouse entered or left, or the button was enabled or disabled.
    void SkinStateChanged();

protected:
    void paintEvent(QPaintEvent* iEvent) override;
    void enterEvent(QEnterEvent* iEvent) override;
    void leaveEvent(QEvent* iEvent) override;
    void changeEvent(QEvent* iEvent) override;
    bool event(QEvent* iEvent) override;

private:
    // Opaque while it fills its whole face with a solid colour.
    void UpdateOpaque();

    QColor fColor;
    QColor fBorderColor;
    QColor fFontColor;
    const std::vector<QImage>* fGlyphs = nullptr;
    int fImageIndex = -1;
    bool fMouseOver = false;
    bool fTransparent = false;
    // The caption laid out once for its text and font: a button that flashes
    // is painted twice a second with the same caption.
    QStaticText fCaption;
    QString fCaptionText;
    QFont fButtonFont;
    int fCaptionRoom = -1;
    QFont fCaptionFont;
};

class TALButtonSkin {
public:
    TALButtonSkin();

    TColor GetColor(TButtonState iState) const { return fStates[iState].Color; }
    void SetColor(TButtonState iState, TColor iColor) { fStates[iState].Color = iColor; }
    TColor GetBorderColor(TButtonState iState) const { return fStates[iState].BorderColor; }
    void SetBorderColor(TButtonState iState, TColor iColor) { fStates[iState].BorderColor = iColor; }
    TFontDesc& GetFont(TButtonState iState) { return fStates[iState].Font; }
    const TFontDesc& GetFont(TButtonState iState) const { return fStates[iState].Font; }

    // Keys are the prefix, optionally a state's key name, and "Color",
    // "BorderColor" or "Font": a key without a state name sets all five
    // states, one with a state name overrides that state. Over the sections,
    // the last one holding a key wins.
    void LoadFromConfig(IConfiguration& iConfig, std::string_view iCategory,
                        const std::vector<std::string>& iSections, std::string_view iPrefix);
    // Writes every state's keys with its state name; never the state-less keys.
    void SaveToConfig(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                      std::string_view iPrefix) const;
    void Assign(const TALButtonSkin& iOther);

    // The state a button is in: Disabled when disabled, else the hover or
    // plain state by iActive.
    static TButtonState StateOf(const TALGraphicButton& iButton, bool iActive);
    // Gives the button its glyph list (the enabled or the disabled one, when
    // given) and the colours and font of its state.
    void ApplyToButton(TALGraphicButton& iButton, bool iActive, const std::vector<QImage>* iEnabledImages,
                       const std::vector<QImage>* iDisabledImages) const;

    // The largest font height of the five, in pixels.
    int GetMaxFontHeight() const;

    // One font command of a skin text, such as "ACTIVEFONTSIZE 12" or, with a
    // prefix, "<prefix>INACTIVEFONTCOLOR #FF0000": applied to each state whose
    // upper-case key name follows the prefix at the very start of the text.
    void ParseSkinLines(std::string_view iText, std::string_view iPrefix);

private:
    struct TStateLook {
        TColor Color = 0;
        TColor BorderColor = 0;
        TFontDesc Font;
    };
    std::array<TStateLook, kButtonStateCount> fStates;
};

} // namespace korvandi
