/*
 * Turns short script texts into tokens and compares them with a string that spells them out. One
 * helper drains a lexer into that string, and the tests feed it inputs. Tokens and a final error
 * share the string, so one comparison covers kinds, values, positions and what was read before a
 * failure.
 */
#include <gtest/gtest.h>

#include "script/script_lexer.h"

namespace korvandi {
namespace {

// A syntax error is appended to the tokens read before it, so a failing input still shows how far
// the lexer got. Identifiers appear in their lower-case form, and std::to_string gives floats six
// decimals.
std::string Describe(std::string_view iText)
{
    TLexer lexer(iText, "t.pas");
    std::string out;
    try {
        for (TToken token = lexer.Next(); token.Kind != TTokenKind::End; token = lexer.Next()) {
            switch (token.Kind) {
            case TTokenKind::Ident: out += "id:" + token.Lower; break;
            case TTokenKind::Integer: out += "int:" + std::to_string(token.IntValue); break;
            case TTokenKind::Float: out += "float:" + std::to_string(token.FloatValue); break;
            case TTokenKind::String: out += "str:" + token.Text; break;
            case TTokenKind::Symbol: out += "sym:" + token.Text; break;
            case TTokenKind::Directive: out += "dir:" + token.Text; break;
            default: break;
            }
            out += "@" + std::to_string(token.Pos.Row) + ":" + std::to_string(token.Pos.Col) + " ";
        }
    } catch (const TScriptSyntaxError& error) {
        out += "error(" + std::to_string(error.Pos.Row) + ":" + std::to_string(error.Pos.Col) + ") " + error.Text;
    }
    return out;
}

TEST(ScriptLexer, TokensTheirValuesAndPositions)
{
    // Quoted parts and character codes that touch join into one string token: 'a'#13#10'b' is one
    // token at column 1, while #$41 after the space starts another at column 14.
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"BeGin X_1", "id:begin@1:1 id:x_1@1:7 "},
        {"'it''s'", "str:it's@1:1 "},
        {"'a'#13#10'b' #$41", "str:a\r\nb@1:1 str:A@1:14 "},
        {"#233", "str:\xE9@1:1 "},
        {"#8364", "str:\xE2\x82\xAC@1:1 "},
        {"$FF 12 1.5 2e3 1..5", "int:255@1:1 int:12@1:5 float:1.500000@1:8 float:2000.000000@1:12 int:1@1:16 sym:..@1:17 int:5@1:19 "},
        {"a { c } b (* c\n*) c // d\n e", "id:a@1:1 id:b@1:9 id:c@2:4 id:e@3:2 "},
        {"x:=y<>z<=w", "id:x@1:1 sym::=@1:2 id:y@1:4 sym:<>@1:5 id:z@1:7 sym:<=@1:8 id:w@1:10 "},
        {"{$I inc.pas}", "dir:I inc.pas@1:1 "},
        {"9223372036854775807", "int:9223372036854775807@1:1 "},
        {"9223372036854775808", "error(1:1) Integer constant too large"},
        {"'abc", "error(1:1) Unterminated string"},
        {"x { never closed", "id:x@1:1 error(1:3) Unterminated comment"},
        {"#", "error(1:1) Character code expected after '#'"},
        {"#1114112", "error(1:1) Character code out of range"},
        {"a ? b", "id:a@1:1 error(1:3) Unexpected character '?'"},
        {"1e999", "error(1:1) Floating-point constant out of range"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Describe(c.Text), c.Expected) << c.Text;
}

TEST(ScriptLexer, InvalidBytesAreErrorsNotCrashes)
{
    // Columns count bytes: the quoted pair fills columns 6 to 9, which puts the lone byte at 12.
    // Inside quotes such bytes pass through unchanged; outside they are an error.
    std::string text = "x := '\xFF\xFE'; \x80";
    EXPECT_EQ(Describe(text), "id:x@1:1 sym::=@1:3 str:\xFF\xFE@1:6 sym:;@1:10 error(1:12) Unexpected character '#128'");
}

} // namespace
} // namespace korvandi
