#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/instance_adapter.h"
#include "app/startup.h"
#include "audio/sound/wave_writer.h"
#include "core/base/date_time_format.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/gui/main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "support/gui_idle.h"
#include "support/headless_engine.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

using namespace korvandi::test;

// What runs inside the program once its application exists: called at every
// turn of Qt's loop until it returns true.
std::function<bool()> gScript;

void StartScript() {
    if (!gScript) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        // The script runs the loop itself: it is not entered again from there.
        static bool running = false;
        if (running || !gScript) return;
        running = true;
        const bool done = gScript();
        running = false;
        if (done) {
            gScript = nullptr;
            timer->stop();
        }
    });
    timer->start();
}

TMainForm* ShownMainForm() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TMainForm*>(window); form && form->isVisible()) return form;
    return nullptr;
}

QAbstractButton* ButtonWithHint(QWidget& iParent, const QString& iHint) {
    for (QAbstractButton* button : iParent.findChildren<QAbstractButton*>())
        if (button->toolTip() == iHint && button->isVisible()) return button;
    return nullptr;
}

std::string WriteTone(const std::string& iFile, double iSeconds) {
    TWaveWriter writer(iFile, TAudioFormat{44100, 2}, TWaveSampleFormat::Float32);
    std::vector<float> samples(static_cast<size_t>(iSeconds * 44100) * 2, 0.25f);
    writer.Write(samples.data(), static_cast<int>(samples.size() / 2));
    writer.Close();
    return iFile;
}

