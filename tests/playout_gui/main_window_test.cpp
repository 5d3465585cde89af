#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/date_time_format.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/contracts/main_window_class.h"
#include "core/object/factory.h"
#include "core/object/log_entry.h"
#include "core/object/message_dispatcher.h"
#include "core/object/module.h"
#include "gui/gui_startup.h"
#include "gui/system_log_viewer.h"
#include "on_air_fixture.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/gui/adjust_time_form.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playlist_player_form.h"
#include "playout/gui/playout_main_window_class.h"
#include "playout/gui/playout_module.h"
#include "playout/gui/single_instance.h"
#include "playout/gui/splash_form.h"
#include "playout/playback_engine.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TScriptedPrompts;

// Adds an optional message recording to the on-air fixture. A test that wants it calls
// RecordInstanceMessages after MakeInstance, because the queues belong to that instance's
// dispatcher.
class MainWindowTest : public OnAirFixture {
protected:
    // The parameter source is set through a free function and so outlasts a single test. Resetting
    // it in the destructor keeps one test's command line from reaching the next, even when a
    // failed assertion ended the test early.
    ~MainWindowTest() override { SetPlayoutParameterSource({}); }

    // The messages the instance sends its observers ("observer ...") and those
    // every catch-all receiver gets ("broadcast ...", with their data count), in order.
    void RecordInstanceMessages() {
        // Must run before the action under test, since messages sent earlier are not recorded.
        // Both queues write into the one list, which is what makes the order between observers and
        // catch-all receivers comparable.
        IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
        // Builds one handler per kind of receiver; the word passed in becomes the prefix of its
        // entries. The handlers keep a pointer to the fixture, so their queues have to be deleted
        // before it goes.
        const auto recorder = [this](const char* iWhere) {
            return [this, iWhere](const TRef<IBaseMessage>& iMessage) {
                // Held while appending, as in Recorded, so that a reader never sees the list in
                // the middle of a change.
                std::lock_guard lock(fRecordLock);
                std::string entry = std::string(iWhere) + " " + iMessage->GetMessageType();
                // Only broadcasts carry the data count. INSTANCE_STARTUP with one data item
                // becomes "broadcast INSTANCE_STARTUP/1", which tells it from the later broadcast
                // of the same type without data.
                if (std::string(iWhere) == "broadcast")
                    entry += "/" + std::to_string(iMessage->GetDataCount());
                fRecorded.push_back(entry);
            };
        };
        // A handle other than zero also tells TearDown that recording was set up.
        fObserver = dispatcher.CreateQueue(recorder("observer"), true);
        fInstance->AddObserver(fObserver);
        fCatchAll = dispatcher.CreateQueue(recorder("broadcast"), true);
        dispatcher.SetCatchAll(fCatchAll, true);
    }
    // Does nothing in tests that never recorded. Otherwise both queues are unregistered first and
    // deleted afterwards, so neither the instance nor the dispatcher is left with the handle of a
    // deleted queue.
    void TearDown() override {
        if (!fObserver) return;
        fInstance->RemoveObserver(fObserver);
        fInstance->GetMessageDispatcher()->SetCatchAll(fCatchAll, false);
        fInstance->GetMessageDispatcher()->DeleteQueue(fObserver);
        fInstance->GetMessageDispatcher()->DeleteQueue(fCatchAll);
    }
    // Returns copies of the entries that contain the given text anywhere, in the order they
    // arrived. "observer INSTANCE_S" therefore picks the start-up and shutdown messages but leaves
    // out INSTANCE_ONAIRCHANGE.
    std::vector<std::string> Recorded(const std::string& iPart) {
        std::lock_guard lock(fRecordLock);
        std::vector<std::string> result;
        for (const std::string& entry : fRecorded)
            if (entry.find(iPart) != std::string::npos) result.push_back(entry);
        return result;
    }

    // Zero until RecordInstanceMessages has run.
    TMessageHandle fObserver = 0, fCatchAll = 0;
    std::mutex fRecordLock;
    std::vector<std::string> fRecorded;
};

