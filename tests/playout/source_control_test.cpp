/*
 * Plays single source controls on the virtual clock and compares their state, position and
 * messages with what the cue points call for. A test builds an item, wraps it with Control, which
 * also connects the message log, then calls the transport methods and moves time with Run. Run
 * returns only at an idle point, so the expectations after it read a settled state. The log's
 * default filter drops the change messages, so the expected lists hold just events such as
 * warnings, fades and ends.
 */
#include <gtest/gtest.h>

#include "playout_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class SourceControlTest : public PlayoutTest {
protected:
    // The template argument picks the kind of control, on air unless a test names another. The
    // observer is added after Create, so nothing sent during construction is in the log, but
    // everything from the first Play on is.
    template <class T = TOnAirSourceControl> TRef<T> Control(const TRef<IPlaylistItem>& iItem) {
        TRef<IAudioDevice> device = fInstance->fDeviceConfig->BuildDevice(ptOrdinaryPlayer, 0, 0, 0, false);
        TRef<T> control = T::Create(Instance(), iItem, device, nullptr);
        control->AddObserver(fLog.Handle());
        return control;
    }
};

TEST_F(SourceControlTest, MarkersAnnounceStartNextWarnFadeAndEndInOrder) {
    // Start-next at 1.0 (which is where the item's playback ends, so the EOF
    // warning 0.5 s before it comes at 0.5), fade-out at 1.5 and cue-out at
    // 1.8: the fade runs to the cue-out and ends the item.
    TRef<TOnAirSourceControl> control =
        Control(Tone(3, {{ptStartNext, 1.0}, {ptFadeOut, 1.5}, {ptCueOut, 1.8}}));
    control->SetOptions(control->GetOptions() | TSourceControlOptions{scoAutoFadeOut});
    control->SetEOFWarning(0.5);
    // The duration is that of the whole file, 3 s, and is not shortened by the cue-out at 1.8.
    EXPECT_DOUBLE_EQ(control->GetDuration(), 3);
    control->Play();
    EXPECT_EQ(control->GetState(), scsPlaying);
    // At 0.9 s the warning point is past but start-next at 1.0 is not. The next 1000 ms lead to
    // 1.9 s, beyond the cue-out, so all four messages are due by then.
    Run(900);
    EXPECT_FALSE(control->IsAfterStartNext());
    Run(1000);
    EXPECT_EQ(fLog.Types(), (std::vector<std::string>{"SOURCECONTROL_EOFWARNING", "SOURCECONTROL_STARTNEXT",
                                                      "SOURCECONTROL_FADE", "SOURCECONTROL_EOF"}));
    EXPECT_TRUE(control->IsAfterStartNext());
    EXPECT_EQ(control->GetState(), scsEOF);
    EXPECT_FALSE(control->IsPlaying());
    // The end came at the cue-out point, not at the end of the file.
    EXPECT_NEAR(control->GetPosition(), 1.8, 0.02);
    const auto eof = fLog.Of("SOURCECONTROL_EOF");
    // The end message carries the position of the end as its first value. The tolerance of 0.02 s
    // allows for four clock steps.
    EXPECT_NEAR(eof[0]->GetData(0).AsDouble(), 1.8, 0.02);
}

TEST_F(SourceControlTest, TransportFollowsTheStates) {
    TRef<TOnAirSourceControl> control = Control(Tone(2, {{ptCueIn, 0.5}}));
    EXPECT_NEAR(control->GetPosition(), 0.5, 1e-9);
    control->Pause(); // not playing: nothing
    EXPECT_EQ(control->GetState(), scsStopped);
    control->Play();
    Run(300);
    control->Pause();
    EXPECT_EQ(control->GetState(), scsPaused);
    // Positions count from the start of the file, not from the cue-in: 0.5 plus 300 ms played
    // gives 0.8.
    EXPECT_NEAR(control->GetPosition(), 0.8, 0.01);
    control->Play();
    EXPECT_EQ(control->GetState(), scsPlaying);
    // Resuming takes the paused position as the new start position, where a Play after a stop
    // would begin at the cue-in again.
    EXPECT_NEAR(control->GetStartPosition(), 0.8, 0.01);
    control->Stop();
    EXPECT_EQ(control->GetState(), scsStopped);
    // Stopping rewinds to the cue-in point.
    EXPECT_NEAR(control->GetPosition(), 0.5, 1e-9);
    control->FadeOut(); // not playing: nothing
    EXPECT_EQ(control->GetState(), scsStopped);
    // Messages still under way get time to arrive, otherwise the empty list would prove nothing.
    Run(10);
    EXPECT_TRUE(fLog.Types().empty());
}

