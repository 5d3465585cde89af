// A command a person starts from a window of the real program and that fails
// shows its message in the error box and writes it to the system log; the
// same failure arriving as a remote command only goes to the log. The
// programs run inside this process as a station starts them; their file
// dialogs are answered by the modal prompts.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/instance_adapter.h"
#include "app/startup.h"
#include "config_gui/edit_event_list_form.h"
#include "core/config/remote_controller.h"
#include "database/database_resources.h"
#include "database/sql_connection.h"
#include "dbadmin/gui/base_db_main_form.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/main_form.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

using namespace korvandi::test;

// What runs inside the program once its application exists: called at every
// turn of Qt's loop until it returns true.
std::function<bool()> gWindowErrorScript;

void StartWindowErrorScript() {
    if (!gWindowErrorScript) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        // The script runs the loop itself: it is not entered again from there.
        static bool running = false;
        if (running || !gWindowErrorScript) return;
        running = true;
        const bool done = gWindowErrorScript();
        running = false;
        if (done) {
            gWindowErrorScript = nullptr;
            timer->stop();
        }
    });
    timer->start();
}

// Runs the program with these arguments; iScript acts once its window of
// class T shows and closes it.
template <class T>
void RunProgramWithScript(std::vector<std::string> iArguments, std::function<void(T&)> iScript) {
    std::vector<char*> args;
    for (std::string& arg : iArguments)
        args.push_back(arg.data());
    SetCommandLineArguments(static_cast<int>(args.size()), args.data());
    bool ran = false;
    static const bool added = (qAddPreRoutine(&StartWindowErrorScript), true);
    (void)added;
    gWindowErrorScript = [&] {
        T* shown = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<T*>(window); form && form->isVisible()) shown = form;
        if (!shown) return false;
        ran = true;
        EXPECT_TRUE(RunGuiUntilIdle());
        iScript(*shown);
        shown->close();
        return true;
    };
    EXPECT_EQ(ProgramMain(MakeKorvandiInstance), 0);
    gWindowErrorScript = nullptr;
    EXPECT_TRUE(ran) << "the program's window never showed";
}

// Acts on the modal dialog of class T as soon as its loop runs, then closes it.
template <class T> void WhenModalShows(std::function<void(T&)> iAct) {
    QTimer::singleShot(0, [iAct] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className();
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
            return;
        }
        iAct(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
}

// The texts of the error boxes shown; each must be an error box with one OK.
std::vector<std::string> ErrorBoxes(const TScriptedPrompts& iPrompts) {
    std::vector<std::string> texts;
    for (const TMessagePrompt& prompt : iPrompts.Messages) {
        if (prompt.Type != TPromptType::Error) continue;
        EXPECT_EQ(prompt.Caption, "Error");
        EXPECT_EQ(prompt.Buttons, std::vector<std::string>{"OK"});
        texts.push_back(prompt.Text);
    }
    return texts;
}

// How many lines of the system log file are errors with this text.
int LoggedErrors(const std::string& iLogFile, const std::string& iText) {
    const std::string log = ReadWholeFile(iLogFile);
    const std::string entry = "\tError\t" + iText;
    int count = 0;
    for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) {
        const size_t end = at + entry.size();
        if (end == log.size() || log[end] == '\r' || log[end] == '\n') ++count;
    }
    return count;
}

// A data folder whose system log goes to a file of its own.
class TWindowErrorStation {
public:
    TWindowErrorStation() {
        std::filesystem::create_directories(Root() + "config");
        fFolder.WriteFile("root/config/Korvandi.ini", "[SystemLogFile]\nFilename=" + LogFile() + "\n");
    }
    std::string Path(const std::string& iName) const { return fFolder.Path() + iName; }
    std::string Root() const { return fFolder.Path() + "root/"; }
    std::string LogFile() const { return fFolder.Path() + "system.log"; }
    void Write(const std::string& iName, const std::string& iText) const { fFolder.WriteFile(iName, iText); }

private:
    TTempFolder fFolder;
};