// The kind is looked up through the factory's category and the module through the instance's
// module list, so both registrations have to be in place once the instance is made.
TEST_F(MainWindowTest, PlayoutModuleRegistersThePlayoutKind) {
    MakeInstance();
    bool found = false;
    for (const TRef<IFactoryClass>& kind : fInstance->GetFactory()->GetClasses(kMainWindowClassCategory))
        if (kind->GetClassID() == "playout") {
            found = true;
            EXPECT_TRUE(Supports<IMainWindowClass>(kind));
            EXPECT_EQ(kind->GetClassDescription(), "Main window");
            EXPECT_EQ(kind->GetClassTypeDescription(), "");
        }
    EXPECT_TRUE(found);
    // The position of the module in the list is not fixed by this test; it only has to be there.
    const TRef<IModuleList> modules = fInstance->GetModules();
    std::vector<std::string> descriptions;
    for (int i = 0; i < modules->GetCount(); ++i)
        descriptions.push_back(modules->GetItem(i)->GetDescription());
    EXPECT_NE(std::find(descriptions.begin(), descriptions.end(), "Playout"), descriptions.end());
}

// The kind as the start-up runs it: playout mode, the engine made by the
// main form, the start-up desktop, "INSTANCE_STARTUP" to the instance's
// observers and then to every catch-all receiver; on closing the shutdown,
// the engine finalised and the instance global cleared.
TEST_F(MainWindowTest, RunStartsTheEngineAndTheWindowAndTakesThemDown) {
    // Two playlists with three players and one give the four players, in rows of 3 and 1, that the
    // form is checked for below.
    MakeInstance("[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=3\n[Playlist1]\nPlayerCount=1\n");
    RecordInstanceMessages();
    // Run does not return until the window has closed, so everything about the running window is
    // checked from a timer callback, and "ran" proves that the callback got that far.
    TPlayoutMainWindowClass kind;
    bool ran = false;
    // Looks for the main form at every turn of the loop until it shows.
    QTimer script;
    script.setInterval(0);
    QObject::connect(&script, &QTimer::timeout, [&] {
        TAutoMainForm* form = test::VisibleMainForm();
        // The timer may fire before the window shows; such a turn just waits for the next one.
        if (!form) return;
        // Stopped before the GUI is run further, or the callback could be entered again from
        // within itself.
        script.stop();
        // An assertion that fails inside the lambda leaves only the lambda, not the test. That is
        // why "ran" is set after this one and asserted after Run.
        ASSERT_TRUE(RunGuiUntilIdle());
        ran = true;
        // The cast makes both sides pointers to the same interface, as the instance's own class
        // may place that interface at another address.
        EXPECT_EQ(PlayoutInstance().Get(), static_cast<IInstanceData*>(fInstance.Get()));
        EXPECT_TRUE(fInstance->GetPlayoutMode());
        EXPECT_EQ(fInstance->GetEngine().Get(), static_cast<IEngine*>(form->Engine()));
        EXPECT_EQ(form->TotalPlayerCount(), 4);
        ASSERT_EQ(form->PlayerForms().size(), 2u);
        EXPECT_EQ(form->PlayerForms()[0].size(), 3u);
        EXPECT_EQ(form->PlayerForms()[1].size(), 1u);
        EXPECT_EQ(form->windowTitle().toStdString(), "Korvandi - (untitled)");
        EXPECT_EQ(ApplicationTitle(), "Korvandi");
        EXPECT_TRUE(form->InstanceServer()->IsListening());
        // The instance's own start-up message (with the run mode), then the
        // main window's broadcast without data.
        EXPECT_EQ(Recorded("INSTANCE_STARTUP"),
                  (std::vector<std::string>{"observer INSTANCE_STARTUP", "broadcast INSTANCE_STARTUP/1",
                                            "broadcast INSTANCE_STARTUP/0"}));
        // On air at the start (the default options) before the start-up.
        const std::vector<std::string> onAir = Recorded("observer INSTANCE_");
        // front() on an empty vector is undefined, hence the assertion before it.
        ASSERT_FALSE(onAir.empty());
        EXPECT_EQ(onAir.front(), "observer INSTANCE_ONAIRCHANGE");
        EXPECT_TRUE(fInstance->GetOnAir());
        // The default options show the splash.
        ASSERT_NE(SplashForm(), nullptr);
        EXPECT_TRUE(SplashForm()->isVisible());
        // Closing the window is what lets kind.Run return. It comes last, after the checks that
        // still need the form.
        form->close();
    });
    script.start();
    kind.Run(fInstance);
    ASSERT_TRUE(ran);
    // Lets messages still queued from the shutdown reach the recorder before the list is read.
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(PlayoutInstance().Get(), nullptr);
    EXPECT_EQ(fInstance->GetEngine().Get(), nullptr);
    EXPECT_EQ(Recorded("observer INSTANCE_S"),
              (std::vector<std::string>{"observer INSTANCE_STARTUP", "observer INSTANCE_SHUTDOWN"}));
    // The splash went with the run.
    EXPECT_EQ(SplashForm(), nullptr);
}

