#include <benchmark/benchmark.h>

#include "app/program_assembly.h"

// The benchmarks run with the program's own assembly, as `main` has it.
int main(int argc, char** argv) {
    korvandi::RegisterProgram();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
