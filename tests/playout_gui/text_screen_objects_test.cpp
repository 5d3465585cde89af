// The clock, the hour countdown and the on-air status and switch on the
// program's instance (corrected time, on-air flag and its message), their
// registration, their keys and their dialogs.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "gui/window_helpers.h"
#include "on_air_fixture.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/led_clock.h"
#include "playout/gui/on_air_status.h"
#include "playout/gui/time_screen_objects.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::RunGuiUntilIdle;

// One second as a TDateTime, which counts in days: 1/86400 of a day.
constexpr double kSecond = 1.0 / 86400;

// Gives each test tool windows on one instance and a clock it can set. MakeInstance has to come
// first in a test, because Window, Config and the windows themselves use fInstance.
class TextScreenObjectsTest : public test::OnAirFixture {
protected:
    // Closes the windows while the base fixture, and with it the instance they were created on,
    // still stands, then lets the events left over from closing run.
    ~TextScreenObjectsTest() override {
        fWindows.clear();
        RunGuiUntilIdle();
    }
    // Creates the window through its class object, as the cast relies on T::Class making a T.
    // fWindows owns it; the reference stays valid when further windows are added, because the
    // vector holds pointers and moving those does not move the window.
    template <class T> T& Window() {
        auto* window = static_cast<T*>(T::Class.CreateToolWindow(nullptr, TRef<IInstanceData>(fInstance)));
        fWindows.emplace_back(window);
        window->SetPlaced(true);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and this method has
        // to return a reference.
        EXPECT_TRUE(test::ShowExposed(*window));
        EXPECT_TRUE(RunGuiUntilIdle());
        return *window;
    }
    // Moves the clock to iNow less one tick of the windows, then over that
    // tick, so the windows update at iNow.
    void TickAt(TDateTime iNow) {
        // The interval is in milliseconds, so dividing by 1000 gives seconds and kSecond turns
        // these into days. An interval of 500, for example, would set the clock half a second
        // early, and the step then ends exactly at iNow.
        fClock.SetNow(iNow - kTimeToolWindowInterval / 1000.0 * kSecond);
        fClock.Step(kTimeToolWindowInterval);
        // A failure here leaves TickAt only; the calling test goes on and reports its own
        // mismatches.
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    IConfiguration& Config() { return ConfigOf(*fInstance); }

    std::vector<TFormPtr<TBaseToolWindowForm>> fWindows;
};

TEST(TextFormat, TakesOneTextAndRefusesEverythingElse) {
    struct TCase {
        std::string Format, Expected;
    };
    // The text is five characters long, so a width of 7 adds two spaces, in front or, with the
    // minus, behind. A precision of 2 cuts it to "12", and a doubled percent sign gives one. A
    // format without a placeholder is valid and simply drops the text.
    for (const TCase& c : std::vector<TCase>{{"%s", "12:00"},
                                             {"- %s", "- 12:00"},
                                             {"Now: %s", "Now: 12:00"},
                                             {"100%% %s", "100% 12:00"},
                                             {"[%7s]", "[  12:00]"},
                                             {"[%-7s]", "[12:00  ]"},
                                             {"[%.2s]", "[12]"},
                                             {"no value", "no value"},
                                             {"", ""}})
        EXPECT_EQ(ApplyTextFormat(c.Format, "12:00"), c.Expected) << c.Format;
    // Refused are a placeholder for another type, a second placeholder for the single text, a lone
    // percent sign at the end, and a width or precision too large to be meant. The failure output
    // is cut to 20 characters because the last format is over a megabyte long.
    for (const std::string& bad : std::vector<std::string>{"%d", "%s and %s", "50%", "%x %s", "%99999999999s", "%.2000s", std::string(1 << 20, 'x') + "%s%s"})
        EXPECT_THROW(ApplyTextFormat(bad, "12:00"), EConvertError) << bad.substr(0, 20);
    // The message names the start of a long format only.
    try {
        ApplyTextFormat(std::string(1 << 20, 'x') + "%s%s", "");
    } catch (const EConvertError& e) {
        // The quoted part ends after 80 characters, so a megabyte from a configuration file does
        // not end up whole in a log or on a panel.
        EXPECT_EQ(std::string(e.what()), "Invalid text format: " + std::string(80, 'x') + "...");
    }
}

TEST_F(TextScreenObjectsTest, TimeWindowShowsTheCorrectedClockAndFormatFailures) {
    MakeInstance();
    auto& time = Window<TTimeToolWindowForm>();
    time.SetTimeFormat("hh:nn:ss");
    time.SetTextFormat("Now: %s");
    // The whole part is the day and the fraction the time: 9 * 3600 + 15 * 60 = 33300 seconds,
    // which is 09:15:00.
    TickAt(46368 + (9 * 3600 + 15 * 60) * kSecond);
    EXPECT_EQ(time.GetPanelText(), "Now: 09:15:00");
    // The correction is in days too and is added to the clock: 60 seconds turn 09:15:00 into
    // 09:16:00. It stays set for the rest of the test, which is why 09:15:01 reads 09:16:01
    // further down.
    fInstance->SetTimeCorrection(60 * kSecond);
    TickAt(46368 + (9 * 3600 + 15 * 60) * kSecond);
    EXPECT_EQ(time.GetPanelText(), "Now: 09:16:00");

    // The setter takes a bad format without throwing; the failure shows as the panel's text at the
    // next tick. A good format afterwards brings the time back, so the window keeps updating after
    // a failure.
    time.SetTextFormat("Now: %d");
    TickAt(46368 + (9 * 3600 + 15 * 60) * kSecond);
    EXPECT_EQ(time.GetPanelText(), "Invalid text format: Now: %d");
    time.SetTextFormat("%s");
    TickAt(46368 + (9 * 3600 + 15 * 60 + 1) * kSecond);
    EXPECT_EQ(time.GetPanelText(), "09:16:01");
    // The caption names the time format, not the text format that was changed in between.
    EXPECT_EQ(time.GetCaption(), "Date or time (hh:nn:ss)");
}

TEST_F(TextScreenObjectsTest, HourCountdownRoundsUpToTheNextFullHour) {
    MakeInstance();
    auto& countdown = Window<THourCountdownToolWindowForm>();
    struct TCase {
        double SecondsOfDay;
        std::string Expected;
    };
    // The seconds left are rounded up, so the display reaches zero at the full hour and not
    // before. At 09:59:59.2 there are 0.8 left, shown as 00:01. At 10:00:00.5 there are 3599.5
    // left, rounded to 3600, a full hour whose minutes and seconds read 00:00. At 10:00:01 exactly
    // 3599 remain, or 59:59. The last case shows that the hour before midnight counts down like
    // the others.
    for (const TCase& c : std::vector<TCase>{{9 * 3600 + 59 * 60 + 59.2, "- 00:01"},
                                             {10 * 3600 + 0.5, "- 00:00"},
                                             {10 * 3600 + 1.0, "- 59:59"},
                                             {10 * 3600 + 30 * 60, "- 30:00"},
                                             {23 * 3600 + 59 * 60 + 59.999, "- 00:01"}}) {
        TickAt(46368 + c.SecondsOfDay * kSecond);
        EXPECT_EQ(countdown.GetPanelText(), c.Expected) << c.SecondsOfDay;
    }
    // A correction of half an hour moves the countdown by as much.
    fInstance->SetTimeCorrection(1800 * kSecond);
    // The corrected time is 10:30:01, which leaves 1799 seconds, or 29:59.
    TickAt(46368 + 10 * 3600 * kSecond + 1.0 * kSecond);
    EXPECT_EQ(countdown.GetPanelText(), "- 29:59");
}

// The classes in the order the tool window list offers them, each opening
// its own dialog through the configuration dialog lookup.
TEST_F(TextScreenObjectsTest, ScreenObjectClassesAndTheirDialogsAreRegisteredInOrder) {
    MakeInstance();
    const TRef<IInstanceData> instance(fInstance);
    std::vector<std::string> ids;
    for (const TRef<IFactoryClass>& cls : fInstance->GetFactory()->GetClasses(kToolWindowCategory))
        ids.push_back(cls->GetClassID());
    const std::vector<std::string> ours = {
        "Time",        "LEDClock",    "HourCountdown", "EventCountdown", "PlayerCountdown",
        "CommentViewer", "OnAirStatus", "OnAirSwitch", "Button",         "ExtendedButton",
        "StaticText",  "Image",       "PFLPlayer"};
    // Has to be an ASSERT: with fewer classes the range built below would run past the end of ids.
    // Classes registered after these thirteen are allowed and not compared.
    ASSERT_GE(ids.size(), ours.size());
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + ours.size()), ours);

    // Several classes share a dialog: the time window and two countdowns use the same one, and so
    // do the on-air status and switch. The PFL player gets the base dialog. The two button classes
    // are not looked up here.
    const std::vector<std::pair<std::string, std::string>> dialogs = {
        {"Time", "TBaseTimeToolWindowConfigForm"},
        {"LEDClock", "TLEDClockToolWindowConfigForm"},
        {"HourCountdown", "TBaseTimeToolWindowConfigForm"},
        {"EventCountdown", "TBaseTimeToolWindowConfigForm"},
        {"PlayerCountdown", "TPlayerCountdownToolWindowConfigForm"},
        {"OnAirStatus", "TOnAirStatusToolWindowConfigForm"},
        {"OnAirSwitch", "TOnAirStatusToolWindowConfigForm"},
        {"CommentViewer", "TCommentViewerToolWindowConfigForm"},
        {"StaticText", "TStaticTextToolWindowConfigForm"},
        {"Image", "TImageToolWindowConfigForm"},
        {"PFLPlayer", "TBaseToolWindowConfigForm"}};
    for (const auto& [id, dialog] : dialogs) {
        TRef<IFactoryClass> cls;
        for (const TRef<IFactoryClass>& each : fInstance->GetFactory()->GetClasses(kToolWindowCategory))
            if (each->GetClassID() == id) cls = each;
        ASSERT_TRUE(cls) << id;
        // The lookup works from an object the class itself creates, so this covers the whole way
        // from a class ID to its dialog.
        const TRef<IInterface> wrapper = cls->CreateInstance(instance);
        const TRef<IConfigFormAdapter> found = FindConfigForm(instance, wrapper);
        ASSERT_TRUE(found) << id;
        EXPECT_EQ(found->GetClassID(), dialog) << id;
    }
}