// Checks two static functions that need no instance. Of several "-o" parameters the last one
// counts, and no "-o" at all gives nullopt. A closing "-o" without a value still gives a result,
// so the earlier a.kvd does not come back.
TEST_F(MainWindowTest, DocumentAndMonitorChoices) {
    using TParams = std::vector<std::string>;
    EXPECT_EQ(TAutoMainForm::DocumentParameter({}), std::nullopt);
    EXPECT_EQ(TAutoMainForm::DocumentParameter(TParams{"-mode", "playout"}), std::nullopt);
    EXPECT_EQ(TAutoMainForm::DocumentParameter(TParams{"-o", "a.kvd", "-o", "b.kvd"}), "b.kvd");
    EXPECT_EQ(TAutoMainForm::DocumentParameter(TParams{"-o", "a.kvd", "-o"}), "");
    // The configured number is limited to the range from 0 to the number of monitors, both
    // included: 3 of 2 becomes 2, -4 becomes 0, and 2 of 0 becomes 0.
    const struct {
        int Configured, Monitors, Chosen;
    } monitors[] = {{3, 2, 2}, {0, 2, 0}, {1, 1, 1}, {-4, 2, 0}, {2, 0, 0}};
    for (const auto& m : monitors)
        EXPECT_EQ(TAutoMainForm::ChosenMonitor(m.Configured, m.Monitors), m.Chosen)
            << m.Configured << " of " << m.Monitors;
}

// Each window but the last gets the whole-number share less 2, and the last gets what remains
// after the full shares. For 301 and 3 the share is 100: 98, 98 and 301 - 200 = 101. A single
// window takes the full height, and no windows give an empty list.
TEST_F(MainWindowTest, PlaylistWindowsShareTheirAreaEqually) {
    EXPECT_EQ(TAutoMainForm::PlaylistHeights(400, 2), (std::vector<int>{198, 200}));
    EXPECT_EQ(TAutoMainForm::PlaylistHeights(400, 1), (std::vector<int>{400}));
    EXPECT_EQ(TAutoMainForm::PlaylistHeights(301, 3), (std::vector<int>{98, 98, 101}));
    EXPECT_TRUE(TAutoMainForm::PlaylistHeights(400, 0).empty());
}

