#include <benchmark/benchmark.h>

#include <vector>

#include "playout/event_list.h"

namespace {

using namespace korvandi;

TSetOfByte Only(std::initializer_list<int> iValues) {
    TSetOfByte result;
    for (int value : iValues)
        result.set(static_cast<size_t>(value));
    return result;
}

TSetOfByte Range(int iFrom, int iTo) {
    TSetOfByte result;
    for (int value = iFrom; value <= iTo; ++value)
        result.set(static_cast<size_t>(value));
    return result;
}

TEventPattern Every() {
    TEventPattern p;
    p.Month = Range(1, 12);
    p.Day = Range(1, 31);
    p.Weekday = Range(1, 7);
    p.Hour = Range(0, 23);
    p.Minute = Range(0, 59);
    p.Second = Only({0});
    return p;
}

// A station's schedule: a third daily at a fixed time, a third on working
// days at a fixed time, a third hourly a few minutes before the hour.
std::vector<TEventPattern> TypicalEvents() {
    std::vector<TEventPattern> events;
    for (int i = 0; i < 1000; ++i) {
        TEventPattern p = Every();
        switch (i % 3) {
        case 0:
            p.Hour = Only({i % 24});
            p.Minute = Only({(i * 7) % 60});
            break;
        case 1:
            p.Weekday = Range(1, 5);
            p.Hour = Only({6 + i % 12});
            p.Minute = Only({(i * 11) % 60});
            break;
        default:
            p.Minute = Only({55 + i % 5});
            break;
        }
        events.push_back(p);
    }
    return events;
}

constexpr TDateTime kNow = 46368.734; // 2026-12-12, a Saturday, 17:36:57

// The next execution of each of 1,000 typical events.
void BM_NextExecution1000TypicalEvents(benchmark::State& state) {
    const std::vector<TEventPattern> events = TypicalEvents();
    for (auto _ : state)
        for (const TEventPattern& event : events)
            benchmark::DoNotOptimize(NextEventExecution(event, kNow, kNow));
}
BENCHMARK(BM_NextExecution1000TypicalEvents)->Unit(benchmark::kMicrosecond);

// An event that never comes (31 February): the whole search range is looked at.
void BM_NextExecutionNeverMatches(benchmark::State& state) {
    TEventPattern p = Every();
    p.Month = Only({2});
    p.Day = Only({31});
    for (auto _ : state)
        benchmark::DoNotOptimize(NextEventExecution(p, kNow, kNow));
}
BENCHMARK(BM_NextExecutionNeverMatches)->Unit(benchmark::kMicrosecond);

} // namespace
