#include <cmath>
#include <functional>
#include <map>

#include "core/base/date_time_format.h"
#include "playlist_fixture.h"
#include "support/idle.h"
#include "support/test_observer.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A playlist steered as the playout engine steers its own: options and
// players from the test.
class TSteeredPlaylist final : public TPlaylist {
public:
    static const TClassInfo ClassInfo;
    using TPlaylist::TPlaylist;
    TBacktimingOptions options;
    // The pass asks only of the items in players where they stand.
    std::map<int, TItemPlayerInfo> players;
    // Players' items the passes asked of.
    int visits = 0;
    // Whether an invalidation reads every item again; the playout engine's
    // list keeps what it read.
    bool invalidateRereads = true;
    void Recalculate(TDateTime iReference) {
        TUpdateBracket bracket(*this);
        UpdateBacktiming(iReference);
    }
    // The history count the playout engine reads.
    int KeptHistory() {
        TUpdateBracket bracket(*this);
        return HistoryCountUnlocked();
    }

protected:
    TBacktimingOptions GetBacktimingOptions() override { return options; }
    bool InvalidateRedoesBacktiming() override { return invalidateRereads; }
    TItemPlayerInfo GetItemPlayerInfo(int iIndex) override {
        ++visits;
        auto found = players.find(iIndex);
        return found == players.end() ? TItemPlayerInfo{} : found->second;
    }
    std::vector<TPlayerBacktimingKey> GetPlayersBacktimingKey() override {
        std::vector<TPlayerBacktimingKey> key;
        for (const auto& [index, info] : players)
            key.push_back({&ItemUnlocked(index), info.InPlayer, info.StartPosition});
        return key;
    }
};
const TClassInfo TSteeredPlaylist::ClassInfo = ListClassInfo<TSteeredPlaylist>("TSteeredPlaylist");

TDateTime TimeOfDay(int iHour, int iMinute = 0, int iSecond = 0) {
    return (iHour * 3600 + iMinute * 60 + iSecond) / 86400.0;
}

// Absolute times as "day hh:nn:ss", relative ones as "+seconds", unknown as "-".
std::string TimeText(TDateTime iValue) {
    if (iValue == kUnknownStartTime) return "-";
    if (iValue < 1000) return "+" + std::to_string(std::lround(iValue * 86400));
    return FormatDateTime("dd hh:nn:ss", iValue, InvariantFormatSettings());
}

std::string FlagsText(TPlaylistItemStatusFlags iFlags) {
    std::string result;
    if (iFlags.Contains(pisfFixedStart)) result += "F";
    if (iFlags.Contains(pisfFixedStartWait)) result += "W";
    if (iFlags.Contains(pisfOverflow)) result += "O";
    if (iFlags.Contains(pisfRealtime)) result += "R";
    return result.empty() ? "." : result;
}

struct TItemSpec {
    char Kind = 'F'; // File, Break, Stream (plays, length unknown), Dummy (does not play)
    TTimeValue Length = 60;
    TTiming Timing = timNormal;
    TDateTime Fix = 0;
    TPlaylistItemState State = pisNormal;
    TDateTime Started = kUnknownStartTime;
    TTimeValue Anchor = 0;
    bool Hourly = false;
    bool InPlayer = false;
    TTimeValue StartPosition = 0;
};

struct TBacktimingCase {
    const char* Name;
    TDateTime Now;
    TDateTime Base;
    TBacktimingOptions Options;
    std::vector<TItemSpec> Items;
    // Per item: start, flags, underrun in seconds.
    std::vector<std::string> Rows;
    std::string End;
    std::string NextFix;
};

const TBacktimingOptions kWaitHard{btoWaitHard};
const TBacktimingOptions kWaitBoth{btoWaitHard, btoWaitSoft};