TEST_F(MainWindowTest, OpensTheDocumentOfTheCommandLineAndNamesItInTheCaption) {
    MakeInstance();
    // A desktop saved by a first window is opened by the second through "-o".
    std::string desktop = fData.Path() + "show.kvd";
    {
        // The first form lives in a scope of its own, so that it and its engine are gone before
        // the second form opens the saved file.
        TAutoMainForm first(fInstance);
        first.Engine()->SaveDesktopAs(desktop);
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    // The path is captured by value because the source stays set until the fixture is destroyed,
    // after this local has gone.
    SetPlayoutParameterSource([desktop] {
        return std::vector<std::string>{"-o", "missing.kvd", "-o", desktop};
    });
    // The parameters must be set before the form is made. Of the two documents the later one wins,
    // so the missing file does not stop the saved desktop from opening.
    TAutoMainForm form(fInstance);
    form.show();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(form.Engine()->GetDesktopFilename(), desktop);
    EXPECT_EQ(form.windowTitle().toStdString(), "Korvandi - " + desktop);
    form.hide();
}

TEST_F(MainWindowTest, StatusBarShowsTheClockAndTheChosenLogCategories) {
    MakeInstance();
    // Logged before the window listens (as the missing sound card is): the
    // newest line of the shown categories is there at start, with its time.
    const std::string logged = FormatDateTime("tt", fInstance->FakeNow());
    fInstance->GetLogger()->SystemLog(lcWarning, "No sound card found");
    // Newer than the warning but of a category the panel does not show, so the panel has to look
    // past the newest entry to find its text.
    fInstance->GetLogger()->SystemLog(lcDebug, "detail");
    // Moves the time on by two seconds, so that the panel can only match if it shows the time of
    // the entry and not the present one.
    fClock.Step(2000);
    TAutoMainForm form(fInstance);
    ASSERT_TRUE(test::ShowExposed(form));
    // Wide enough for the playlist, the players and the browser beside them.
    form.showNormal();
    form.resize(1000, 700);
    ASSERT_TRUE(test::WaitUntilExposed(form));
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(form.StatusBar()->LogPanel()->text().toStdString(), logged + ": No sound card found");
    fClock.Step(250);
    ASSERT_TRUE(RunGuiUntilIdle());
    // Taken again after the step, because the expected text depends on the fixture's time and not
    // on the computer's clock.
    std::string now = FormatDateTime("tt", fInstance->FakeNow());
    EXPECT_EQ(form.StatusBar()->ClockPanel()->text().toStdString(), now);
    // A new second repaints the clock's panel alone, not the bar or the
    // window beneath it.
    {
        // Watches the form, the bar and the clock panel together. A paint of either of the first
        // two would show up in the result beside the single paint of the panel.
        test::TPaintCounter paints({&form, form.StatusBar(), form.StatusBar()->ClockPanel()});
        fClock.Step(1000);
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(paints.Take(), "pnlClock=1");
        now = FormatDateTime("tt", fInstance->FakeNow());
        EXPECT_EQ(form.StatusBar()->ClockPanel()->text().toStdString(), now);
    }
    // Minimised, the clock's pass stops; back on the screen it shows the
    // present time at once.
    EXPECT_TRUE(form.IsClockRunning());
    form.showMinimized();
    // The window system reports the minimised state back to the form, so this is waited for before
    // the clock is expected to have stopped.
    ASSERT_TRUE(test::SyncWithWindowSystem());
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_FALSE(form.IsClockRunning());
    // Two seconds pass while minimised, yet the panel must keep the text held in "now", which is
    // deliberately not refreshed here.
    fClock.Step(2000);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(form.StatusBar()->ClockPanel()->text().toStdString(), now);
    form.showNormal();
    ASSERT_TRUE(test::WaitUntilExposed(form));
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(form.IsClockRunning());
    // The fixture's clock has not been stepped since the window came back, so the right time can
    // only come from the restoring itself.
    EXPECT_EQ(form.StatusBar()->ClockPanel()->text().toStdString(), FormatDateTime("tt", fInstance->FakeNow()));
    fClock.Step(250);
    ASSERT_TRUE(RunGuiUntilIdle());

    // Read before logging and with no step in between, so it equals the time the entry gets.
    const std::string later = FormatDateTime("tt", fInstance->FakeNow());
    fInstance->GetLogger()->SystemLog(lcWarning, "Low disk space");
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(form.StatusBar()->LogPanel()->text().toStdString(), later + ": Low disk space");
    // A newer entry of a category that is not shown must leave the warning in the panel.
    fInstance->GetLogger()->SystemLog(lcDebug, "detail");
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(form.StatusBar()->LogPanel()->text().toStdString(), later + ": Low disk space");
    EXPECT_EQ(test::LayoutProblems(form), std::vector<std::string>{});
    test::SaveScreenshot(form, "main_window");

    // Panel 0 toggles the system log window.
    form.StatusDoubleClick(5);
    // The argument is a horizontal position in the status bar, not a panel number: 5 lies within
    // the first panel. The same double click shows the log window and then hides it.
    EXPECT_TRUE(form.SystemLogViewer()->isVisible());
    form.StatusDoubleClick(5);
    EXPECT_FALSE(form.SystemLogViewer()->isVisible());
    form.hide();
}

// The close query: playing players (none here), the desktop, the password.
TEST_F(MainWindowTest, CloseQueryAsksToSaveAModifiedDesktop) {
    MakeInstance();
    TAutoMainForm form(fInstance);
    form.show();
    ASSERT_TRUE(RunGuiUntilIdle());
    {
        // An unmodified desktop asks nothing.
        TScriptedPrompts prompts;
        EXPECT_TRUE(form.FormCloseQuery());
        EXPECT_TRUE(prompts.Messages.empty());
    }
    // The flag is set once for all three cases, since none of them saves: cancelling, declining
    // and giving up the file dialog all leave the desktop modified.
    form.Engine()->SetModified(true);
    // Answer is an index into Yes, No and Cancel. Cancel (2) keeps the window open, No (1) closes
    // it without a file dialog, and Yes (0) opens one save dialog whose cancelling keeps the
    // window open too.
    const struct {
        int Answer;
        bool Closes;
        size_t SaveDialogs;
    } cases[] = {{2, false, 0}, {1, true, 0}, {0, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // Made anew for each case, so the recorded messages and file requests start from nothing.
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {c.Answer};
        // Yes on an untitled desktop asks for a file; the user cancels it.
        if (c.SaveDialogs) prompts.SaveAnswers = {""};
        EXPECT_EQ(form.FormCloseQuery(), c.Closes);
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "Desktop has been modified. Save it?");
        EXPECT_EQ(prompts.Messages[0].Buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
        EXPECT_EQ(prompts.Messages[0].CancelIndex, 2);
        EXPECT_EQ(prompts.Messages[0].DefaultIndex, 0);
        EXPECT_EQ(prompts.FileRequests.size(), c.SaveDialogs);
    }
    {
        // With a file name, Yes saves it and closes.
        const std::string file = fData.Path() + "named.kvd";
        form.Engine()->SaveDesktopAs(file);
        // Set after the save, so that the query finds changes to a desktop that already has a file
        // name.
        form.Engine()->SetModified(true);
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        EXPECT_TRUE(form.FormCloseQuery());
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "Save changes to " + file + "?");
        // The cleared flag shows that Yes saved the desktop rather than merely letting the window
        // close.
        EXPECT_FALSE(form.Engine()->GetModified());
    }
    form.hide();
}

TEST_F(MainWindowTest, CloseQueryWithoutSaveConfirmationAsksNothing) {
    MakeInstance();
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    TAutoMainForm form(fInstance);
    // The desktop must be modified for the option to matter; an unmodified one closes without a
    // question anyway.
    form.Engine()->SetModified(true);
    TScriptedPrompts prompts;
    EXPECT_TRUE(form.FormCloseQuery());
}

TEST_F(MainWindowTest, SplashShowsTheNewestStatusAndClosesAfterThreeSeconds) {
    MakeInstance();
    fInstance->GetLogger()->SystemLog(lcStatus, "Loading databases...");
    // Newer than the status line but of another category, so the splash must not pick it up as its
    // first text.
    fInstance->GetLogger()->SystemLog(lcInfo, "Something else");
    ShowSplash(fInstance);
    ASSERT_NE(SplashForm(), nullptr);
    EXPECT_EQ(SplashForm()->Status(), "Loading databases...");
    // rfind with position 0 can only match at the start, which makes this a test for the prefix.
    EXPECT_EQ(SplashForm()->VersionText().rfind("Version ", 0), 0u);
    EXPECT_NE(SplashForm()->VersionText().find(" Build "), std::string::npos);

    // While the splash is open it follows new status entries of the log once the GUI has run;
    // SetStatus below takes effect at once, without running it.
    fInstance->GetLogger()->SystemLog(lcStatus, "Starting Engine...");
    fInstance->GetLogger()->SystemLog(lcWarning, "not a status");
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(SplashForm()->Status(), "Starting Engine...");
    TSplashForm::SetStatus("Direct");
    EXPECT_EQ(SplashForm()->Status(), "Direct");

    // The clock has not been stepped since the splash opened, so this reaches 2999 ms, where it
    // must still be there. The one millisecond after it completes the three seconds and closes it.
    fClock.Step(2999);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_NE(SplashForm(), nullptr);
    fClock.Step(1);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(SplashForm(), nullptr);
    // Without a splash, setting the status does nothing.
    TSplashForm::SetStatus("ignored");
}

TEST_F(MainWindowTest, AMalformedSkinColourIsLoggedAndTheWindowKeepsItsOwn) {
    MakeInstance();
    // The last character is not a hexadecimal digit, so the value cannot be read as a colour.
    fInstance->GetConfig()->WriteString("skin", "MainWindow", "Color", "#12345Z");
    QColor own;
    {
        // A plain widget supplies the colour to compare with, so the test does not depend on the
        // style or palette in use.
        QWidget plain;
        own = plain.palette().color(QPalette::Window);
    }
    {
        TAutoMainForm form(fInstance);
        EXPECT_EQ(form.palette().color(QPalette::Window), own);
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    const TRef<ILogEntryList> entries = fInstance->GetLogger()->GetEntries();
    bool logged = false;
    // Only the start of the message is compared, as the text after the colon may vary. The whole
    // log is searched because other entries can stand around this one.
    for (int i = 0; i < entries->GetCount(); ++i)
        if (entries->GetItem(i)->GetCategory() == lcError &&
            entries->GetItem(i)->GetMessage().rfind("Invalid skin value Color in [MainWindow]: ", 0) == 0)
            logged = true;
    EXPECT_TRUE(logged);

    // The value is read for a newly made form: the pairs 10, 20 and 30 are hexadecimal and give
    // red 16, green 32 and blue 48.
    fInstance->GetConfig()->WriteString("skin", "MainWindow", "Color", "#102030");
    TAutoMainForm skinned(fInstance);
    EXPECT_EQ(skinned.palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
}

// Errors logged while starting are counted once the window shows, and shown
// with the system log.
TEST_F(MainWindowTest, StartupErrorsAreShownWithTheSystemLog) {
    MakeInstance();
    fInstance->GetLogger()->SystemLog(lcError, "Cannot open the cart set");
    TScriptedPrompts prompts;
    // Answers the error message with its first button, after which the log window is expected to
    // open.
    prompts.MessageAnswers = {0};
    bool logShown = false;
    // The log window is modal and holds up the code that opened it. This timer keeps firing in the
    // window's own event loop, finds it as the active modal widget and rejects it, which lets the
    // test go on.
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* viewer = qobject_cast<TSystemLogViewerForm*>(QApplication::activeModalWidget())) {
            logShown = true;
            viewer->reject();
        }
    });
    // Started before the form exists, because the log window opens while the GUI runs below and
    // nothing could start the timer then.
    closer.start();
    TAutoMainForm form(fInstance);
    form.show();
    ASSERT_TRUE(RunGuiUntilIdle());
    closer.stop();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "1 error(s) occured during initialization.");
    EXPECT_TRUE(logShown);
    form.hide();
}

