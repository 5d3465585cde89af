#include <gtest/gtest.h>

#include "core/base/item_time.h"

using namespace korvandi;

namespace {

TRampTimeSource Item(std::initializer_list<std::pair<TCuePositionType, TTimeValue>> iCues, TTimeValue iEnd,
                     std::optional<TTimeValue> iSourcePosition = std::nullopt) {
    TRampTimeSource item;
    for (const auto& [type, position] : iCues)
        item.CuePositions[type] = position;
    item.EffectiveDisplayEnd = iEnd;
    item.SourcePosition = iSourcePosition;
    return item;
}

} // namespace

TEST(ItemTime, RampTimesLeft) {
    const TRampTimeSource playing = Item({{ptRamp1, 5}, {ptRamp2, 12}}, 180, 8);
    EXPECT_EQ(FormatItemRampTime(playing, true, " / ", "nn:ss"), "00:04");
    EXPECT_EQ(FormatItemRampTime(playing, false, " / ", "nn:ss"), "00:04"); // the 5 s ramp is behind
    EXPECT_EQ(FormatPlayerRampTime(playing, "nn:ss", " / ", true, true, false), "0:00 / 0:04 / 0:00");
    EXPECT_EQ(FormatPlayerRampTime(playing, "nn:ss", " / ", false, false, false), "00:04");

    // Without a source the time counts from Cue In; ramps past the end show the time to the end.
    const TRampTimeSource loaded = Item({{ptCueIn, 2}, {ptRamp3, 30}, {ptRamp1, 200}}, 150);
    EXPECT_EQ(FormatItemRampTime(loaded, false, "|", "nn:ss"), "02:28|00:28");
    EXPECT_EQ(FormatItemRampTime(loaded, true, "|", "nn:ss"), "00:28");

    // A source position before Cue In: the ramp's point is raised to Cue In.
    EXPECT_EQ(FormatItemRampTime(Item({{ptCueIn, 10}, {ptRamp1, 5}}, 100, 2), true, "", "nn:ss"), "00:08");

    const TRampTimeSource passed = Item({{ptRamp1, 5}}, 180, 60);
    EXPECT_EQ(FormatItemRampTime(passed, true, "/", "nn:ss"), "");
    EXPECT_EQ(FormatPlayerRampTime(passed, "nn:ss", "/", true, false, true), "00:00");

    TRampTimeSource notCueable = playing;
    notCueable.Cueable = false;
    EXPECT_EQ(FormatPlayerRampTime(notCueable, "nn:ss", "/", true, false, false), "");
    EXPECT_EQ(FormatItemRampTime(notCueable, true, "/", "nn:ss"), "00:04");
}

TEST(ItemTime, FadeEnd) {
    struct TCase {
        bool FadeOutToCueOut;
        TTimeValue FadeOut;
        TTimeValue CueOut;
        TTimeValue FadeDuration;
        TTimeValue Expected;
    };
    // Default fade 5 s, item duration 172 s.
    const TCase cases[] = {
        {false, 170, 0, 0, 172},                            // the fade would run past the end
        {true, 170, 171, 0, 171},                           // the fade ends at Cue Out
        {false, 170, 171, 0, 171},                          // Cue Out cuts the fade short
        {false, 160, 0, 0, 165},   {false, 160, 0, 2, 162}, // the item's own fade length
        {false, 160, 150, 0, 160},                          // Cue Out before Fade Out
        {true, 160, 150, 0, 160},  {false, 0, 150, 0, 150}, {false, 0, 0, 0, 172},
    };
    for (const TCase& c : cases) {
        TCuePositionArray cues{};
        cues[ptFadeOut] = c.FadeOut;
        cues[ptCueOut] = c.CueOut;
        EXPECT_DOUBLE_EQ(ComputeItemTimeValue({c.FadeOutToCueOut, 5}, cues, 172, c.FadeDuration), c.Expected)
            << c.FadeOut << " " << c.CueOut << " " << c.FadeDuration;
    }
}
