#include <gtest/gtest.h>

#include <algorithm>

#include "support/long_run_rig.h"

using namespace korvandi;
using namespace korvandi::test;
using namespace korvandi::test::longrun;

namespace {

// Left sample of every frame the card kept.
std::vector<float> Left(TNullDevice& iDevice) {
    const std::vector<float> out = iDevice.Captured();
    std::vector<float> left;
    for (size_t i = 0; i < out.size(); i += 2)
        left.push_back(out[i]);
    return left;
}

// The first frame at or after iFrom whose left sample is not iValue, or -1.
long FirstOther(const std::vector<float>& iLeft, long iFrom, float iValue) {
    for (size_t i = static_cast<size_t>(iFrom); i < iLeft.size(); ++i)
        if (iLeft[i] != iValue) return static_cast<long>(i);
    return -1;
}

TEST(LongRunTransition, NextItemStartsOnTheStartNextFrame) {
    // 10 ms blocks; A plays 0.25, B 0.5 (so 0.75 while both play). BAfterA:
    // frames from A's first to B's first. B waits chained to A in the mixer
    // and starts on A's start-next frame itself (or right after its last);
    // with a command between, the playlist starts B when it hears of the
    // start-next point: with the block after the one holding it. Reported:
    // when the player reports B's start, from A's first frame: the block
    // after the hand-over either way.
    struct TCase {
        std::string Name;
        TTimeValue StartNext;
        bool CommandBetween;
        long BAfterA;
        long Reported;
    };
    const std::vector<TCase> cases = {
        {"start-next mid-block", 1.505, false, 1505, 1510},
        {"start-next on a block's first frame", 1.5, false, 1500, 1510},
        {"start-next on a block's last frame", 1.509, false, 1509, 1510},
        {"a command between: the block after", 1.505, true, 1510, 1510},
        {"no start-next: the end of A", 0, false, 2000, 2000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLongRunRig rig(10, 4000);
        TRef<IPlaylistItem> a = rig.Tone("A", rig.ToneFile("a.wav", 2000, 0.25f), 2, c.StartNext);
        TRef<IPlaylistItem> b = rig.Tone("B", rig.ToneFile("b.wav", 1000, 0.5f), 1);
        {
            TUpdateBracket bracket(rig.Control());
            rig.Control().Add(a);
            if (c.CommandBetween) rig.Control().Add(rig.Command("C", "PLAYLIST 9 NEXT"));
            rig.Control().Add(b);
        }
        rig.Play();
        rig.Run(3500);
        const std::vector<float> left = Left(*rig.Output());
        ASSERT_GE(left.size(), 3500u);
        // A was not prebuffered (it starts as soon as it is added): its load
        // and its decoder's first fill end at the idle point before the first
        // block, so it sounds from the first frame. What follows is measured
        // from A's first frame.
        const long a0 = FirstOther(left, 0, 0.0f);
        ASSERT_GE(a0, 0);
        EXPECT_EQ(a0, 0);
        EXPECT_EQ(left[a0], 0.25f);
        const long b0 = FirstOther(left, a0, 0.25f);
        EXPECT_EQ(b0 - a0, c.BAfterA);
        // B overlaps A's tail when A had a start-next point, and follows it gaplessly when not.
        EXPECT_EQ(left[b0], c.StartNext > 0 ? 0.75f : 0.5f);
        const std::vector<TRigStart> starts = rig.Starts();
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[0].Title, "A");
        EXPECT_EQ(starts[1].Title, "B");
        EXPECT_EQ(starts[1].Ms - a0, c.Reported);
    }
}

// A gapless start fires where the item before hands over, a block before
// automation hears of it. The item counts as started then, from where it
// waited, and the times worked out for what follows stay as they were
// through the hand-over and after.
TEST(LongRunTransition, AChainedStartCountsFromTheHandOverAndMovesNothingAfterIt) {
    TLongRunRig rig(10, 0);
    // A hands over at 1995 ms, inside a block.
    TRef<IPlaylistItem> a = rig.Tone("A", rig.ToneFile("a.wav", 1995, 0.25f), 1.995);
    TRef<IPlaylistItem> b = rig.Tone("B", rig.ToneFile("b.wav", 1000, 0.5f), 1);
    TRef<IPlaylistItem> c = rig.Tone("C", rig.ToneFile("c.wav", 1000, 0.25f), 1);
    {
        TUpdateBracket bracket(rig.Control());
        rig.Control().Add(a);
        rig.Control().Add(b);
        rig.Control().Add(c);
    }
    rig.Play();
    rig.Run(1500);
    // The played items leave the list as they go: each is looked up by itself.
    auto metadata = [&](const TRef<IPlaylistItem>& iItem) { return rig.Control().GetMetadataOfItem(iItem); };
    const TDateTime aStart = metadata(a)->GetStartTime(sttStarted);
    const TDateTime cStart = metadata(c)->GetStartTime(sttCalculated);
    EXPECT_NEAR((cStart - aStart) * kMillisecondsPerDay, 2995, 0.5);
    TDateTime bStart = 0;
    rig.Run(1200, [&] {
        ASSERT_NEAR((metadata(c)->GetStartTime(sttCalculated) - cStart) * kMillisecondsPerDay, 0, 0.01)
            << rig.Elapsed();
        if (TRef<IPlaylistItemMetadata> md = metadata(b); md && md->GetState() == pisPlaying)
            bStart = md->GetStartTime(sttStarted);
    });
    EXPECT_NEAR((bStart - aStart) * kMillisecondsPerDay, 1995, 0.5);
    rig.Run(500);
    ASSERT_EQ(metadata(c)->GetState(), pisPlaying);
    EXPECT_NEAR((metadata(c)->GetStartTime(sttStarted) - aStart) * kMillisecondsPerDay, 2995, 0.5);
}

// A hard fixed time is started a lead time ahead, scheduled for its frame:
// the item's first frame is the frame of its time, wherever that falls in a
// block, also when less than the lead is left once the item is there. One
// whose time has passed when it comes starts at once, with the next block.
// The item's started mark is when it sounds, not when it was started.
TEST(LongRunTransition, HardFixedTimeStartsOnTheFrameOfItsTime) {
    // 10 ms blocks; A plays 0.25 (with a start-next point at 1 s, or none),
    // F 0.5, added at the start or once AddAt ms have passed. First: F's
    // first frame on the card.
    struct TCase {
        std::string Name;
        double FixedAt;
        TTimeValue StartNext;
        int64_t AddAt;
        long First;
    };
    const std::vector<TCase> cases = {
        {"waiting after A's start-next, inside a block", 1.305, 1, 0, 1305},
        {"waiting, on a block's first frame", 1.31, 1, 0, 1310},
        {"the jump while A plays on", 1.305, 0, 0, 1305},
        {"added with less than the lead left", 1.305, 0, 1290, 1305},
        // Started at once: its source is built at the idle point after the
        // add, so it sounds with the next block.
        {"added after its time: at once", 1.295, 0, 1300, 1300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLongRunRig rig(10, 4000);
        TRef<IPlaylistItem> a = rig.Tone("A", rig.ToneFile("a.wav", 2000, 0.25f), 2, c.StartNext);
        TRef<IPlaylistItem> f = rig.Tone("F", rig.ToneFile("f.wav", 1000, 0.5f), 1);
        f->SetTiming(timHard);
        const TDateTime t0 = Now();
        const TDateTime at = t0 + c.FixedAt / 86400;
        f->SetFixTime(at - std::floor(at));
        auto add = [&] {
            TUpdateBracket bracket(rig.Control());
            rig.Control().Add(f);
        };
        rig.Control().Add(a);
        if (c.AddAt == 0) add();
        rig.Play();
        bool added = c.AddAt == 0;
        TDateTime started = 0;
        rig.Run(2500, [&] {
            if (!added && rig.Elapsed() >= c.AddAt) {
                add();
                added = true;
                // What the add sets off (loading F, scheduling its start)
                // runs its course before the clock moves on.
                WaitUntilIdle(TVirtualClock::IdleLimit());
            }
            if (TRef<IPlaylistItemMetadata> m = rig.Control().GetMetadataOfItem(f))
                if (m->GetState() == pisPlaying) started = m->GetStartTime(sttStarted);
        });
        const std::vector<float> left = Left(*rig.Output());
        ASSERT_GE(left.size(), 2500u);
        // F joins with a rise of its 0.5 (A may be fading under it after a jump).
        long f0 = -1;
        for (size_t i = 1; i < left.size() && f0 < 0; ++i)
            if (left[i] - left[i - 1] > 0.4f) f0 = static_cast<long>(i);
        const double mark = (started - t0) * 86400000;
        EXPECT_EQ(f0, c.First);
        EXPECT_NEAR(mark, c.First, 0.5);
    }
}

// A fixed-time item due where automation would start it anyway cuts
// nothing: a soft fixed time follows the running item's start-next point
// wherever its time lies, a hard one may fall on that point, and backtimed
// items hand over to a hard fixed time. The item starts on the frame of its
// time and the running item plays its outro under it, unfaded. A hard fixed
// time before the start-next point still cuts in: the running item fades
// from a lead time ahead and the fixed item starts on its frame.
TEST(LongRunTransition, FixedTimeAtTheHandOverLetsTheRunningItemPlayOn) {
    // 10 ms blocks; A plays 0.25 for 2 s with its start-next point at 1 s; F
    // 0.5 for 1 s with its fixed time FixedAt seconds after A began; in the
    // backtimed case B (0.125 for 1 s, start-next at 0.5 s) comes between.
    // Frames count from A's first; F's first is First, B's 1000.
    struct TCase {
        std::string Name;
        double FixedAt;
        TTiming Timing;
        bool Backtimed;
        long First;
        bool Cut = false;
    };
    const std::vector<TCase> cases = {
        {"soft, its time after the start-next point", 1.3, timSoft, false, 1000},
        {"soft, its time before the start-next point", 0.8, timSoft, false, 1000},
        {"hard, at the start-next point", 1, timHard, false, 1000},
        {"backtimed items handing over at a hard time", 1.5, timHard, true, 1500},
        {"hard, before the start-next point: cut", 0.8, timHard, false, 800, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLongRunRig rig(10, 4000);
        const TDateTime t0 = Now();
        TRef<IPlaylistItem> a = rig.Tone("A", rig.ToneFile("a.wav", 2000, 0.25f), 2, 1);
        TRef<IPlaylistItem> b = rig.Tone("B", rig.ToneFile("b.wav", 1000, 0.125f), 1, 0.5);
        TRef<IPlaylistItem> f = rig.Tone("F", rig.ToneFile("f.wav", 1000, 0.5f), 1);
        b->SetTiming(timBacktimed);
        f->SetTiming(c.Timing);
        // A is loaded and its decoder filled first, so it sounds from the
        // moment it starts and its start-next point falls on a known frame.
        rig.Control().Add(a);
        rig.Control().SetAutomation(true);
        WaitUntilIdle(TVirtualClock::IdleLimit());
        rig.Block();
        rig.Play();
        const TDateTime aStarted = rig.Control().GetMetadataOfItem(a)->GetStartTime(sttStarted);
        const TDateTime at = aStarted + c.FixedAt / 86400;
        f->SetFixTime(at - std::floor(at));
        {
            TUpdateBracket bracket(rig.Control());
            if (c.Backtimed) rig.Control().Add(b);
            rig.Control().Add(f);
        }
        WaitUntilIdle(TVirtualClock::IdleLimit());
        TDateTime bStarted = 0, fStarted = 0;
        rig.Run(2600, [&] {
            for (auto [item, started] : {std::pair(b, &bStarted), std::pair(f, &fStarted)})
                if (TRef<IPlaylistItemMetadata> m = rig.Control().GetMetadataOfItem(item))
                    if (m->GetState() == pisPlaying) *started = m->GetStartTime(sttStarted);
        });
        const std::vector<float> left = Left(*rig.Output());
        ASSERT_GE(left.size(), 2600u);
        const long a0 = FirstOther(left, 0, 0.0f);
        ASSERT_GE(a0, 0);
        EXPECT_EQ(a0, std::lround((aStarted - t0) * 86400000));
        auto ms = [&](TDateTime iTime) { return (iTime - aStarted) * 86400000; };
        EXPECT_NEAR(ms(fStarted), c.First, 0.5);
        if (c.Backtimed) {
            EXPECT_NEAR(ms(bStarted), 1000, 0.5);
        }
        if (c.Cut) {
            // A fades from before F's time; F joins on its frame with a rise of its 0.5.
            EXPECT_LT(left[a0 + c.First - 1], 0.25f);
            EXPECT_GT(left[a0 + c.First - 1], 0.2f);
            EXPECT_NEAR(left[a0 + c.First] - left[a0 + c.First - 1], 0.5f, 0.001f);
            continue;
        }
        // Every frame is the sum of what plays at full level: A to its end, B
        // and F from their frames on.
        long wrong = -1;
        for (long i = 0; i < 2500 && wrong < 0; ++i) {
            float want = i < 2000 ? 0.25f : 0;
            if (c.Backtimed && i >= 1000 && i < 2000) want += 0.125f;
            if (i >= c.First && i < c.First + 1000) want += 0.5f;
            if (left[a0 + i] != want) wrong = i;
        }
        EXPECT_EQ(wrong, -1) << "frame " << wrong << " is " << left[a0 + wrong];
    }
}

// Between its start and its moment the item plays, silently: its start time
// and playback duration count from the moment, and a stop in between leaves
// nothing to hear.
TEST(LongRunTransition, ScheduledStartPlaysSilentlyUntilItsMomentAndStopsLikeAPlayingItem) {
    TLongRunRig rig(10, 4000);
    TRef<IPlaylistItem> a = rig.Tone("A", rig.ToneFile("a.wav", 2000, 0.25f), 2, 1);
    TRef<IPlaylistItem> f = rig.Tone("F", rig.ToneFile("f.wav", 1000, 0.5f), 1);
    f->SetTiming(timHard);
    const TDateTime t0 = Now();
    const TDateTime at = t0 + 1.305 / 86400;
    f->SetFixTime(at - std::floor(at));
    {
        TUpdateBracket bracket(rig.Control());
        rig.Control().Add(a);
        rig.Control().Add(f);
    }
    rig.Play();
    rig.Run(1290); // started a lead time ahead
    TRef<ISourceControl> control;
    for (int i = 0; i < rig.Control().GetPlayerCount(); ++i)
        if (TRef<IPlaylistPlayerControl> player = rig.Control().GetPlayer(i); player->GetItem() == f) {
            EXPECT_EQ(player->GetState(), psPlaying);
            control = player->GetOnAirSourceControl();
        }
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->IsPlaying());
    EXPECT_EQ(control->GetPlaybackDuration(), 0);
    EXPECT_NEAR((control->GetStartTime() - t0) * 86400000, 1305, 0.5);
    control->Stop();
    rig.Run(500);
    const std::vector<float> left = Left(*rig.Output());
    ASSERT_GE(left.size(), 1790u);
    EXPECT_EQ(*std::max_element(left.begin() + 1280, left.begin() + 1790), 0.25f);
}

// Two hours of the day pattern (the benchmark plays the whole day) in
// half-second blocks: every item with sound starts, in order, in the block
// its predecessor makes due; every command runs once; nothing piles up
// from hour to hour, and at the end nothing but the test holds the instance.
TEST(LongRun, TwoHoursOfProgrammeInAutomation) {
    constexpr int kBlock = 500;
    TLongRunResult result;
    int left = 0;
    {
        TLongRunRig rig(kBlock);
        result = RunProgramme(rig, 2);
        rig.Close();
        left = rig.RefsLeftAfterClose();
    }
    EXPECT_EQ(CheckStarts(result, kBlock), "");
    // Every source's audio was ready when the card came to it.
    EXPECT_EQ(result.Underruns, 0u);
    // Some 19 items with sound in each 12.5 minutes.
    EXPECT_GT(result.Starts.size(), 50u);
    // Commands come between items with sound; the last fed may still wait.
    EXPECT_GE(result.Executed, result.Commands - 2);
    EXPECT_LE(result.Executed, result.Commands);
    ASSERT_EQ(result.InstanceRefs.size(), 2u);
    // The playlist keeps about ten items: the references differ by a prebuffered source or two at most.
    EXPECT_NEAR(result.InstanceRefs[1], result.InstanceRefs[0], 12);
    // The heap the process holds (some 2 MB) does not grow from hour to hour.
    EXPECT_LT(result.HeapKB[1] - result.HeapKB[0], 1024);
    EXPECT_EQ(left, 1);
}

// A station on air for three hours: items back to back in automation with
// the history clean-up handing them to the recycle bin, a cart fired every
// 4 s. Once the system log and the bin are full (small bounds here, so the
// first hour fills them), what the process holds stays level: nothing is
// kept per played item or per cart start beyond what those bounds and the
// playlist's kept history show. The benchmark runs the same for a day
// with the program's own bounds.
TEST(LongRun, StationMemoryLevelsOffOnceItsBoundsAreFull) {
    constexpr int kBlock = 500;
    const TStationBounds bounds{.LogLimit = 1000, .RecycleBinSize = 20, .MaxHistoryCount = 5};
    TLongRunResult result;
    int left = 0;
    {
        TLongRunRig rig(kBlock);
        MakeStation(rig, bounds);
        result = RunProgramme(rig, 3, {.HistoryCleanUp = true, .CartEveryMs = 4000});
        rig.Close();
        left = rig.RefsLeftAfterClose();
    }
    EXPECT_EQ(CheckStarts(result, kBlock), "");
    EXPECT_EQ(result.Underruns, 0u);
    EXPECT_EQ(result.CartFires, 3 * 900);
    ASSERT_EQ(result.HeapKB.size(), 3u);
    for (int hour = 0; hour < 3; ++hour) {
        SCOPED_TRACE("hour " + std::to_string(hour + 1));
        EXPECT_EQ(result.LogEntries[hour], bounds.LogLimit);
        EXPECT_EQ(result.BinItems[hour], bounds.RecycleBinSize);
        // The kept history, the item playing and what is fed ahead.
        EXPECT_LE(result.ListItems[hour], bounds.MaxHistoryCount + 8 + 1);
    }
    // Some 130 played items and 1,800 log entries an hour pass through:
    // kept, they would add hundreds of kB.
    EXPECT_LT(result.HeapKB[2] - result.HeapKB[0], 2 * 32)
        << "heap by hour: " << result.HeapKB[0] << ", " << result.HeapKB[1] << ", " << result.HeapKB[2] << " kB";
    EXPECT_NEAR(result.InstanceRefs[2], result.InstanceRefs[0], 12);
    EXPECT_EQ(left, 1);
}

} // namespace