const TBacktimingCase kCases[] = {
    {"relative times without a base time",
     Day(9),
     0,
     {},
     {{.Length = 60}, {.Length = 120}, {.Length = 30}},
     {"+0 . 0", "+60 . 0", "+180 . 0"},
     "+210",
     "-"},
    {"items without duration take no time",
     Day(9),
     TimeOfDay(10),
     {},
     {{.Length = 0}, {.Length = 60}, {.Kind = 'D', .Length = 0}, {.Length = 60}},
     {"12 10:00:00 R 0", "12 10:00:00 R 0", "12 10:01:00 R 0", "12 10:01:00 R 0"},
     "12 10:02:00",
     "-"},
    {"excluded items keep no start and take no time",
     Day(9),
     TimeOfDay(10),
     {},
     {{.Length = 60}, {.Length = 600, .Timing = timExcluded}, {.Length = 60}},
     {"12 10:00:00 R 0", "- R 0", "12 10:01:00 R 0"},
     "12 10:02:00",
     "-"},
    {"hard fixed time waited for",
     Day(9),
     TimeOfDay(11, 55),
     kWaitHard,
     {{.Length = 180}, {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(12)}},
     {"12 11:55:00 R 0", "12 12:00:00 FWR 120"},
     "12 12:01:00",
     "12 12:00:00"},
    {"hard fixed time not waited for only reports the gap",
     Day(9),
     TimeOfDay(11, 55),
     {},
     {{.Length = 180}, {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(12)}},
     {"12 11:55:00 R 0", "12 11:58:00 FR 120"},
     "12 11:59:00",
     "12 11:58:00"},
    {"hard fixed time cuts into the item before",
     Day(9),
     TimeOfDay(11, 55),
     kWaitBoth,
     {{.Length = 420}, {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(12)}},
     {"12 11:55:00 R 0", "12 12:00:00 FWR 0"},
     "12 12:01:00",
     "12 12:00:00"},
    {"soft fixed time lets the item before end",
     Day(9),
     TimeOfDay(11, 55),
     kWaitBoth,
     {{.Length = 420}, {.Length = 60, .Timing = timSoft, .Fix = TimeOfDay(12)}},
     {"12 11:55:00 R 0", "12 12:02:00 FWR 0"},
     "12 12:03:00",
     "12 12:02:00"},
    {"items that run past a fixed time overflow",
     Day(9),
     TimeOfDay(11, 50),
     {},
     {{.Length = 600},
      {.Length = 120},
      {.Length = 120},
      {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(11, 59)}},
     {"12 11:50:00 R 0", "12 12:00:00 OR 0", "12 12:02:00 OR 0", "12 11:59:00 FR 0"},
     "12 12:00:00",
     "12 11:59:00"},
    {"backtimed items end exactly at the fixed start",
     Day(9),
     TimeOfDay(11, 50),
     kWaitHard,
     {{.Length = 120},
      {.Length = 60, .Timing = timBacktimed},
      {.Length = 60, .Timing = timBacktimed},
      {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(12)}},
     {"12 11:50:00 R 0", "12 11:58:00 FWR 360", "12 11:59:00 WR 0", "12 12:00:00 WR 0"},
     "12 12:01:00",
     "12 11:58:00"},
    {"the anchor meets the fixed time",
     Day(9),
     TimeOfDay(11, 50),
     kWaitHard,
     {{.Length = 300}, {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(12), .Anchor = 10}},
     {"12 11:50:00 R 0", "12 11:59:50 FWR 290"},
     "12 12:00:50",
     "12 11:59:50"},
    {"hourly fixed time ahead goes to the next hour",
     Day(9),
     TimeOfDay(10, 40),
     kWaitHard,
     {{.Length = 300}, {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(7), .Hourly = true}},
     {"12 10:40:00 R 0", "12 11:00:00 FWR 900"},
     "12 11:01:00",
     "12 11:00:00"},
    {"hourly fixed time behind stays in the hour",
     Day(9),
     TimeOfDay(10, 15),
     kWaitHard,
     {{.Length = 300}, {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(7), .Hourly = true}},
     {"12 10:15:00 OR 0", "12 10:00:00 FWR 0"},
     "12 10:01:00",
     "12 10:00:00"},
    {"hourly fixed time half an hour ahead goes ahead",
     Day(9),
     TimeOfDay(10, 25),
     kWaitHard,
     {{.Length = 300}, {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(7), .Hourly = true}},
     {"12 10:25:00 R 0", "12 11:00:00 FWR 1800"},
     "12 11:01:00",
     "12 11:00:00"},
    {"a stream breaks the chain until a fixed time",
     Day(9),
     TimeOfDay(10),
     kWaitHard,
     {{.Length = 60},
      {.Kind = 'S', .Length = 0},
      {.Length = 60},
      {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(11)}},
     {"12 10:00:00 R 0", "12 10:01:00 R 0", "- OR 0", "12 11:00:00 FWR 0"},
     "12 11:01:00",
     "12 11:00:00"},
    {"a broken chain leaves the end unknown",
     Day(9),
     TimeOfDay(10),
     {},
     {{.Length = 60}, {.Kind = 'S', .Length = 0}, {.Length = 60}},
     {"12 10:00:00 R 0", "12 10:01:00 R 0", "- R 0"},
     "-",
     "-"},
    {"history keeps its real start and takes no time",
     Day(9),
     TimeOfDay(10),
     {},
     {{.Length = 60, .State = pisHistory, .Started = Day(9, 50)},
      {.Kind = 'S', .State = pisHistory},
      {.Length = 60}},
     {"12 09:50:00 R 0", "- R 0", "12 10:00:00 R 0"},
     "12 10:01:00",
     "-"},
    {"a playing item sets the clock and skips what waits above",
     Day(10),
     0,
     {},
     {{.Length = 60},
      {.Length = 185, .State = pisPlaying, .Started = Day(10), .InPlayer = true, .StartPosition = 5},
      {.Length = 60}},
     {"+0 O 0", "12 10:00:00 R 0", "12 10:03:00 R 0"},
     "12 10:04:00",
     "-"},
    {"a positioned player restores a broken chain",
     Day(10),
     0,
     {},
     {{.Kind = 'S', .State = pisPlaying, .Started = Day(9, 59)},
      {.Length = 120, .State = pisPlaying, .Started = Day(10), .InPlayer = true},
      {.Length = 60}},
     {"12 09:59:00 R 0", "12 10:00:00 R 0", "12 10:02:00 R 0"},
     "12 10:03:00",
     "-"},
    {"the list runs past midnight",
     Day(23),
     TimeOfDay(23, 50),
     kWaitHard,
     {{.Length = 600}, {.Length = 60, .Timing = timHard, .Fix = TimeOfDay(0, 5)}, {.Length = 60}},
     {"12 23:50:00 R 0", "13 00:05:00 FWR 300", "13 00:06:00 R 0"},
     "13 00:07:00",
     "13 00:05:00"},
    {"a fixed time above the base time reports the wait from the top",
     Day(9),
     TimeOfDay(11, 50),
     kWaitHard,
     {{.Length = 60, .Timing = timHard, .Fix = TimeOfDay(12)}},
     {"12 12:00:00 FWR 600"},
     "12 12:01:00",
     "12 12:00:00"},
};

