// Mixing consoles over a long run, in real time: a fake console on loopback
// TCP sends 50 events a second (SAS GPI events, RM4200D logic packets), each
// of which runs a command of its own, and hangs up every 30 s, right after an
// event or with it; the remote connects again by itself. Measured: every frame the
// console got onto a link against the commands that came, in order (none may
// be missing: a hang-up comes after the frame, so no frame falls in a gap);
// the time each took; the gap from a hang-up to the next connection; the
// process's resident memory and live heap once a second (flat: the first
// and the last minute, and the slope after the first minute).
//
// KORVANDI_CONSOLE_SOAK=<seconds> sets the length of each run (ten minutes
// by default): korvandi_bench --benchmark_filter=ConsoleSoak
//
// Measured (Release build, ten minutes each, both at once on a shared 8-core
// machine at a load of about 28): 30 000 frames sent and 30 000 commands, in
// order, none lost, over 19 hang-ups, for either console. Gaps median 0.23 ms,
// at most 4.0 ms (SAS), 0.28 / 3.6 ms (RM4200D). Frame to command median
// 0.17 ms, p99 3.7 ms (SAS); 0.13 ms, p99 0.40 ms (RM4200D). Live heap: the
// first minute 1 727 kB, the last 1 731 kB (SAS), 1 971 / 1 976 kB (RM4200D);
// it rises in the first 50 s and stays within 1 kB after (no growth per
// hang-up or per event). Resident memory 60.9 MB in the first minute, 58.8 MB
// in the last.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console_rig.h"
#include "core/base/system_log.h"
#include "percentiles.h"
#include "remote/consoles/console_frames.h"
#include "remote/consoles/dhd_remote.h"
#include "remote/consoles/sas_protocol.h"
#include "remote/consoles/sas_transports.h"
#include "remote/remote_library.h"
#include "remote/sas_console.h"

namespace {

using namespace korvandi;
using namespace std::chrono_literals;
using korvandi::bench::TConsoleRig;
using TSteady = std::chrono::steady_clock;

constexpr auto kEventPeriod = 20ms;
constexpr auto kDropPeriod = 30s;
// Events cycle over the console's first 64 GPIs (logic addresses), on then
// off; key k is channel k / 2 + 1, on when k is even, and runs "SOAK k".
constexpr int kKeys = 128;

int SoakSeconds() {
    const char* seconds = std::getenv("KORVANDI_CONSOLE_SOAK");
    return seconds ? std::max(1, std::atoi(seconds)) : 600;
}

std::string SoakCommand(int iKey) {
    return "SOAK " + std::to_string(iKey);
}

int Channel(int iKey) {
    return iKey / 2 + 1;
}

bool On(int iKey) {
    return iKey % 2 == 0;
}

// Resident set size of the process in kB.
double ResidentKB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident * (sysconf(_SC_PAGESIZE) / 1024));
}

// The blocks the process allocated and has not freed, in kB.
double LiveHeapKB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

struct TSample {
    double Minute;
    double Resident;
    double Heap;
};

// The mean of iValue over the samples in [iFrom, iTo) minutes.
double Mean(const std::vector<TSample>& iSamples, double iFrom, double iTo, double TSample::*iValue) {
    double sum = 0;
    int count = 0;
    for (const TSample& s : iSamples)
        if (s.Minute >= iFrom && s.Minute < iTo) {
            sum += s.*iValue;
            ++count;
        }
    return count ? sum / count : 0;
}

// Least-squares slope of iValue per minute over the samples from iFrom on.
double Slope(const std::vector<TSample>& iSamples, double iFrom, double TSample::*iValue) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const TSample& s : iSamples) {
        if (s.Minute < iFrom) continue;
        n += 1;
        sx += s.Minute;
        sy += s.*iValue;
        sxx += s.Minute * s.Minute;
        sxy += s.Minute * (s.*iValue);
    }
    const double d = n * sxx - sx * sx;
    return n > 1 && d != 0 ? (n * sxy - sx * sy) / d : 0;
}

// How one kind of console is set up and what it sends.
struct TConsoleKind {
    // Makes and starts the remote for a console on iPort.
    std::function<TRef<IRemote>(TConsoleRig&, int iPort)> Start;
    std::function<std::string(int iKey)> Event;
};

