/*
 * Checks how a button skin keeps a colour, a border colour and a font for each button state, and
 * how the graphic button draws with them. Values reach a skin from configuration sections, from
 * command texts or from setters, and ApplyToButton then passes those of one state on to a button.
 * The configuration tests write keys first, load them, and save and load once more to compare. The
 * last test looks at drawn pixels to see that a long caption is shrunk and not cut.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include "core/config/ini_file_configuration.h"
#include "gui/colors.h"
#include "playout/gui/button_skin.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// A TColor has blue in the highest byte and red in the lowest, so this is red A6, green CA, blue
// F0.
constexpr TColor kSkyBlue = 0xF0CAA6;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;

class ButtonSkinTest : public testing::Test {
protected:
    test::TTempFolder fFolder;
    // The configuration works in the folder, so fFolder has to be declared first: it is then
    // created earlier and removed later.
    TRef<IConfiguration> fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
    const std::vector<std::string> fSections{"Playlist", "Playlist0"};
};

TEST_F(ButtonSkinTest, StateLessKeysSetAllStatesAndStateKeysOverrideOne) {
    TALButtonSkin defaults;
    EXPECT_EQ(defaults.GetColor(bsInactiveHover), kSkyBlue);
    EXPECT_EQ(defaults.GetBorderColor(bsInactiveHover), 0);
    EXPECT_EQ(defaults.GetBorderColor(bsActive), 0x808080);
    EXPECT_EQ(defaults.GetFont(bsDisabled), (TFontDesc{"Tahoma", 14, 0, 0}));

    fConfig->WriteColor("skin", "Playlist", "ButtonColor", kRed);
    fConfig->WriteColor("skin", "Playlist", "ButtonDisabledColor", kGreen);
    // The later section overrides the earlier one, per key.
    fConfig->WriteColor("skin", "Playlist0", "ButtonActiveBorderColor", kGreen);
    fConfig->WriteInteger("skin", "Playlist0", "ButtonFontFontSize", 20);
    // This state key stands in the earlier section and the size 20 for all states in the later
    // one. Active hover still ends at 9: a key that names a state wins over one that does not,
    // whichever section holds it.
    fConfig->WriteInteger("skin", "Playlist", "ButtonActiveHoverFontFontSize", 9);
    TALButtonSkin skin;
    skin.LoadFromConfig(*fConfig, "skin", fSections, "Button");
    for (TButtonState state : {bsInactive, bsInactiveHover, bsActive, bsActiveHover})
        EXPECT_EQ(skin.GetColor(state), kRed) << state;
    EXPECT_EQ(skin.GetColor(bsDisabled), kGreen);
    EXPECT_EQ(skin.GetBorderColor(bsActive), kGreen);
    // The border key for the active state does not reach active hover, which is a state of its
    // own.
    EXPECT_EQ(skin.GetBorderColor(bsActiveHover), 0);
    EXPECT_EQ(skin.GetFont(bsInactive).Size, 20);
    EXPECT_EQ(skin.GetFont(bsActiveHover).Size, 9);

    // Saving writes every state under its name; loading that again gives the same skin.
    skin.SaveToConfig(*fConfig, "skin", "Copy", "X");
    // Saving writes no key without a state name, so reading one gives back the default passed
    // here.
    EXPECT_EQ(fConfig->ReadString("skin", "Copy", "XColor", "<absent>"), "<absent>");
    TALButtonSkin again;
    again.LoadFromConfig(*fConfig, "skin", {"Copy"}, "X");
    for (int s = 0; s < kButtonStateCount; ++s) {
        const auto state = static_cast<TButtonState>(s);
        EXPECT_EQ(again.GetColor(state), skin.GetColor(state)) << s;
        EXPECT_EQ(again.GetBorderColor(state), skin.GetBorderColor(state)) << s;
        EXPECT_EQ(again.GetFont(state), skin.GetFont(state)) << s;
    }
}

TEST_F(ButtonSkinTest, FontCommandsChangeOnlyTheirStateAndProperty) {
    struct TCase {
        const char* Text;
        const char* Prefix;
        TButtonState State;
        TFontDesc Expected;
    };
    const TFontDesc tahoma{"Tahoma", 14, 0, 0};
    // A row that expects tahoma for its state is a command that must change nothing. Matching has
    // to begin at the start of the text: "INACTIVEHOVERFONTSIZE 12" contains "ACTIVEHOVERFONTSIZE
    // 12", and a search anywhere in it would also change the active hover state.
    const TCase cases[] = {
        {"INACTIVEHOVERFONTSIZE 12", "", bsInactiveHover, {"Tahoma", 12, 0, 0}},
        {"ACTIVEFONTNAME Arial Black", "", bsActive, {"Arial Black", 14, 0, 0}},
        {"DISABLEDFONTSTYLE 3", "", bsDisabled, {"Tahoma", 14, fsBold | fsItalic, 0}},
        {"ACTIVEHOVERFONTCOLOR #FF0000", "", bsActiveHover, {"Tahoma", 14, 0, kRed}},
        {"LIVEINACTIVEFONTSIZE 8", "LIVE", bsInactive, {"Tahoma", 8, 0, 0}},
        // No match: not a number, not a colour, not at the start, wrong prefix, lower case.
        {"ACTIVEFONTSIZE big", "", bsActive, tahoma},
        {"ACTIVEFONTCOLOR #12345", "", bsActive, tahoma},
        {" ACTIVEFONTSIZE 10", "", bsActive, tahoma},
        {"ACTIVEFONTSIZE 10", "LIVE", bsActive, tahoma},
        {"activefontsize 10", "", bsActive, tahoma},
    };
    for (const TCase& c : cases) {
        // Each row gets a new skin, so the states it does not name must still have the default
        // font.
        TALButtonSkin skin;
        skin.ParseSkinLines(c.Text, c.Prefix);
        for (int s = 0; s < kButtonStateCount; ++s) {
            const auto state = static_cast<TButtonState>(s);
            EXPECT_EQ(skin.GetFont(state), state == c.State ? c.Expected : tahoma) << c.Text << " state " << s;
        }
    }
}

TEST_F(ButtonSkinTest, ApplyPicksTheStateAndTheGlyphList) {
    TALButtonSkin skin;
    skin.SetColor(bsInactive, 1);
    skin.SetColor(bsActive, 2);
    skin.SetColor(bsDisabled, 3);
    skin.GetFont(bsActive).Color = kGreen;
    // The lists have the same make-up and are told apart by address. The button keeps only the
    // pointer, so a list must outlive its use by the button.
    const std::vector<QImage> enabled(2, QImage(16, 16, QImage::Format_ARGB32));
    const std::vector<QImage> disabled(2, QImage(16, 16, QImage::Format_ARGB32));
    TALGraphicButton button;
    skin.ApplyToButton(button, false, &enabled, &disabled);
    EXPECT_EQ(button.GetColor(), ToQColor(1));
    EXPECT_EQ(button.GetGlyphs(), &enabled);
    skin.ApplyToButton(button, true, &enabled, &disabled);
    EXPECT_EQ(button.GetColor(), ToQColor(2));
    EXPECT_EQ(button.GetFontColor(), ToQColor(kGreen));
    // The disabled state is read from the widget and wins over the active flag, which is still
    // true in the next call.
    button.setEnabled(false);
    skin.ApplyToButton(button, true, &enabled, &disabled);
    EXPECT_EQ(button.GetColor(), ToQColor(3));
    EXPECT_EQ(button.GetGlyphs(), &disabled);
    // Without a list the glyphs stay.
    skin.ApplyToButton(button, true, nullptr, nullptr);
    EXPECT_EQ(button.GetGlyphs(), &disabled);

    TALButtonSkin copy;
    copy.Assign(skin);
    EXPECT_EQ(copy.GetColor(bsActive), 2);
    EXPECT_EQ(copy.GetFont(bsActive).Color, kGreen);
    // Tahoma 14 at 96 dots per inch.
    EXPECT_EQ(TALButtonSkin().GetMaxFontHeight(), 19);
}

// The status box's count of six digits: the caption is drawn whole, in a
// smaller font, not cut at both ends; one that fits keeps the button's font.
TEST_F(ButtonSkinTest, ACaptionTooLongForItsButtonIsDrawnWholeInASmallerFont) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(19);
    TALGraphicButton button;
    button.setFont(font);
    button.setFixedSize(150, 30);
    // With a white face and border and black text, any dark pixel in the picture belongs to the
    // caption.
    button.SetColor(Qt::white);
    button.SetBorderColor(Qt::white);
    button.SetFontColor(Qt::black);
    const QString caption = QStringLiteral("100896 / 00:57:33");
    // If the caption fitted the 144 pixels between the margins in the full font, the rest would
    // show nothing, so the test stops here.
    ASSERT_GT(QFontMetrics(font).horizontalAdvance(caption), 150 - 6);
    button.setText(caption);
    const QImage image = button.grab().toImage();
    // Found column by column: first is the leftmost column with a dark pixel, last the rightmost.
    // If nothing was drawn, first stays -1 and the check against 3 fails.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    // The content lies from 3 to 146: ink up to its edges would be cut.
    EXPECT_GT(first, 3);
    EXPECT_LT(last, 146);
    const QFont fitted = TALGraphicButton::FittingFont(font, caption, 144);
    EXPECT_LT(fitted.pixelSize(), 19);
    EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(caption), 144);
    EXPECT_EQ(TALGraphicButton::FittingFont(font, QStringLiteral("12 / 00:57:33"), 144), font);
}

} // namespace
} // namespace korvandi
