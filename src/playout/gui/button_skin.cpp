/*
 * Draws a flat skinnable button and keeps the fill, border and font it wears in each of five
 * states. A skin's looks come from built-in defaults, from the configuration or from single text
 * commands, and they reach a button only when ApplyToButton runs, so a changed skin has to be
 * applied again. ApplyToButton picks the state from the button's enabled and hover flags and the
 * caller's active flag, then pushes the look through setters that repaint only on a real change.
 * The button reports hover and enabled changes by SkinStateChanged, upon which its owner is
 * expected to apply the skin once more.
 */
#include "playout/gui/button_skin.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/value_conversions.h"
#include "gui/colors.h"

namespace korvandi {

namespace {

// Indexed by TButtonState, so the order must follow the enum. These texts are part of the stored
// keys and, in upper case, of the skin commands: renaming one orphans existing settings.
constexpr std::array<std::string_view, kButtonStateCount> kStateKeyNames = {
    "Inactive", "InactiveHover", "Active", "ActiveHover", "Disabled"};
constexpr std::array<std::string_view, kButtonStateCount> kStateDisplayTexts = {
    "Inactive", "Hover", "Active", "Active+Hover", "Disabled"};

constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clGray = 0x808080;
constexpr TColor clBlack = 0x000000;
// Sky blue as a colour value: blue in the high byte.
constexpr TColor clSkyBlue = 0xF0CAA6;

// Prefix "Play", state "Active" and suffix "Color" give "PlayActiveColor"; an empty state gives
// the key shared by the states, "PlayColor".
std::string Key(std::string_view iPrefix, std::string_view iState, std::string_view iSuffix) {
    std::string key(iPrefix);
    key += iState;
    key += iSuffix;
    return key;
}

// Changes ASCII letters only, so the result does not depend on the locale: "InactiveHover" becomes
// "INACTIVEHOVER".
std::string Upper(std::string_view iText) {
    std::string text(iText);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

// -12 gives 12, 0 gives 1 and 5000 gives 1000.
int ClampFontPoints(int iPoints) {
    // Widened first: the absolute value of the smallest int does not fit an int.
    return static_cast<int>(std::clamp<int64_t>(std::abs(static_cast<int64_t>(iPoints)), 1, kMaxFontPoints));
}

// Unlike ClampFontPoints this lets 0 stay 0. At 96 dots per inch 14 points are 14 * 96 / 72 =
// 18.67, rounded to 19 pixels.
int PointsToPixels(int iPoints) {
    double dpi = 96;
    // Screens exist only under a GUI application; with a plain core application, or none at all,
    // the 96 stands.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    const int64_t points = std::min<int64_t>(std::abs(static_cast<int64_t>(iPoints)), kMaxFontPoints);
    return static_cast<int>(std::lround(static_cast<double>(points) * dpi / 72.0));
}

std::string_view ButtonStateKeyName(TButtonState iState) { return kStateKeyNames[iState]; }
std::string_view ButtonStateDisplayText(TButtonState iState) { return kStateDisplayTexts[iState]; }

QFont ToQFont(const TFontDesc& iFont) {
    QFont font(QString::fromStdString(iFont.Name));
    // Qt accepts only point sizes above zero, which the clamp guarantees for whatever size was
    // stored.
    font.setPointSize(ClampFontPoints(iFont.Size));
    font.setBold((iFont.Style & fsBold) != 0);
    font.setItalic((iFont.Style & fsItalic) != 0);
    font.setUnderline((iFont.Style & fsUnderline) != 0);
    font.setStrikeOut((iFont.Style & fsStrikeOut) != 0);
    return font;
}

TFontDesc FromQFont(const QFont& iFont, TColor iColor) {
    TFontDesc font;
    font.Name = iFont.family().toStdString();
    // Qt reports -1 points for a font whose size was set in pixels; such a font is stored with
    // size 1.
    font.Size = iFont.pointSize() > 0 ? iFont.pointSize() : 1;
    font.Style = (iFont.bold() ? fsBold : 0) | (iFont.italic() ? fsItalic : 0) |
                 (iFont.underline() ? fsUnderline : 0) | (iFont.strikeOut() ? fsStrikeOut : 0);
    font.Color = iColor;
    return font;
}

// ---------------------------------------------------------------------------
// TALGraphicButton

TALGraphicButton::TALGraphicButton(QWidget* iParent)
    : QAbstractButton(iParent), fColor(ToQColor(clBtnFace)), fBorderColor(ToQColor(clGray)),
      fFontColor(Qt::black) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    UpdateOpaque();
}

// An opaque button fills its whole face: a repaint of it (AUTO flashing)
// paints nothing of the panels beneath. The style's polish clears the
// attribute of every button, so it is set again after it.
void TALGraphicButton::UpdateOpaque() {
    // A fill with alpha below 255 lets the parent show through, so Qt must still paint what lies
    // beneath first.
    setAttribute(Qt::WA_OpaquePaintEvent, !fTransparent && fColor.alpha() == 255);
}

bool TALGraphicButton::event(QEvent* iEvent) {
    const bool handled = QAbstractButton::event(iEvent);
    if (iEvent->type() == QEvent::Polish) UpdateOpaque();
    return handled;
}

// The early return matters because the whole skin is applied again on each hover change. A new
// colour may have another alpha, hence the new opacity check before the repaint.
void TALGraphicButton::SetColor(const QColor& iColor) {
    if (fColor == iColor) return;
    fColor = iColor;
    UpdateOpaque();
    update();
}

void TALGraphicButton::SetBorderColor(const QColor& iColor) {
    if (fBorderColor == iColor) return;
    fBorderColor = iColor;
    update();
}

void TALGraphicButton::SetFontColor(const QColor& iColor) {
    if (fFontColor == iColor) return;
    fFontColor = iColor;
    update();
}

// Compares the list's address, not its images: altering images inside the same list causes no
// repaint here.
void TALGraphicButton::SetGlyphs(const std::vector<QImage>* iGlyphs) {
    if (fGlyphs == iGlyphs) return;
    fGlyphs = iGlyphs;
    update();
}

void TALGraphicButton::SetImageIndex(int iIndex) {
    if (fImageIndex == iIndex) return;
    fImageIndex = iIndex;
    update();
}

void TALGraphicButton::SetTransparent(bool iValue) {
    if (fTransparent == iValue) return;
    fTransparent = iValue;
    UpdateOpaque();
    update();
}

// A caption 40 pixels wide in a font 15 high, with a 16 by 16 glyph, gives 40 + 12 + 16 + 8 = 76
// by max(23, 22) = 23. The width is never less than the height, so a button with neither text nor
// glyph is square.
QSize TALGraphicButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + 12;
    int height = metrics.height() + 8;
    if (fGlyphs && fImageIndex >= 0 && fImageIndex < static_cast<int>(fGlyphs->size())) {
        const QImage& glyph = (*fGlyphs)[fImageIndex];
        width += glyph.width() + 8;
        height = std::max(height, glyph.height() + 6);
    }
    return {std::max(width, height), height};
}

// iFont, smaller where iCaption would not fit in iRoom pixels: a longer
// caption (a count of six digits) is shown whole rather than cut at its ends.
QFont TALGraphicButton::FittingFont(const QFont& iFont, const QString& iCaption, int iRoom) {
    const int width = QFontMetrics(iFont).horizontalAdvance(iCaption);
    // Beyond this line the width is greater than a positive room, so the divisions below cannot be
    // by zero.
    if (width <= iRoom || iRoom <= 0) return iFont;
    QFont result = iFont;
    if (iFont.pixelSize() > 0) {
        // Starts at the size that fits by proportion and steps down, since text width does not
        // scale exactly with size. A 20 pixel font whose caption takes 100 pixels in a room of 60
        // starts at 20 * 60 / 100 = 12.
        for (int size = iFont.pixelSize() * iRoom / width; size >= kMinCaptionPixels; --size) {
            result.setPixelSize(size);
            if (QFontMetrics(result).horizontalAdvance(iCaption) <= iRoom) return result;
        }
        // Reached when no size tried fits or the proportional start is already below the minimum;
        // the caption may then still be too wide, and paintEvent clips it.
        result.setPixelSize(kMinCaptionPixels);
    } else {
        // The same search in half points for a font sized in points. The lower bound is 8 * 0.75 =
        // 6 points, which is 8 pixels at 96 dots per inch.
        for (qreal size = iFont.pointSizeF() * iRoom / width; size >= kMinCaptionPixels * 0.75; size -= 0.5) {
            result.setPointSizeF(size);
            if (QFontMetrics(result).horizontalAdvance(iCaption) <= iRoom) return result;
        }
    }
    return result;
}

void TALGraphicButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A one-pixel pen draws a rectangle's right and bottom lines one pixel beyond its size, so the
    // frame is one smaller each way to stay inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    if (!fTransparent) painter.fillRect(rect(), fColor);
    painter.setPen(fBorderColor);
    painter.drawRect(frame);

