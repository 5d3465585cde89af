// Feeds arbitrary bytes to the script preprocessor as a main script. Up to
// the first NUL byte is the main script; the rest is the text of the include
// file "a.inc". The include "self.inc" is the main script again, so cycles
// and deep nesting come up; every other name is missing. Checks: it ends,
// every token and error names a place, and the token stream ends with one End.

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/script_preprocessor.h"
#include "script_fuzz_support.h"

using namespace korvandi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
    std::string_view input = test::ScriptText(iData, iSize);
    size_t split = input.find('\0');
    std::string main(input.substr(0, split));
    std::string include = split == std::string_view::npos ? std::string() : std::string(input.substr(split + 1));
    TPreprocessor preprocessor([&](const std::string& iName, TIncludedFile& oFile) {
        if (iName == "a.inc") {
            oFile = {"a.inc", include};
            return true;
        }
        if (iName == "self.inc") {
            oFile = {"main", main};
            return true;
        }
        return false;
    });
    try {
        std::vector<TToken> tokens = preprocessor.Run("main", main);
        if (tokens.empty() || tokens.back().Kind != TTokenKind::End)
            test::ScriptFuzzFail("the tokens do not end with End");
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i].Kind == TTokenKind::End || tokens[i].Kind == TTokenKind::Directive)
                test::ScriptFuzzFail("an End or a directive inside the token stream");
            test::CheckPosition(tokens[i].Pos, "a token");
        }
    } catch (const TScriptSyntaxError& error) {
        test::CheckPosition(error.Pos, "a preprocessor error");
    }
    return 0;
}
