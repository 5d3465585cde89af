#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "percentiles.h"
#include "playout/player_control.h"
#include "script/scripting/notification_events.h"
#include "script/scripting/notification_scripts.h"
#include "started_instance.h"

// Notification scripts: what a message costs the script's thread when the
// script has no procedure for it (the look-up alone, and end to end: posted
// through the dispatcher to a loaded threaded script, measured in that
// thread's CPU time) and when it calls a four-argument event,
// how long four threaded scripts hold up the dispatch thread per message,
// and the compile of a script declaring every event with every plug-in of
// the program.

namespace {

using namespace korvandi;
using Clock = std::chrono::steady_clock;

const char* kAllEvents = R"(
procedure OnTimer; begin end;
procedure OnOnAir; begin end;
procedure OnOffAir; begin end;
procedure OnAutomationOn(iPlaylist: Integer); begin end;
procedure OnAutomationOff(iPlaylist: Integer); begin end;
procedure OnPlayerStart(iPlaylist, iPlayer: Integer; iItem: IPlaylistItem); begin end;
procedure OnPlayerStop(iPlaylist, iPlayer: Integer; iPosition: TTimeValue; iItem: IPlaylistItem); begin end;
procedure OnPlayerEOFWarning(iPlaylist, iPlayer: Integer); begin end;
procedure OnPlayerStateChange(iPlaylist, iPlayer, iOld, iNew: Integer); begin end;
procedure OnPlayerPFLOn(iPlaylist, iPlayer, iCount: Integer); begin end;
procedure OnPlayerPFLOff(iPlaylist, iPlayer, iCount: Integer); begin end;
procedure OnCartPlayerStart(iPlayer: Integer; iItem: IPlaylistItem); begin end;
procedure OnCartPlayerStop(iPlayer: Integer; iItem: IPlaylistItem; iPosition: TTimeValue); begin end;
procedure OnCartPlayerEOFWarning(iPlayer: Integer); begin end;
procedure OnCartPlayerStateChange(iPlayer, iOld, iNew: Integer); begin end;
procedure OnCartPlayerPFLOn(iPlayer, iCount: Integer); begin end;
procedure OnCartPlayerPFLOff(iPlayer, iCount: Integer); begin end;
procedure OnPlaylistChange(iPlaylist: Integer); begin end;
procedure OnPFLOn(iItem: IPlaylistItem; iCount: Integer); begin end;
procedure OnPFLOff(iItem: IPlaylistItem; iCount: Integer); begin end;
procedure OnPlaylistEmpty(iPlaylist: Integer); begin end;
procedure OnExecuteCommand(iCommand: string); begin end;
procedure OnRuntimeDataChange(iKey, iValue: string); begin end;
procedure OnCartwallShow; begin end;
procedure OnCartwallHide; begin end;
procedure OnMidiMessage(iDevice, iStatus, iData1, iData2: Integer); begin end;
procedure OnMidiSysEx(iDevice: Integer; iData: string); begin end;
 begin end.)";

std::unique_ptr<TKorvandiNotificationScript> CompiledScript(const TRef<IInstanceData>& iInstance, const char* iText) {
    auto script = std::make_unique<TKorvandiNotificationScript>(iInstance, 0);
    script->SetScript(iText);
    script->CompileOrRaise();
    return script;
}

// The path of the script's queue handler for a message: the look-up of its
// type, and the plug-ins when a bound event answers it.
void Handle(TKorvandiNotificationScript& iScript, const TRef<IBaseMessage>& iMessage) {
    if (iScript.HandlesMessageType(iMessage->GetMessageType())) iScript.ReceiveMessage(iMessage);
}

void BM_NotificationMessageWithoutHandler(benchmark::State& state) {
    bench::TStartedInstance started;
    auto script = CompiledScript(started.instance, "procedure OnExecuteCommand(iCommand: string); begin end; begin end.");
    const TRef<IBaseMessage> message =
        TBaseMessage::CreateWithData(kMsgPlayerControlStateChange, {uint8_t(0), 0, 1, uint8_t(2), uint8_t(3)}, 0);
    for (auto _ : state)
        Handle(*script, message);
}
BENCHMARK(BM_NotificationMessageWithoutHandler);

// The ids of the process's threads.
std::set<long> ProcessThreads() {
    std::set<long> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stol(entry.path().filename().string()));
    return ids;
}

// The CPU time a thread of the process has used, in nanoseconds.
uint64_t ThreadCpuNs(long iThread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(iThread) + "/schedstat");
    uint64_t ns = 0;
    stat >> ns;
    return ns;
}