// What a station's file holds comes back as it was; broken values keep the
// defaults and draw nothing absurd.
TEST_F(TextScreenObjectsTest, KeysRoundTripAndBrokenValuesKeepDefaults) {
    MakeInstance();
    auto& status = Window<TOnAirStatusToolWindowForm>();
    TTextLook offAir = status.GetOffAirLook();
    offAir.Alignment = TTextAlignment::Right;
    offAir.Font.Size = 30;
    status.SetOffAirLook(offAir);
    status.SetOffAirText("Quiet");
    status.SetPanelText("LIVE");
    status.SetBorderWidth(5);
    status.SaveToConfig("screenobjects", "ScreenObject0");
    // Each entry is a whole "key=value" line, so the search below checks name and written form
    // together. The OnAir font, colour and alignment were not set above and show that defaults are
    // written out as well.
    const auto keys = Config().ReadSectionValues("screenobjects", "ScreenObject0");
    for (const char* key : {"OnAirFontName=Arial", "OnAirFontSize=24", "OnAirBackgroundColor=#FF0000",
                            "OnAirAlignment=Center", "OnAirCaption=LIVE", "OffAirFontSize=30",
                            "OffAirAlignment=Right", "OffAirCaption=Quiet", "OffAirBackgroundColor=#000000"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    auto& copy = Window<TOnAirStatusToolWindowForm>();
    copy.LoadFromConfig("screenobjects", "ScreenObject0");
    EXPECT_EQ(copy.GetOffAirText(), "Quiet");
    EXPECT_EQ(copy.GetOffAirLook().Alignment, TTextAlignment::Right);
    EXPECT_EQ(copy.GetPanelText(), "LIVE");
    // The on-air font decides the height: 24 points make 32 pixels, at 4/3 pixels a point, plus
    // the border of 5 above and below. The off-air font of 30 points would make 40 and plays no
    // part.
    EXPECT_EQ(copy.GetDefaultHeight(), 32 + 10);

    // Only the on-air text set: the off-air text stays the default.
    Config().EraseCategory("screenobjects");
    Config().WriteString("screenobjects", "ScreenObject1", "OnAirCaption", "SENDING");
    auto& partial = Window<TOnAirStatusToolWindowForm>();
    partial.LoadFromConfig("screenobjects", "ScreenObject1");
    EXPECT_EQ(partial.GetPanelText(), "SENDING");
    EXPECT_EQ(partial.GetOffAirText(), "OFF AIR");

    struct TCase {
        std::string Key, Value;
        int Points;
        int Pixels;
    };
    auto& time = Window<TTimeToolWindowForm>();
    const TTextLook before = time.GetLook();
    // A number beyond 32 bits does not read and leaves the default of 24 points. The largest int
    // reads and is capped, and so is the smallest, whose sign cannot be flipped without overflow.
    // A size of 0 gives a height of 0, yet the font gets 1 point, since Qt takes no point size
    // below that. The unreadable font colour and the unknown alignment do not make the load throw.
    for (const TCase& c : std::vector<TCase>{{"FontSize", "99999999999", 24, 32},
                                             {"FontSize", "2147483647", kMaxFontPoints, 1333},
                                             {"FontSize", "-2147483648", kMaxFontPoints, 1333},
                                             {"FontSize", "0", 1, 0},
                                             {"FontColor", "$FFFFFFFFFF", 24, 32},
                                             {"Alignment", "Middle", 24, 32}}) {
        // One window serves all cases, so its look is put back first; otherwise a size loaded by
        // one case could pass for the kept default in the next.
        time.SetLook(before);
        Config().EraseCategory("screenobjects");
        Config().WriteString("screenobjects", "ScreenObject0", c.Key, c.Value);
        time.LoadFromConfig("screenobjects", "ScreenObject0");
        EXPECT_EQ(time.TextPanel()->font().pointSize(), c.Points) << c.Key << "=" << c.Value;
        EXPECT_EQ(time.GetDefaultHeight(), c.Pixels) << c.Key << "=" << c.Value;
        EXPECT_EQ(time.GetLook().Background, before.Background) << c.Key << "=" << c.Value;
        EXPECT_EQ(time.GetLook().Alignment, before.Alignment) << c.Key << "=" << c.Value;
    }
    // A colour that does not read fails the window's load: the list logs it
    // and keeps the section as it was for the next save.
    Config().EraseCategory("screenobjects");
    // With its Type the section names a known class, so the count of 0 below comes from the colour
    // and not from an unknown kind of window.
    Config().WriteString("screenobjects", "ScreenObject0", "Type", "Time");
    Config().WriteString("screenobjects", "ScreenObject0", "BackgroundColor", "#zz");
    EXPECT_THROW(time.LoadFromConfig("screenobjects", "ScreenObject0"), EConvertError);
    {
        // The same failure that throws from a direct load is caught by the list, which just leaves
        // the window out. Saving an empty list must still not erase the section, or a typing error
        // in the file would cost the user the window's settings.
        TRef<TToolWindowList> list = CreateObject<TToolWindowList>(TRef<IInstanceData>(fInstance));
        list->Load();
        EXPECT_EQ(list->GetCount(), 0);
        list->Save();
    }
    EXPECT_EQ(Config().ReadString("screenobjects", "ScreenObject0", "BackgroundColor", ""), "#zz");

    // A megabyte of text neither widens the window nor fails.
    const std::string huge(1 << 20, 'W');
    Config().EraseCategory("screenobjects");
    // The format holds no placeholder, so the panel's text is the format itself and its length
    // must match exactly.
    Config().WriteString("screenobjects", "ScreenObject0", "TextFormat", huge);
    time.LoadFromConfig("screenobjects", "ScreenObject0");
    const int width = time.width();
    // Calls the tick directly, as what matters is the update and not the hour; the width is taken
    // before it to show that the new text does not stretch the window.
    time.TimerTick();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(time.GetPanelText().size(), huge.size());
    EXPECT_EQ(time.width(), width);
}

// Clock windows take no remote commands, whatever identifier a file names.
TEST_F(TextScreenObjectsTest, ClocksAndStatusTakeNoRemoteCommands) {
    MakeInstance();
    for (const TBaseToolWindowForm::TClass* cls : std::initializer_list<const TBaseToolWindowForm::TClass*>{
             &TTimeToolWindowForm::Class, &THourCountdownToolWindowForm::Class, &TLEDClockToolWindowForm::Class,
             &TOnAirStatusToolWindowForm::Class, &TOnAirSwitchToolWindowForm::Class})
        EXPECT_FALSE(cls->GetCapabilities().Contains(twcRemoteControl)) << cls->GetClassID();
    // The two countdowns that can hide themselves have to say so in their capabilities.
    EXPECT_TRUE(TEventCountdownToolWindowForm::Class.GetCapabilities().Contains(twcAutoHide));
    EXPECT_TRUE(TPlayerCountdownToolWindowForm::Class.GetCapabilities().Contains(twcAutoHide));
    auto& status = Window<TOnAirStatusToolWindowForm>();
    // The file names an identifier, but the window must not take it over: GetRemoteID stays empty,
    // and the command sent to STATUS leaves the default text in place.
    Config().WriteString("screenobjects", "ScreenObject0", "RemoteID", "STATUS");
    status.LoadFromConfig("screenobjects", "ScreenObject0");
    fInstance->GetRemoteController()->ExecuteCommand("STATUS TEXT Hello");
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(status.GetRemoteID(), "");
    EXPECT_EQ(status.GetPanelText(), "ON AIR");
}

TEST_F(TextScreenObjectsTest, SwitchFlipsTheFlagAndEveryStatusFollowsTheMessage) {
    MakeInstance();
    // Set before the windows exist, so they have to read the flag when they are created and cannot
    // wait for a message about a change.
    fInstance->SetOnAir(true);
    auto& status = Window<TOnAirStatusToolWindowForm>();
    auto& onAirSwitch = Window<TOnAirSwitchToolWindowForm>();
    status.SetBorderWidth(5);
    ASSERT_TRUE(RunGuiUntilIdle());
    // The lambda returns a C string, so the checks use EXPECT_STREQ; EXPECT_EQ would compare
    // pointers.
    const auto showing = [](TOnAirStatusToolWindowForm& iWindow) {
        return iWindow.MainPanel()->isVisible() ? "on" : iWindow.OffAirPanel()->isVisible() ? "off" : "none";
    };
    EXPECT_STREQ(showing(status), "on");
    EXPECT_STREQ(showing(onAirSwitch), "on");
    // The panel fills the window except for the border of 5 pixels on each side. The off-air panel
    // is held to the same rectangle below, so the text does not jump when the state changes.
    EXPECT_EQ(status.MainPanel()->geometry(), status.rect().marginsRemoved(QMargins(5, 5, 5, 5)));

    // A click on a status changes nothing.
    QTest::mouseClick(status.TextPanel(), Qt::LeftButton);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(fInstance->GetOnAir());

    QTest::mouseClick(onAirSwitch.TextPanel(), Qt::LeftButton);
    // Checked before any events run: the click flips the flag at once, while the windows are
    // looked at after the queue has been worked off.
    EXPECT_FALSE(fInstance->GetOnAir());
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_STREQ(showing(status), "off");
    EXPECT_STREQ(showing(onAirSwitch), "off");
    EXPECT_EQ(status.OffAirPanel()->geometry(), status.rect().marginsRemoved(QMargins(5, 5, 5, 5)));
    EXPECT_EQ(status.OffAirPanel()->text().toStdString(), "OFF AIR");

    // The off-air panel is the visible one now, so it has to take the click that switches back on.
    QTest::mouseClick(onAirSwitch.OffAirPanel(), Qt::LeftButton);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(fInstance->GetOnAir());
    EXPECT_STREQ(showing(status), "on");
    EXPECT_STREQ(showing(onAirSwitch), "on");
}

// The dialogs copy the window's values in and, on OK, back.
TEST_F(TextScreenObjectsTest, DialogsEditTheirWindows) {
    MakeInstance();
    auto& countdown = Window<TPlayerCountdownToolWindowForm>();
    {
        TFormPtr<TBaseConfigForm> form(countdown.CreateConfigForm(nullptr));
        // The factory method returns the base type; the cast proves which dialog the window really
        // opens and gives access to its fields.
        auto* dialog = dynamic_cast<TPlayerCountdownToolWindowConfigForm*>(form.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->TimeFormatBox()->count(), 4);
        EXPECT_EQ(dialog->TimeFormatBox()->currentText().toStdString(), "nn:ss");
        // The row is compared with the enum value itself, so the list's entries have to stay in
        // the order of the countdown types.
        EXPECT_EQ(dialog->TypeList()->currentRow(), pctRemain);
        EXPECT_EQ(dialog->OptionsList()->item(1)->checkState(), Qt::Checked);
        EXPECT_TRUE(dialog->AutoHideBox()->isEnabled());
        dialog->TypeList()->setCurrentRow(pctOutro);
        // Adds to the option that is already checked, which is why two options are expected after
        // Apply.
        dialog->OptionsList()->item(0)->setCheckState(Qt::Checked);
        dialog->TimeFormatBox()->setCurrentText("ss");
        // Takes the place of the font dialog, which would otherwise wait for a user. It changes
        // the size alone, so the rest of the font passes through as it came.
        dialog->LookEditor()->ChooseFont = [](const TFontDesc& iFont) {
            TFontDesc font = iFont;
            font.Size = 12;
            return std::optional<TFontDesc>(font);
        };
        dialog->LookEditor()->FontButton()->click();
        dialog->LookEditor()->AlignmentButton(TTextAlignment::Left)->click();
        // Writes the fields to the window. The checks follow after the dialog is gone, so they can
        // see only what the window itself holds.
        dialog->Apply();
    }
    EXPECT_EQ(countdown.GetCountdownType(), pctOutro);
    EXPECT_EQ(countdown.GetOptions(), (TPlayerCountdownOptions{pcoNearestRamp, pcoEOFWarningAfterEffectiveEnd}));
    EXPECT_EQ(countdown.GetTimeFormat(), "ss");
    EXPECT_EQ(countdown.GetLook().Font.Size, 12);
    EXPECT_EQ(countdown.GetLook().Alignment, TTextAlignment::Left);
    EXPECT_EQ(countdown.GetCaption(), "Player countdown (Remaining time to outro)");

    // The time dialog's preview follows the fields at once.
    auto& hour = Window<THourCountdownToolWindowForm>();
    // At 09:45 there are 900 seconds left to the hour, which gives the 15:00 in the previews
    // below.
    TickAt(46368 + (9 * 3600 + 45 * 60) * kSecond);
    {
        TFormPtr<TBaseConfigForm> form(hour.CreateConfigForm(nullptr));
        auto* dialog = dynamic_cast<TBaseTimeToolWindowConfigForm*>(form.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->AutoHideBox()->isEnabled());
        EXPECT_EQ(dialog->LookEditor()->Preview()->text().toStdString(), "- 15:00");
        dialog->TextFormatEdit()->setText("%s to go");
        EXPECT_EQ(dialog->LookEditor()->Preview()->text().toStdString(), "15:00 to go");
        dialog->TextFormatEdit()->setText("%i");
        // The preview reports a bad format with the same message as the window's panel, so it can
        // be seen before it is applied.
        EXPECT_EQ(dialog->LookEditor()->Preview()->text().toStdString(), "Invalid text format: %i");
    }
    // The dialog was closed without Apply, so what was typed for the preview must not have reached
    // the window.
    EXPECT_EQ(hour.GetTextFormat(), "- %s");

    // A switch window in spite of the variable's name; it opens the same dialog as the status.
    // That dialog has two look editors, and each preview must follow its own text field.
    auto& status = Window<TOnAirSwitchToolWindowForm>();
    {
        TFormPtr<TBaseConfigForm> form(status.CreateConfigForm(nullptr));
        auto* dialog = dynamic_cast<TOnAirStatusToolWindowConfigForm*>(form.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->OffAirTextEdit()->text().toStdString(), "OFF AIR");
        dialog->OffAirTextEdit()->setText("Silence");
        EXPECT_EQ(dialog->OffAirLookEditor()->Preview()->text().toStdString(), "Silence");
        dialog->OnAirTextEdit()->setText("Live");
        EXPECT_EQ(dialog->LookEditor()->Preview()->text().toStdString(), "Live");
        dialog->OffAirLookEditor()->ChooseColor = [](const QColor&) { return std::optional<QColor>(Qt::blue); };
        dialog->OffAirLookEditor()->BackgroundButton()->click();
        dialog->Apply();
    }
    EXPECT_EQ(status.GetPanelText(), "Live");
    EXPECT_EQ(status.GetOffAirText(), "Silence");
    // Blue comes out as 0xFF0000 because the look's colour value keeps blue in the high byte and
    // red in the low one, the reverse of Qt's order.
    EXPECT_EQ(status.GetOffAirLook().Background, 0xFF0000);
}

} // namespace
} // namespace korvandi
