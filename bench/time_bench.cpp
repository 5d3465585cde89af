/*
 * Times the conversions between time values and text in both directions: formatting by pattern,
 * parsing and writing for XML. The inputs are fixed, and each result goes to DoNotOptimize so that
 * the compiler cannot drop the call.
 */
#include <benchmark/benchmark.h>

#include "core/base/date_time_format.h"
#include "core/base/time_value.h"

namespace {

using namespace korvandi;

// A clock time with a six-letter pattern, as the on-air displays format it.
void BM_FormatDateTime(benchmark::State& state) {
    // The fraction .58876 of a day is about 50,868.9 seconds, or 14:07:48.9.
    const TDateTime value = 45356.58876;
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatDateTime("hh:nn:ss", value));
}
BENCHMARK(BM_FormatDateTime);

void BM_FormatDateTimeExTenths(benchmark::State& state) {
    const TDateTime value = TimeValueToDateTime(61.96);
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatDateTimeEx("nn:ss.u", value));
}
BENCHMARK(BM_FormatDateTimeExTenths);

// Time value texts as item documents hold them.
void BM_StrToTimeValue(benchmark::State& state, const char* iText) {
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToTimeValue(iText));
}
BENCHMARK_CAPTURE(BM_StrToTimeValue, decimal, "183.456");
// 183.456 seconds times 10,000,000: the decimal text's time in units of 100 ns.
BENCHMARK_CAPTURE(BM_StrToTimeValue, units, "1834560000");
BENCHMARK_CAPTURE(BM_StrToTimeValue, clock, "1:02:03.456");

void BM_TimeValueToXMLStr(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TimeValueToXMLStr(183.456));
}
BENCHMARK(BM_TimeValueToXMLStr);

} // namespace
