// The dialect's own standard routines, its floating point errors, Format's
// decimal rounding and the memory bound of a script, each run through the
// script host as the program runs scripts.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "core/base/system_log.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "core/object/module.h"
#include "script/host/script_host.h"
#include "support/null_instance.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// Supplies the script host with a dispatcher, a factory, a module list and a configuration, on top
// of the null instance the tests share.
class TPackInstance final : public test::TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IModuleList> GetModules() override { return fModules; }

    // Public because the fixture sets it after construction, before the first script runs, and the
    // memory test writes the limit through it.
    TRef<IConfiguration> fConfig;

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
    TRef<IModuleList> fModules = MakeRef<TModuleList>();
};

class ScriptPackLibrary : public testing::Test {
protected:
    ScriptPackLibrary()
    {
        // The settings live in this fixture's own temporary folder, and googletest builds a new
        // fixture for each test, so a limit written by one test does not reach the next.
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
        // The callback captures this fixture and appends to fLines under fLock. Each logged text
        // gets a line end, which the expected strings below have to include.
        SetSystemLogProc([this](TLogCategory, const std::string& iText) {
            std::lock_guard lock(fLock);
            fLines += iText + "\n";
        });
    }
    // The log callback holds a pointer to this fixture, so it has to be removed before the members
    // it uses are destroyed. The destructor body runs ahead of them.
    ~ScriptPackLibrary() override { SetSystemLogProc(nullptr); }

    // What the script logs with SystemLog, then the text of its error if it fails.
    std::string Run(const std::string& iText)
    {
        {
            // The lock is held only while clearing. The log callback takes the same non-recursive
            // mutex, so holding it across the script run would deadlock on the script's first
            // SystemLog.
            std::lock_guard lock(fLock);
            fLines.clear();
        }
        std::string error;
        try {
            // A new script object per call keeps variables and compiled code of one run out of the
            // next; the instance and its configuration are shared by the runs of a test.
            TKorvandiScript script(fInstance);
            script.SetScript(iText);
            script.CompileOrRaise();
            script.ExecuteOrRaise();
        } catch (const std::exception& failure) {
            // Compile and run-time failures both end up here as plain text. It is added after the
            // logged lines without a line end, so a clean run ends in a newline and a failed one
            // does not.
            error = failure.what();
        }
        std::lock_guard lock(fLock);
        return fLines + error;
    }
    // The value of one expression, as the script's SystemLog shows it.
    std::string Value(const std::string& iExpression)
    {
        // The variable i64 is there for expressions that need a 64-bit -1 beside the literal -1:
        // Format's %x shows 16 digits for the first and 8 for the second.
        return Run("var i64: Int64; begin i64 := -1; SystemLog(" + iExpression + "); end.");
    }

    // Declared first and so destroyed last: the configuration held by fInstance is created on this
    // folder's path and should go before the folder does.
    test::TTempFolder fFolder;
    TRef<TPackInstance> fInstance = MakeRef<TPackInstance>();
    std::mutex fLock;
    std::string fLines;
};

// One table row: script text to insert and the line it should log. Expected leaves out the line
// end, which the loops add.
struct TPackCase {
    const char* Expression;
    const char* Expected;
};

