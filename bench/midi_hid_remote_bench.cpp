// Latency of a hardware input to the "EXECUTE" of its command: a MIDI note
// from another JACK client over `jackd -d dummy`, and an input report of a
// fake IO-Warrior board (its read thread, the GUI thread, the remote
// controller). The bench's thread is the GUI thread.

#include <benchmark/benchmark.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/base/main_thread.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "percentiles.h"
#include "platform/thread_registry.h"
#include "remote/hardware/iowarrior_remote.h"
#include "remote/hardware/midi_remote.h"
#include "support/fake_instance.h"
#include "support/jack_server.h"

namespace {

using namespace korvandi;
using Clock = std::chrono::steady_clock;

// A main-thread loop run by the bench's thread; an "EXECUTE" wakes it too.
class TBenchLoop final : public IMainThreadLoop {
public:
    // Registers the loop for as long as it lives. What its windows post lands in fPending and runs
    // only while the bench's thread is inside RunUntil.
    TBenchLoop() { SetMainThreadLoop(this); }
    ~TBenchLoop() override { SetMainThreadLoop(nullptr); }
    std::unique_ptr<IMainThreadWindow> CreateWindow(std::function<void()> iProc, uint64_t) override {
        return std::make_unique<TWindow>(*this, std::move(iProc));
    }
    void Wake() {
        std::lock_guard lock(fLock);
        // Queues an empty entry because RunUntil's wait looks at fPending: after a bare notify it
        // would find nothing there and sleep on without asking iDone again.
        fPending.push_back([] {});
        fPosted.notify_all();
    }
    // Runs posts until iDone; false after iLimit.
    bool RunUntil(const std::function<bool()>& iDone, std::chrono::milliseconds iLimit) {
        // One deadline for the whole call, however many posts run. It only ends a wait on an empty
        // queue, so posts already there still run after it.
        const auto limit = Clock::now() + iLimit;
        while (!iDone()) {
            std::function<void()> proc;
            {
                std::unique_lock lock(fLock);
                if (!fPosted.wait_until(lock, limit, [&] { return !fPending.empty(); })) return false;
                proc = std::move(fPending.front());
                fPending.pop_front();
            }
            // Runs with fLock released: a proc that posts again or calls Wake takes the same lock,
            // and std::mutex is not recursive.
            proc();
        }
        return true;
    }

private:
    struct TWindow final : IMainThreadWindow {
        TWindow(TBenchLoop& iLoop, std::function<void()> iProc) : Loop(iLoop), Proc(std::move(iProc)) {}
        void Post() override {
            std::lock_guard lock(Loop.fLock);
            Loop.fPending.push_back(Proc);
            Loop.fPosted.notify_all();
        }
        bool PostPending() override { return false; }
        // Posts only: this loop polls nothing.
        void PollAt(uint64_t) override {}
        TBenchLoop& Loop;
        std::function<void()> Proc;
    };
    std::mutex fLock;
    std::condition_variable fPosted;
    std::deque<std::function<void()>> fPending;
};

class TBenchInstance final : public korvandi::test::TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IRemoteController> GetRemoteController() override { return fRemote; }
    TRef<korvandi::test::TFakeInstance> fInner = korvandi::test::TFakeInstance::Create();
    TRef<IRemoteController> fRemote;
};

// The instance, its remote controller and a count of the "EXECUTE" it sent.
struct TRig {
    TRig() {
        // The controller is made from the instance and then stored in it, so it can only be set
        // once the instance exists.
        fInstance->fRemote = CreateObject<TRemoteController>(TRef<IInstanceData>(fInstance));
        fExecuted = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() != kMsgExecute) return;
                // Count first, then wake: RunUntil asks its condition again after the wake and
                // must find the new count. The release pairs with the acquire loads in Time.
                Executed.fetch_add(1, std::memory_order_release);
                Loop.Wake();
            },
            true);
        fInstance->fRemote->AddObserver(fExecuted);
    }
    ~TRig() {
        // The observer comes off before its queue is deleted, so the controller is not left with
        // the handle of a dead queue.
        fInstance->fRemote->RemoveObserver(fExecuted);
        fInstance->GetMessageDispatcher()->DeleteQueue(fExecuted);
        fInstance->fRemote.Reset();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    // The remotes add this handle as their observer, which makes the chain: remote to controller,
    // controller to the fExecuted queue, queue to the count.
    TMessageHandle Controller() { return fInstance->fRemote->GetMessageHandle(); }
    // Times one input until its command was executed.
    bool Time(const std::function<void()>& iInput, std::vector<double>& ioSamples) {
        // Read before the input goes out: if the command is executed before iInput returns, the
        // count is already higher and RunUntil returns at once.
        const int64_t before = Executed.load(std::memory_order_acquire);
        const auto start = Clock::now();
        iInput();
        if (!Loop.RunUntil([&] { return Executed.load(std::memory_order_acquire) > before; }, std::chrono::seconds(1)))
            return false;
        ioSamples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        return true;
    }

    // Declared before fInstance, so that the loop is registered before the instance is made and
    // unregistered only after it is destroyed.
    TBenchLoop Loop;
    TRef<TBenchInstance> fInstance = MakeRef<TBenchInstance>();
    TMessageHandle fExecuted = 0;
    std::atomic<int64_t> Executed{0};
};

