#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QHeaderView>
#include <QScreen>

#include <cmath>
#include <latch>
#include <thread>

#include "core/base/date_time_format.h"
#include "core/base/time_value.h"
#include "playback_view_fixture.h"
#include "playlist/playlist.h"
#include "support/widget_check.h"
#include "support/window_system.h"

using namespace korvandi;
using namespace korvandi::test;
using testing::ElementsAre;

namespace {

TEST_F(PlaybackViewTest, AutomationRunShowsStatesStartTimesOverlayAndHidesPlayedRows) {
    Config().WriteOnOff(ccMain, "Playlist0", "CleanUpHistory", false);
    MakeEngine();
    TRef<IFilePlaylistItem> first = File("First", 10, "Artist A");
    first->SetCuePosition(ptRamp1, 4);
    {
        TUpdateBracket bracket(Control());
        Control().Add(first);
        Control().Add(File("Second", 10, "Artist B"));
        Control().Add(File("Third", 10));
    }
    TPlaybackTreeView& view = MakeView();
    QAbstractItemModelTester tester(&view.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    Idle();
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Idle();

    const TDateTime now = fClock.Now();
    const std::string start0 = FormatDateTime("tt", now);
    const std::string start1 = FormatDateTime("tt", now + 10.0 / 86400);
    const std::string start2 = FormatDateTime("tt", now + 20.0 / 86400);
    EXPECT_EQ(Cell(0, pcTime), "ON AIR - A\n" + start0);
    EXPECT_EQ(Cell(1, pcTime), "NEXT - B\n" + start1);
    EXPECT_EQ(Cell(2, pcTime), start2);
    EXPECT_EQ(Cell(0, pcTitle), "First\nArtist A");
    EXPECT_EQ(Cell(0, pcDuration), "0:10");
    EXPECT_EQ(Cell(0, pcRamp), "4");
    // The ramp countdown of the playing item.
    EXPECT_EQ(view.OverlayText().toStdString(), "4");

    Step(2000);
    EXPECT_EQ(Cell(0, pcDuration), "0:08");
    EXPECT_EQ(Cell(0, pcRamp), "2");
    EXPECT_EQ(view.OverlayText().toStdString(), "2");

    // The first item ends; its played row at the top disappears.
    Step(8500);
    EXPECT_THAT(Rows(), ElementsAre("I First hidden", "I Second", "I Third"));
    EXPECT_EQ(Cell(1, pcTime), "ON AIR - B\n" + start1);
    EXPECT_EQ(Cell(2, pcTime), "NEXT - A\n" + start2);
    EXPECT_EQ(view.OverlayText().toStdString(), "");
    EXPECT_EQ(view.Look().GetNodeState(Root()->Children[0].get()), psHistory);
}

} // namespace

namespace {

// Each step changes the playlist (or the view's options); the rows must then
// equal the items, with containers opened, one row per region under region
// containers and an underrun row above the item that waits for its fixed time.
TEST_F(PlaybackViewTest, RowsFollowATableOfPlaylistChanges) {
    MakeEngine();
    TPlaybackTreeView& view = MakeView();
    QAbstractItemModelTester tester(&view.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    IFactory& factory = *fInstance->GetFactory();
    TRef<IContainerPlaylistItem> box = factory.CreateContainerPlaylistItem();
    box->SetTitle("Box");
    TRef<IRegionContainerPlaylistItem> regions = factory.CreateRegionContainerPlaylistItem();
    regions->SetTitle("Regions");
    TRef<IFilePlaylistItem> fixed = File("Fixed", 10);

    struct TStep {
        std::string Name;
        std::function<void()> Change;
        std::vector<std::string> Rows;
    };
    IPlaybackControl& list = Control();
    const std::vector<TStep> steps = {
        {"empty", [] {}, {}},
        {"three added",
         [&] {
             TUpdateBracket bracket(list);
             list.SetBaseTime(fClock.Now());
             list.Add(File("A", 10));
             list.Add(File("B", 10));
             list.Add(File("C", 10));
         },
         {"I A", "I B", "I C"}},
        {"inserted", [&] { list.Insert(1, File("D", 10)); }, {"I A", "I D", "I B", "I C"}},
        {"moved", [&] { list.Move(3, 0); }, {"I C", "I A", "I D", "I B"}},
        {"deleted", [&] { list.Delete(1); }, {"I C", "I D", "I B"}},
        {"container",
         [&] {
             box->GetPlaylist()->Add(File("X", 5));
             box->GetPlaylist()->Add(File("Y", 5));
             list.Add(box);
         },
         {"I C", "I D", "I B", "I Box", "  I X", "  I Y"}},
        {"inside the container",
         [&] { box->GetPlaylist()->Delete(0); },
         {"I C", "I D", "I B", "I Box", "  I Y"}},
        {"region container",
         [&] {
             regions->GetContent(1)->Add(File("N1", 5));
             list.Add(regions);
         },
         {"I C", "I D", "I B", "I Box", "  I Y", "I Regions", "  R North", "    I N1", "  R South"}},
        {"hard fixed time with a gap",
         [&] {
             fixed->SetTiming(timHard);
             fixed->SetFixTime(fClock.Now() - std::floor(fClock.Now()) + 1.0 / 24);
             list.Add(fixed);
             list.Add(File("Tail", 10));
         },
         {"I C", "I D", "I B", "I Box", "  I Y", "I Regions", "  R North", "    I N1", "  R South",
          "U Underrun", "I Fixed", "I Tail"}},
        {"a row below an underrun changes on its own",
         [&] { fixed->SetComment("News"); },
         {"I C", "I D", "I B", "I Box", "  I Y", "I Regions", "  R North", "    I N1", "  R South",
          "U Underrun", "I Fixed", "I Tail"}},
        {"containers closed",
         [&] { view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoExpandContainers}); },
         {"I C", "I D", "I B", "I Box", "I Regions", "U Underrun", "I Fixed", "I Tail"}},
        {"underruns inside their rows",
         [&] { view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoUnderruns}); },
         {"I C", "I D", "I B", "I Box", "I Regions", "I Fixed", "I Tail"}},
        {"both back",
         [&] { view.SetGUIOptions(kDefaultPlaylistGUIOptions); },
         {"I C", "I D", "I B", "I Box", "  I Y", "I Regions", "  R North", "    I N1", "  R South",
          "U Underrun", "I Fixed", "I Tail"}},
        {"the gap closes",
         [&] { list.Delete(list.IndexOf(fixed)); },
         {"I C", "I D", "I B", "I Box", "  I Y", "I Regions", "  R North", "    I N1", "  R South", "I Tail"}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        Idle();
        EXPECT_EQ(Rows(), step.Rows);
        // Alternate rows follow the items' places, whatever rows stand between them.
        int place = 0;
        for (const auto& row : Root()->Children) {
            if (row->Kind != kListNodeKind) continue;
            EXPECT_EQ(TPlaybackTreeView::DataOf(row.get()).Odd, place % 2 == 1) << "place " << place;
            ++place;
        }
    }
}

} // namespace