    // The margins leave room for the border and for the second frame drawn just inside it while
    // the button is down or checked.
    QRect content = rect().adjusted(3, 2, -3, -2);
    const QImage* glyph = nullptr;
    if (fGlyphs && fImageIndex >= 0 && fImageIndex < static_cast<int>(fGlyphs->size()))
        glyph = &(*fGlyphs)[fImageIndex];
    if (glyph && !glyph->isNull()) {
        QPoint at;
        if (text().isEmpty()) {
            at = QPoint(content.x() + (content.width() - glyph->width()) / 2,
                        content.y() + (content.height() - glyph->height()) / 2);
        } else {
            at = QPoint(content.x() + 2, content.y() + (content.height() - glyph->height()) / 2);
            // The caption is centred in what remains right of the glyph. On a button 100 wide with
            // a glyph 16 wide, the glyph starts at 5 and the content then runs from 23 to 96, 74
            // pixels.
            content.setLeft(at.x() + glyph->width() + 2);
        }
        painter.drawImage(at, *glyph);
    }
    if (const QString caption = text(); !caption.isEmpty()) {
        // The layout is redone only when caption, button font or room changes. The comparison uses
        // the button's own font, not the fitted one, which would differ at each paint once a
        // caption had been shrunk.
        if (caption != fCaptionText || font() != fButtonFont || content.width() != fCaptionRoom ||
            fCaption.text().isEmpty()) {
            fCaptionText = caption;
            fButtonFont = font();
            fCaptionRoom = content.width();
            fCaptionFont = FittingFont(fButtonFont, caption, fCaptionRoom);
            // Keeps a caption that looks like markup from being interpreted as rich text.
            fCaption.setTextFormat(Qt::PlainText);
            fCaption.setText(caption);
            fCaption.prepare(QTransform(), fCaptionFont);
        }
        // Centred in the content, clipped to it.
        const QSizeF size = fCaption.size();
        // Must be the font the text was prepared with, or Qt lays the static text out again.
        painter.setFont(fCaptionFont);
        painter.setPen(fFontColor);
        painter.setClipRect(content);
        painter.drawStaticText(QPointF(content.x() + (content.width() - size.width()) / 2,
                                       content.y() + (content.height() - size.height()) / 2),
                               fCaption);
        painter.setClipping(false);
    }
    if (isDown() || isChecked()) {
        painter.setPen(fBorderColor);
        painter.drawRect(frame.adjusted(1, 1, -1, -1));
    }
}