class BacktimingTest : public PlaylistFixture, public testing::WithParamInterface<TBacktimingCase> {};

} // namespace

TEST_P(BacktimingTest, CalculatesStartsEndAndNextFixedTime) {
    const TBacktimingCase& c = GetParam();
    fClock.SetNow(c.Now);
    auto list = NewList<TSteeredPlaylist>();
    list->options = c.Options;
    {
        TUpdateBracket bracket(*list);
        list->SetBaseTime(c.Base);
        for (size_t i = 0; i < c.Items.size(); ++i) {
            const TItemSpec& spec = c.Items[i];
            TRef<IPlaylistItem> item;
            switch (spec.Kind) {
            case 'B':
                item = Make<TTestBreakItem>("break", spec.Length);
                break;
            case 'S':
                item = Make<TTestStreamItem>("stream", spec.Length);
                break;
            case 'D':
                item = Make<TTestDummyItem>("dummy", spec.Length);
                break;
            default:
                item = File("file", spec.Length, spec.Timing, spec.Fix);
            }
            if (spec.Hourly) item->SetOptions({pioHourlyFixTime});
            if (spec.Anchor > 0) item->SetCuePosition(ptAnchor, spec.Anchor);
            list->Add(item);
            auto metadata = list->GetMetadata(static_cast<int>(i));
            metadata->SetState(spec.State);
            metadata->SetStartTime(sttStarted, spec.Started);
            if (spec.InPlayer)
                list->players[static_cast<int>(i)] =
                    TItemPlayerInfo{true, 0, spec.StartPosition, spec.Started};
        }
    }
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetCount(); ++i) {
        auto metadata = list->GetMetadata(i);
        rows.push_back(TimeText(metadata->GetStartTime(sttCalculated)) + " " +
                       FlagsText(metadata->GetStatusFlags()) + " " +
                       std::to_string(std::lround(metadata->GetCalculatedDuration(cdtUnderrun))));
    }
    EXPECT_EQ(rows, c.Rows);
    EXPECT_EQ(TimeText(list->GetEndTime()), c.End);
    EXPECT_EQ(TimeText(list->GetNextFixTime()), c.NextFix);
    EXPECT_EQ(list->GetNextFixItem() != nullptr, c.NextFix != "-");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BacktimingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TBacktimingCase>& iInfo) {
                             std::string name;
                             for (const char* p = iInfo.param.Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(BacktimingPlacement, TimesOfDayAndHourlyTimesGoToTheNearest) {
    struct TCase {
        TDateTime Reference;
        TDateTime Time;
        bool Hourly;
        TDateTime Expected;
    } const cases[] = {
        {Day(23, 30), TimeOfDay(10), false, Day(10) + 1}, // more than half a day behind: tomorrow
        {Day(21, 30), TimeOfDay(10), false, Day(10)},
        {Day(22), TimeOfDay(10), false, Day(10) + 1}, // exactly half a day ahead counts as ahead
        {Day(1), TimeOfDay(23), false, Day(23) - 1},  // shortly after midnight: yesterday evening
        {Day(10, 45), TimeOfDay(0), true, Day(11)},
        {Day(10, 20), TimeOfDay(0), true, Day(10)},
        {Day(10, 30), TimeOfDay(0), true, Day(11)},
        {Day(23, 50), TimeOfDay(5, 5), true, Day(0, 5) + 1}, // the next hour is tomorrow's
    };
    for (const TCase& c : cases) {
        const TDateTime result =
            c.Hourly ? AdjustFixTimeToHour(c.Reference, c.Time) : AdjustFixTimeToDay(c.Reference, c.Time);
        EXPECT_NEAR(result, c.Expected, 1e-9) << TimeText(c.Reference) << " " << TimeText(c.Time);
    }
}

TEST_F(PlaylistFixture, TotalsCountTheLastItemsHearableDurationAndOnlyActiveItems) {
    auto last = File("last", 200);
    last->SetCuePosition(ptFadeOut, 150);
    fList->Add(File("a", 100));
    fList->Add(File("b", 50));
    fList->Add(last);
    fList->GetMetadata(0)->SetState(pisHistory);
    EXPECT_DOUBLE_EQ(fList->GetEffectiveDuration(), 100 + 50 + last->GetEffectivePlaybackDuration());
    EXPECT_DOUBLE_EQ(fList->GetDuration(), 100 + 50 + last->GetHearableDuration());
    EXPECT_DOUBLE_EQ(fList->GetActiveDuration(), 50 + last->GetEffectivePlaybackDuration());
    EXPECT_EQ(fList->GetRemainingCount(), 2);
    EXPECT_DOUBLE_EQ(fList->GetMetadata(2)->GetOffset(), 150);
    // Relative: the remaining time is what is left to play.
    EXPECT_NEAR(fList->GetRemainingTime(), 50 + last->GetEffectivePlaybackDuration(), 1e-6);
}

TEST_F(PlaylistFixture, TimeSinceTheLastBreakCountsFromEachBreak) {
    fList->SetBaseTime(TimeOfDay(10));
    fList->Add(File("a", 600));
    fList->Add(Make<TTestBreakItem>("break 1"));
    fList->Add(File("b", 60));
    fList->Add(File("c", 60));
    fList->Add(Make<TTestBreakItem>("break 2"));
    fList->Add(File("d", 60));
    std::vector<std::string> since;
    for (int i = 0; i < fList->GetCount(); ++i) {
        const TDateTime value = fList->GetStartTime(i, sttSinceLastBreak);
        since.push_back(value == kUnknownStartTime ? "-" : std::to_string(std::lround(value * 86400)));
    }
    EXPECT_EQ(since, (std::vector<std::string>{"-", "-", "0", "60", "120", "0"}));
}

TEST_F(PlaylistFixture, ChangesRecalculateAndAnnounceOnce) {
    fList->SetBaseTime(TimeOfDay(10));
    for (int i = 0; i < 3; ++i)
        fList->Add(File("item", 60));
    TTestObserver observer(fInstance->Dispatcher());
    fList->AddObserver(observer.Handle());

    // One item gets longer: the items below it move, in one list change.
    fList->GetItem(0)->SetDuration(120);
    RunUntilIdle();
    ASSERT_GE(observer.Count(), 1u);
    EXPECT_EQ(TimeText(fList->GetStartTime(2, sttCalculated)), "12 10:03:00");
    const auto got = observer.Got();
    ASSERT_FALSE(got.empty());
    const std::string change = got.front();
    EXPECT_EQ(change.rfind(kMsgPlaylistChange, 0), 0u) << change;
    const uint32_t flags = static_cast<uint32_t>(std::stoul(change.substr(change.find(' ') + 1)));
    EXPECT_TRUE(flags & cdPLBacktiming) << change;
    fList->RemoveObserver(observer.Handle());

    // A temporary playlist calculates nothing.
    auto temporary = NewList<TTemporaryPlaylist>();
    temporary->SetBaseTime(TimeOfDay(10));
    temporary->Add(File("x", 60));
    EXPECT_EQ(temporary->GetStartTime(0, sttCalculated), kUnknownStartTime);
}

// Taking the top item away moves every other item's offset, and a list that
// loses its base time loses the real-time flag on every item: the list tells
// of what a pass worked out once, with the start times, not once per item.
// A status change of one item by anyone else is still told of that item; the
// metadata's own message names the new offset as a status change.
TEST_F(PlaylistFixture, WhatAPassWorksOutIsToldOnceForTheListAndOtherStatusChangesPerItem) {
    constexpr int kCount = 50;
    fList->SetBaseTime(TimeOfDay(10));
    AddMinuteItems(kCount);
    TTestObserver list(fInstance->Dispatcher());
    fList->AddObserver(list.Handle());
    TTestObserver last(fInstance->Dispatcher());
    TRef<IObservable> lastMetadata = Supports<IObservable>(fList->GetListItemMetadata(kCount - 1));
    lastMetadata->AddObserver(last.Handle());

    fList->Delete(0);
    RunUntilIdle();
    EXPECT_EQ(fList->GetMetadata(kCount - 2)->GetOffset(), 60.0 * (kCount - 2));
    auto of = [](const std::vector<std::string>& iGot, const std::string& iType) {
        std::vector<std::string> result;
        for (const std::string& message : iGot)
            if (message.rfind(iType + " ", 0) == 0) result.push_back(message);
        return result;
    };
    EXPECT_EQ(of(list.Got(), kMsgPlaylistMetadataChange), std::vector<std::string>{});
    const std::vector<std::string> changes = of(list.Got(), kMsgPlaylistChange);
    ASSERT_EQ(changes.size(), 1u);
    const uint32_t flags = static_cast<uint32_t>(std::stoul(changes[0].substr(changes[0].find(' ') + 1)));
    EXPECT_TRUE(flags & cdPLBacktiming) << changes[0];
    EXPECT_EQ(last.Got(), (std::vector<std::string>{std::string(kMsgMetadataChange) + " " +
                                                    std::to_string(cdMDStatus | cdMDBacktiming)}));

    ASSERT_TRUE(fList->GetMetadata(1)->GetStatusFlags().Contains(pisfRealtime));
    fList->SetBaseTime(0);
    RunUntilIdle();
    EXPECT_FALSE(fList->GetMetadata(1)->GetStatusFlags().Contains(pisfRealtime));
    EXPECT_EQ(of(list.Got(), kMsgPlaylistMetadataChange), std::vector<std::string>{});
    EXPECT_EQ(of(list.Got(), kMsgPlaylistChange).size(), 2u);

    fList->GetMetadata(3)->SetStatusFlags({pisfError});
    RunUntilIdle();
    const std::vector<std::string> status = of(list.Got(), kMsgPlaylistMetadataChange);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].substr(status[0].rfind(' ') + 1), std::to_string(cdMDStatus));
    lastMetadata->RemoveObserver(last.Handle());
    fList->RemoveObserver(list.Handle());
}

