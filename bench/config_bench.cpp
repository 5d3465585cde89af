#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/config/ini_file_configuration.h"

namespace {

using namespace korvandi;

// One key of a cached category of 1,000 keys: the path every setting read takes.
void BM_ConfigReadCachedKey(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "korvandi-config-bench";
    TRef<IConfiguration> config = MakeRef<TIniFileConfiguration>(folder.string());
    for (int i = 0; i < 1000; ++i)
        config->WriteString("bench", "Section", "Key" + std::to_string(i), "Value " + std::to_string(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(config->ReadString("bench", "Section", "Key500", ""));
    config->EraseCategory("bench"); // nothing was flushed: leave no file behind
}
BENCHMARK(BM_ConfigReadCachedKey);

} // namespace
