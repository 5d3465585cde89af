// Feeds arbitrary bytes to the script lexer. Checks: it ends (every token
// moves on), each token's position is a place in the text, positions never go
// back, and an error names its place.

#include <cstddef>
#include <cstdint>

#include "script/script_lexer.h"
#include "script_fuzz_support.h"

using namespace korvandi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
    TLexer lexer(test::ScriptText(iData, iSize), "main");
    TScriptPos last{"main", 1, 1};
    try {
        for (size_t count = 0;; ++count) {
            TToken token = lexer.Next();
            if (token.Kind == TTokenKind::End)
                break;
            if (count > iSize)
                test::ScriptFuzzFail("more tokens than bytes");
            test::CheckPosition(token.Pos, "a token");
            if (token.Pos.Row < last.Row || (token.Pos.Row == last.Row && token.Pos.Col < last.Col))
                test::ScriptFuzzFail("a token before the one it follows");
            last = token.Pos;
        }
    } catch (const TScriptSyntaxError& error) {
        test::CheckPosition(error.Pos, "a lexer error");
    }
    return 0;
}