// Outside panel 0 a double click opens the time dialog; without a tray,
// minimising keeps the window in the task bar.
TEST_F(MainWindowTest, StatusBarOpensTheTimeDialogAndMinimisingWithoutATrayKeepsTheWindow) {
    MakeInstance();
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "MinimizeToTray", true);
    TAutoMainForm form(fInstance);
    form.show();
    ASSERT_TRUE(RunGuiUntilIdle());
    bool dialogShown = false;
    // Queued before the double click, since StatusDoubleClick returns only when the dialog has
    // closed. The dialog's event loop runs this callback, which presses Cancel.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TAdjustTimeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogShown = true;
        dialog->CancelButton()->click();
    });
    // Ten beyond the width of the log panel, which puts the position outside panel 0.
    form.StatusDoubleClick(form.StatusBar()->LogPanel()->width() + 10);
    EXPECT_TRUE(dialogShown);

    // Both are conditions for the case under test: the option asks for the tray, and there is
    // none. With a tray available the checks that follow would be about something else.
    ASSERT_TRUE(form.MainWindowOptions().Contains(mfoMinimizeToTray));
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    form.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.TrayIcon()->isVisible());
    // Brings the window back from the minimised state without going through a tray icon.
    form.RestoreFromOutside();
    EXPECT_FALSE(form.isMinimized());
    form.hide();
}

