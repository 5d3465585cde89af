/*
 * Runs real script files inside the program's instance and checks what they log. A test writes its
 * scripts to a temporary folder; Start writes the configuration, brings up the instance and the
 * playback engine and announces the start-up. The test then broadcasts messages, executes commands
 * or works the players, lets everything settle with Idle, and compares the lines that the system
 * log hook has collected. Scripts may run on threads of their own, so the collected lines are
 * guarded by a lock. Timers follow a virtual clock that the tests move with Step.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/instance_adapter.h"
#include "audio/sound/wave_writer.h"
#include "core/base/main_thread.h"
#include "core/base/system_log.h"
#include "core/config/remote_controller.h"
#include "core/contracts/scripting_contracts.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "core/object/module.h"
#include "core/object/observable.h"
#include "platform/clock.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_control.h"
#include "playout/playback_engine.h"
#include "playout/player_control.h"
#include "script/host/script_core_functions.h"
#include "script/scripting/notification_events.h"
#include "script/scripting/notification_scripts.h"
#include "support/idle.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// The program's instance on the virtual clock, its players on the null
// output; every line scripts write with SystemLog ("script: ...") and every
// error and warning of the system log, in order.
class NotificationScripts : public testing::Test {
protected:
    // Puts the files in place that the instance and the items need; Start makes the instance
    // later, so a test can still write its scripts in between.
    void SetUp() override {
        std::filesystem::create_directory(fData.Path() + "config");
        std::filesystem::create_directory(Scripts());
        std::string devices;
        // The tests open players 0 and 1 of the first playback control and cart player 2; these
        // sections and the cart wall ones below cover them.
        for (int player = 0; player < 2; ++player)
            devices += "[Player_0_" + std::to_string(player) + "_0]\nPlayback=BASS:null:0\n";
        for (int cart = 0; cart < 4; ++cart)
            devices += "[Cartwall_x_" + std::to_string(cart) + "_0]\nPlayback=BASS:null:0\n";
        fData.WriteFile("config/devices.ini", devices);
        {
            TAudioFormat format{44100, 2};
            TWaveWriter writer(Tone(), format, TWaveSampleFormat::Float32);
            // Two seconds of stereo at 44100 Hz: 44100 * 2 * 2 = 176400 floats, which Write gets
            // as 176400 / 2 = 88200 frames.
            std::vector<float> samples(44100 * 2 * 2, 0.25f);
            writer.Write(samples.data(), static_cast<int>(samples.size() / 2));
            writer.Close();
        }
    }
    // A test that has called Stop itself left fAdapter null, so the instance is not stopped twice.
    // The log hook captures this fixture and must be removed before the fixture goes, but after
    // Stop, so that lines from the shutdown still find it.
    void TearDown() override {
        if (fAdapter) Stop();
        SetSystemLogProc(nullptr);
    }
    // Writes the scripts' configuration, then starts the program's instance
    // with the on-air engine and announces the start-up in iRunMode.
    void Start(const std::vector<std::string>& iScripts, bool iThreading = true, TRunMode iRunMode = rmPlayout) {
        std::string ini = "[NotificationScripts]\nThreading=" + std::string(iThreading ? "on" : "off") + "\n";
        // The section number is the position in iScripts. An empty string gives an entry without a
        // file name, which the load error test relies on.
        for (size_t i = 0; i < iScripts.size(); ++i)
            ini += "[NotificationScript" + std::to_string(i) + "]\nFilename=" + iScripts[i] + "\n";
        fData.WriteFile("config/scripting.ini", ini);
        fAdapter = MakeKorvandiInstance(fData.Path());
        fInstance = fAdapter->GetInstance();
        fAdapter->Initialize();
        // Installed after Initialize, so lines logged while the instance is set up are not
        // collected, and before Startup, so load errors and binding warnings are.
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            std::lock_guard lock(fLock);
            // The category decides first, then the text. "script: " is 8 characters long, so
            // "script: tick 1" is kept as "tick 1". Load notices are kept just while fLogLoads is
            // set, and other lines are dropped.
            if (iCategory == lcError)
                fLines.push_back("error: " + iText);
            else if (iCategory == lcWarning)
                fLines.push_back("warning: " + iText);
            else if (iText.starts_with("script: "))
                fLines.push_back(iText.substr(8));
            else if (iText.starts_with("Loaded notification script ") && fLogLoads)
                fLines.push_back(iText);
        });
        // The engine is ready before Startup announces the run mode, so scripts loaded then find
        // its players in place.
        fEngine = TPlaybackEngine::Create(fInstance);
        fEngine->Initialize();
        fInstance->Startup(iRunMode);
        // The scripts have loaded and run OnLoad by the time Start returns, so a test can read
        // their lines straight away.
        Idle();
    }
    // Shuts down while the engine still exists and lets the scripts finish, OnUnload included,
    // before the engine and then the instance are finalised. It leaves fAdapter null, which
    // TearDown checks, and a test may call Start again afterwards.
    void Stop() {
        fInstance->Shutdown();
        Idle();
        fEngine->Finalize();
        fEngine.Reset();
        fAdapter->Finalize();
        fInstance.Reset();
        fAdapter.reset();
    }
    // Script threads and the main thread can give each other work: a message handled here may wake
    // a thread, which may post back. So the two are drained in turn until a pass over the main
    // thread's messages handles none.
    void Idle() {
        clock.RunUntilIdle();
        while (ProcessMainThreadMessages() > 0)
            clock.RunUntilIdle();
    }
    // Drains after moving the clock, so what came due in this step is in Lines() before the next
    // one.
    void Step(uint64_t iMilliseconds) {
        clock.Step(iMilliseconds);
        Idle();
    }
    std::string Scripts() const { return fData.Path() + "scripts/"; }
    std::string Tone() const { return fData.Path() + "tone.wav"; }
    std::string Write(const std::string& iName, const std::string& iText) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned. Binary mode writes the text unchanged.
        std::ofstream(Scripts() + iName, std::ios::binary) << iText;
        return Scripts() + iName;
    }
    // Takes the lines and leaves the store empty, so a check sees just what was logged since the
    // previous call. A test that needs them twice has to keep the result.
    std::vector<std::string> Lines() {
        std::lock_guard lock(fLock);
        return std::exchange(fLines, {});
    }
    // Needs a running instance: fInstance is null before Start and after Stop.
    TRef<INotificationScriptList> List() { return FindScriptingModule(*fInstance)->GetNotificationScripts(); }
    // The items share one sound file; the title tells them apart in the script's output.
    TRef<IPlaylistItem> Item(const std::string& iTitle) {
        TRef<IFilePlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem(Tone(), {});
        item->SetTitle(iTitle);
        return item;
    }

    // Declared first, so it is destroyed last, after the scoped clock that refers to it and the
    // instance that runs on it.
    TVirtualClock clock{1000, 46368.375};
    TScopedClock fScopedClock{clock};
    test::TTempFolder fData;
    std::unique_ptr<IStartupInstance> fAdapter;
    TRef<IInstanceData> fInstance;
    TRef<TPlaybackEngine> fEngine;
    std::mutex fLock;
    std::vector<std::string> fLines;
    // Atomic because the log hook may read it on a script's thread while the test sets it. It
    // starts off so that the load notices of Start stay out of the expected lines.
    std::atomic<bool> fLogLoads{false};
};

constexpr const char* kSay = "procedure Say(S: string); begin SystemLog('script: ' + S); end;\n";

// The orders differ on purpose: a player's stop passes the position before the item, a cart
// player's stop the item before the position. Logging the title and the numbers would show
// arguments that changed places.
TEST_F(NotificationScripts, PlayerAndCartPlayerEventsPassTheirArgumentsInTheirOwnOrder) {
    const std::string script = Write("players.kvs", std::string(kSay) + R"(
procedure OnPlayerStart(iPlaylist, iPlayer: Integer; iItem: IPlaylistItem);
begin Say(Format('start %d %d %s', [iPlaylist, iPlayer, iItem.GetTitle])); end;
procedure OnPlayerStop(iPlaylist, iPlayer: Integer; iPosition: TTimeValue; iItem: IPlaylistItem);
begin Say(Format('stop %d %d %s', [iPlaylist, iPlayer, iItem.GetTitle])); end;
procedure OnCartPlayerStart(iPlayer: Integer; iItem: IPlaylistItem);
begin Say(Format('cart start %d %s', [iPlayer, iItem.GetTitle])); end;
procedure OnCartPlayerStop(iPlayer: Integer; iItem: IPlaylistItem; iPosition: TTimeValue);
begin Say(Format('cart stop %d %s', [iPlayer, iItem.GetTitle])); end;
procedure OnPlayerStateChange(iPlaylist, iPlayer, iOld, iNew: Integer);
begin Say(Format('state %d %d %d>%d', [iPlaylist, iPlayer, iOld, iNew])); end;
procedure OnPlayerPFLOn(iPlaylist, iPlayer, iCount: Integer);
begin Say(Format('pfl on %d %d %d', [iPlaylist, iPlayer, iCount])); end;
procedure OnPlayerPFLOff(iPlaylist, iPlayer, iCount: Integer);
begin Say(Format('pfl off %d %d %d', [iPlaylist, iPlayer, iCount])); end;
procedure OnCartPlayerPFLOn(iPlayer, iCount: Integer);
begin Say(Format('cart pfl on %d %d', [iPlayer, iCount])); end;
)");
    Start({script});
    // No line at all also means no binding warning, so the parameters of the declared procedures
    // fit their events.
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    const TRef<IPlayerControl> player = TRef<IPlayerControl>(fEngine->GetPlaybackControl(0)->GetPlayer(1));
    player->Open(Item("Song"), nullptr);
    Idle();
    player->Start();
    Idle();
    player->Stop();
    Idle();
    player->Open(Item("Preview"), nullptr);
    Idle();
    player->SetPFL(true);
    Idle();
    player->SetPFL(false);
    Idle();
    const TRef<IPlayerControl> cart = TRef<IPlayerControl>(fEngine->GetCartwallControl()->GetPlayer(2));
    cart->Open(Item("Jingle"), nullptr);
    Idle();
    cart->Start();
    Idle();
    cart->Stop();
    Idle();
    cart->SetPFL(true);
    Idle();
    // Kept in a variable because Lines() empties the store and both checks below need the same
    // lines.
    const std::vector<std::string> lines = Lines();
    std::vector<std::string> events;
    // State lines are checked separately, so this comparison does not depend on how they fall
    // between the events.
    for (const std::string& line : lines)
        if (!line.starts_with("state")) events.push_back(line);
    // The PFL count is the remote controller's while the event runs.
    EXPECT_EQ(events, (std::vector<std::string>{"start 0 1 Song", "stop 0 1 Song", "pfl on 0 1 1", "pfl off 0 1 0",
                                                "cart start 2 Jingle", "cart stop 2 Jingle", "cart pfl on 2 1"}));
    // State changes of the ordinary player only, its states as ordinals;
    // the cart player's have no procedure here.
    ASSERT_GE(lines.size(), 5u);
    // These are the first three lines of the whole log, so the three state changes are reported
    // before "start 0 1 Song".
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"state 0 1 0>1", "state 0 1 1>2", "state 0 1 2>3"}));
}

// Procedures of reserved names declared with other kinds are not bound: a
// warning names each, and no message calls them.
TEST_F(NotificationScripts, EventProceduresWithOtherParameterKindsAreNotBoundAndNamed) {
    // Nine procedures, of which OnRuntimeDataChange alone fits its event. Eight warnings must
    // follow, and the fitting one must still be called. OnAutomationOn has the right kind, an
    // ordinal, and fails because it is a var parameter.
    const std::string script = Write("kinds.kvs", std::string(kSay) + R"(
procedure OnPlayerStart(iPlaylist: string; iPlayer: Integer; iItem: IPlaylistItem); begin Say('wrong start'); end;
procedure OnExecuteCommand(iCommand: Integer); begin Say('wrong command'); end;
procedure OnAutomationOn(var iPlaylist: Integer); begin Say('wrong automation'); end;
procedure OnPlaylistEmpty(iPlaylist: Integer; iMore: Integer); begin Say('wrong empty'); end;
procedure OnLoad(iArgument: Integer); begin Say('wrong load'); end;
procedure OnRuntimeDataChange(iKey, iValue: string); begin Say('data ' + iKey + '=' + iValue); end;
procedure OnCartwallShow(iHow: Integer); begin Say('wrong show'); end;
procedure OnMidiMessage(iDevice: Integer; iStatus: string; iData1, iData2: Integer); begin Say('wrong midi'); end;
procedure OnSASGPIOn(iRemote, iGPI: Integer); begin Say('wrong gpi'); end;
)");
    Start({script});
    // Builds the expected warning; an empty iKinds gives "()", for an event that takes no
    // parameters.
    const auto warning = [&](const char* iProcedure, const char* iKinds) {
        return "warning: Notification script " + script + ": " + iProcedure + " is not called: its parameters must be (" +
               iKinds + ")";
    };
    EXPECT_EQ(Lines(), (std::vector<std::string>{warning("OnAutomationOn", "ordinal"),
                                                 warning("OnPlayerStart", "ordinal, ordinal, interface"),
                                                 warning("OnPlaylistEmpty", "ordinal"),
                                                 warning("OnExecuteCommand", "string"),
                                                 warning("OnMidiMessage", "ordinal, ordinal, ordinal, ordinal"),
                                                 warning("OnSASGPIOn", "interface, ordinal"), warning("OnCartwallShow", ""),
                                                 warning("OnLoad", "")}))
        << "in the order the plug-ins bind them";
    // From here on the test triggers events whose procedures were turned down. A procedure bound
    // in spite of its warning would log a "wrong ..." line beside the one expected from
    // SetRuntimeData.
    for (const char* type : {"MIDI_MESSAGE", "CARTWALL_SHOW"})
        fInstance->GetMessageDispatcher()->BroadcastMessage(TBaseMessage::CreateWithData(type, {1, 144, 60, 100}, 0));
    fInstance->GetRemoteController()->ExecuteCommand("NOSUCHCOMMAND");
    fInstance->SetRuntimeData("Show", "Morning");
    const TRef<IPlayerControl> player = TRef<IPlayerControl>(fEngine->GetPlaybackControl(0)->GetPlayer(0));
    player->Open(Item("Song"), nullptr);
    player->Start();
    Idle();
    EXPECT_EQ(Lines(), std::vector<std::string>{"data Show=Morning"});
}

// Messages whose data have other kinds or fewer values than their event
// takes call nothing and log nothing; a well-formed one still calls.
TEST_F(NotificationScripts, MessagesWithDataOfOtherKindsOrCountsCallNothing) {
    // Procedures that fit their events, so the script loads without a warning and silence later on
    // can come from the message data alone.
    const std::string script = Write("all.kvs", std::string(kSay) + R"(
procedure OnOnAir; begin Say('on air'); end;
procedure OnPlayerStart(iPlaylist, iPlayer: Integer; iItem: IPlaylistItem); begin Say('start'); end;
procedure OnPlayerStop(iPlaylist, iPlayer: Integer; iPosition: TTimeValue; iItem: IPlaylistItem); begin Say('stop'); end;
procedure OnCartPlayerEOFWarning(iPlayer: Integer); begin Say('eof'); end;
procedure OnPFLOn(iItem: IPlaylistItem; iCount: Integer); begin Say('pfl'); end;
procedure OnExecuteCommand(iCommand: string); begin Say('command'); end;
procedure OnRuntimeDataChange(iKey, iValue: string); begin Say('data'); end;
procedure OnTimer; begin Say('timer'); end;
)");
    Start({script});
    const TVariant item(Item("Song"));
    // Rows that miss what their event needs. The stop rows, for example, have "long" where 2.5
    // belongs, or lack the item at the end. {2, 0, 1} has the same kinds and count as the accepted
    // {1, 0, 3} further down, so there the values alone keep the procedure from being called.
    const std::vector<std::pair<std::string, TVariantArray>> bad = {
        {"INSTANCE_ONAIRCHANGE", {}},
        {"INSTANCE_ONAIRCHANGE", {"yes"}},
        {"PLAYERCONTROL_START", {0, 0, 1}},
        {"PLAYERCONTROL_START", {0, "0", 1, item}},
        {"PLAYERCONTROL_START", {0, 0, 1, 5}},
        {"PLAYERCONTROL_START", {"0", 0, 1, item}},
        {"PLAYERCONTROL_STOP", {0, 0, 1, "long", item}},
        {"PLAYERCONTROL_STOP", {0, 0, 1, 2.5}},
        {"PLAYERCONTROL_EOFWARNING", {1, 0}},
        {"PLAYERCONTROL_EOFWARNING", {1, 0, 2.5}},
        {"PLAYERCONTROL_EOFWARNING", {2, 0, 1}},
        {"PFLSOURCECONTROL_START", {"item", 1}},
        {"PFLSOURCECONTROL_START", {item}},
        {"EXECUTE", {}},
        {"EXECUTE", {42}},
        {"RUNTIMEDATA_CHANGE", {"key"}},
        {"RUNTIMEDATA_CHANGE", {"key", 1}},
        {"TIMER", {"1"}},
        {"TIMER", {}},
    };
    for (const auto& [type, data] : bad)
        fInstance->GetMessageDispatcher()->BroadcastMessage(TBaseMessage::CreateWithData(type, data, 0));
    Idle();
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    // The counter-check: with complete data the same two message types do reach their procedures,
    // so the silence above was not due to missing bindings.
    fInstance->GetMessageDispatcher()->BroadcastMessage(
        TBaseMessage::CreateWithData("PLAYERCONTROL_STOP", {0, 0, 1, 2.5, item}, 0));
    fInstance->GetMessageDispatcher()->BroadcastMessage(
        TBaseMessage::CreateWithData("PLAYERCONTROL_EOFWARNING", {1, 0, 3}, 0));
    Idle();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"stop", "eof"}));
}

// The cart wall's and the MIDI remote's plug-ins, made by the program's
// assembly for every notification script, call their events through the host.
TEST_F(NotificationScripts, TheCartWallAndMidiPluginsCallTheirEvents) {
    const std::string script = Write("plugins.kvs", std::string(kSay) + R"(
procedure OnCartwallHide; begin Say('hide'); end;
procedure OnMidiMessage(iDevice, iStatus, iData1, iData2: Integer);
begin Say(Format('midi %d %d %d %d', [iDevice, iStatus, iData1, iData2])); end;
procedure OnMidiSysEx(iDevice: Integer; iData: string); begin Say(Format('sysex %d %s', [iDevice, iData])); end;
)");
    Start({script});
    const auto post = [&](const char* iType, TVariantArray iData) {
        fInstance->GetMessageDispatcher()->BroadcastMessage(TBaseMessage::CreateWithData(iType, std::move(iData), 0));
        Idle();
    };
    // Three of the six messages log a line. The script has no OnCartwallShow, the second MIDI
    // message has the string "60" where a number belongs, and the first SysEx has a number where
    // the string belongs.
    post("CARTWALL_SHOW", {});
    post("CARTWALL_HIDE", {});
    post("MIDI_MESSAGE", {1, 144, 60, 100});
    post("MIDI_MESSAGE", {1, 144, "60", 100});
    post("MIDI_SYSEX", {1, 5});
    post("MIDI_SYSEX", {2, "F0 7F"});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"hide", "midi 1 144 60 100", "sysex 2 F0 7F"}));
}

TEST_F(NotificationScripts, OnLoadErrorsAreLoggedAndTheScriptStillHandlesEvents) {
    // Loads correctly but divides by zero in OnLoad. It stays loaded all the same, which the
    // command and the "unload" line later on show.
    const std::string failing = Write("failing.kvs", std::string(kSay) + R"(
procedure OnLoad; var i: Integer; begin i := 0; Say(IntToStr(10 div i)); end;
procedure OnExecuteCommand(iCommand: string); begin Say('command ' + iCommand); end;
procedure OnUnload; begin Say('unload'); end;
)");
    const std::string broken = Write("broken.kvs", "procedure OnLoad; begin Foo; end;\n");
    const std::string missing = Scripts() + "missing.kvs";
    // Reading a pipe would block the thread that loads the scripts.
    const std::string pipe = Scripts() + "pipe.kvs";
    // Without the pipe the last entry would fail as a missing file, and the test would not reach
    // the check for regular files.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Start({failing, broken, missing, "", pipe});
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with("error: Runtime error: (3,")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("error: Error loading notification script " + broken + ": ")) << lines[1];
    EXPECT_NE(lines[1].find("Unknown identifier 'Foo'"), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("error: Error loading notification script " + missing + ": ")) << lines[2];
    EXPECT_EQ(lines[3], "error: Error loading notification script : File name is not specified");
    EXPECT_EQ(lines[4], "error: Error loading notification script " + pipe + ": Cannot open file \"" + pipe +
                            "\". Not a regular file");
    // Four entries have no script, so one answer is expected, from the script whose OnLoad failed.
    fInstance->GetRemoteController()->ExecuteCommand("HELLO WORLD");
    Idle();
    EXPECT_EQ(Lines(), std::vector<std::string>{"command HELLO WORLD"});
    // Every entry counts as active, with a script or without.
    EXPECT_TRUE(List()->GetActive());
    // A new file of an active entry unloads the old script and loads the new one.
    const std::string next = Write("next.kvs", std::string(kSay) + R"(
procedure OnLoad; begin Say('next loaded'); end;
procedure OnUnload; begin Say('next unloaded'); end;)");
    // Switched on after the start, because the notice for failing.kvs would otherwise have been a
    // sixth line above.
    fLogLoads = true;
    // The order matters: the old script's OnUnload runs first, then the new file is loaded, then
    // its OnLoad runs.
    Supports<INotificationScript>(List()->GetListItem(0))->SetFilename(next);
    Idle();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"unload", "Loaded notification script " + next, "next loaded"}));
    // The new script has no OnExecuteCommand, so a line here would mean that the old script still
    // answers.
    fInstance->GetRemoteController()->ExecuteCommand("AGAIN");
    Idle();
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    // Stopped here and not in TearDown, so that the OnUnload line can still be read; the log hook
    // stays installed until TearDown.
    Stop();
    EXPECT_EQ(Lines(), std::vector<std::string>{"next unloaded"});
}

TEST_F(NotificationScripts, ARuntimeErrorIsLoggedWithLineColumnAndMessageAndTheNextMessageIsHandled) {
    const std::string script = Write("runtime.kvs", std::string(kSay) + R"(
procedure OnExecuteCommand(iCommand: string);
var i: Integer;
begin
  i := 0;
  if iCommand = 'FAIL' then
    Say(IntToStr(10 div i))
  else
    Say('ok ' + iCommand);
end;
)");
    Start({script});
    // The semicolon separates two commands, which arrive as two messages: the first makes the
    // script divide by zero, the second must still be handled.
    fInstance->GetRemoteController()->ExecuteCommand("FAIL;NEXT");
    Idle();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with("error: Runtime error \"")) << lines[0];
    EXPECT_NE(lines[0].find("in notification script " + script + " (line 8, column 5) handling message: "),
              std::string::npos)
        << lines[0];
    // The text after "handling message:" names the type of the message that failed.
    EXPECT_NE(lines[0].find("EXECUTE"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "ok NEXT");
}

// EnableTimer twice within one period ticks once a period; DisableTimer in
// ONTIMER ends it; a new interval takes effect for the following period.
TEST_F(NotificationScripts, TimerGenerationsOnTheVirtualClock) {
    // Two EnableTimer calls in OnLoad must leave one timer, or tick 2 would come at 1000 as well.
    // Tick 3 at 3000 sets 500 ms, which gives 3500 and 4000, and tick 5 switches the timer off.
    const std::string script = Write("timer.kvs", std::string(kSay) + R"(
var Count: Integer;
procedure OnLoad; begin EnableTimer(1000); EnableTimer(1000); end;
procedure OnTimer;
begin
  Count := Count + 1;
  Say('tick ' + IntToStr(Count));
  if Count = 3 then EnableTimer(500);
  if Count = 5 then DisableTimer;
end;
)");
    Start({script});
    std::vector<std::string> ticks;
    for (int step = 0; step < 20; ++step) {
        // 250 ms divides both 500 and 1000, so a tick falls on the end of a step and the label,
        // (step + 1) * 250, is its exact time. The 20 steps cover 5000 ms.
        Step(250);
        for (const std::string& line : Lines())
            ticks.push_back(std::to_string((step + 1) * 250) + " " + line);
    }
    // A timer still running at 500 ms would log ten more ticks in this time.
    Step(5000);
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    EXPECT_EQ(ticks, (std::vector<std::string>{"1000 tick 1", "2000 tick 2", "3000 tick 3", "3500 tick 4",
                                               "4000 tick 5"}));
}

// The script's queue takes only the message types its events answer: other
// broadcasts never reach its thread, the timer's messages always do, and a
// reload with other events changes what it takes.
TEST_F(NotificationScripts, TheQueueTakesOnlyTheTypesOfTheBoundEvents) {
    // Answers commands and its own timer, and neither the cart wall nor runtime data; second.kvs
    // answers runtime data alone.
    const std::string first = Write("first.kvs", std::string(kSay) + R"(
procedure OnLoad; begin EnableTimer(1000); end;
procedure OnTimer; begin Say('tick'); DisableTimer; end;
procedure OnExecuteCommand(iCommand: string); begin Say('command ' + iCommand); end;
)");
    const std::string second = Write("second.kvs", std::string(kSay) + R"(
procedure OnRuntimeDataChange(iKey, iValue: string); begin Say('data ' + iKey); end;
)");
    Start({first});
    // The queue's message count is read from the implementing class, so the interface reference is
    // cast down to it.
    auto* entry = dynamic_cast<TNotificationScript*>(Supports<INotificationScript>(List()->GetListItem(0)).Get());
    ASSERT_NE(entry, nullptr);
    IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
    // Gives the number of messages the queue took because of iAction. The count goes on rising and
    // does not fall as messages are handled: after Idle has emptied the queue, the difference
    // still shows them.
    const auto queuedAfter = [&](const std::function<void()>& iAction) {
        const uint64_t before = entry->GetQueuedMessageCount();
        iAction();
        Idle();
        return entry->GetQueuedMessageCount() - before;
    };
    // 100 broadcasts and one change of runtime data, none of which first.kvs has a procedure for,
    // so none may enter the queue.
    EXPECT_EQ(queuedAfter([&] {
                  for (int i = 0; i < 100; ++i)
                      dispatcher.BroadcastMessage(TBaseMessage::CreateWithData("CARTWALL_SHOW", {i}, 0));
                  fInstance->SetRuntimeData("Show", "Morning");
              }),
              0u);
    EXPECT_EQ(queuedAfter([&] { fInstance->GetRemoteController()->ExecuteCommand("HI"); }), 1u);
    // The timer set to 1000 ms in OnLoad comes due once, and OnTimer then switches it off.
    EXPECT_EQ(queuedAfter([&] { Step(1000); }), 1u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"command HI", "tick"}));

    // Swaps the expectations: with second.kvs a command adds 0 messages instead of 1, and a change
    // of runtime data adds 1 instead of 0.
    entry->SetFilename(second);
    Idle();
    EXPECT_EQ(queuedAfter([&] { fInstance->GetRemoteController()->ExecuteCommand("HI"); }), 0u);
    EXPECT_EQ(queuedAfter([&] { fInstance->SetRuntimeData("Show", "Evening"); }), 1u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"data Show"});
}

TEST_F(NotificationScripts, PlaylistChangeOnlyWithContentChangesOfTheEnginesPlaylists) {
    const std::string script = Write("playlist.kvs", std::string(kSay) + R"(
procedure OnPlaylistChange(iPlaylist: Integer); begin Say('changed ' + IntToStr(iPlaylist)); end;
)");
    Start({script});
    const TRef<IPlaybackControl> control = fEngine->GetPlaybackControl(0);
    // The message names its playlist by the sender's object ID, so the test needs the ID of the
    // engine's own control to imitate it.
    const TObjectID id = Supports<IObservable>(TRef<IInterface>(control))->GetObjectID();
    const auto post = [&](int64_t iFlags, TObjectID iSender) {
        fInstance->GetMessageDispatcher()->BroadcastMessage(
            TBaseMessage::CreateWithData(kMsgPlaylistChange, {iFlags}, iSender));
        Idle();
    };
    // Of the three messages one calls the procedure. 0x2 alone lacks the bit 0x1, and the last has
    // that bit but comes from a sender that is not the engine's playlist.
    post(0x2, id);
    post(0x1 | 0x2, id);
    post(0x1, id + 100000);
    EXPECT_EQ(Lines(), std::vector<std::string>{"changed 0"});
    // The same event by the real route: adding an item makes the control announce a change with
    // content, and the script gets index 0 for it.
    control->Add(Item("Added"));
    Idle();
    EXPECT_EQ(Lines(), std::vector<std::string>{"changed 0"});
}

// Threading on: every script on a thread of its own; off: in the main thread.
// Both scripts get every message either way; other run modes load nothing.
TEST_F(NotificationScripts, ThreadingOnAndOffAndOnlyInThePlayoutRunMode) {
    // Both passes use the same data folder; the scripts and the configuration are written again
    // before the instance is started anew.
    for (bool threading : {true, false}) {
        SCOPED_TRACE(threading);
        const std::string first = Write("first.kvs", std::string(kSay) + R"(
procedure OnExecuteCommand(iCommand: string); begin Say('first ' + iCommand); end;)");
        const std::string second = Write("second.kvs", std::string(kSay) + R"(
procedure OnExecuteCommand(iCommand: string); begin Say('second ' + iCommand); end;)");
        Start({first, second}, threading);
        for (int i = 0; i < List()->GetCount(); ++i) {
            const TRef<TNotificationScript> entry(dynamic_cast<TNotificationScript*>(List()->GetListItem(i).Get()));
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->IsThreaded(), threading);
            EXPECT_TRUE(entry->HasScript());
        }
        fInstance->GetRemoteController()->ExecuteCommand("GO");
        Idle();
        std::vector<std::string> lines = Lines();
        // With a thread for each script the order of the two lines is open, so they are sorted
        // before the comparison.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"first GO", "second GO"}));
        // Ends the instance so that the next pass can start one with the other threading setting.
        Stop();
    }
    const std::string script = Write("config.kvs", std::string(kSay) + "procedure OnLoad; begin Say('loaded'); end;");
    // OnLoad would log "loaded" if the script ran. In this run mode the list stays inactive as
    // well, whereas in playout it counts as active even with entries that failed to load.
    Start({script}, true, rmConfig);
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    EXPECT_FALSE(List()->GetActive());
}

// A main-thread loop of a test's own, as a toolkit installs one: its
// windows' posts wait until Run.
class TTestMainThreadLoop final : public IMainThreadLoop {
public:
    // Keeps a reference to its loop, so the loop must outlive the windows it has made.
    struct TWindow final : IMainThreadWindow {
        TWindow(TTestMainThreadLoop& iLoop, std::function<void()> iProc) : Loop(iLoop), Proc(std::move(iProc)) {}
        // Takes out all posts still waiting for this window, so Run cannot call a window that is
        // gone.
        ~TWindow() override {
            std::lock_guard lock(Loop.fLock);
            std::erase(Loop.fDue, this);
        }
        // May be called from any thread, hence the lock. Posts are not merged: a window posted
        // twice is in fDue twice, and its procedure runs twice.
        void Post() override {
            std::lock_guard lock(Loop.fLock);
            Loop.fDue.push_back(this);
        }
        bool PostPending() override { return false; }
        // Posts only: this loop polls nothing.
        void PollAt(uint64_t) override {}
        TTestMainThreadLoop& Loop;
        std::function<void()> Proc;
    };
    // Counts the windows made, which lets a test see whether a queue has moved to this loop. The
    // interval argument is not used.
    std::unique_ptr<IMainThreadWindow> CreateWindow(std::function<void()> iProc, uint64_t) override {
        ++Windows;
        return std::make_unique<TWindow>(*this, std::move(iProc));
    }
    // Runs the waiting procedures in the order they were posted, including those posted while it
    // runs, and returns how many it called.
    int Run() {
        int calls = 0;
        for (;; ++calls) {
            TWindow* window = nullptr;
            {
                // The lock is held just for taking the next window. Its procedure may post again
                // or destroy windows, and both take the same lock, which is not recursive.
                std::lock_guard lock(fLock);
                if (fDue.empty()) return calls;
                window = fDue.front();
                fDue.erase(fDue.begin());
            }
            window->Proc();
        }
    }
    int Windows = 0;

private:
    std::mutex fLock;
    // Plain pointers: the windows belong to whoever called CreateWindow and take themselves out
    // when destroyed.
    std::vector<TWindow*> fDue;
};

// With threading off the entries are made before the windows install their
// loop: the first message the main thread delivers moves the script's queue
// to the loop installed now, and what waits is handled there.
TEST_F(NotificationScripts, WithThreadingOffTheScriptsFollowTheLoopInstalledAfterTheStart) {
    const std::string script = Write("gui.kvs", std::string(kSay) + R"(
procedure OnExecuteCommand(iCommand: string); begin Say('command ' + iCommand); end;)");
    Start({script}, false);
    // Made after Start, so the script's queue was set up on the built-in loop and has to move to
    // this one.
    TTestMainThreadLoop loop;
    SetMainThreadLoop(&loop);
    // The window the core makes on every installed loop for other threads' calls.
    const int core = loop.Windows;
    fInstance->GetRemoteController()->ExecuteCommand("FIRST");
    // Not Idle: the clock alone is run, so the next line can check what is left on the built-in
    // loop.
    clock.RunUntilIdle();
    EXPECT_EQ(ProcessMainThreadMessages(), 0) << "the built-in loop has nothing left";
    // One window more than the core's own: the script's queue has moved to the new loop, and
    // nothing else made a window there.
    EXPECT_EQ(loop.Windows, core + 1);
    // At least one call, since the core's window may have had work too.
    EXPECT_GE(loop.Run(), 1);
    EXPECT_EQ(Lines(), std::vector<std::string>{"command FIRST"});
    fInstance->GetRemoteController()->ExecuteCommand("SECOND");
    clock.RunUntilIdle();
    loop.Run();
    EXPECT_EQ(Lines(), std::vector<std::string>{"command SECOND"});
    // The second command used the window already there; the queue did not move again.
    EXPECT_EQ(loop.Windows, core + 1);
    // The loop is a local variable, so the instance is stopped while it is still installed, and it
    // is uninstalled before it goes out of scope.
    Stop();
    SetMainThreadLoop(nullptr);
}

} // namespace
} // namespace korvandi