void RunSoak(benchmark::State& state, const TConsoleKind& iKind) {
    const auto duration = std::chrono::seconds(state.range(0));
    const size_t expected = static_cast<size_t>(state.range(0)) * 50 + 100;

    std::mutex logLock;
    int logErrors = 0;
    std::vector<std::string> firstErrors;
    const TSystemLogProc old = ExchangeSystemLogProc([&](TLogCategory iCategory, const std::string& iText) {
        if (iCategory != lcError) return;
        std::lock_guard lock(logLock);
        if (++logErrors <= 5) firstErrors.push_back(iText);
    });

    struct THeard {
        int Key;
        TSteady::time_point At;
    };
    struct TSent {
        int64_t Seq;
        TSteady::time_point At;
        int Link;
    };
    // Every list is reserved up front: the heap measured is the system's.
    std::vector<THeard> heard;
    std::vector<TSent> sent;
    std::vector<TSample> samples;
    std::vector<TSteady::time_point> drops;
    std::vector<double> gaps;
    heard.reserve(expected);
    sent.reserve(expected);
    samples.reserve(static_cast<size_t>(state.range(0)) + 10);
    drops.reserve(static_cast<size_t>(state.range(0)) / 30 + 2);
    gaps.reserve(drops.capacity());
    int64_t dueInGaps = 0;
    int64_t refused = 0;
    int link = 1;

    TConsoleRig rig;
    rig.Heard = [&](const std::string& iText, TSteady::time_point iAt) {
        if (iText.rfind("SOAK ", 0) == 0 && heard.size() < heard.capacity())
            heard.push_back({std::atoi(iText.c_str() + 5), iAt});
    };
    korvandi::test::TSASConsole console;
    TRef<IRemote> remote = iKind.Start(rig, console.Port());
    bool linked = console.Accept(10000);
    if (!linked) state.SkipWithError("the remote did not connect");

    for (auto _ : state) {
        if (!linked) break;
        const auto start = TSteady::now();
        auto nextDrop = start + kDropPeriod;
        auto nextSample = start;
        for (int64_t tick = 0;; ++tick) {
            const auto due = start + tick * kEventPeriod;
            if (due >= start + duration) break;
            std::this_thread::sleep_until(due);
            // The remote's answers and keep-alives are taken as a console would.
            console.Take();
            const auto now = TSteady::now();
            if (now >= nextSample) {
                samples.push_back({std::chrono::duration<double, std::ratio<60>>(now - start).count(), ResidentKB(),
                                   LiveHeapKB()});
                nextSample += 1s;
            }
            const std::string event = iKind.Event(static_cast<int>(tick % kKeys));
            const bool hangUp = now >= nextDrop;
            // Every other hang-up carries the last event with it (one segment
            // holds both); the others come right after it.
            const bool withEvent = hangUp && link % 2 == 0;
            const auto sentAt = TSteady::now();
            if (withEvent ? console.SendAndHangUp(event) : console.Send(event))
                sent.push_back({tick, sentAt, link});
            else
                ++refused;
            if (!hangUp) continue;
            // The console waits for the remote to connect again.
            const auto dropped = TSteady::now();
            console.Drop();
            drops.push_back(dropped);
            linked = console.Accept(15000);
            if (!linked) {
                state.SkipWithError("the remote did not connect again within 15 s");
                break;
            }
            const auto back = TSteady::now();
            gaps.push_back(std::chrono::duration<double, std::milli>(back - dropped).count());
            ++link;
            nextDrop += kDropPeriod;
            // Events due while the link was down have nowhere to go.
            const int64_t next = (back - start + kEventPeriod - 1ns) / kEventPeriod;
            dueInGaps += std::max<int64_t>(0, next - tick - 1);
            tick = std::max(tick, next - 1);
        }
    }
    // The last commands on their way.
    rig.WaitForCommands(static_cast<int>(sent.size()), 10s);
    remote->SetActive(false);
    remote.Reset();
    ExchangeSystemLogProc(old);

    std::vector<THeard> got;
    {
        std::lock_guard lock(rig.Mutex);
        got = heard;
    }
    // The commands come in the order of their frames: a frame whose command
    // is not next is lost.
    size_t r = 0;
    int64_t lost = 0;
    std::vector<double> latency;
    latency.reserve(sent.size());
    for (const TSent& s : sent) {
        if (r < got.size() && got[r].Key == static_cast<int>(s.Seq % kKeys)) {
            latency.push_back(std::chrono::duration<double, std::micro>(got[r].At - s.At).count());
            ++r;
            continue;
        }
        if (++lost <= 10) {
            const bool dropped = static_cast<size_t>(s.Link) <= drops.size();
            std::fprintf(stderr, "lost: event %lld on link %d, %.3f ms before its hang-up\n",
                         static_cast<long long>(s.Seq), s.Link,
                         dropped ? std::chrono::duration<double, std::milli>(drops[s.Link - 1] - s.At).count() : -1.0);
        }
    }
    for (const std::string& e : firstErrors) std::fprintf(stderr, "logged: %s\n", e.c_str());

    const double minutes = samples.empty() ? 0 : samples.back().Minute;
    // The first minute warms up; the slope is taken after it when the run is long enough.
    const double from = minutes >= 2 ? 1.0 : 0.0;
    std::sort(gaps.begin(), gaps.end());
    state.counters["events_sent"] = static_cast<double>(sent.size());
    state.counters["commands"] = static_cast<double>(got.size());
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["extra"] = static_cast<double>(got.size() - r);
    state.counters["not_sent"] = static_cast<double>(refused);
    state.counters["due_in_gaps"] = static_cast<double>(dueInGaps);
    state.counters["drops"] = static_cast<double>(drops.size());
    state.counters["gap_median_ms"] = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    state.counters["gap_max_ms"] = gaps.empty() ? 0 : gaps.back();
    state.counters["log_errors"] = logErrors;
    state.counters["rss_first_min_kb"] = Mean(samples, 0, 1, &TSample::Resident);
    state.counters["rss_last_min_kb"] = Mean(samples, minutes - 1, minutes + 1, &TSample::Resident);
    state.counters["rss_slope_kb_per_min"] = Slope(samples, from, &TSample::Resident);
    state.counters["heap_first_min_kb"] = Mean(samples, 0, 1, &TSample::Heap);
    state.counters["heap_last_min_kb"] = Mean(samples, minutes - 1, minutes + 1, &TSample::Heap);
    state.counters["heap_slope_kb_per_min"] = Slope(samples, from, &TSample::Heap);
    bench::ReportPercentiles(state, "", latency);
    if (!latency.empty()) state.counters["max_us"] = *std::max_element(latency.begin(), latency.end());
}