// A window that asks for a height of its own.
class TSizedLabel final : public QLabel {
public:
    TSizedLabel(const QString& iText, int iHeight) : QLabel(iText), fHeight(iHeight) {}
    // The height is what the bottom row measures itself by; the width of 80 is merely a wish, as
    // the row spreads its players equally.
    QSize sizeHint() const override { return {80, fHeight}; }

private:
    int fHeight;
};

// Stand-in windows through the creation hook, to look at the arrangement.
class TArrangedForm final : public TAutoMainForm {
public:
    // The base is built with its deferred constructor and Construct is called from the body.
    // Virtual calls made during the base constructor would not reach the overrides below, and
    // fPlayerHeight would not be set yet.
    explicit TArrangedForm(const TRef<IInstanceData>& iInstance, int iPlayerHeight)
        : TAutoMainForm(iInstance, TDeferred{}), fPlayerHeight(iPlayerHeight) {
        Construct();
    }

protected:
    // The window is handed over without a parent; the form places it in its splitter. The caption
    // counts from one, the object name from zero.
    QWidget* CreatePlaylistWindow(int iPlaylist) override {
        auto* window = new QLabel(QString("Playlist %1").arg(iPlaylist + 1));
        window->setObjectName(QString("Playlist%1").arg(iPlaylist));
        return window;
    }
    // Each further player of a playlist asks for one pixel more. With a base height of 60 the
    // first playlist's two players want 60 and 61, and the second playlist's only player wants 60,
    // so the row must become 61 high.
    QWidget* CreatePlayerWindow(int iPlaylist, int iPlayer) override {
        return new TSizedLabel(QString("Player %1-%2").arg(iPlaylist + 1).arg(iPlayer + 1),
                               fPlayerHeight + iPlayer);
    }

private:
    int fPlayerHeight;
};

