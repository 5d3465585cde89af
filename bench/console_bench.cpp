// Mixing console input to command, in real time: a DHD RM4200D logic packet
// sent by a fake console over loopback TCP and over a pseudo-terminal, and a
// Barth D.MAX key message over a pseudo-terminal, each timed until the
// "EXECUTE" of its command reaches an observer of the remote controller.
// Over TCP the remote's reader looks every 10 ms, which dominates: the
// console's packets come spread over that pass.
// Measured (Debug build, a shared 8-core machine at a load of about 46):
// TCP median 7.2 ms, p99 20.7 ms; RM4200D over a pty median 0.17 ms, p99 6.3 ms;
// D.MAX over a pty median 0.14 ms, p99 3.9 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/ini_file_configuration.h"
#include "core/config/remote_controller.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/message_dispatcher.h"
#include "percentiles.h"
#include "remote/console_peers.h"
#include "remote/dhd_remote.h"
#include "remote/dmax_remote.h"
#include "support/fake_instance.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

class TConsoleInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IRemoteController> GetRemoteController() override { return fRemote; }
    TRef<ISerialPortManager> GetSerialPortManager() override { return fSerial; }
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<IConfiguration> fConfig;
    TRef<IRemoteController> fRemote;
    TRef<ISerialPortManager> fSerial;
};

// An instance with a remote controller whose "EXECUTE" messages are counted.
struct TConsoleRig {
    TConsoleRig() {
        Instance->fConfig = MakeRef<TIniFileConfiguration>(Folder.Path());
        Instance->fRemote = CreateObject<TRemoteController>(TRef<IInstanceData>(Instance));
        Instance->fSerial = CreateObject<TSerialPortManager>(TRef<IInstanceData>(Instance));
        Instance->fConfig->WriteString(kSerialCategory, "COM7", kSerialDeviceKey, Pty.Path());
        Queue = Instance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() != kMsgExecute) return;
                std::lock_guard lock(Mutex);
                ++Executed;
                Came.notify_all();
            },
            false);
        Instance->fRemote->AddObserver(Queue);
    }
    ~TConsoleRig() {
        Instance->fRemote->RemoveObserver(Queue);
        Instance->GetMessageDispatcher()->DeleteQueue(Queue);
        Instance->fSerial.Reset();
        Instance->fRemote.Reset();
    }
    TRef<IInstanceData> Ref() { return TRef<IInstanceData>(Instance); }
    // Microseconds from iSend until the next command came.
    double Time(const std::function<void()>& iSend) {
        std::unique_lock lock(Mutex);
        const int before = Executed;
        const auto start = std::chrono::steady_clock::now();
        lock.unlock();
        iSend();
        lock.lock();
        Came.wait_for(lock, std::chrono::seconds(5), [&] { return Executed > before; });
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    TTempFolder Folder;
    TPtyPair Pty;
    TRef<TConsoleInstance> Instance = MakeRef<TConsoleInstance>();
    TMessageHandle Queue = 0;
    std::mutex Mutex;
    std::condition_variable Came;
    int Executed = 0;
};

void BM_RM4200DLogicOverTCP(benchmark::State& state) {
    TConsoleRig rig;
    TFakeTCPConsole console;
    TRef<TRM4200DRemote> remote = CreateObject<TRM4200DRemote>(rig.Ref());
    remote->SetLogicOnCommand(5, "BENCH");
    remote->SetCommunicationMode(cmTCP);
    remote->SetHostname("127.0.0.1");
    remote->SetTCPPort(console.Port());
    remote->SetActive(true);
    if (!console.Accept()) state.SkipWithError("no connection");
    const std::string frame = RM4200DTCPFrame(kRM4200DLogicID, Bytes({0, 5, 1}));
    // The reader waits on the socket: a frame is taken as soon as it arrives.
    std::vector<double> samples;
    for (auto _ : state)
        samples.push_back(rig.Time([&] { console.Send(frame); }));
    bench::ReportPercentiles(state, "", samples);
    remote->SetActive(false);
}
BENCHMARK(BM_RM4200DLogicOverTCP)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RM4200DLogicOverPty(benchmark::State& state) {
    TConsoleRig rig;
    TRef<TRM4200DRemote> remote = CreateObject<TRM4200DRemote>(rig.Ref());
    remote->SetLogicOnCommand(5, "BENCH");
    remote->SetSerialPort("COM7");
    remote->SetActive(true);
    const std::string frame = RM4200DSerialFrame(kRM4200DLogicID, Bytes({0, 5, 1}));
    std::vector<double> samples;
    for (auto _ : state)
        samples.push_back(rig.Time([&] { rig.Pty.Write(frame); }));
    bench::ReportPercentiles(state, "", samples);
    remote->SetActive(false);
}
BENCHMARK(BM_RM4200DLogicOverPty)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DMAXKeyOverPty(benchmark::State& state) {
    TConsoleRig rig;
    TRef<TDMAXRemote> remote = CreateObject<TDMAXRemote>(rig.Ref());
    remote->SetPort("COM7");
    remote->SetCommand(dkPFL, 0, true, "BENCH ON");
    remote->SetCommand(dkPFL, 0, false, "BENCH OFF");
    remote->AddObserver(rig.Instance->fRemote->GetMessageHandle());
    remote->SetActive(true);
    bool on = false;
    std::vector<double> samples;
    for (auto _ : state) {
        on = !on;
        samples.push_back(rig.Time([&] { rig.Pty.Write(Bytes({2, '3', 1, 0, on ? 1 : 0, 0, 0, 3})); }));
    }
    bench::ReportPercentiles(state, "", samples);
    remote->SetActive(false);
}
BENCHMARK(BM_DMAXKeyOverPty)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