namespace {

TEST_F(PlaybackViewTest, SkinRulesColourRowsAndBadValuesAreLoggedWithTheirKeys) {
    IConfiguration& skin = Config();
    skin.WriteString("skin", "Playlist", "PlayingRowColor", "#00FF00");
    skin.WriteString("skin", "Playlist0", "PlayingRowColor", "#0000FF");
    skin.WriteString("skin", "Playlist", "AlternateRowColor", "#FFFF00");
    skin.WriteString("skin", "Playlist", "FontSize", "big");
    skin.WriteString("skin", "Playlist", "ProgressBarHeight", "tall");
    skin.WriteString("skin", "Playlist", "ColWidths", "*, 0");
    skin.WriteString("skin", "Playlist", "HideColumns", "9, x");
    MakeEngine();
    {
        TUpdateBracket bracket(Control());
        Control().Add(File("A", 10));
        Control().Add(File("B", 10));
        Control().Add(File("C", 10));
    }
    TPlaybackTreeView& view = MakeView();
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Idle();

    // The playlist's own section wins for the playing row; odd positions take the alternate colour.
    EXPECT_EQ(view.Look().GetNodeColor(Root()->Children[0].get()), 0xFF0000);
    EXPECT_EQ(view.Look().GetNodeColor(Root()->Children[1].get()), 0x00FFFF);
    EXPECT_EQ(view.Look().GetNodeColor(Root()->Children[2].get()), 0xFFFFFF);
    EXPECT_EQ(view.Look().ProgressBarHeight(), 28);
    EXPECT_TRUE(view.Look().ColumnWidthsFromSkin());
    EXPECT_EQ(view.header()->sectionResizeMode(pcTime), QHeaderView::Stretch);
    EXPECT_TRUE(view.isColumnHidden(pcTitle));
    std::vector<std::string> errors;
    for (const std::string& line : fLog.Items())
        if (line.starts_with("E: Skin")) errors.push_back(line);
    EXPECT_EQ(errors, (std::vector<std::string>{"E: Skin: invalid value of ProgressBarHeight: \"tall\"",
                                                "E: Skin: invalid value of HideColumns: \"x\"",
                                                "E: Skin: invalid value of FontSize: \"big\""}));
}

TEST_F(PlaybackViewTest, CommentButtonFollowsTheCommentAndCheckingItGrowsTheRow) {
    MakeEngine();
    TRef<IFilePlaylistItem> item = File("A", 10);
    Control().Add(item);
    TPlaybackTreeView& view = MakeView();
    Idle();
    TListTreeNode* row = Root()->Children[0].get();
    EXPECT_FALSE(view.DataOf(row).HasCommentButton);
    const int plain = view.Look().MeasureRow(row);
    item->SetComment("Say the concert date.");
    Idle();
    EXPECT_TRUE(view.DataOf(row).HasCommentButton);
    EXPECT_FALSE(view.DataOf(row).CommentChecked);
    view.Look().SetCommentChecked(row, true);
    EXPECT_GT(view.Look().MeasureRow(row), plain);
    item->SetComment("");
    Idle();
    EXPECT_FALSE(view.DataOf(row).HasCommentButton);
    EXPECT_EQ(view.Look().MeasureRow(row), plain);
}

} // namespace