void BM_SASConsoleSoak_TCP(benchmark::State& state) {
    RegisterInterfaces(RemoteInterfaces());
    RunSoak(state, {[](TConsoleRig& ioRig, int iPort) {
                        TRef<TIPSASRemote> remote = CreateObject<TIPSASRemote>(ioRig.Ref());
                        for (int key = 0; key < kKeys; ++key) {
                            if (On(key))
                                remote->SetGPIOnCommand(Channel(key), SoakCommand(key));
                            else
                                remote->SetGPIOffCommand(Channel(key), SoakCommand(key));
                        }
                        remote->AddObserver(ioRig.Instance->fRemote->GetMessageHandle());
                        remote->SetHost("127.0.0.1");
                        remote->SetPort(iPort);
                        remote->SetActive(true);
                        return TRef<IRemote>(static_cast<IRemote*>(remote.Get()));
                    },
                    [](int iKey) {
                        const char data[2] = {static_cast<char>(Channel(iKey) - 1), static_cast<char>(On(iKey))};
                        return sas::BuildFrame(sas::SAS_GPI_EVENT, std::string(data, 2));
                    }});
}

void BM_RM4200DConsoleSoak_TCP(benchmark::State& state) {
    RunSoak(state, {[](TConsoleRig& ioRig, int iPort) {
                        TRef<TRM4200DRemote> remote = CreateObject<TRM4200DRemote>(ioRig.Ref());
                        for (int key = 0; key < kKeys; ++key) {
                            if (On(key))
                                remote->SetLogicOnCommand(Channel(key), SoakCommand(key));
                            else
                                remote->SetLogicOffCommand(Channel(key), SoakCommand(key));
                        }
                        remote->SetCommunicationMode(cmTCP);
                        remote->SetHostname("127.0.0.1");
                        remote->SetTCPPort(static_cast<uint16_t>(iPort));
                        remote->SetActive(true);
                        return TRef<IRemote>(static_cast<IRemote*>(remote.Get()));
                    },
                    [](int iKey) {
                        const char data[3] = {0, static_cast<char>(Channel(iKey)), static_cast<char>(On(iKey))};
                        return RM4200DTCPFrame(kRM4200DLogicID, std::string(data, 3));
                    }});
}

const bool kSoaksRegistered = [] {
    const int seconds = SoakSeconds();
    for (const auto& [name, run] : {std::pair{"BM_SASConsoleSoak_TCP", &BM_SASConsoleSoak_TCP},
                                    std::pair{"BM_RM4200DConsoleSoak_TCP", &BM_RM4200DConsoleSoak_TCP}})
        benchmark::RegisterBenchmark(name, run)->Arg(seconds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    return true;
}();

} // namespace