// The on-air program as a station starts it, inside this process: a new data
// folder, a desktop on the command line (three tones and one at a hard fixed
// time), automation switched on and started from the control bar with
// clicks. The items play in order on the null output and the rows show their
// states; closing while a player plays asks first.
TEST(OnAirProgram, PlaysTheDesktopInOrderFromTheControlBarAndAsksBeforeClosing) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TVirtualClock clock{1000, 46368.375}; // 2026-12-12 09:00:00
    TScopedClock scopedClock{clock};
    TTempFolder data;
    std::filesystem::create_directories(data.Path() + "root/config");
    const std::string root = data.Path() + "root/";
    // Every player on the null output, so the run keeps the virtual clock.
    std::string devices;
    for (int player = 0; player < 2; ++player)
        devices += "[Player_0_" + std::to_string(player) + "_0]\nPlayback=BASS:null:0\n";
    data.WriteFile("root/config/devices.ini", devices);

    // The desktop, saved by an engine of the same shape.
    const std::string desktop = data.Path() + "show.kvd";
    const TDateTime fixed = 46368.375 + 20.0 / 86400;
    SaveHeadlessDesktop(desktop, [&](THeadlessInstance& iMaker, TPlaybackEngine& iEngine) {
        TRef<IPlaybackControl> control = iEngine.GetPlaybackControl(0);
        TUpdateBracket bracket(*control);
        for (const char* title : {"A", "B", "C", "D"}) {
            TRef<IFilePlaylistItem> item = iMaker.GetFactory()->CreateFilePlaylistItem(
                WriteTone(data.Path() + title + ".wav", 3), {});
            item->SetTitle(title);
            item->SetDuration(3);
            if (std::string(title) == "D") {
                item->SetTiming(timHard);
                item->SetFixTime(fixed - std::floor(fixed));
            }
            control->Add(item);
        }
    });

    std::vector<std::string> argv = {"korvandi", "-rootfolder", root, "-o", desktop};
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    SetCommandLineArguments(static_cast<int>(args.size()), args.data());

    bool ran = false;
    std::vector<TMessagePrompt> asked;
    static const bool added = (qAddPreRoutine(&StartScript), true);
    (void)added;
    gScript = [&] {
        TMainForm* form = ShownMainForm();
        if (!form) return false;
        ran = true;
        EXPECT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(form->windowTitle().toStdString(), "Korvandi - " + desktop);
        auto* playlist = qobject_cast<TPlaybackForm*>(form->PlaylistForms().at(0));
        if (!playlist) {
            ADD_FAILURE() << "no playlist window";
            form->close();
            return true;
        }
        TPlaybackTreeView& view = playlist->View();
        // The Time column of each row (lines joined by a bar) after its title ("underrun" for underrun rows).
        const auto rows = [&] {
            view.TimerTick();
            RunGuiUntilIdle();
            std::vector<std::string> shown;
            for (const auto& node : view.Model().Root()->Children) {
                if (view.isRowHidden(node->Row, QModelIndex())) continue;
                const std::string title =
                    view.GetNodeText(node.get(), pcTitle).section(QLatin1Char('\n'), 0, 0).toStdString();
                const std::string time =
                    view.GetNodeText(node.get(), pcTime).replace(QLatin1Char('\n'), QLatin1String(" | ")).toStdString();
                shown.push_back(node->Kind == kPlaybackUnderrunKind ? "underrun" : title + ": " + time);
            }
            return shown;
        };
        const auto step = [&](uint64_t iMilliseconds) {
            clock.Step(iMilliseconds);
            RunGuiUntilIdle();

        };

        const auto noButton = [&](const char* iWhich) {
            std::string seen;
            for (QAbstractButton* b : playlist->findChildren<QAbstractButton*>())
                seen += "[" + b->text().toStdString() + "|" + b->toolTip().toStdString() + "|" +
                        std::to_string(b->isVisible()) + "]";
            ADD_FAILURE() << "no " << iWhich << " button in the control bar: " << seen;
            form->close();
            return true;
        };
        QAbstractButton* autoButton = ButtonWithHint(*playlist, "Switch to Automation mode");
        if (!autoButton) return noButton("AUTO");
        QTest::mouseClick(autoButton, Qt::LeftButton);
        RunGuiUntilIdle();
        EXPECT_TRUE(playlist->GetPlaybackControl()->GetAutomation());
        // In automation the control bar offers PLAY.
        QAbstractButton* playButton = ButtonWithHint(*playlist, "Start playback");
        if (!playButton) return noButton("PLAY");
        QTest::mouseClick(playButton, Qt::LeftButton);
        RunGuiUntilIdle();

        const std::vector<std::string> first = rows();
        EXPECT_EQ(first.size(), 5u);
        if (first.size() == 5) {
            EXPECT_EQ(first[0].rfind("A: ON AIR - ", 0), 0u) << first[0];
            EXPECT_EQ(first[1].rfind("B: NEXT - ", 0), 0u) << first[1];
            EXPECT_EQ(first[3], "underrun");
            EXPECT_EQ(first[4], "D: " + FormatDateTime("tt", fixed));
        }
        step(3200);
        const std::vector<std::string> second = rows();
        EXPECT_EQ(second.at(0).rfind("B: ON AIR - ", 0), 0u) << second.at(0);
        EXPECT_EQ(second.at(1).rfind("C: NEXT - ", 0), 0u) << second.at(1);
        // C ends long before D's time: the gap plays as silence, then D starts
        // at exactly its time.
        step(6300);
        const std::vector<std::string> waiting = rows();
        EXPECT_EQ(waiting.size(), 2u);
        if (waiting.size() == 2) {
            EXPECT_EQ(waiting[0].rfind("Silence (infinite): ON AIR - ", 0), 0u) << waiting[0];
            EXPECT_EQ(waiting[1].rfind("D: NEXT - ", 0), 0u) << waiting[1];
        }
        step(10600);
        const std::vector<std::string> last = rows();
        EXPECT_EQ(last.back().rfind("D: ON AIR - ", 0), 0u) << last.back();
        const std::string at = " | " + FormatDateTime("tt", fixed);
        EXPECT_EQ(last.back().substr(last.back().size() - std::min(last.back().size(), at.size())), at);

        // Closing while D plays asks first: No keeps the program running; Yes
        // goes on to the changed desktop, which is not saved.
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {1, 0, 1};
        form->close();
        EXPECT_TRUE(form->isVisible());
        form->close();
        asked = prompts.Messages;
        return true;
    };
    EXPECT_EQ(ProgramMain(MakeKorvandiInstance), 0);
    gScript = nullptr;
    ASSERT_TRUE(ran);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Text, kPlayingExitQuestion);
    EXPECT_EQ(asked[1].Text, kPlayingExitQuestion);
    EXPECT_EQ(asked[2].Text, "Save changes to " + desktop + "?");
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// "Run script" of the on-air window's Open menu: the file dialog in the
// scripts' folder, the chosen script runs on the GUI thread, and a script that
// does not compile shows its messages in a box.
TEST(OnAirProgram, RunScriptRunsTheChosenFileAndShowsWhyAScriptFails) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TVirtualClock clock{1000, 46368.375};
    TScopedClock scopedClock{clock};
    TTempFolder data;
    std::filesystem::create_directories(data.Path() + "root/config");
    std::filesystem::create_directories(data.Path() + "scripts");
    const std::string root = data.Path() + "root/";
    const std::string log = data.Path() + "system.log";
    data.WriteFile("root/config/Korvandi.ini", "[SystemLogFile]\nFilename=" + log + "\n");
    data.WriteFile("root/config/devices.ini", "[Player_0_0_0]\nPlayback=BASS:null:0\n[Player_0_1_0]\nPlayback=BASS:null:0\n");
    data.WriteFile("root/config/defaultdirectories.ini", "[DefaultDirectories]\nRunScript=" + data.Path() + "scripts\n");
    data.WriteFile("scripts/hello.kvs", "begin SystemLog('hello from ' + IntToStr(PlaylistCount) + ' playlist'); end.");
    data.WriteFile("scripts/broken.kvs", "begin\n  Nothing;\nend.");

    std::vector<std::string> argv = {"korvandi", "-rootfolder", root};
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    SetCommandLineArguments(static_cast<int>(args.size()), args.data());

    bool ran = false;
    std::vector<TFileDialogRequest> requests;
    std::vector<TMessagePrompt> shown;
    static const bool added = (qAddPreRoutine(&StartScript), true);
    (void)added;
    gScript = [&] {
        TMainForm* form = ShownMainForm();
        if (!form) return false;
        ran = true;
        EXPECT_TRUE(RunGuiUntilIdle());
        QAction* command = form->Command("acRunScript");
        EXPECT_TRUE(command && command->isVisible());
        if (command) {
            TScriptedPrompts prompts;
            prompts.OpenAnswers = {{data.Path() + "scripts/hello.kvs"}, {data.Path() + "scripts/broken.kvs"}, {}};
            prompts.MessageAnswers = {0};
            for (int i = 0; i < 3; ++i) {
                command->trigger();
                RunGuiUntilIdle();
            }
            requests = prompts.FileRequests;
            shown = prompts.Messages;
        }
        form->close();
        return true;
    };
    EXPECT_EQ(ProgramMain(MakeKorvandiInstance), 0);
    gScript = nullptr;
    ASSERT_TRUE(ran);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Title, "Run Script");
    EXPECT_EQ(requests[0].Filter, "KorvandiScript files (*.kvs)|*.kvs|All files|*.*");
    EXPECT_EQ(requests[0].InitialFolder, data.Path() + "scripts");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text.rfind("Error running script: [Error] " + data.Path() + "scripts/broken.kvs(2:3): ", 0), 0u)
        << shown[0].Text;
    EXPECT_NE(ReadWholeFile(log).find("\tInformation\thello from 1 playlist"), std::string::npos) << ReadWholeFile(log);
}

} // namespace
} // namespace korvandi