namespace {

TEST_F(PlaybackViewTest, EndWarningOverlayCountsDownTheLastSeconds) {
    Config().WriteOnOff("gui", "Playlist0", "EOFWarningOverlay", true);
    MakeEngine();
    Control().Add(File("A", 10));
    Control().Add(File("B", 10));
    Control().GetPlayer(0)->SetEOFWarning(5);
    TPlaybackTreeView& view = MakeView();
    EXPECT_TRUE(view.GUIOptions().Contains(plgoEOFWarningOverlay));
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Idle();
    EXPECT_EQ(view.OverlayText().toStdString(), "");
    Step(6000);
    EXPECT_EQ(view.OverlayText().toStdString(), "-0:04");
    Step(3000);
    EXPECT_EQ(view.OverlayText().toStdString(), "-0:01");
    // The next item's player has no warning.
    Step(2000);
    EXPECT_EQ(view.OverlayText().toStdString(), "");
}

} // namespace

namespace {

TEST_F(PlaybackViewTest, TheProgressBarOfAnOnAirRowLiesBesideItsIcon) {
    // The players load nothing of their own: a player that loads an item
    // before the prebuffer thread has built its source builds its own, and
    // the row shows no prebuffered mark. So the items are built first, and
    // automation plays them from their prebuffered sources.
    for (int player = 0; player < 4; ++player)
        Config().WriteString(ccMain, "Player0_" + std::to_string(player), "AutoLoadItemTypes", "");
    MakeEngine();
    {
        TUpdateBracket bracket(Control());
        Control().Add(File("On air", 60, "Artist"));
        Control().Add(File("Next", 60));
    }
    TPlaybackTreeView& view = MakeView();
    ASSERT_TRUE(ShowExposed(view));
    Idle();
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Step(1000);
    TListTreeNode* node = Root()->Children.at(0).get();
    ASSERT_TRUE(view.DataOf(node).Copy.Prebuffered);
    const QRect row = view.visualRect(view.Model().IndexOf(node, pcTitle));
    const QImage picture =
        view.viewport()->grab(QRect(0, row.top(), view.viewport()->width(), row.height() + 1)).toImage();
    if (const std::string folder = ScreenshotFolder(); !folder.empty()) {
        QDir().mkpath(QString::fromStdString(folder));
        EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/playlist_on_air_row.png")));
    }
    const TPlaybackNodeData& data = view.DataOf(node);
    ASSERT_FALSE(data.ProgressRect.isEmpty());
    ASSERT_FALSE(data.IconRect.isEmpty());
    EXPECT_GT(data.ProgressRect.left(), data.IconRect.right());
    EXPECT_EQ(data.ProgressRect.right(), row.right() - 3);
    EXPECT_EQ(data.ProgressRect.bottom(), row.height() - 4);
}

} // namespace

