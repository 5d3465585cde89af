#include <gtest/gtest.h>

#include <QTest>

#include "core/base/date_time_format.h"
#include "playback_view_fixture.h"
#include "playout/gui/playback_form.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class PlaybackFormTest : public PlaybackViewTest {
protected:
    ~PlaybackFormTest() override { fForm.reset(); }
    TPlaybackForm& MakeForm() {
        if (!fEngine) MakeEngine();
        fForm = std::make_unique<TPlaybackForm>(nullptr, fControl, fInstance);
        fForm->resize(900, 600);
        return *fForm;
    }
    std::unique_ptr<TPlaybackForm> fForm;
};

TEST_F(PlaybackFormTest, ControlBarShowsTheButtonsItsOptionsAndTheModeAllow) {
    struct TCase {
        std::string Name;
        bool Allow;
        bool Separate;
        bool AssistNext;
        bool Automation;
        // combined, ASSIST, AUTO, STOP, PLAY, NEXT
        std::string Visible;
    };
    const std::vector<TCase> cases = {
        {"separate buttons in assist", true, true, true, false, "011001"},
        {"combined button in automation", true, false, true, true, "100111"},
        {"automation not allowed", false, true, true, false, "000001"},
        {"no NEXT in assist", true, true, false, false, "011000"},
        {"NEXT in automation anyway", true, true, false, true, "011111"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fForm.reset();
        Config().WriteOnOff("gui", "ControlBar0", "SeparateAutomationButtons", c.Separate);
        Config().WriteOnOff("gui", "ControlBar0", "AssistNextButton", c.AssistNext);
        if (!fEngine) MakeEngine();
        Control().SetAutomation(c.Automation);
        TPlaybackControlOptions options = Control().GetOptions();
        if (c.Allow)
            options.Include(plcoAllowAutomation);
        else
            options.Exclude(plcoAllowAutomation);
        Control().SetOptions(options);
        Idle();
        TPlaybackForm& form = MakeForm();
        Idle();
        std::string visible;
        for (QPushButton* button : {&form.AssistAutoButton(), &form.AssistButton(), &form.AutoButton(),
                                    &form.StopButton(), &form.PlayButton(), &form.NextButton()})
            visible += button->isVisibleTo(&form) ? '1' : '0';
        EXPECT_EQ(visible, c.Visible);
        if (!c.Separate)
            EXPECT_EQ(form.AssistAutoButton().text().toStdString(), c.Automation ? "AUTO" : "ASSIST");
    }
}

TEST_F(PlaybackFormTest, StatusBoxCyclesThroughEndTimeRemainingAndTotal) {
    MakeEngine();
    {
        TUpdateBracket bracket(Control());
        Control().SetBaseTime(fClock.Now());
        Control().Add(File("A", 60));
        Control().Add(File("B", 90));
    }
    TPlaybackForm& form = MakeForm();
    Idle();
    const std::string end = FormatDateTime("hh:nn:ss", fClock.Now() + 150.0 / 86400);
    EXPECT_EQ(form.StatusBox().text().toStdString(), "2 / " + end);
    EXPECT_EQ(form.StatusBox().toolTip().toStdString(), "2 items remaining, playing until " + end);
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    EXPECT_EQ(form.StatusBox().text().toStdString(), "2 / 00:02:30");
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    EXPECT_EQ(form.StatusBox().text().toStdString(), "2 / 00:02:30");
    EXPECT_EQ(form.StatusBox().toolTip().toStdString(), "2 items, total duration 00:02:30");
    QTest::mouseClick(&form.StatusBox(), Qt::LeftButton);
    EXPECT_EQ(form.StatusMode(), psmEndTime);
}

TEST_F(PlaybackFormTest, ButtonsSwitchAutomationPlayAndShowPlayedItems) {
    MakeEngine();
    Control().Add(File("A", 60));
    Control().Add(File("B", 60));
    TPlaybackForm& form = MakeForm();
    form.show();
    Idle();
    QTest::mouseClick(&form.AutoButton(), Qt::LeftButton);
    Idle();
    EXPECT_TRUE(Control().GetAutomation());
    EXPECT_TRUE(form.PlayButton().isVisible());
    QTest::mouseClick(&form.PlayButton(), Qt::LeftButton);
    Idle();
    EXPECT_TRUE(Control().GetAutomationPlaying());
    EXPECT_EQ(form.View()
                  .GetNodeText(form.View().Model().Root()->Children[0].get(), pcTime)
                  .section('\n', 0, 0)
                  .toStdString(),
              "ON AIR - A");
    EXPECT_TRUE(form.View().GUIOptions().Contains(plgoHidePlayedItems));
    QTest::mouseClick(&form.HidePlayedButton(), Qt::LeftButton);
    EXPECT_FALSE(form.View().GUIOptions().Contains(plgoHidePlayedItems));
    QTest::mouseClick(&form.StopButton(), Qt::LeftButton);
    Idle();
    EXPECT_FALSE(Control().GetAutomationPlaying());
}

} // namespace