// A loaded threaded notification script with a procedure for commands only;
// each round broadcasts 10,000 player-state messages through the instance's
// dispatcher, then a command whose procedure signals the end. Counted: the
// script thread's CPU time per unhandled message (the closing command
// included).
void BM_NotificationUnhandledMessageOnTheScriptThread(benchmark::State& state) {
    constexpr int kMessages = 10000;
    bench::TStartedInstance started;
    started.folder.WriteFile("notify.kvs",
                             "procedure OnExecuteCommand(iCommand: string); begin SystemLog('bench: ' + iCommand); end;");
    std::mutex lock;
    std::condition_variable done;
    int rounds = 0;
    SetSystemLogProc([&](TLogCategory, const std::string& iText) {
        if (!iText.starts_with("bench: ")) return;
        std::lock_guard guard(lock);
        ++rounds;
        done.notify_one();
    });
    const std::set<long> before = ProcessThreads();
    TRef<INotificationScript> script =
        Supports<INotificationScript>(TNotificationScript::ClassInfo.Create(TRef<IInstanceData>(started.instance)));
    long scriptThread = 0;
    for (long id : ProcessThreads())
        if (!before.contains(id)) scriptThread = id;
    script->SetFilename(started.folder.Path() + "notify.kvs");
    script->SetActive(true);
    IMessageDispatcher& dispatcher = *started.instance->GetMessageDispatcher();
    const TRef<IBaseMessage> unhandled =
        TBaseMessage::CreateWithData(kMsgPlayerControlStateChange, {uint8_t(0), 0, 1, uint8_t(2), uint8_t(3)}, 0);
    const TRef<IBaseMessage> closing = TBaseMessage::CreateWithData(kMsgExecute, {"END"}, 0);
    uint64_t cpuNs = 0;
    int64_t messages = 0;
    for (auto _ : state) {
        int target;
        {
            std::lock_guard guard(lock);
            target = rounds + 1;
        }
        const uint64_t start = ThreadCpuNs(scriptThread);
        for (int i = 0; i < kMessages; ++i)
            dispatcher.BroadcastMessage(unhandled);
        dispatcher.BroadcastMessage(closing);
        {
            std::unique_lock guard(lock);
            done.wait(guard, [&] { return rounds >= target; });
        }
        cpuNs += ThreadCpuNs(scriptThread) - start;
        messages += kMessages;
    }
    state.counters["thread_ns_per_message"] = scriptThread ? double(cpuNs) / double(messages) : -1;
    state.SetItemsProcessed(messages);
    script->SetActive(false);
    SetSystemLogProc(nullptr);
}
BENCHMARK(BM_NotificationUnhandledMessageOnTheScriptThread)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_NotificationFourArgumentEvent(benchmark::State& state) {
    bench::TStartedInstance started;
    auto script = CompiledScript(started.instance,
                                 "procedure OnPlayerStateChange(iPlaylist, iPlayer, iOld, iNew: Integer); begin end; begin end.");
    const TRef<IBaseMessage> message =
        TBaseMessage::CreateWithData(kMsgPlayerControlStateChange, {uint8_t(0), 0, 1, uint8_t(2), uint8_t(3)}, 0);
    for (auto _ : state)
        Handle(*script, message);
}
BENCHMARK(BM_NotificationFourArgumentEvent);

// Four threaded notification scripts receive 1,000 messages, one a
// millisecond; after each, a task queued behind it on the dispatch thread
// measures how long that thread was held up.
void BM_NotificationFourScriptsDispatchDelay(benchmark::State& state) {
    bench::TStartedInstance started;
    const std::string file = started.folder.Path() + "notify.kvs";
    started.folder.WriteFile("notify.kvs", "procedure OnPlayerStateChange(iPlaylist, iPlayer, iOld, iNew: Integer); begin end;");
    std::vector<TRef<INotificationScript>> scripts;
    for (int i = 0; i < 4; ++i) {
        TRef<INotificationScript> script = Supports<INotificationScript>(
            TNotificationScript::ClassInfo.Create(TRef<IInstanceData>(started.instance)));
        script->SetFilename(file);
        script->SetActive(true);
        scripts.push_back(script);
    }
    IMessageDispatcher& dispatcher = *started.instance->GetMessageDispatcher();
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            std::mutex lock;
            std::condition_variable done;
            bool ran = false;
            const auto start = Clock::now();
            dispatcher.BroadcastMessage(
                TBaseMessage::CreateWithData(kMsgPlayerControlStateChange, {uint8_t(0), 0, i, uint8_t(2), uint8_t(3)}, 0));
            dispatcher.RunOnDispatchThread([&] {
                std::lock_guard guard(lock);
                ran = true;
                done.notify_one();
            });
            std::unique_lock guard(lock);
            done.wait(guard, [&] { return ran; });
            samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            guard.unlock();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(1));
        }
    }
    bench::ReportPercentiles(state, "dispatch_", samples);
    for (const TRef<INotificationScript>& script : scripts)
        script->SetActive(false);
}
BENCHMARK(BM_NotificationFourScriptsDispatchDelay)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NotificationScriptCompileWithEveryPlugin(benchmark::State& state) {
    bench::TStartedInstance started;
    for (auto _ : state)
        CompiledScript(started.instance, kAllEvents);
}
BENCHMARK(BM_NotificationScriptCompileWithEveryPlugin)->Unit(benchmark::kMillisecond);

} // namespace