// After the table, one script checks variables. The record size of 13 is 4 + 8 + 1 with no
// padding, and the array of five Words takes 10 bytes. The last statement writes index 6 of the
// five-character 'Jello' and so ends the run with an error. Its row is 22 because the raw string
// opens with an empty row 1.
TEST_F(ScriptPackLibrary, StandardRoutinesOfTheDialect)
{
    // A '|' is added where the result is empty or ends in spaces, to make its end visible. The
    // SizeOf rows join digits: 4818 reads 4, 8, 1, 8. The lowest Int64 is written as a subtraction
    // because the lexer refuses 9223372036854775808 as a literal.
    const TPackCase cases[] = {
        {"PadL('ab', 5)", "   ab"},
        {"PadL('abcdef', 3)", "abcdef"}, // longer texts are never cut
        {"PadR('ab', 4) + '|'", "ab  |"},
        {"PadZ('42', 5)", "00042"},
        {"PadZ('', -3) + '|'", "|"},
        {"Replicate('x', 3)", "xxx"},
        {"Replicate('x', 0) + '|'", "|"},
        {"StrGet2('abc', 2)", "b"},
        {"AnsiUpperCase('straße äöü é')", "STRAßE ÄÖÜ É"},
        {"AnsiLowerCase('ÄÖÜ ÉCOLE Ω')", "äöü école ω"},
        {"UpperCase('äb')", "äB"},
        {"UIntToStr(-1)", "4294967295"},
        {"Int64ToStr(-9223372036854775807 - 1)", "-9223372036854775808"},
        {"UInt64ToStr(-1)", "18446744073709551615"},
        {"ExceptionToString(erCustomError, 'mine')", "mine"},
        {"ExceptionToString(erException, 'x')", "Exception: x"},
        {"ExceptionToString(ErDivideByZero, '')", "divide by Zero"},
        {"ExceptionToString(erOutOfMemory, '')", "Out Of Memory"},
        {"IntToStr(Ord(erCustomError))", "24"},
        {"IntToStr(SizeOf(Integer)) + IntToStr(SizeOf(Int64)) + IntToStr(SizeOf(Byte)) + IntToStr(SizeOf(Double))", "4818"},
        {"IntToStr(SizeOf(Char)) + IntToStr(SizeOf(Boolean)) + IntToStr(SizeOf(Word)) + IntToStr(SizeOf(Single))", "1124"},
        {"IntToStr(VarType(Unassigned)) + ' ' + IntToStr(VarType(Null))", "0 1"},
        {"IntToStr(SizeOf(NativeInt)) + IntToStr(SizeOf(TIFException))", "81"},
    };
    for (const TPackCase& c : cases)
        EXPECT_EQ(Value(c.Expression), std::string(c.Expected) + "\n") << c.Expression;
    // Variables, arrays and records.
    EXPECT_EQ(Run(R"(
type TRec = record A: Integer; B: Int64; C: Byte; end;
var s: string; a: array of Integer; st: array[1..5] of Word; r: TRec; v: Variant; w: WideString;
    lb: LongBool; wb: WordBool; bb: ByteBool; pc: PChar; ns: NativeString; ov: OleVariant;
begin
  s := 'hello';
  StrSet('J', 1, s);
  SystemLog(s + ' ' + StrGet(s, 5));
  SetArrayLength(a, 3);
  a[2] := 7;
  SystemLog(IntToStr(GetArrayLength(a)) + ' ' + IntToStr(a[2]));
  SystemLog(IntToStr(SizeOf(st)) + ' ' + IntToStr(SizeOf(r)) + ' ' + IntToStr(SizeOf(s)));
  v := 'text';
  SystemLog(IntToStr(VarType(v)) + ' ' + IntToStr(varString));
  v := 2.5;
  SystemLog(IntToStr(VarType(v) and varTypeMask));
  v := 7;
  SystemLog(IntToStr(VarType(v)) + ' ' + IntToStr(varInteger));
  w := 'ab';
  WStrSet('z', 2, w);
  SystemLog(w + WStrGet(w, 1));
  StrSet('x', 6, s);
end.)"),
              "Jello o\n3 7\n10 13 8\n256 256\n5\n3 3\naza\nRuntime error: (22,3) Out of string range");
}

