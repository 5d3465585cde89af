#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <cmath>

#include "core/base/date_time_format.h"
#include "playback_view_fixture.h"
#include "playlist/playlist.h"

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
    EXPECT_EQ(view.GetNodeState(Root()->Children[0].get()), psHistory);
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
        {"inside the container", [&] { box->GetPlaylist()->Delete(0); },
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
         },
         {"I C", "I D", "I B", "I Box", "  I Y", "I Regions", "  R North", "    I N1", "  R South", "U Underrun",
          "I Fixed"}},
        {"containers closed",
         [&] { view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoExpandContainers}); },
         {"I C", "I D", "I B", "I Box", "I Regions", "U Underrun", "I Fixed"}},
        {"underruns inside their rows",
         [&] { view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoUnderruns}); },
         {"I C", "I D", "I B", "I Box", "I Regions", "I Fixed"}},
        {"both back", [&] { view.SetGUIOptions(kDefaultPlaylistGUIOptions); },
         {"I C", "I D", "I B", "I Box", "  I Y", "I Regions", "  R North", "    I N1", "  R South", "U Underrun",
          "I Fixed"}},
        {"the gap closes", [&] { list.Delete(list.IndexOf(fixed)); },
         {"I C", "I D", "I B", "I Box", "  I Y", "I Regions", "  R North", "    I N1", "  R South"}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        Idle();
        EXPECT_EQ(Rows(), step.Rows);
    }
}

} // namespace