TEST_F(SourceControlTest, ForcedFadeLastsOnlyTheRemainingTime) {
    // A fade of 5 s asked for 0.4 s before the end of the file ends with the file.
    TRef<TToneItem> item = Tone(1);
    item->SetFadeDuration(5);
    TRef<TOnAirSourceControl> control = Control(item);
    control->Play();
    Run(600);
    control->FadeOut();
    EXPECT_EQ(control->GetState(), scsFading);
    // 600 and 450 ms make 1.05 s, just past the end of the 1 s file. A fade that insisted on its 5
    // s would have far to go.
    Run(450);
    EXPECT_EQ(fLog.Types(), (std::vector<std::string>{"SOURCECONTROL_FADE", "SOURCECONTROL_EOF"}));
    EXPECT_EQ(control->GetState(), scsEOF);
}

TEST_F(SourceControlTest, LoopRestartsAtTheCueOutUntilAFadeEndsIt) {
    TRef<TOnAirSourceControl> control = Control(Tone(3, {{ptCueIn, 0.2}, {ptCueOut, 1.0}}));
    control->SetOptions(control->GetOptions() | TSourceControlOptions{scoLoop});
    control->Play();
    // Two full rounds take 1.6 s. The remaining 0.4 s, counted from the cue-in at 0.2, give the
    // position 0.6 expected below.
    Run(2000); // two and a half rounds of 0.8 s
    // Jumping back to the cue-in is not an end, so observers must hear no end message from a loop.
    EXPECT_TRUE(fLog.Types().empty());
    EXPECT_EQ(control->GetState(), scsPlaying);
    EXPECT_NEAR(control->GetPosition(), 0.6, 0.05);
    // The fade length is changed after the control was made and still counts. From 0.6 the fade is
    // over at 0.8, before the cue-out at 1.0 and within the 300 ms run below.
    fInstance->fDefaultFade = 0.2;
    control->FadeOut();
    Run(300);
    EXPECT_EQ(fLog.Types(), (std::vector<std::string>{"SOURCECONTROL_FADE", "SOURCECONTROL_EOF"}));
    EXPECT_EQ(control->GetState(), scsEOF);
}

TEST_F(SourceControlTest, VolumeWaitsForTheFadeAndIsRestoredAtTheEnd) {
    TRef<TOnAirSourceControl> control = Control(Tone(3, {{ptCueOut, 1.0}}));
    control->SetVolume(-6);
    // With no fade running, a new volume reaches the source at once.
    EXPECT_FLOAT_EQ(control->GetSource()->GetVolume(), -6);
    control->Play();
    Run(200);
    control->FadeOut();
    // The fade owns the source's level meanwhile; the fade of 1 s ends at the cue-out.
    control->SetVolume(-3);
    EXPECT_FLOAT_EQ(control->GetVolume(), -3);
    // The control already reports the new volume while the source keeps the old one. The value is
    // held back until the end, where the last check finds -3 on the source.
    EXPECT_FLOAT_EQ(control->GetSource()->GetVolume(), -6);
    Run(900);
    EXPECT_EQ(control->GetState(), scsEOF);
    EXPECT_FLOAT_EQ(control->GetSource()->GetVolume(), -3);
}

TEST_F(SourceControlTest, ItemThatCannotBePositionedEndsWithItsStream) {
    TRef<TStreamItem> item = CreateObject<TStreamItem>(Instance());
    item->fLength = 0.5;
    TRef<TOnAirSourceControl> control = Control(item);
    EXPECT_FALSE(control->IsCueable());
    // A stream reports a duration of 0, so code that works with the duration has to expect that
    // value here.
    EXPECT_EQ(control->GetDuration(), 0);
    // Positioning and end monitoring both need a cueable item. Here they must neither throw nor
    // start anything.
    control->SetPosition(0.3);
    control->EndMon(0.1);
    EXPECT_EQ(control->GetState(), scsStopped);
    control->Play();
    Run(300);
    // The position stays at exactly 0 even after 300 ms of playing.
    EXPECT_EQ(control->GetPosition(), 0);
    Run(300);
    EXPECT_EQ(fLog.Types(), std::vector<std::string>{"SOURCECONTROL_EOF"});
    EXPECT_EQ(control->GetState(), scsEOF);
}

TEST_F(SourceControlTest, EndMonitorPlaysTheLastSecondsFromAnyState) {
    TRef<TOnAirSourceControl> control = Control(Tone(3, {{ptCueOut, 2.0}}));
    // The last seconds are counted back from the cue-out, not from the end of the file: 2.0 less
    // 0.5 is 1.5.
    control->EndMon(0.5);
    EXPECT_EQ(control->GetState(), scsPlaying);
    EXPECT_NEAR(control->GetPosition(), 1.5, 1e-9);
    Run(600);
    EXPECT_EQ(control->GetState(), scsEOF);
    // After the end the whole start runs again (the source is started too).
    control->EndMon(-1); // the instance's 1 s
    // A negative length stands for the instance's own setting, so this start lies at 2.0 less 1,
    // which is 1.0.
    EXPECT_EQ(control->GetState(), scsPlaying);
    EXPECT_TRUE(control->IsPlaying());
    EXPECT_NEAR(control->GetPosition(), 1.0, 1e-9);
}