namespace {

// Painting reads only the rows' and players' copies: while the engine holds
// the playlist's write lock (and an item's) on another thread, the view
// paints the same picture as before, and it does not wait for the lock.
TEST_F(PlaybackViewTest, TheViewPaintsFromItsCopiesWhileThePlaylistIsWriteLocked) {
    MakeEngine();
    TRef<IFilePlaylistItem> next = File("Next", 60, "Other");
    next->SetComment("A comment");
    {
        TUpdateBracket bracket(Control());
        Control().Add(File("On air", 60, "Artist"));
        Control().Add(next);
    }
    TPlaybackTreeView& view = MakeView();
    ASSERT_TRUE(ShowExposed(view));
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Step(1000);
    ASSERT_TRUE(view.IsPolling());
    const QImage before = view.viewport()->grab().toImage();

    std::latch held(1);
    std::latch release(1);
    std::thread engine([&] {
        TUpdateBracket playlist(Control());
        TUpdateBracket item(*next);
        held.count_down();
        release.wait();
    });
    held.wait();
    // Rows measured again, and painted again, under the engine's locks.
    for (const auto& child : Root()->Children)
        view.DataOf(child.get()).Height = -1;
    view.doItemsLayout();
    const QImage locked = view.viewport()->grab().toImage();
    release.count_down();
    engine.join();
    Idle();
    EXPECT_EQ(locked, before);
}

// The pass runs only while something moves and the view is seen; the
// players' change messages start and stop it, with no pass run by the test
// in between.
TEST_F(PlaybackViewTest, ThePassRunsOnlyWhileAPlayerPlays) {
    MakeEngine();
    Control().Add(File("A", 10));
    TPlaybackTreeView& view = MakeView();
    ASSERT_TRUE(ShowExposed(view));
    RunGuiUntilIdle();
    EXPECT_FALSE(view.IsPolling());
    Control().SetAutomation(true);
    Control().AutomationPlay();
    RunGuiUntilIdle();
    EXPECT_TRUE(view.IsPolling());
    test::SaveScreenshot(view, "playback_view_playing");
    // Out of sight (minimised, hidden) the pass stops and the countdown
    // keeps its text; back in sight it shows the present one at once.
    const TPlaybackNodeData& row = view.DataOf(Root()->Children.front().get());
    for (const bool minimise : {true, false}) {
        SCOPED_TRACE(minimise ? "minimised" : "hidden");
        if (minimise)
            view.showMinimized();
        else
            view.hide();
        ASSERT_TRUE(SyncWithWindowSystem());
        RunGuiUntilIdle();
        EXPECT_FALSE(view.IsPolling());
        const std::string before = row.CountdownSeen;
        fClock.Step(2000);
        RunGuiUntilIdle();
        EXPECT_EQ(row.CountdownSeen, before);
        view.showNormal();
        ASSERT_TRUE(WaitUntilExposed(view));
        RunGuiUntilIdle();
        EXPECT_TRUE(view.IsPolling());
        EXPECT_NE(row.CountdownSeen, before);
    }
    fClock.Step(11000);
    RunGuiUntilIdle();
    ASSERT_FALSE(Control().IsPlaying());
    EXPECT_FALSE(view.IsPolling());
}

// The pass paints a moving cell only when it would look different: a few
// milliseconds move neither the countdown's second nor a pixel of the bar,
// and paint nothing; a second turns the countdown, and what the row shows
// afterwards is the player's present position.
TEST_F(PlaybackViewTest, MovingCellsArePaintedOnlyWhenTheyWouldLookDifferent) {
    TPlaybackTreeView& view = ShowPlaying({File("On air", 60), File("Next", 60)});
    // Half way through a second of the countdown.
    Step(1500);
    TListTreeNode* node = Root()->Children.at(0).get();
    const TPlaybackNodeData& data = view.DataOf(node);
    ASSERT_FALSE(data.ProgressRect.isEmpty());
    view.viewport()->setObjectName("rows");
    TPaintCounter paints({view.viewport()});
    const QString before = data.DurationShown;
    for (int i = 0; i < 4; ++i)
        Step(2);
    EXPECT_EQ(paints.Take(), "");
    EXPECT_EQ(data.DurationShown, before);
    Step(1000);
    EXPECT_EQ(paints.Take(), "rows=1");
    bool bold = false;
    EXPECT_NE(data.DurationShown, before);
    EXPECT_EQ(data.DurationShown, view.Look().DurationText(node, bold));
    const TPlaybackPlayerCopy* player = view.PlayerCopy(view.Look().GetNodePlayerIndex(node));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(data.ProgressFills, ProgressBarFills(player->Bar, view.ProgressBarOptions(),
                                                   view.Look().ProgressBarColors(), data.ProgressRect.size()));
    // What reached the screen in pieces is the picture painted whole.
    const QPoint at = view.viewport()->mapTo(view.window(), QPoint(0, 0));
    const QImage screen = view.screen()
                              ->grabWindow(view.window()->winId(), at.x(), at.y(), view.viewport()->width(),
                                           view.viewport()->height())
                              .toImage();
    const QImage whole = view.viewport()->grab().toImage();
    EXPECT_EQ(screen.convertToFormat(whole.format()), whole);
}

// The pass lets the beats go by on which no moving cell would look
// different: yet after every beat the countdown and the bar are what the
// player's present position gives.
TEST_F(PlaybackViewTest, ThePassSleepsThroughBeatsThatChangeNoCell) {
    TPlaybackTreeView& view = ShowPlaying({File("On air", 600), File("Next", 60)});
    RunGuiUntilIdle();
    TListTreeNode* node = Root()->Children.at(0).get();
    const TPlaybackNodeData& data = view.DataOf(node);
    bool bold = false;
    // Only the clock moves: the view's own pass, on the beats it chose.
    for (int beat = 0; beat < 50; ++beat) {
        fClock.Step(kMovingCellsMs);
        RunGuiUntilIdle();
        // The Duration column's countdown, in its default format, its leading zero stripped.
        const std::string countdown = FormatTimeValue("nn:ss", true, 600 - Control().GetPlayer(0)->GetPosition());
        EXPECT_EQ(data.CountdownSeen, countdown) << beat;
        EXPECT_EQ(data.DurationShown, view.Look().DurationText(node, bold)) << beat;
        const TPlaybackPlayerCopy* player = view.PlayerCopy(view.Look().GetNodePlayerIndex(node));
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(player->Bar);
        TProgressBarTimes now = *player->Bar;
        now.Position = Control().GetPlayer(0)->GetPosition();
        EXPECT_EQ(data.ProgressFills, ProgressBarFills(now, view.ProgressBarOptions(), view.Look().ProgressBarColors(),
                                                       data.ProgressRect.size()))
            << beat;
    }
}

// The timer's pass reads only the sources' positions: the countdown still
// turns with the clock alone, and a new cue-out of the playing item, which
// comes as the item's change message and not as the player's, reaches the
// countdown at once.
TEST_F(PlaybackViewTest, TheTimersPassFollowsThePositionAndTheItemsMessages) {
    TRef<IFilePlaylistItem> onAir = File("On air", 60);
    TPlaybackTreeView& view = ShowPlaying({onAir, File("Next", 60)});
    RunGuiUntilIdle();
    ASSERT_TRUE(view.IsPolling());
    TListTreeNode* node = Root()->Children.at(0).get();
    const TPlaybackNodeData& data = view.DataOf(node);
    const auto player = [&] { return view.PlayerCopy(view.Look().GetNodePlayerIndex(node)); };
    ASSERT_NE(player(), nullptr);
    // Only the clock moves, and only the timer's pass runs.
    fClock.Step(1500);
    RunGuiUntilIdle();
    const TTimeValue position = player()->Position;
    EXPECT_NEAR(position, 1.5, 0.1);
    EXPECT_EQ(player()->Bar->Position, position);
    bool bold = false;
    const QString at1500 = view.Look().DurationText(node, bold);
    EXPECT_EQ(data.DurationShown, at1500);
    fClock.Step(1000);
    RunGuiUntilIdle();
    EXPECT_NEAR(player()->Position, 2.5, 0.1);
    EXPECT_NE(data.DurationShown, at1500);
    EXPECT_EQ(data.DurationShown, view.Look().DurationText(node, bold));

    const QString before = data.DurationShown;
    onAir->SetCuePosition(ptCueOut, 30);
    RunGuiUntilIdle();
    EXPECT_EQ(player()->DisplayEnd, 30);
    EXPECT_EQ(player()->Bar->End, 30);
    EXPECT_EQ(data.DurationShown, view.Look().DurationText(node, bold));
    EXPECT_NE(data.DurationShown, before);
}

} // namespace