// The on-air program: the cart wall's "Load set" on a cut-off cart set, and the
// event scheduler's Open on a cut-off event list and Run on an event whose
// action fails. The same cart set through CARTWALL LOAD SET is only logged.
TEST(WindowErrors, TheOnAirWindowsShowAndLogWhatFailsAndACommandOnlyLogs) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TVirtualClock clock{1000, 46368.375};
    TScopedClock scopedClock{clock};
    TWindowErrorStation station;
    station.Write("root/config/devices.ini",
                  "[Player_0_0_0]\nPlayback=BASS:null:0\n[Player_0_1_0]\nPlayback=BASS:null:0\n");
    station.Write("cut.kvc", "<KorvandiCartwall Version=\"2\"><CartWall><CartSlot>");
    station.Write("cut.kve", "<EventList><Event><Description>News</Event>");
    // An event whose only action plays on a playlist the station lacks.
    station.Write("events.kve", "<EventList><Event><Description>Jingle</Description><ActionList>"
                                "<Action Class=\"PlayFile\"><Playlist>5</Playlist><Filename>" +
                                    station.Path("jingle.wav") +
                                    "</Filename></Action>"
                                    "</ActionList></Event></EventList>");

    std::vector<std::string> cartBoxes, schedulerBoxes, afterCommand;
    RunProgramWithScript<TMainForm>({"korvandi", "-rootfolder", station.Root()}, [&](TMainForm& iForm) {
        auto* cartWall = dynamic_cast<TCartWallForm*>(iForm.CartWallForm());
        if (!cartWall) {
            ADD_FAILURE() << "no cart wall";
            return;
        }
        {
            TScriptedPrompts prompts;
            prompts.OpenAnswers = {{station.Path("cut.kvc")}};
            prompts.MessageAnswers = {0};
            cartWall->Toolbar()->actions().at(0)->trigger();
            RunGuiUntilIdle();
            cartBoxes = ErrorBoxes(prompts);
        }
        {
            // A remote's command keeps its way: the log, no box.
            TScriptedPrompts prompts;
            iForm.Instance()->GetRemoteController()->ExecuteCommand("CARTWALL LOAD SET " +
                                                                    station.Path("cut.kvc"));
            RunGuiUntilIdle();
            afterCommand = ErrorBoxes(prompts);
        }
        {
            TScriptedPrompts prompts;
            WhenModalShows<TEditEventListForm>([&](TEditEventListForm& iScheduler) {
                prompts.OpenAnswers = {{station.Path("cut.kve")}, {station.Path("events.kve")}};
                prompts.MessageAnswers = {0, 0, 0};
                iScheduler.OpenAction()->trigger();
                iScheduler.OpenAction()->trigger();
                RunGuiUntilIdle();
                TListTreeModel& model = iScheduler.View()->Model();
                iScheduler.View()->selectionModel()->select(
                    model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                iScheduler.RunAction()->trigger();
                EXPECT_TRUE(iScheduler.isVisible());
            });
            iForm.Command("acEvents")->trigger();
            RunGuiUntilIdle();
            schedulerBoxes = ErrorBoxes(prompts);
        }
    });

    ASSERT_EQ(cartBoxes.size(), 1u);
    EXPECT_TRUE(cartBoxes[0].starts_with("XML Error ")) << cartBoxes[0];
    EXPECT_TRUE(afterCommand.empty());
    // Logged once for the click and once for the command.
    EXPECT_EQ(LoggedErrors(station.LogFile(), cartBoxes[0]), 2) << ReadWholeFile(station.LogFile());

    ASSERT_EQ(schedulerBoxes.size(), 2u);
    EXPECT_TRUE(schedulerBoxes[0].starts_with("Error loading event list: XML Error ")) << schedulerBoxes[0];
    EXPECT_EQ(LoggedErrors(station.LogFile(), schedulerBoxes[0]), 1);
    // The list logs the failed action as always; the box shows that line.
    const std::string failed =
        "Error executing action Play file (" + station.Path("jingle.wav") + "): Invalid playlist 5";
    EXPECT_EQ(schedulerBoxes[1], "Error executing event: " + failed);
    EXPECT_EQ(LoggedErrors(station.LogFile(), failed), 1) << ReadWholeFile(station.LogFile());
}

// The database program's Playlist tab ▸ Import ▸ Single Playlist... on a
// cut-off playlist file and on a named pipe.
TEST(WindowErrors, TheDatabaseProgramShowsAndLogsAPlaylistItCannotImport) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TVirtualClock clock{1000, 46368.375};
    TScopedClock scopedClock{clock};
    TWindowErrorStation station;
    const std::string library = station.Path("music.db");
    {
        TRef<ISQLStatement> statement = SQLConnect("zdbc:sqlite-3:" + library)->CreateStatement();
        statement->Execute(std::string(*FindDatabaseResource(kSchemaLiteResource)));
        statement->Execute("INSERT INTO config (name, value) VALUES ('schemaversion', '18')");
        statement->Execute("INSERT INTO config (name, value) VALUES ('dbid', 'C0FFEE')");
    }
    station.Write("root/config/database.ini", "[Database0]\nType=KorvandiDBLite\nFilename=" + library +
                                                  "\nDatabaseID=C0FFEE\nCustomCaption=Music\n");
    station.Write("cut.kvp",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><Playlist><Item Class=\"File\"></Playlist>");
    const std::string pipe = station.Path("pipe.kvp");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    std::vector<std::string> boxes;
    RunProgramWithScript<TBaseDBMainForm>({"korvandi", "-rootfolder", station.Root(), "-mode", "db"},
                                          [&](TBaseDBMainForm& iForm) {
                                              QAction* single = nullptr;
                                              for (QAction* action : iForm.Playlist().ImportMenu()->actions())
                                                  if (action->objectName() == "actImportPlaylist")
                                                      single = action;
                                              if (!single) {
                                                  ADD_FAILURE() << "no Single Playlist... entry";
                                                  return;
                                              }
                                              TScriptedPrompts prompts;
                                              prompts.OpenAnswers = {{station.Path("cut.kvp")}, {pipe}};
                                              prompts.MessageAnswers = {0, 0};
                                              single->trigger();
                                              RunGuiUntilIdle();
                                              single->trigger();
                                              RunGuiUntilIdle();
                                              boxes = ErrorBoxes(prompts);
                                          });

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].starts_with("Error loading playlist: XML Error ")) << boxes[0];
    EXPECT_TRUE(boxes[1].starts_with("Error loading playlist: ")) << boxes[1];
    EXPECT_NE(boxes[1].find("Not a regular file"), std::string::npos) << boxes[1];
    for (const std::string& box : boxes)
        EXPECT_EQ(LoggedErrors(station.LogFile(), box), 1) << ReadWholeFile(station.LogFile());
}

} // namespace
} // namespace korvandi
