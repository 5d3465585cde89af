/*
 * Checks how long the liquidator holds on to source controls that their owner gives up: a sounding
 * one until its end or fade-out, a silent one not at all. Count tells what it holds, and the
 * number of living silence sources tells whether they were really released.
 */
#include <gtest/gtest.h>

#include "playout/source_liquidator.h"
#include "playout_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class SourceLiquidatorTest : public PlayoutTest {
protected:
    TRef<ISourceControl> Playing(TRef<TToneItem> iItem, bool iPlay = true) {
        TRef<ISourceControl> control = TOnAirSourceControl::Create(Instance(), iItem, nullptr, nullptr);
        if (iPlay) control->Play();
        return control;
    }
    TSourceLiquidator fLiquidator{Instance()};
};

TEST_F(SourceLiquidatorTest, KeepsASoundingSourceUntilItsEnd) {
    TRef<ISourceControl> control = Playing(Tone(0.5));
    fLiquidator.Add(control);
    control.Reset();
    EXPECT_EQ(fLiquidator.Count(), 1);
    Run(300);
    // The test's own reference is gone, so only the liquidator can be keeping this source alive.
    EXPECT_EQ(TCountedSilenceSource::sAlive, 1);
    Run(300);
    EXPECT_EQ(fLiquidator.Count(), 0);
    // The source went with the last reference.
    Run(10);
    EXPECT_EQ(TCountedSilenceSource::sAlive, 0);
}

TEST_F(SourceLiquidatorTest, DoesNotKeepASilentSource) {
    TRef<ISourceControl> control = Playing(Tone(), false);
    fLiquidator.Add(control);
    EXPECT_EQ(fLiquidator.Count(), 0);
    control.Reset();
    // No Run is needed: an unplayed source goes with its last reference.
    EXPECT_EQ(TCountedSilenceSource::sAlive, 0);
}

TEST_F(SourceLiquidatorTest, LoopingSourceStaysUntilFadedOut) {
    TRef<TToneItem> item = Tone(3, {{ptCueOut, 0.5}});
    TRef<ISourceControl> control = Playing(item);
    control->SetOptions(control->GetOptions() | TSourceControlOptions{scoLoop});
    fLiquidator.Add(control);
    fLiquidator.Add(Playing(Tone(3)));
    // The looped item passes its cue-out at 0.5 twice without being dropped.
    Run(1200);
    EXPECT_EQ(fLiquidator.Count(), 2);
    fInstance->fDefaultFade = 0.2;
    fLiquidator.FadeOutAll();
    EXPECT_EQ(control->GetState(), scsFading);
    Run(300);
    EXPECT_EQ(fLiquidator.Count(), 0);
    fLiquidator.Add(Playing(Tone(3)));
    // Clear does not wait for the tone that is still playing.
    fLiquidator.Clear();
    EXPECT_EQ(fLiquidator.Count(), 0);
}

} // namespace
