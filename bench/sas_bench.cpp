// A SAS console's GPI event to the command it runs, in real time over
// loopback TCP: the console sends SAS_GPI_EVENT, the remote's reader, waiting
// on the socket, takes it at once, answers and hands the GPI's command on.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/object/message_dispatcher.h"
#include "percentiles.h"
#include "remote/consoles/sas_protocol.h"
#include "remote/consoles/sas_transports.h"
#include "remote/remote_library.h"
#include "remote/sas_console.h"
#include "support/fake_instance.h"

namespace korvandi {
namespace {

// Times each GPI event from just before the console's Send until a dispatcher observer sees the
// resulting kMsgRemoteCommand, and reports percentiles over the samples in microseconds. The
// observer writes the arrival time and a running count under the mutex that the loop holds while
// reading them. The remote must be active and accepted by the console before the first event goes
// out.
void BM_SAS_GPIEventToCommand_TCP(benchmark::State& state) {
    RegisterInterfaces(RemoteInterfaces());
    TRef<test::TFakeInstance> instance = test::TFakeInstance::Create();
    test::TSASConsole console;
    std::mutex lock;
    std::condition_variable heard;
    std::chrono::steady_clock::time_point at;
    int64_t count = 0;
    IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();
    const TMessageHandle observer = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& m) {
            // Other message types must not raise the count, or a wait would end before its command
            // came.
            if (m->GetMessageType() != kMsgRemoteCommand) return;
            std::lock_guard guard(lock);
            at = std::chrono::steady_clock::now();
            ++count;
            heard.notify_all();
        },
        true);
    TRef<TIPSASRemote> remote = CreateObject<TIPSASRemote>(TRef<IInstanceData>(instance));
    remote->SetGPIOnCommand(1, "PLAYER 1-1 START");
    remote->AddObserver(observer);
    remote->SetHost("127.0.0.1");
    remote->SetPort(console.Port());
    remote->SetActive(true);
    if (!console.Accept(10000)) {
        state.SkipWithError("the remote did not connect");
        return;
    }
    // The length is given because the data starts with a zero byte, where a plain literal would
    // end.
    const std::string event = sas::BuildFrame(sas::SAS_GPI_EVENT, std::string("\x00\x01", 2));
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        console.Send(event);
        std::unique_lock guard(lock);
        // Waiting on a count instead of the bare signal also catches a command that arrives before
        // the wait begins: the first pass wants 1, the second 2.
        const int64_t want = static_cast<int64_t>(samples.size()) + 1;
        heard.wait(guard, [&] { return count >= want; });
        samples.push_back(std::chrono::duration<double, std::micro>(at - start).count());
        guard.unlock();
        console.Take();
    }
    remote->SetActive(false);
    remote->RemoveObserver(observer);
    remote.Reset();
    WaitUntilIdle(TVirtualClock::kIdleLimit);
    dispatcher.DeleteQueue(observer);
    bench::ReportPercentiles(state, "", samples);
}
BENCHMARK(BM_SAS_GPIEventToCommand_TCP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace
} // namespace korvandi
