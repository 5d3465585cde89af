// Feeds arbitrary bytes to the whole compile of a script (preprocessor,
// parser, checker) with the standard and date libraries declared. Checks: it
// ends, a failed compile raises EScriptCompileError with at least one
// message, and each message names its place.

#include <cstddef>
#include <cstdint>

#include "script/script_engine.h"
#include "script_fuzz_support.h"

using namespace korvandi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
    TScriptEngine& engine = test::LibraryEngine();
    engine.ExternalRoutines = iSize % 2 == 0;
    try {
        engine.Compile(std::string(test::ScriptText(iData, iSize)));
    } catch (const EScriptCompileError& error) {
        if (error.Messages().empty())
            test::ScriptFuzzFail("a compile error without a message");
        for (const TScriptMessage& message : error.Messages())
            test::CheckPosition(message.Pos, "a compile message");
    }
    return 0;
}