TEST_F(SourceControlTest, EndMonitorThatCannotStartLeavesTheState) {
    TRef<TOnAirSourceControl> control = Control(Tone(3));
    TRef<TCountedSilenceSource> source(dynamic_cast<TCountedSilenceSource*>(control->GetSource().Get()));
    // The source throws when it is started, and the error passes through EndMon to the caller. The
    // control must not be left in the playing state, since nothing sounds.
    source->fFailStart = true;
    EXPECT_THROW(control->EndMon(0.5), Exception);
    EXPECT_EQ(control->GetState(), scsStopped);
    EXPECT_FALSE(control->IsPlaying());
}

TEST_F(SourceControlTest, HookModeMovesAStoppedSourceToTheHookIn) {
    TRef<TOnAirSourceControl> control = Control(Tone(3, {{ptCueIn, 0.1}, {ptHookIn, 1.2}, {ptHookOut, 1.5}}));
    control->SetOptions(control->GetOptions() | TSourceControlOptions{scoHookMode});
    // Setting the option on a stopped control moves it at once, from the cue-in at 0.1 to the
    // hook-in at 1.2.
    EXPECT_NEAR(control->GetPosition(), 1.2, 1e-9);
    control->Play();
    // The hook lasts 0.3 s, so 400 ms are enough to reach its end, while the file would go on to 3
    // s.
    Run(400);
    // In hook mode the item ends at the hook-out point.
    EXPECT_EQ(fLog.Types(), std::vector<std::string>{"SOURCECONTROL_EOF"});
    control->SetOptions(control->GetOptions() - TSourceControlOptions{scoHookMode});
    EXPECT_NEAR(control->GetPosition(), 1.5, 0.02); // not stopped: takes effect at the stop
    control->Stop();
    EXPECT_NEAR(control->GetPosition(), 0.1, 1e-9);
}

TEST_F(SourceControlTest, StartAdjustsTheClockToTheNearestDay) {
    struct TCase {
        const char* Name;
        TDateTime Now;     // time of day when the item starts
        TDateTime FixTime; // the item's fixed time
        double Seconds;    // expected correction
    };
    // Times are counted in days, so one second is 1/86400 of a day.
    const double second = 1.0 / 86400;
    // The correction is the fixed time less the current time, taken on the nearest day. At 5 s
    // before midnight with a fixed time 10 s after it, that is +15 s and not nearly a day back. In
    // the last case the clock is 2 s past midnight and the fixed time 3 s before it, which gives
    // -5.
    const TCase cases[] = {
        {"early", 46000 + 0.5 - 3 * second, 0.5, 3},
        {"late", 46000 + 0.5 + 4 * second, 0.5, -4},
        {"fixed time after midnight", 46000 + 1 - 5 * second, 10 * second, 15},
        {"fixed time before midnight", 46001 + 2 * second, 1 - 3 * second, -5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fClock.SetNow(c.Now);
        TRef<TToneItem> item = Tone(2);
        item->SetTiming(timHard);
        item->SetFixTime(c.FixTime);
        item->SetOptions(item->GetOptions() | TPlaylistItemOptions{pioAdjustTime});
        TRef<TOnAirSourceControl> control = Control(item);
        control->Play();
        // The instance keeps the correction of the case before, so these values also show that a
        // new one replaces it: "late" must give -4 although 3 was set already.
        EXPECT_NEAR(fInstance->GetTimeCorrection() / second, c.Seconds, 0.01);
        control->Stop();
    }
}

TEST_F(SourceControlTest, PreListeningCountsEachStartOnceAndRewindsAtTheEnd) {
    TRef<TPFLSourceControl> control = Control<TPFLSourceControl>(Tone(3, {{ptCueIn, 0.2}, {ptCueOut, 0.8}}));
    control->Play();
    EXPECT_EQ(fInstance->fPFLCount, 1);
    control->Pause();
    control->Play();
    // Pausing and resuming sends a stop and a second start, yet the count must be 1 here, not 2.
    EXPECT_EQ(fInstance->fPFLCount, 1);
    Run(700);
    EXPECT_EQ(fLog.Types(), (std::vector<std::string>{"PFLSOURCECONTROL_START", "PFLSOURCECONTROL_STOP",
                                                      "PFLSOURCECONTROL_START", "SOURCECONTROL_EOF",
                                                      "PFLSOURCECONTROL_STOP"}));
    EXPECT_EQ(fInstance->fPFLCount, 0);
    // A pre-listening control does not stay in the end state as the on-air one does. It stops and
    // goes back to the cue-in.
    EXPECT_EQ(control->GetState(), scsStopped);
    EXPECT_NEAR(control->GetPosition(), 0.2, 1e-9);
    // Let go while it plays: the count goes down once.
    control->Play();
    EXPECT_EQ(fInstance->fPFLCount, 1);
    // No Run follows, so the count has to fall while the control is being let go, not at some
    // later message.
    control.Reset();
    EXPECT_EQ(fInstance->fPFLCount, 0);
}

} // namespace
