// Feeds arbitrary bytes to the script parser as a whole program (after the
// preprocessor, without includes). Checks: it ends without overflowing the
// stack and an error names its place.

#include <cstddef>
#include <cstdint>

#include "script/script_parser.h"
#include "script/script_preprocessor.h"
#include "script_fuzz_support.h"

using namespace korvandi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
    try {
        TPreprocessor preprocessor(nullptr);
        TParser parser(preprocessor.Run("main", std::string(test::ScriptText(iData, iSize))));
        parser.ParseProgram();
    } catch (const TScriptSyntaxError& error) {
        test::CheckPosition(error.Pos, "a parser error");
    }
    return 0;
}
