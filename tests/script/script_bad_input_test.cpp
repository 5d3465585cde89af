// Input a script compile must refuse with a clear message and no crash: deep
// nesting (10,000 levels, far past the bound, which keeps the checker, the
// run time and the tree's destruction off the end of the stack), a sum of
// 100,000 terms (past the operators one expression may hold), huge
// literals, invalid UTF-8 and includes that cannot be read.

#include <gtest/gtest.h>

#include <filesystem>

#include "script/host/script_imports.h"
#include "script/script_engine.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// Joins iCount copies of iText; a count of zero or less gives an empty string.
std::string Repeat(const std::string& iText, int iCount)
{
    std::string text;
    for (int i = 0; i < iCount; ++i)
        text += iText;
    return text;
}

// Each case must end in EScriptCompileError with exactly the expected text; any other exception
// escapes the loop and fails the test.
TEST(ScriptBadInput, IsACompileErrorNotACrash)
{
    test::TTempFolder folder;
    // The file on disk stays empty, since the text goes straight to Compile. Its path gives the
    // messages their file name and the includes their folder.
    std::string main = folder.WriteFile("main.pas", "");
    folder.WriteFile("self.inc", "{$I self.inc}");
    // A folder under an include's name exists but cannot be read as a file, which differs from a
    // missing one.
    std::filesystem::create_directory(folder.File("folder.inc"));
    const std::string at = "[Error] " + main;
    struct TCase {
        // The expected columns show where the checker gives up. In the first case 11 characters
        // precede the parentheses, so column 261 is the 250th of them. In the sum, plus sign
        // number k stands at column 27 + 2k, so 100029 is the 50,001st.
        const char* Name;
        // A std::string holds the texts built at run time and the one with a NUL byte, whose
        // length of 23 is given because a plain literal would end at the NUL.
        std::string Text;
        std::string Expected;
    } cases[] = {
        {"parentheses", "begin x := " + Repeat("(", 10000) + "1" + Repeat(")", 10000) + " end.", at + "(1:261): Nesting too deep"},
        {"100,000 terms", "var x: Integer; begin x := 1" + Repeat("+1", 100000) + "; end.", at + "(1:100029): Expression too complex"},
        {"unary operators", "var x: Integer; begin x := " + Repeat("-", 10000) + "1; end.", at + "(1:526): Nesting too deep"},
        {"calls", "begin " + Repeat("IntToStr(", 10000) + "1" + Repeat(")", 10000) + "; end.", at + "(1:1501): Nesting too deep"},
        {"indexes", "var a: array of Integer; begin a" + Repeat("[0]", 10000) + " := 1; end.", at + "(1:1519): Nesting too deep"},
        {"blocks", Repeat("begin ", 10000), at + "(1:3007): Nesting too deep"},
        {"if statements", "begin " + Repeat("if True then ", 10000) + "; end.", at + "(1:6484): Nesting too deep"},
        // An else-if chain is one level; blocks in its else branches nest.
        {"if statements in else blocks", "begin " + Repeat("if True then else begin ", 10000), at + "(1:5986): Nesting too deep"},
        {"an else-if chain in each then branch", "begin " + Repeat("if True then if False then else ", 10000) + "; end.",
         at + "(1:15927): Nesting too deep"},
        {"array types", "type T = " + Repeat("array of ", 10000) + "Integer; begin end.", at + "(1:4510): Nesting too deep"},
        {"record types", "type T = " + Repeat("record a: ", 10000) + "Integer; begin end.", at + "(1:5010): Nesting too deep"},
        {"integer literal", "var i: Int64; begin i := 99999999999999999999999; end.", at + "(1:26): Integer constant too large"},
        {"float literal", "var d: Double; begin d := 1e400; end.", at + "(1:27): Floating-point constant out of range"},
        {"character literal", "var s: string; begin s := #99999999999; end.", at + "(1:27): Character code out of range"},
        {"string literal", "var s: string; begin s := '" + std::string(17 << 20, 'a') + "'; end.",
         at + "(1:1): Source too large (more than 16777216 bytes)"},
        {"invalid UTF-8", "begin \xC3\x28 end.", at + "(1:7): Unexpected character '#195'"},
        {"unterminated comment", "begin (* end.", at + "(1:7): Unterminated comment"},
        {"unterminated string", "begin '", at + "(1:7): Unterminated string"},
        {"self include", "{$I self.inc}\nbegin end.",
         "[Error] " + folder.File("self.inc") + "(1:1): Include cycle: '" + folder.File("self.inc") + "' includes itself"},
        {"folder include", "{$I folder.inc}\nbegin end.", at + "(1:1): Unable to read include file 'folder.inc'"},
        {"include name with a NUL byte", std::string("{$I a\0b.inc}\nbegin end.", 23), at + "(1:1): Unable to read include file 'a?b.inc'"},
        {"missing include", "begin\n{$I missing.inc}\nend.", at + "(2:1): Unable to read include file 'missing.inc'"},
    };
    for (const TCase& c : cases) {
        // A new engine for each case keeps a refused compile from touching the next one.
        TScriptEngine engine;
        AddStandardLibrary(engine);
        engine.SetScriptFile(main);
        try {
            engine.Compile(c.Text);
            ADD_FAILURE() << c.Name << " compiled";
        } catch (const EScriptCompileError& error) {
            // A compile message ends in "\n\r". The name labels a failure because the text itself
            // may be 17 MB long.
            EXPECT_EQ(error.what(), c.Expected + "\n\r") << c.Name;
        }
    }
}

} // namespace
} // namespace korvandi
