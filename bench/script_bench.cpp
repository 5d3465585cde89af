#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "script/host/script_host.h"
#include "script/host/script_imports.h"
#include "script/script_engine.h"
#include "script/script_interfaces.h"
#include "script/script_nodes.h"
#include "script_bindings/ScriptBench.h"
#include "support/fake_instance.h"

namespace {

using namespace korvandi;

// The language figures: an integer loop, calls of a one-line function, a
// recursive function (fib) and a string built by appends. Each runs the
// compiled script once per iteration. Where python3 is installed, the same
// program runs under CPython once and its time (measured inside the
// interpreter, without its start-up) is reported beside ours as the counter
// "cpython_s" (the loop and the calls, the figures CPython is the reference for).

const char* kLoopScript = "var i: Integer; total: Int64;\n"
                          "begin total := 0; for i := 1 to 10000000 do total := total + i; end.";
const char* kLoopPython = "total = 0\nfor i in range(1, 10000001):\n    total = total + i\n";

const char* kCallScript = "var i, total: Integer;\n"
                          "function Add(a, b: Integer): Integer; begin Result := a + b; end;\n"
                          "begin total := 0; for i := 1 to 5000000 do total := Add(total, i); end.";
const char* kCallPython = "def add(a, b):\n    return a + b\ntotal = 0\nfor i in range(1, 5000001):\n    total = add(total, i)\n";

// Recursive calls: fib(30) makes 1.6 million calls, 30 deep.
const char* kFibScript = "function Fib(n: Integer): Integer;\n"
                         "begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
                         "var r: Integer;\nbegin r := Fib(30); if r <> 832040 then raise Exception.Create('fib'); end.";
const char* kFibPython = "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\nr = fib(30)\n";

const char* kAppendScript = "var i: Integer; s: string;\n"
                            "begin s := ''; for i := 1 to 1000000 do s := s + 'x'; if Length(s) <> 1000000 then raise Exception.Create('length'); end.";

// Seconds CPython takes for the program, or a negative value without python3.
double CPythonSeconds(const std::string& iProgram)
{
    std::string command = "python3 -c \"import time\nt = time.perf_counter()\n" + iProgram +
                          "print(time.perf_counter() - t)\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = -1;
    pclose(pipe);
    return seconds;
}

void RunScriptBench(benchmark::State& state, const char* iScript, const char* iPython)
{
    TScriptEngine engine;
    AddStandardLibrary(engine);
    engine.Compile(iScript);
    for (auto _ : state)
        engine.Execute();
    double python = iPython ? CPythonSeconds(iPython) : -1;
    if (python >= 0)
        state.counters["cpython_s"] = python;
}

BENCHMARK_CAPTURE(RunScriptBench, integer_loop_10M, kLoopScript, kLoopPython)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunScriptBench, calls_5M, kCallScript, kCallPython)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunScriptBench, fib_30, kFibScript, kFibPython)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunScriptBench, string_appends_1M, kAppendScript, nullptr)->Unit(benchmark::kMillisecond);

// Compiling a script of about 5,000 lines: routines with loops, cases and
// calls, with the whole API a host declares (the core plug-in's imports and
// those of the factory's plug-ins). A host compiles once, so each run makes
// a new one outside the timing.
void BM_ScriptCompile5000Lines(benchmark::State& state)
{
    std::string text = "var g: Integer; s: string;\n";
    for (int i = 0; i < 500; ++i) {
        std::string n = std::to_string(i);
        text += "function F" + n + "(a: Integer; const t: string): Integer;\nvar i, j: Integer;\nbegin\n"
                "  Result := 0;\n  for i := 1 to a do\n    case i mod 3 of\n      0: Result := Result + i;\n"
                "      1: s := t + IntToStr(i);\n    else Inc(j);\n    end;\nend;\n";
    }
    text += "begin\n  g := F0(3, 'x');\nend.\n";
    TRef<test::TFakeInstance> instance = test::TFakeInstance::Create();
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<TKorvandiScript>(instance);
        host->SetScript(text);
        state.ResumeTiming();
        host->CompileOrRaise();
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(std::count(text.begin(), text.end(), '\n'));
}
BENCHMARK(BM_ScriptCompile5000Lines)->Unit(benchmark::kMillisecond);

// Native interface calls: a loop that calls a method of a native object
// through its interface, beside the same loop without the call. The counter
// "overhead_ns" is the time per call above the loop's own (argument passing,
// the nil check, the table's slot, the generated thunk and the C++ method).
class TBenchObject : public TNativeObject {
public:
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override
    {
        return iGuid == bindings::ScriptBench::ICounterGuid ? &bindings::ScriptBench::ICounterTable<TBenchObject>() : nullptr;
    }
    int Next(int i) { return i + 1; }
    static TNativeRef Counter() { return TNativeRef(new TBenchObject); }
};

double SecondsPerRun(TScriptEngine& ioEngine, int iRuns)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iRuns; ++i)
        ioEngine.Execute();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / iRuns;
}

void BM_ScriptNativeInterfaceCalls(benchmark::State& state)
{
    constexpr int kCalls = 1000000;
    auto engine = [](const char* iStatement) {
        auto result = std::make_unique<TScriptEngine>();
        bindings::ScriptBench::Declare<TBenchObject>(*result);
        result->Compile(std::string("var c: ICounter; i, n: Integer;\nbegin c := Counter; n := 0; for i := 1 to 1000000 do ") + iStatement + " end.");
        return result;
    };
    auto calls = engine("n := c.Next(n);");
    auto plain = engine("n := n + 1;");
    for (auto _ : state)
        calls->Execute();
    double overhead = SecondsPerRun(*calls, 5) - SecondsPerRun(*plain, 5);
    state.counters["overhead_ns"] = overhead / kCalls * 1e9;
}
BENCHMARK(BM_ScriptNativeInterfaceCalls)->Unit(benchmark::kMillisecond);
// A host made with every script plug-in the program registers (the core
// plug-in and those of the factory), its script compiled, run and the host
// destroyed again: what running a small script costs before its own work.
void BM_ScriptHostWithAllPlugins(benchmark::State& state)
{
    TRef<test::TFakeInstance> instance = test::TFakeInstance::Create();
    for (auto _ : state) {
        TKorvandiScript host(instance);
        host.SetScript("var d: TDateTime; begin d := IncDay(EncodeDate(2024, 1, 1), 1); end.");
        host.CompileOrRaise();
        host.ExecuteOrRaise();
    }
}
BENCHMARK(BM_ScriptHostWithAllPlugins)->Unit(benchmark::kMillisecond);

} // namespace
