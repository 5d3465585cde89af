/*
 * Runs small Pascal scripts and compares the text they leave with an expected string, covering
 * Variants, WideStrings and procedural values. The table-driven tests join declarations and
 * statements into a whole program and hand it to RunScript. That helper builds a fresh engine per
 * call, so variables do not carry over from one case to the next. It also appends the text of an
 * uncaught exception to the output, so compile errors and runtime errors are checked by the same
 * string comparison as normal output.
 */
#include <gtest/gtest.h>

#include "script/script_engine.h"
#include "script/script_nodes.h"
#include "script_run.h"

namespace korvandi {
namespace {

using test::RunScript;

// Assigning a fractional Variant to an Integer rounds halves to the even neighbour, which is why
// the first case needs both values: 2.5 gives 2 and 3.5 gives 4. Plain truncation would give 2 and
// 3.
TEST(ScriptVariants, ConvertOnAssignmentAndInExpressions)
{
    struct TCase {
        const char* Name;
        const char* Declarations;
        const char* Body;
        const char* Expected;
    } cases[] = {
        {"values in and out", "var v: Variant; i: Integer; s: string; d: Double; b: Boolean;",
         "v := 42; s := v; d := v; WriteLn(s + ' ' + FloatToStr(d)); v := '12'; i := v; WriteLn(IntToStr(i + 1));"
         "v := 2.5; i := v; WriteLn(IntToStr(i)); v := 3.5; i := v; WriteLn(IntToStr(i)); v := True; s := v; WriteLn(s);"
         "v := 'true'; b := v; if b then WriteLn('yes');",
         "42 42\n13\n2\n4\nTrue\nyes\n"},
        {"a Variant takes the other operand's type", "var v: Variant;",
         "v := '7'; WriteLn(IntToStr(v + 1) + ' ' + (v + 'x')); v := 3; if v = 3 then WriteLn('eq'); if v > 2.5 then WriteLn('gt');",
         "8 7x\neq\ngt\n"},
        {"Unassigned and Null", "var v: Variant; i: Integer; s: string;",
         "i := v; s := v; WriteLn(IntToStr(i) + '[' + s + ']'); if VarIsEmpty(v) then WriteLn('empty'); v := Null;"
         "if VarIsNull(v) and not VarIsEmpty(v) then WriteLn('null[' + VarToStr(v) + ']'); v := Unassigned; if VarIsEmpty(v) then WriteLn('unassigned');",
         "0[]\nempty\nnull[]\nunassigned\n"},
        {"impossible conversions raise EVariantError", "var v: Variant; i: Integer; s: string;",
         "v := 'abc'; try i := v; except on E: EVariantError do WriteLn(E.Message); end;"
         "v := Null; try s := v; except on E: EVariantError do WriteLn(E.Message); end;",
         "Could not convert variant of type (String) into type (Integer)\nCould not convert variant of type (Null) into type (String)\n"},
        {"Variant parameters", "function Describe(const v: Variant): string; begin Result := VarToStr(v) + '!'; end;",
         "WriteLn(Describe(1) + Describe('a') + Describe(1.5));", "1!a!1.5!\n"},
    };
    // Declarations go before the main block, so a case can declare a whole function there, as the
    // one with Describe does. The name is printed on failure because the loop shares one
    // expectation.
    for (const TCase& c : cases)
        EXPECT_EQ(RunScript(std::string(c.Declarations) + "\nbegin\n" + c.Body + "\nend."), c.Expected) << c.Name;
}

// Operators between two Variants; the cases Free Pascal answers alike are in the corpus (varops.pas).
TEST(ScriptVariants, OperatorsBetweenTwoVariants)
{
    // The overflow case reaches the limit in two ways. The product a * b leaves Int64 at once. In
    // b - a - b - a the first two subtractions still fit (the second gives -9223372036854775807),
    // and the last one overflows; the minus sign in front then makes both results print alike.
    struct TCase {
        const char* Name;
        const char* Body;
        const char* Expected;
    } cases[] = {
        {"Unassigned stands for the other operand's empty value", "a := 5; WriteLn(VarToStr(e + a) + ' ' + VarToStr(a - e) + ' ' + VarToStr(e * a));"
         "a := 'x'; WriteLn(VarToStr(e + a) + ' ' + VarToStr(a + e)); if VarIsEmpty(e + e) then WriteLn('empty');",
         "5 5 0\nx x\nempty\n"},
        {"a total that starts Unassigned", "for i := 1 to 4 do e := e + i; WriteLn(VarToStr(e));", "10\n"},
        {"Null in any operation is Null", "a := Null; b := 1; if VarIsNull(a or b) and VarIsNull(b and a) and VarIsNull(-a) and VarIsNull(not a) then WriteLn('null');",
         "null\n"},
        {"integers overflow into floating point", "a := 9223372036854775807; b := 2; WriteLn(VarToStr(a * b) + ' ' + VarToStr(-(b - a - b - a)));",
         "1.84467440737096E19 1.84467440737096E19\n"},
        {"a Variant's Int64 is kept beside an Integer", "a := 5000000000; i := 1; WriteLn(VarToStr(a + i) + ' ' + VarToStr(a - 1));", "5000000001 4999999999\n"},
        {"errors", "a := 'x'; b := 1; try b := a * b; except on E: EVariantError do WriteLn(E.Message); end;"
         "a := 1; b := 0; try a := a div b; except on E: EDivByZero do WriteLn(E.Message); end;",
         "Could not convert variant of type (String) into type (Double)\nDivision by zero\n"},
        {"array of const takes the value a Variant holds", "a := 12; b := 'x'; WriteLn(Format('%d|%s|%s', [a, b, e]));"
         "a := Null; try Format('%s', [a]); except on E: EVariantError do WriteLn(E.Message); end;",
         "12|x|\nCould not convert variant of type (Null) into type (array of const)\n"},
    };
    // The bodies share these declarations. A case that reads e without assigning it first relies
    // on a new Variant being Unassigned.
    for (const TCase& c : cases)
        EXPECT_EQ(RunScript(std::string("var a, b, e: Variant; i: Integer;\nbegin\n") + c.Body + "\nend."), c.Expected) << c.Name;
    // This fails while compiling, so the message is the whole output. Position 3:6 is the left
    // operand a, after two spaces and "if ".
    EXPECT_EQ(RunScript("var a, b: Variant;\nbegin\n  if a in b then ;\nend."), "[Error] main.pas(3:6): Ordinal expression expected\n\r");
}

// The sample text counts differently per type: as UTF-8 it has 1 + 2 + 3 + 1 + 4 = 11 bytes, as
// UTF-16 it has 6 units plus a surrogate pair, 8 in all. In new cases, do not let a hex digit
// directly follow a \x escape, as C++ would read it as part of the escape.
TEST(ScriptVariants, WideStringsHoldUtf16)
{
    struct TCase {
        const char* Name;
        const char* Declarations;
        const char* Body;
        const char* Expected;
    } cases[] = {
        {"conversions on assignment", "var w: WideString; s: string;",
         "s := 'h\xC3\xA9llo \xF0\x9F\x8E\xB5'; w := s; WriteLn(IntToStr(Length(s)) + ' ' + IntToStr(Length(w)) + ' ' + IntToStr(Ord(w[2])));"
         "s := w; WriteLn(s); w := w + '!'; s := w; WriteLn(s);",
         "11 8 233\nh\xC3\xA9llo \xF0\x9F\x8E\xB5\nh\xC3\xA9llo \xF0\x9F\x8E\xB5!\n"},
        {"invalid UTF-8 becomes U+FFFD", "var w: WideString; s: string;",
         "s := 'a' + #$FF; w := s; WriteLn(IntToStr(Length(w)) + ' ' + IntToStr(Ord(w[2])));", "2 65533\n"},
        {"comparisons and characters", "var a, b: WideString; c: WideChar; s: string;",
         "a := 'abc'; b := 'abd'; if (a < b) and (a = 'abc') and (a <> b) then WriteLn('ordered'); c := a[3]; s := c; WriteLn(s);"
         "try c := a[4]; except on E: ERangeError do WriteLn('range'); end;",
         "ordered\nc\nrange\n"},
        {"Variants of WideStrings", "var w: WideString; v: Variant; s: string;", "w := 'x\xC3\xA9'; v := w; s := v; WriteLn(s); w := v; WriteLn(IntToStr(Length(w)));",
         "x\xC3\xA9\n2\n"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RunScript(std::string(c.Declarations) + "\nbegin\n" + c.Body + "\nend."), c.Expected) << c.Name;
}

TEST(ScriptProcedural, NilCallsAndMismatchesFail)
{
    // The nil call compiles and fails at run time, so its text has the "Runtime error" form with a
    // comma in the position, unlike the compiler's "[Error]" form below.
    EXPECT_EQ(RunScript("type TP = procedure(x: Integer);\nvar p: TP;\nbegin\n  p(1);\nend."), "Runtime error: (4,3) Call of a nil procedural value");
    EXPECT_EQ(RunScript("type TP = procedure;\nvar p: TP;\nbegin\n  p := @WriteLn;\nend."),
              "[Error] main.pas(4:9): Native routines cannot be procedural values\n\r");
    // A with object is held for the statement: the record a function gave stays valid, the variable's changes show.
    EXPECT_EQ(RunScript("type TR = record S: string; end;\nvar r: TR;\nbegin\n  r.S := 'a';\n  with r do begin r.S := 'b'; WriteLn(S); S := 'c'; end;\n"
                        "  WriteLn(r.S);\nend."),
              "b\nc\n");
}

} // namespace
} // namespace korvandi