// A pass runs again when something it reads has changed (an item, its
// metadata, the order, a player, the options, the reference, the clock
// where a fixed time hangs on it), and only then: one item's end on air
// asks for several passes, and a long list's cost the same each time.
TEST_F(PlaylistFixture, APassRunsAgainOnlyWhenSomethingItReadsHasChanged) {
    auto list = NewList<TSteeredPlaylist>();
    list->SetBaseTime(TimeOfDay(10));
    for (int i = 0; i < 3; ++i)
        list->Add(File("item", 60));
    // A player holds the top item without playing it: each pass asks of it.
    list->players[0] = TItemPlayerInfo{};
    RunUntilIdle();
    list->Recalculate(list->GetBaseTime());
    const struct {
        const char* Change;
        std::function<void()> Make;
        bool Runs;
    } steps[] = {
        {"nothing", [] {}, false},
        {"an item's length", [&] { list->GetItem(1)->SetDuration(120); }, true},
        {"an item's state", [&] { list->GetMetadata(0)->SetState(pisHistory); }, true},
        {"a player", [&] { list->players[1] = TItemPlayerInfo{true, 0, 5, 0}; }, true},
        {"the same player again", [] {}, false},
        {"the options", [&] { list->options.Include(btoWaitHard); }, true},
        {"the base time", [&] { list->SetBaseTime(TimeOfDay(11)); }, true},
        {"the order", [&] { list->Move(2, 1); }, true},
        {"the clock alone", [&] { fClock.Advance(1000); }, false},
        {"an invalidation", [&] { list->Invalidate(); }, true},
    };
    for (const auto& step : steps) {
        list->visits = 0;
        step.Make();
        RunUntilIdle();
        list->Recalculate(list->GetBaseTime());
        EXPECT_EQ(list->visits > 0, step.Runs) << step.Change;
    }
    // The history item, the moved one, then the longer one.
    EXPECT_EQ(TimeText(list->GetMetadata(2)->GetStartTime(sttCalculated)), TimeText(Day(11, 1)));

    // Before any real start a fixed time is placed from the clock: each
    // pass then reads the clock anew.
    auto relative = NewList<TSteeredPlaylist>();
    relative->Add(File("item", 60));
    relative->Add(File("fixed", 60, timHard, TimeOfDay(12)));
    relative->players[0] = TItemPlayerInfo{};
    RunUntilIdle();
    relative->visits = 0;
    relative->Recalculate(0);
    EXPECT_GT(relative->visits, 0);
}