TEST_F(ScriptPackLibrary, RaiseExceptionAndTheExceptionInHand)
{
    // ExceptionType and ExceptionParam describe the exception being handled and fall back to 0 and
    // an empty text once the handlers are left, which is why the later RaiseLastException does
    // nothing. The final error reads 'Out Of Range' without 'ignored': for that code the message
    // does not carry the parameter.
    EXPECT_EQ(Run(R"(
begin
  try
    RaiseException(erCustomError, 'station gone');
  except
    SystemLog(IntToStr(Ord(ExceptionType)) + ' ' + ExceptionParam + ' ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
  try
    raise Exception.Create('by class');
  except
    if ExceptionType = erException then SystemLog('class ' + ExceptionParam);
  end;
  try
    try
      RaiseException(erCustomError, 'again');
    except
      RaiseLastException;
    end;
  except
    on E: Exception do SystemLog('outer ' + E.Message);
  end;
  SystemLog(IntToStr(Ord(ExceptionType)) + '[' + ExceptionParam + ']');
  RaiseLastException; // nothing in hand: nothing happens
  RaiseException(ErOutOfRange, 'ignored');
end.)"),
              "24 station gone station gone\nclass by class\nouter again\n0[]\nRuntime error: (24,3) Out Of Range");
}

TEST_F(ScriptPackLibrary, MathsDomainErrorsRaiseAndScriptsCatchThem)
{
    // The error names the first operation that fails, not the function around it: Exp(710.0)
    // passes the largest Double, about 1.8e308, so the row expects an overflow although Sin of
    // infinity would be an invalid operation. Hypot overflows in its result, about 2.1e308, though
    // both arguments are in range. With x at 0, 1 / x is a division by zero but x / x is invalid.
    const TPackCase cases[] = {
        {"Sqrt(-1.0)", "EInvalidOp: Invalid floating point operation"},
        {"Ln(-1.0)", "EInvalidOp: Invalid floating point operation"},
        {"Ln(0.0)", "EZeroDivide: Floating point division by zero"},
        {"Log10(0.0)", "EZeroDivide: Floating point division by zero"},
        {"Log2(-2.0)", "EInvalidOp: Invalid floating point operation"},
        {"Exp(1000.0)", "EOverflow: Floating point overflow"},
        {"Power(0.0, -1.0)", "EZeroDivide: Floating point division by zero"},
        {"Power(-8.0, 1/3)", "EInvalidOp: Invalid floating point operation"},
        {"Power(10.0, 400.0)", "EOverflow: Floating point overflow"},
        {"IntPower(0.0, -2)", "EZeroDivide: Floating point division by zero"},
        {"Sin(1 / x)", "EZeroDivide: Floating point division by zero"},
        {"x / x", "EInvalidOp: Invalid floating point operation"},
        {"Sin(Exp(710.0) - 1)", "EOverflow: Floating point overflow"},
        {"Hypot(1.5e308, 1.5e308)", "EOverflow: Floating point overflow"},
        {"Sqrt(4.0)", "2"},
        {"Ln(1.0)", "0"},
        {"Power(2.0, 10.0)", "1024"},
    };
    for (const TPackCase& c : cases) {
        // Each expression runs inside the script's own try block, so a pass shows that the script
        // can catch the error and read its class and message. The variable x is set to 0 for the
        // division rows.
        std::string text = "var x: Double; begin x := 0; try SystemLog(FloatToStr(" + std::string(c.Expression) +
                           ")); except on E: Exception do SystemLog(E.ClassName + ': ' + E.Message); end; end.";
        EXPECT_EQ(Run(text), std::string(c.Expected) + "\n") << c.Expression;
    }
    // Uncaught, the error is the script's run-time error at its line.
    EXPECT_EQ(Run("var x: Double;\nbegin\n  x := -1;\n  x := Sqrt(x);\nend."), "Runtime error: (4,3) Invalid floating point operation");
}

TEST_F(ScriptPackLibrary, FormatRoundsTheDecimalValue)
{
    // Rounding works on the decimal value at about 15 significant digits, halves going away from
    // zero. The Double nearest 2.675 lies slightly below it, yet prints as 2.68, and 1/3 to twenty
    // places shows fifteen threes and then zeros. A result that rounds to zero loses its minus
    // sign. For %e the precision counts all digits, so '%.3e' gives 1.00E+000.
    const TPackCase cases[] = {
        {"Format('%.1f', [0.25])", "0.3"},
        {"Format('%.0f', [2.5])", "3"},
        {"Format('%.2f', [1.125])", "1.13"},
        {"Format('%.3f', [1.0005])", "1.001"},
        {"Format('%.2f', [2.675])", "2.68"},
        {"Format('%.1f', [-0.25])", "-0.3"},
        {"Format('%.1f', [-0.04])", "0.0"},
        {"Format('%.2f', [0.1 + 0.2])", "0.30"},
        {"Format('%.1f', [9.95])", "10.0"},
        {"Format('%8.3f|%-7.1f|', [3.14159, 2.25])", "   3.142|2.3    |"},
        {"Format('%.3e', [1.0005])", "1.00E+000"},
        {"Format('%.2e', [9.999])", "1.0E+001"},
        {"Format('%n', [1234567.125])", "1,234,567.13"},
        {"Format('%x|%x|%8x|%.4x', [-1, i64, 255, 10])", "FFFFFFFF|FFFFFFFFFFFFFFFF|      FF|000A"},
        {"Format('%u|%u', [-5, i64])", "4294967291|18446744073709551615"},
        {"Format('%g|%g|%g|%g|%g', [1.0, 0.1, 1e20, 1e-5, 123456.789])", "1|0.1|1E20|0.00001|123456.789"},
        {"Format('%g|%g|%.3g|%.3g|%.3g', [1e-6, -2.5, 1234.5, 0.00012345, 9.9999])", "1E-6|-2.5|1.23E3|0.000123|10"},
        {"Format('%g|%10.4g|%-6g|', [0.0, 3.14159, 2.0])", "0|     3.142|2     |"},
        {"Format('%g', [1e15])", "1E15"},
        {"Format('%.20f', [1/3])", "0.33333333333333300000"},
    };
    for (const TPackCase& c : cases)
        EXPECT_EQ(Value(c.Expression), std::string(c.Expected) + "\n") << c.Expression;
}

// Forty doublings would need 2^40 bytes, while the default bound is 2^30, so the loop has to fail
// by about its thirtieth pass.
TEST_F(ScriptPackLibrary, AScriptPastItsMemoryFailsWithOutOfMemory)
{
    // The default bound (1 GiB): doubling a text forty times stops there.
    EXPECT_EQ(Run(R"(
var s: string; i: Integer;
begin
  s := 'x';
  for i := 1 to 40 do
    s := s + s;
end.)"),
              "Runtime error: (6,5) Out of memory");
    // The setting bounds it: 64 MiB here.
    fInstance->fConfig->WriteInteger(kScriptLimitsCategory, kScriptLimitsSection, kScriptMemoryKey, 64);
    // 64 MiB is 67,108,864 bytes: one text of 60,000,000 fits, two of 40,000,000 do not. In the
    // row that grows t, old and new text take 48,000,000 together, and a third copy would break
    // the bound. The repeating rows would exceed it if released memory still counted, eight texts
    // of 30,000,000 being 240,000,000. Rows that only resize the array expect 2, the length of the
    // untouched 'ab'.
    const TPackCase cases[] = {
        {"s := StringOfChar('x', 1200000000)", "Out of memory"},
        {"s := StringOfChar('x', 30000000000)", "Out of memory"},
        {"s := StringOfChar('x', 60000000)", "60000000"},
        {"SetLength(s, 2000000000)", "Out of memory"},
        {"SetLength(a, 10000000)", "Out of memory"},
        {"SetLength(a, 1000000)", "2"},
        {"s := PadL('', 100000000)", "Out of memory"},
        {"s := PadZ('1', 100000000)", "Out of memory"},
        {"s := Replicate('x', 100000000)", "Out of memory"},
        {"begin SetLength(s, 40000000); s := s + s; end", "Out of memory"},
        {"begin SetLength(s, 40000000); s := s + '' + s; end", "Out of memory"},
        {"for i := 1 to 40 do s := s + s", "Out of memory"},
        {"for i := 1 to 40 do s := s + s + 'x'", "Out of memory"},
        {"for i := 1 to 40 do Insert(s, s, 2)", "Out of memory"},
        {"begin v := s; for i := 1 to 40 do v := v + v; end", "Out of memory"},
        // Growing in place needs the new room beside the old text for a moment, no more.
        {"begin SetLength(s, 24000000); t := s; s := ''; t := t + 'x'; s := StringOfChar('z', Length(t) - 24000000); end", "1"},
        // Memory let go counts no more.
        {"for i := 1 to 8 do s := StringOfChar('y', 30000000)", "30000000"},
        {"for i := 1 to 100 do begin SetLength(a, 0); SetLength(a, 1000000); end", "2"},
    };
    for (const TPackCase& c : cases) {
        // The statement goes inside a try block and is followed by a semicolon, so table rows
        // carry none. The handler must still be able to log after the failure, which shows that
        // the script goes on running at its limit.
        std::string text = "var s, t: string; a: array of Integer; i: Integer; v: Variant;\nbegin\n  s := 'ab';\n  try\n    " +
                           std::string(c.Expression) +
                           ";\n    SystemLog(IntToStr(Length(s)));\n  except\n    on E: EOutOfMemory do SystemLog(E.Message);\n  end;\nend.";
        EXPECT_EQ(Run(text), std::string(c.Expected) + "\n") << c.Expression;
    }
    // Many small texts add up as well: each takes 1,000,000 bytes, so the bound is passed by the
    // 68th element at the latest. Nothing catches the error here, and it surfaces with its
    // position.
    EXPECT_EQ(Run("var a: array of string; i: Integer;\nbegin\n  SetLength(a, 100);\n  for i := 0 to 99 do\n    a[i] := "
                  "StringOfChar('x', 1000000);\nend."),
              "Runtime error: (5,5) Out of memory");
}

} // namespace
} // namespace korvandi