TEST_F(MainWindowTest, PlaylistWindowsStackWithEqualHeightsAndPlayersShareTheBottomRow) {
    MakeInstance("[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=2\n[Playlist1]\nPlayerCount=1\n");
    TArrangedForm form(fInstance, 60);
    form.resize(994, 681);
    ASSERT_TRUE(test::ShowExposed(form));
    ASSERT_TRUE(RunGuiUntilIdle());
    QSplitter& playlists = *form.PlaylistPanel();
    ASSERT_EQ(playlists.count(), 2);
    // Worked out from the splitter's actual height, as the form's height also covers the player
    // row and the status bar.
    const std::vector<int> equal = TAutoMainForm::PlaylistHeights(playlists.height(), 2);
    EXPECT_EQ(playlists.widget(0)->height(), equal[0]);
    // A moved splitter gives way to equal heights at the next resize.
    playlists.setSizes({50, playlists.height() - 50});
    // Only the height changes, from 681 to 700, which is enough to bring the equal division back.
    form.resize(994, 700);
    ASSERT_TRUE(test::SyncWithWindowSystem());
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(playlists.widget(0)->height(), TAutoMainForm::PlaylistHeights(playlists.height(), 2)[0]);

    // Three players side by side, equally wide, above the status bar.
    QWidget& grid = *form.PlayerGrid();
    // As tall as the tallest player window wants.
    EXPECT_EQ(grid.height(), 61);
    std::vector<int> widths;
    for (const auto& row : form.PlayerForms())
        for (QWidget* player : row) {
            EXPECT_EQ(player->parentWidget(), &grid);
            widths.push_back(player->width());
        }
    ASSERT_EQ(widths.size(), 3u);
    // A width need not divide by three: 994 is 3 times 331 with 1 left over. One pixel of
    // difference is therefore allowed.
    EXPECT_LE(std::abs(widths[0] - widths[2]), 1);
    // QRect::bottom() is the last row inside the rectangle, so the neighbour below starts at
    // bottom() + 1 and the lowest row of the form is height() - 1.
    EXPECT_EQ(form.StatusBar()->geometry().top(), grid.geometry().bottom() + 1);
    EXPECT_EQ(form.StatusBar()->geometry().bottom(), form.height() - 1);
    // Qt widens a thin splitter's handle over its neighbours to grab it: not a fault.
    std::vector<std::string> problems;
    for (const std::string& problem : test::LayoutProblems(form))
        if (problem.find("qt_splithandle") == std::string::npos) problems.push_back(problem);
    EXPECT_EQ(problems, std::vector<std::string>{});
    test::SaveScreenshot(form, "main_window_arranged");
    form.hide();
}

// The program's own windows: one playlist window per playback control, in
// playlist order, each showing its playlist's rows in the automatic arrangement.
TEST_F(MainWindowTest, EachPlaylistGetsItsPlaylistWindowWithItsRows) {
    MakeInstance("[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=2\n[Playlist1]\nPlayerCount=1\n");
    TAutoMainForm form(fInstance);
    // One inner list per playlist, in playlist order; the same table fills the playlists and later
    // gives the expected rows.
    const std::vector<std::vector<std::string>> titles = {{"Opening", "News"}, {"Jingle"}};
    for (size_t p = 0; p < titles.size(); ++p) {
        IPlaybackControl& control = *form.Engine()->GetPlaybackControl(static_cast<int>(p));
        // Held over all the additions to this playlist and released at the end of each turn of the
        // outer loop, before the window is shown.
        TUpdateBracket bracket(control);
        for (const std::string& title : titles[p]) {
            TRef<IFilePlaylistItem> item =
                fInstance->GetFactory()->CreateFilePlaylistItem("/music/" + title + ".mp3", {});
            item->SetTitle(title);
            item->SetDuration(60);
            control.Add(item);
        }
    }
    form.resize(994, 681);
    ASSERT_TRUE(test::ShowExposed(form));
    ASSERT_TRUE(RunGuiUntilIdle());
    ASSERT_EQ(form.PlaylistForms().size(), 2u);
    for (size_t p = 0; p < titles.size(); ++p) {
        SCOPED_TRACE(p);
        auto* window = qobject_cast<TPlaybackForm*>(form.PlaylistForms()[p]);
        ASSERT_NE(window, nullptr);
        // The window's place in the form's list, its playback control and its position in the
        // splitter must all follow the same playlist number.
        EXPECT_EQ(window->GetPlaybackControl().Get(),
                  form.Engine()->GetPlaybackControl(static_cast<int>(p)).Get());
        EXPECT_EQ(form.PlaylistPanel()->widget(static_cast<int>(p)), window);
        EXPECT_TRUE(window->isVisible());
        TPlaybackTreeView& view = window->View();
        std::vector<std::string> rows;
        // A node's text can have several lines; the section up to the first line break is the
        // title that was set on the item.
        for (const auto& child : view.Model().Root()->Children)
            rows.push_back(
                view.GetNodeText(child.get(), pcTitle).section(QLatin1Char('\n'), 0, 0).toStdString());
        EXPECT_EQ(rows, titles[p]);
    }
    test::SaveScreenshot(form, "main_window_playlists");
    form.hide();
}