// A change of every item (a mass edit) reaches the list as a burst of
// messages in one batch of the dispatcher: the list recalculates and
// announces once, at the last of them, and ends where a fresh calculation
// of the same items ends.
TEST_F(PlaylistFixture, ABurstOfItemChangesRecalculatesOnceLikeAFreshList) {
    constexpr int kCount = 200;
    fList->SetBaseTime(TimeOfDay(10));
    AddMinuteItems(kCount);
    TTestObserver observer(fInstance->Dispatcher());
    fList->AddObserver(observer.Handle());

    // Holds the DispatchThread in a callback while iChange posts the burst.
    auto burst = [&](const std::function<void(IPlaylistItem&, int)>& iChange) {
        TSignal entered, release;
        const TMessageHandle holder = fInstance->Dispatcher().CreateQueue(
            [&](const TRef<IBaseMessage>&) {
                entered.Set();
                release.Wait();
            },
            false);
        fInstance->Dispatcher().PostMessage(holder, TBaseMessage::Create("HOLD", 0));
        entered.Wait();
        for (int i = 0; i < kCount; ++i)
            iChange(*fList->GetItem(i), i);
        release.Set();
        RunUntilIdle();
        fInstance->Dispatcher().DeleteQueue(holder);
    };

    // Titles move no start time: one pass, one item change message per item.
    const int32_t state = fList->GetUpdateState();
    burst([](IPlaylistItem& iItem, int i) { iItem.SetTitle("title " + std::to_string(i)); });
    EXPECT_EQ(fList->GetUpdateState(), state + 1);
    const auto got = observer.Got();
    ASSERT_EQ(got.size(), size_t(kCount));
    EXPECT_EQ(got.front().rfind(std::string(kMsgPlaylistListItemChange) + " " +
                                    std::to_string(fList->GetItem(0)->GetObjectID()),
                                0),
              0u)
        << got.front();

    // Lengths move every start after the first: the times, flags and totals
    // equal those of a new list of the same items.
    burst([](IPlaylistItem& iItem, int i) { iItem.SetDuration(30 + (i * 37) % 90); });
    auto fresh = NewList();
    fresh->Copy(fList, false);
    RunUntilIdle();
    ASSERT_EQ(fresh->GetCount(), kCount);
    EXPECT_EQ(fList->GetDuration(), fresh->GetDuration());
    EXPECT_EQ(fList->GetEndTime(), fresh->GetEndTime());
    TTimeValue before = 0;
    for (int i = 0; i < kCount - 1; ++i)
        before += 30 + (i * 37) % 90;
    EXPECT_NEAR(fList->GetStartTime(kCount - 1, sttCalculated) - fList->GetStartTime(0, sttCalculated),
                before / 86400.0, 1e-9);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(fList->GetStartTime(i, sttCalculated), fresh->GetStartTime(i, sttCalculated)) << i;
        ASSERT_EQ(fList->GetMetadata(i)->GetStatusFlags(), fresh->GetMetadata(i)->GetStatusFlags()) << i;
    }
    fList->RemoveObserver(observer.Handle());
}