void TALGraphicButton::enterEvent(QEnterEvent* iEvent) {
    QAbstractButton::enterEvent(iEvent);
    // Set before the signal, because a receiver that applies the skin reads this flag through
    // StateOf.
    fMouseOver = true;
    emit SkinStateChanged();
}

void TALGraphicButton::leaveEvent(QEvent* iEvent) {
    QAbstractButton::leaveEvent(iEvent);
    fMouseOver = false;
    emit SkinStateChanged();
}

void TALGraphicButton::changeEvent(QEvent* iEvent) {
    QAbstractButton::changeEvent(iEvent);
    // Font changes arrive here too, including those ApplyToButton makes; signalling them would
    // send the owner back into applying the skin.
    if (iEvent->type() == QEvent::EnabledChange) emit SkinStateChanged();
}

// ---------------------------------------------------------------------------
// TALButtonSkin

TALButtonSkin::TALButtonSkin() {
    const std::array<TColor, kButtonStateCount> fills = {clBtnFace, clSkyBlue, clSkyBlue, clSkyBlue, clBtnFace};
    const std::array<TColor, kButtonStateCount> borders = {clGray, clBlack, clGray, clBlack, clGray};
    for (int s = 0; s < kButtonStateCount; ++s) {
        fStates[s].Color = fills[s];
        fStates[s].BorderColor = borders[s];
        fStates[s].Font = TFontDesc{"Tahoma", 14, 0, clBlack};
    }
}

// Each read starts from the value already held, so the shared key is read first and the state's
// own key second. As each key is looked up over the whole section list by itself, a state's key in
// an early section still beats a shared key in a later one.
void TALButtonSkin::LoadFromConfig(IConfiguration& iConfig, std::string_view iCategory,
                                   const std::vector<std::string>& iSections, std::string_view iPrefix) {
    for (int s = 0; s < kButtonStateCount; ++s) {
        TStateLook& look = fStates[s];
        const std::string_view state = kStateKeyNames[s];
        look.Color = iConfig.ReadColorEx(iCategory, iSections, Key(iPrefix, "", "Color"), look.Color);
        look.Color = iConfig.ReadColorEx(iCategory, iSections, Key(iPrefix, state, "Color"), look.Color);
        look.BorderColor =
            iConfig.ReadColorEx(iCategory, iSections, Key(iPrefix, "", "BorderColor"), look.BorderColor);
        look.BorderColor =
            iConfig.ReadColorEx(iCategory, iSections, Key(iPrefix, state, "BorderColor"), look.BorderColor);
        iConfig.ReadFontEx(iCategory, iSections, Key(iPrefix, "", "Font"), look.Font);
        iConfig.ReadFontEx(iCategory, iSections, Key(iPrefix, state, "Font"), look.Font);
    }
}