void BM_MidiNoteOverJackToExecute(benchmark::State& state) {
    korvandi::test::TJackServer server;
    if (!server.Ready()) {
        state.SkipWithError("jackd did not start");
        return;
    }
    TRig rig;
    // A separate JACK client plays the keyboard. Its port has to be open before the port names are
    // listed below.
    RtMidiOut controller(RtMidi::UNIX_JACK, "Controller");
    controller.openVirtualPort("keys");
    TRef<TMidiRemote> remote = CreateObject<TMidiRemote>(rig.Instance());
    for (const std::string& name : MidiPorts().InputNames())
        if (name.find("keys") != std::string::npos) remote->SetPortName(name);
    remote->SetEvents({{0x903CC0, "PLAYER 1-1 START"}});
    remote->AddObserver(rig.Controller());
    remote->SetActive(true);
    // Note on, channel 1, key 60, velocity 112. Its first two bytes are also the first two of the
    // event key above. No note off is sent between the notes.
    const unsigned char note[3] = {0x90, 0x3C, 0x70};
    auto send = [&] { controller.sendMessage(note, 3); };
    std::vector<double> samples;
    // JACK's new connection carries from one of the next cycles on.
    bool connected = false;
    // At most ten tries of up to a second each; the first note that gets through ends them, and
    // its sample is dropped as warm-up.
    for (int i = 0; i < 10 && !connected; ++i)
        connected = rig.Time(send, samples);
    samples.clear();
    if (!connected) state.SkipWithError("the note never arrived");
    // A note JACK drops (a cycle lost on a loaded machine) is counted, not timed.
    int lost = 0;
    for (auto _ : state)
        if (connected && !rig.Time(send, samples)) ++lost;
    state.counters["lost"] = lost;
    korvandi::bench::ReportPercentiles(state, "execute_", samples);
    remote->SetActive(false);
}
BENCHMARK(BM_MidiNoteOverJackToExecute)->Iterations(200)->UseRealTime();

// A board whose reports the bench hands over.
class TBenchBoard final : public IHidDevice, public IHidDevices {
public:
    // The board is the source of HID devices while it lives, so it is created before the remote
    // that opens it and destroyed after it.
    TBenchBoard() { SetHidDevices(this); }
    ~TBenchBoard() override { SetHidDevices(nullptr); }
    std::vector<THidDeviceInfo> Enumerate() override { return {{"bench", 0x07C0, 0x1501, "BENCH", 3, 3}}; }
    // The caller owns the device it opens, but the board belongs to the bench. So it gets a proxy,
    // which can be deleted without touching the board.
    std::unique_ptr<IHidDevice> Open(const THidDeviceInfo&) override { return std::make_unique<TProxy>(*this); }
    void Report(std::string iData) {
        std::lock_guard lock(fLock);
        fQueue.push_back(std::move(iData));
        fCame.notify_all();
        // Null until the first ReadReport. A report that comes earlier stays in fQueue, where the
        // reader's wait finds it without sleeping.
        if (fReader) fReader->Wake();
    }
    bool ReadReport(std::string& oData) override {
        std::unique_lock lock(fLock);
        fReader = CurrentThreadRecord();
        fCame.wait(lock, [&] { return !fQueue.empty() || fCancelled; });
        // Cancel wins over reports still queued, which stay unread. Since fCancelled is not
        // cleared again, a cancelled board delivers nothing more.
        if (fCancelled) return false;
        oData = std::move(fQueue.front());
        fQueue.pop_front();
        return true;
    }
    void Cancel() override {
        std::lock_guard lock(fLock);
        fCancelled = true;
        fCame.notify_all();
    }
    void WriteReport(const std::string&) override {}

private:
    struct TProxy final : IHidDevice {
        explicit TProxy(TBenchBoard& iBoard) : Board(iBoard) {}
        bool ReadReport(std::string& oData) override { return Board.ReadReport(oData); }
        void Cancel() override { Board.Cancel(); }
        void WriteReport(const std::string& iReport) override { Board.WriteReport(iReport); }
        TBenchBoard& Board;
    };
    std::mutex fLock;
    std::condition_variable fCame;
    std::deque<std::string> fQueue;
    bool fCancelled = false;
    TThreadRecord* fReader = nullptr;
};

void BM_FakeHidReportToExecute(benchmark::State& state) {
    TBenchBoard board;
    TRig rig;
    TRef<TIOWarriorRemote> remote = CreateObject<TIOWarriorRemote>(rig.Instance());
    std::vector<std::string> on(kIOWarriorPins), off(kIOWarriorPins);
    on[0] = "PLAYER 1-1 START";
    off[0] = "PLAYER 1-1 STOP";
    remote->SetSerial("BENCH");
    remote->SetPortCommands(on, off);
    remote->AddObserver(rig.Controller());
    remote->SetActive(true);
    std::vector<double> samples;
    bool pressed = false;
    for (auto _ : state) {
        pressed = !pressed;
        // The reports differ in the lowest bit of the first byte: FE FF for a press, then FF FF
        // for the release, and so on. Alternating makes each report a change from the last one,
        // with a START or a STOP to wait for.
        const std::string report = pressed ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFF", 2);
        if (!rig.Time([&] { board.Report(report); }, samples)) state.SkipWithError("a report was lost");
    }
    korvandi::bench::ReportPercentiles(state, "execute_", samples);
    remote->SetActive(false);
}
BENCHMARK(BM_FakeHidReportToExecute)->Iterations(2000)->UseRealTime();

} // namespace