// Every player gets its window in the bottom row; the row is as tall as the
// tallest window wants and follows it, and each window takes the commands of
// its own player from the remote controller.
TEST_F(MainWindowTest, EachPlayerGetsItsPlayerWindowInTheBottomRow) {
    MakeInstance("[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=2\n[Playlist1]\nPlayerCount=1\n");
    // Written before the form is made, so that the player windows find it. The section names count
    // from zero: Player1_0 is the first player of the second playlist.
    WriteConfig("skin.ini", "[Player1_0]\nProgressBarHeight=30\n");
    TAutoMainForm form(fInstance);
    IPlaybackControl& control = *form.Engine()->GetPlaybackControl(0);
    // Only the first playlist gets items, one for each of its two players. The second stays empty,
    // which is why the error is checked for players[0] and players[1] alone.
    for (const char* title : {"Opening", "News"}) {
        TRef<IFilePlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem(
            std::string("/music/") + title + ".mp3", {});
        item->SetTitle(title);
        item->SetDuration(60);
        control.Add(item);
    }
    form.resize(994, 681);
    ASSERT_TRUE(test::ShowExposed(form));
    ASSERT_TRUE(RunGuiUntilIdle());
    int tallest = 0;
    std::vector<TOrdinaryPlayerForm*> players;
    for (size_t p = 0; p < form.PlayerForms().size(); ++p)
        for (size_t j = 0; j < form.PlayerForms()[p].size(); ++j) {
            auto* window = qobject_cast<TOrdinaryPlayerForm*>(form.PlayerForms()[p][j]);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->Section(), "Player" + std::to_string(p) + "_" + std::to_string(j));
            EXPECT_EQ(window->PlayerControl().Get(), static_cast<IPlayerControl*>(
                                                         form.Engine()
                                                             ->GetPlaybackControl(static_cast<int>(p))
                                                             ->GetPlayer(static_cast<int>(j))
                                                             .Get()));
            EXPECT_EQ(window->parentWidget(), form.PlayerGrid());
            EXPECT_TRUE(window->isVisible());
            tallest = std::max(tallest, window->GetPreferredHeight());
            // Flattens the rows in playlist order: players 0 and 1 of the first playlist become
            // entries 0 and 1, and the only player of the second becomes entry 2.
            players.push_back(window);
        }
    ASSERT_EQ(players.size(), 3u);
    // The third window's taller progress bar sets the row's height.
    EXPECT_GT(players[2]->GetPreferredHeight(), players[0]->GetPreferredHeight());
    EXPECT_EQ(form.PlayerGrid()->height(), tallest);
    // The files are not there: the players show their error in place of the title.
    for (TOrdinaryPlayerForm* window : {players[0], players[1]}) {
        EXPECT_EQ(window->StateLine()->text().toStdString(), "ERROR");
        EXPECT_EQ(window->TitleLine()->text().toStdString(), window->PlayerControl()->GetErrorMessage());
    }

    // Hiding the tallest window's progress bar shrinks the row at once.
    fInstance->GetRemoteController()->ExecuteCommand("PLAYER 2-1 GUIOPTION SwapArtistTitle ON");
    ASSERT_TRUE(RunGuiUntilIdle());
    // Remote commands count from one while the sections count from zero, so "PLAYER 2-1" addresses
    // Player1_0, which is players[2]. The option must not reach the window of another player.
    EXPECT_TRUE(players[2]->GetPlayerOptions().Contains(poSwapArtistTitle));
    EXPECT_FALSE(players[0]->GetPlayerOptions().Contains(poSwapArtistTitle));
    // The GUI is not run between this call and the check, so the row has to follow the new height
    // within the call itself. Without its bar the third window no longer sets the height, and the
    // row falls back to that of the first.
    players[2]->SetProgressBarOptions({});
    EXPECT_EQ(form.PlayerGrid()->height(), players[0]->GetPreferredHeight());
    test::SaveScreenshot(form, "main_window_players");
    form.hide();
}

} // namespace
} // namespace korvandi