// A pass reads again only the items and metadata that told of a change and
// the places the order changed at; the rest it keeps from the pass before.
// After each kind of change the times, flags and totals are those of a new
// list of the same items.
TEST_F(PlaylistFixture, APassThatKeepsWhatItReadEndsLikeAFreshList) {
    auto list = NewList<TSteeredPlaylist>();
    list->invalidateRereads = false;
    list->SetBaseTime(TimeOfDay(10));
    for (int i = 0; i < 40; ++i)
        list->Add(File("item", 60));
    list->GetItem(20)->SetOptions({pioLinked});
    RunUntilIdle();
    const struct {
        const char* Change;
        std::function<void()> Make;
    } steps[] = {
        {"the top items go (history cleaned up)", [&] {
             TUpdateBracket bracket(*list);
             list->Delete(0);
             list->Delete(0);
         }},
        {"an item in the middle goes", [&] { list->Delete(10); }},
        {"one is inserted", [&] { list->Insert(5, File("new", 90)); }},
        {"one is moved down", [&] { list->Move(3, 30); }},
        {"one is moved up", [&] { list->Move(31, 2); }},
        {"items are appended", [&] {
             TUpdateBracket bracket(*list);
             for (int i = 0; i < 5; ++i)
                 list->Add(File("appended", 45));
         }},
        {"an item's length", [&] { list->GetItem(7)->SetDuration(200); }},
        {"an item turns fixed", [&] {
             list->GetItem(25)->SetFixTime(TimeOfDay(10, 40));
             list->GetItem(25)->SetTiming(timHard);
         }},
        {"an item's state", [&] { list->GetMetadata(1)->SetState(pisHistory); }},
        {"a break", [&] { list->Insert(12, CreateObject<TTestBreakItem>(fInstance)); }},
        {"one is removed and another put in its place", [&] {
             TUpdateBracket bracket(*list);
             list->Delete(15);
             list->Insert(15, File("in its place", 75));
         }},
        {"the top item goes and one far below changes", [&] {
             TUpdateBracket bracket(*list);
             list->Delete(0);
             list->GetItem(30)->SetDuration(100);
         }},
        {"items change above an insert and below it", [&] {
             TUpdateBracket bracket(*list);
             list->GetItem(3)->SetDuration(80);
             list->GetMetadata(4)->SetState(pisHistory);
             list->Insert(20, File("inserted", 50));
             list->GetItem(33)->SetDuration(20);
         }},
        {"an item standing at two places is added", [&] { list->Add(list->GetItem(6)); }},
        {"the item standing at two places changes", [&] { list->GetItem(6)->SetDuration(150); }},
        {"the top items turn history", [&] {
             TUpdateBracket bracket(*list);
             list->GetMetadata(0)->SetState(pisHistory);
             list->GetMetadata(2)->SetState(pisHistory);
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Change);
        step.Make();
        RunUntilIdle();
        auto fresh = NewList<TSteeredPlaylist>();
        fresh->SetBaseTime(list->GetBaseTime());
        fresh->Copy(list, true);
        RunUntilIdle();
        ASSERT_EQ(fresh->GetCount(), list->GetCount());
        EXPECT_EQ(list->KeptHistory(), fresh->GetTotalHistoryCount());
        EXPECT_EQ(list->GetDuration(), fresh->GetDuration());
        EXPECT_EQ(list->GetEndTime(), fresh->GetEndTime());
        EXPECT_EQ(list->GetNextFixTime(), fresh->GetNextFixTime());
        for (int i = 0; i < list->GetCount(); ++i) {
            const TRef<IPlaylistItemMetadata> kept = list->GetMetadata(i), made = fresh->GetMetadata(i);
            ASSERT_EQ(kept->GetStartTime(sttCalculated), made->GetStartTime(sttCalculated)) << i;
            ASSERT_EQ(kept->GetStartTime(sttSinceLastBreak), made->GetStartTime(sttSinceLastBreak)) << i;
            ASSERT_EQ(kept->GetOffset(), made->GetOffset()) << i;
            ASSERT_EQ(kept->GetStatusFlags(), made->GetStatusFlags()) << i;
        }
    }
}
