#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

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
