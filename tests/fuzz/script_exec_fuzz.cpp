// Compiles arbitrary bytes as a script with the standard and date libraries
// and runs what compiles within a budget of loop turns and calls. Checks: the
// run ends, and a run-time error names its place.

#include <cstddef>
#include <cstdint>

#include "script/script_engine.h"
#include "script/script_nodes.h"
#include "script_fuzz_support.h"

using namespace korvandi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
    static TScriptEngine& engine = [] () -> TScriptEngine& {
        TScriptEngine& made = test::LibraryEngine();
        made.ExternalRoutines = true;
        made.AddFunction("procedure WriteLn(const S: string)", [](TNativeArgs&) {});
        made.RuntimeLimits.MaxSteps = 20000;
        made.RuntimeLimits.MaxCallDepth = 200;
        made.RuntimeLimits.StackCells = 1 << 14;
        return made;
    }();
    try {
        engine.Compile(std::string(test::ScriptText(iData, iSize)));
    } catch (const EScriptCompileError&) {
        return 0;
    }
    try {
        engine.Execute();
    } catch (const EScriptRuntimeError& error) {
        test::CheckPosition(error.Pos(), "a run-time error");
    }
    return 0;
}