// Since LoadFromConfig reads the state keys last, those written here hide a shared key remaining
// in the same section.
void TALButtonSkin::SaveToConfig(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                                 std::string_view iPrefix) const {
    for (int s = 0; s < kButtonStateCount; ++s) {
        const TStateLook& look = fStates[s];
        const std::string_view state = kStateKeyNames[s];
        iConfig.WriteColor(iCategory, iSection, Key(iPrefix, state, "Color"), look.Color);
        iConfig.WriteColor(iCategory, iSection, Key(iPrefix, state, "BorderColor"), look.BorderColor);
        iConfig.WriteFont(iCategory, iSection, Key(iPrefix, state, "Font"), look.Font);
    }
}

void TALButtonSkin::Assign(const TALButtonSkin& iOther) { fStates = iOther.fStates; }

// Disabled is tested first, so a disabled button under the mouse does not get a hover look.
TButtonState TALButtonSkin::StateOf(const TALGraphicButton& iButton, bool iActive) {
    if (!iButton.isEnabled()) return bsDisabled;
    if (iButton.IsMouseOver()) return iActive ? bsActiveHover : bsInactiveHover;
    return iActive ? bsActive : bsInactive;
}

void TALButtonSkin::ApplyToButton(TALGraphicButton& iButton, bool iActive,
                                  const std::vector<QImage>* iEnabledImages,
                                  const std::vector<QImage>* iDisabledImages) const {
    const TButtonState state = StateOf(iButton, iActive);
    // A missing list leaves the button's present glyphs: with only enabled images given, a button
    // disabled later keeps showing them. The image index is not touched.
    if (iButton.isEnabled() && iEnabledImages) iButton.SetGlyphs(iEnabledImages);
    if (!iButton.isEnabled() && iDisabledImages) iButton.SetGlyphs(iDisabledImages);
    const TStateLook& look = fStates[state];
    iButton.SetColor(ToQColor(look.Color));
    iButton.SetBorderColor(ToQColor(look.BorderColor));
    iButton.SetFontColor(ToQColor(look.Font.Color));
    const QFont font = ToQFont(look.Font);
    if (iButton.font() != font) iButton.setFont(font);
}

// Computed from the point sizes rather than from font metrics, so it includes no line spacing.
// Taking the largest over the states keeps the result the same whichever state a button is in.
int TALButtonSkin::GetMaxFontHeight() const {
    int height = 0;
    for (const TStateLook& look : fStates)
        height = std::max(height, PointsToPixels(look.Font.Size));
    return height;
}

void TALButtonSkin::ParseSkinLines(std::string_view iText, std::string_view iPrefix) {
    // The prefix is part of the patterns as written, like the state names.
    const std::string prefix(iPrefix);
    // The name must start the text and be followed directly by "FONT", so "INACTIVEFONTSIZE 12"
    // does not also reach Active, nor does "ACTIVEHOVERFONTSIZE 12".
    for (int s = 0; s < kButtonStateCount; ++s)
        ExecuteFontCommand(iText, prefix + Upper(kStateKeyNames[s]), fStates[s].Font);
}

// iHead goes into the patterns unescaped, so characters special to regular expressions act as
// such. The four commands are tried in turn and the first match ends the call: one text changes
// one property.
bool ExecuteFontCommand(std::string_view iText, std::string_view iHead, TFontDesc& ioFont) {
    const std::string head = "^" + std::string(iHead);
    TKorvandiRegExpr name(head + "FONTNAME\\s+(.*)");
    if (name.Exec(iText)) {
        ioFont.Name = name.Match(1);
        return true;
    }
    TKorvandiRegExpr size(head + "FONTSIZE\\s+(\\d+)");
    if (size.Exec(iText)) {
        // All digits: a number too long even for 64 bits is as large as any.
        int64_t points = 0;
        if (!TryStrToInt64(size.Match(1), points)) points = kMaxFontPoints;
        ioFont.Size = static_cast<int>(std::clamp<int64_t>(points, 1, kMaxFontPoints));
        return true;
    }
    TKorvandiRegExpr style(head + "FONTSTYLE\\s+(\\d+)");
    if (style.Exec(iText)) {
        int64_t bits = 0;
        // A number too long for 64 bits leaves the style as it was, yet the command counts as
        // recognised.
        if (TryStrToInt64(style.Match(1), bits)) ioFont.Style = static_cast<int>(bits & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
        return true;
    }
    TKorvandiRegExpr color(head + "FONTCOLOR\\s+(#[0-9a-fA-F]{6})");
    if (color.Exec(iText)) {
        try {
            ioFont.Color = StrToColorSafe(color.Match(1), ioFont.Color);
        } catch (const EConvertError&) {
        }
        // True means the command was recognised, even if the colour did not convert. Fewer than
        // six hex digits do not match at all and give false.
        return true;
    }
    return false;
}

} // namespace korvandi
