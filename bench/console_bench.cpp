// Mixing console input to command, in real time: a DHD RM4200D logic packet
// sent by a fake console over loopback TCP and over a pseudo-terminal (as an
// escaped serial frame), a Barth D.MAX key message and a SAS GPI event over a
// pseudo-terminal, each timed until the "EXECUTE" of its command reaches an
// observer of the remote controller. Every reader waits on its line, so a
// frame is taken as soon as it arrives.
// Measured (Release build, two runs on a shared 8-core machine at a load of
// 21 to 28): medians 0.03 to 0.09 ms everywhere; the worse p99 of the two
// runs: RM4200D over TCP 4.0 ms, RM4200D over a pty 0.53 ms, D.MAX over a
// pty 2.5 ms, SAS over a pty 3.0 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "console_rig.h"
#include "core/base/main_thread.h"
#include "percentiles.h"
#include "remote/console_peers.h"
#include "remote/consoles/dhd_remote.h"
#include "remote/consoles/dmax_remote.h"
#include "remote/consoles/sas_protocol.h"
#include "remote/consoles/sas_transports.h"
#include "remote/remote_library.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;
using korvandi::bench::TConsoleRig;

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

void BM_SASGPIEventOverPty(benchmark::State& state) {
    RegisterInterfaces(RemoteInterfaces());
    TConsoleRig rig;
    TRef<TSerialSASRemote> remote = CreateObject<TSerialSASRemote>(rig.Ref());
    remote->SetPort("COM7");
    remote->SetGPIOnCommand(1, "BENCH ON");
    remote->SetGPIOffCommand(1, "BENCH OFF");
    remote->AddObserver(rig.Instance->fRemote->GetMessageHandle());
    remote->SetActive(true);
    // The port writes on the main thread, which this one plays: the console's
    // reset, before any event.
    while (ProcessMainThreadMessages() > 0) {
    }
    const std::string reset = sas::BuildFrame(sas::SAS_RESET, {});
    if (rig.Pty.Read(reset.size()) != reset) state.SkipWithError("the remote did not reset the console");
    bool on = false;
    std::vector<double> samples;
    for (auto _ : state) {
        on = !on;
        const std::string event = sas::BuildFrame(sas::SAS_GPI_EVENT, Bytes({0, on ? 1 : 0}));
        samples.push_back(rig.Time([&] { rig.Pty.Write(event); }));
        // The remote's ACK, written and taken so that the line never fills.
        while (ProcessMainThreadMessages() > 0) {
        }
        if (rig.Pty.Read(1) != "\x06") state.SkipWithError("the remote did not answer the event");
    }
    bench::ReportPercentiles(state, "", samples);
    remote->SetActive(false);
    remote->RemoveObserver(rig.Instance->fRemote->GetMessageHandle());
}
BENCHMARK(BM_SASGPIEventOverPty)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
