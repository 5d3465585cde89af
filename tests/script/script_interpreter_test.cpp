#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "platform/clock.h"
#include "script/script_engine.h"
#include "script/script_nodes.h"
#include "script_run.h"

namespace korvandi {
namespace {

using test::RunScript;

// RunScript on a thread of its own with a stack of 256 KB.
std::string RunOnASmallStack(const std::string& iText)
{
    struct TRun {
        std::string Text, Output;
    } run{iText, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    const int made = pthread_create(&thread, &attributes, [](void* iRun) -> void* {
        auto& r = *static_cast<TRun*>(iRun);
        r.Output = RunScript(r.Text);
        return nullptr;
    }, &run);
    pthread_attr_destroy(&attributes);
    if (made != 0)
        return "no thread: " + std::to_string(made);
    pthread_join(thread, nullptr);
    return run.Output;
}

TEST(ScriptInterpreter, ProgramsPrintWhatTheLanguageSays)
{
    struct TCase {
        const char* Name;
        const char* Body; // the main block's statements, after the declarations
        const char* Declarations;
        const char* Expected;
    } cases[] = {
        {"integer wrap", "i := 2147483647; i := i + 1; WriteLn(IntToStr(i)); b := 255; b := b + 1; WriteLn(IntToStr(b));",
         "var i: Integer; b: Byte;", "-2147483648\n0\n"},
        {"div and mod signs", "WriteLn(IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(7 mod -2));", "", "-3 -1 1\n"},
        {"precedence", "WriteLn(IntToStr(2 + 3 * 4 - 10 div 3)); WriteLn(IntToStr(1 shl 4 or 1));", "", "11\n17\n"},
        {"function result and name", "WriteLn(IntToStr(F(3)) + IntToStr(G(3)));",
         "function F(n: Integer): Integer; begin Result := n * 2; end;\n"
         "function G(n: Integer): Integer; begin G := n + 1; if n > 0 then Exit; G := 99; end;",
         "64\n"},
        {"recursion", "WriteLn(IntToStr(Fib(20)));",
         "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;", "6765\n"},
        {"var and out parameters", "x := 1; Bump(x, s); WriteLn(IntToStr(x) + s);",
         "var x: Integer; s: string;\nprocedure Bump(var v: Integer; out t: string); begin v := v + 41; t := '!'; end;", "42!\n"},
        {"strings are one-based bytes and copied on write", "s := 'abc'; t := s; t[1] := 'X'; WriteLn(s + t + s[3] + IntToStr(Length('h\xC3\xA9')));",
         "var s, t: string;", "abcXbcc3\n"},
        {"string appends", "for i := 1 to 5 do s := s + IntToStr(i) + ','; WriteLn(s);", "var s: string; i: Integer;", "1,2,3,4,5,\n"},
        {"enumerations", "c := Green; WriteLn(IntToStr(Ord(c)) + IntToStr(Ord(Succ(c))) + IntToStr(Ord(High(TColour))));",
         "type TColour = (Red, Green, Blue); var c: TColour;", "122\n"},
        {"sets", "s := [Red, Blue]; Include(s, Green); Exclude(s, Red); if (Green in s) and not (Red in s) and (s = [Green..Blue]) then WriteLn('yes');",
         "type TColour = (Red, Green, Blue); var s: set of TColour;", "yes\n"},
        {"byte sets", "b := [1, 3..5] + [7] - [4]; for i := 0 to 8 do if i in b then WriteLn(IntToStr(i));", "var b: set of Byte; i: Integer;",
         "1\n3\n5\n7\n"},
        {"static arrays are values", "a[1] := 5; c := a; c[1] := 6; WriteLn(IntToStr(a[1]) + IntToStr(c[1]) + IntToStr(Low(a)) + IntToStr(High(a)));",
         "var a, c: array[1..3] of Integer;", "5613\n"},
        {"dynamic arrays are shared", "SetLength(d, 3); e := d; e[0] := 9; SetLength(d, 4); d[0] := 1; WriteLn(IntToStr(e[0]) + IntToStr(Length(d)) + IntToStr(High(d)));",
         "var d, e: array of Integer;", "943\n"},
        {"records", "p.X := 1; p.Name := 'n'; q := p; q.X := 2; WriteLn(IntToStr(p.X) + IntToStr(q.X) + q.Name);",
         "type TP = record X: Integer; Name: string; end; var p, q: TP;", "12n\n"},
        {"case", "for i := 0 to 6 do case i of 0: WriteLn('zero'); 1, 2: WriteLn('small'); 3..4: WriteLn('mid'); else WriteLn('big'); end;",
         "var i: Integer;", "zero\nsmall\nsmall\nmid\nmid\nbig\nbig\n"},
        {"case of strings", "case s of 'a': WriteLn('A'); 'bc': WriteLn('BC'); end;", "const s = 'bc';", "BC\n"},
        {"loops break and continue", "i := 0; while True do begin Inc(i); if i = 2 then Continue; if i > 4 then Break; WriteLn(IntToStr(i)); end; repeat Dec(i) until i < 3; WriteLn(IntToStr(i));",
         "var i: Integer;", "1\n3\n4\n2\n"},
        {"for downto and empty ranges", "for i := 3 downto 1 do WriteLn(IntToStr(i)); for i := 1 to 0 do WriteLn('never');", "var i: Integer;", "3\n2\n1\n"},
        {"floats", "d := 7 / 2; WriteLn(FloatToStr(d) + ' ' + FloatToStr(0.1 + 0.2) + ' ' + IntToStr(Round(2.5)) + IntToStr(Trunc(-2.7)));",
         "var d: Double;", "3.5 0.3 2-2\n"},
        {"float to integer beyond the integer's range raises",
         "try j := Trunc(9.25e18); except on E: EInvalidOp do WriteLn('trunc'); end; try i := Ceil(2147483647.5); except on E: EInvalidOp do WriteLn('ceil'); end;"
         " WriteLn(IntToStr(Trunc(-9.2e18)) + ' ' + IntToStr(Floor(-2147483648.0)) + ' ' + IntToStr(Round(-0.5)));",
         "var i: Integer; j: Int64;", "trunc\nceil\n-9200000000000000000 -2147483648 0\n"},
        {"exceptions and finally order",
         "try try WriteLn('body'); raise EConvertError.Create('bad'); finally WriteLn('finally'); end; except on E: EDivByZero do WriteLn('no'); on E: Exception do WriteLn(E.ClassName + ': ' + E.Message); end;",
         "", "body\nfinally\nEConvertError: bad\n"},
        {"native failures are catchable", "try i := StrToInt('x1'); except on E: EConvertError do WriteLn(E.Message); end; try i := 0; i := 5 div i; except WriteLn('div'); end;",
         "var i: Integer;", "\"x1\" is an invalid integer\ndiv\n"},
        {"re-raise", "try try raise Exception.Create('inner') except raise; end; except on E: Exception do WriteLn(E.Message); end;", "", "inner\n"},
        {"exit runs finally", "P;", "procedure P; begin try Exit; finally WriteLn('cleanup'); end; WriteLn('never'); end;", "cleanup\n"},
        {"string functions", "WriteLn(Copy('abcdef', 2, 3) + IntToStr(Pos('cd', 'abcdef')) + UpperCase('x') + Trim('  y ') + IntToHex(255, 4));", "",
         "bcd3Xy00FF\n"},
        {"char codes", "c := 'A'; WriteLn(Chr(Ord(c) + 1) + #66 + IntToStr(Ord('z')));", "var c: Char;", "BB122\n"},
        {"forward declarations", "WriteLn(IntToStr(Even(10)));",
         "function Odd2(n: Integer): Integer; forward;\nfunction Even(n: Integer): Integer; begin if n = 0 then Result := 1 else Result := Odd2(n - 1); end;\n"
         "function Odd2(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := Even(n - 1); end;",
         "1\n"},
        {"a var parameter outlives the array it points into", "SetLength(d, 2); Clear(d[1]); WriteLn(IntToStr(Length(d)));",
         "var d: array of Integer;\nprocedure Clear(var x: Integer); begin d := nil; x := 5; end;", "0\n"},
        {"fields and elements of function results", "WriteLn(IntToStr(MakeP.X) + IntToStr(MakeA(4)[1]));",
         "type TP = record X: Integer; end; TA = array of Integer;\n"
         "function MakeP: TP; begin Result.X := 7; end;\nfunction MakeA(n: Integer): TA; begin SetLength(Result, 2); Result[1] := n; end;",
         "74\n"},
        {"Format refuses widths that would build huge texts", "try WriteLn(Format('%99999s', ['x'])); except on E: EConvertError do WriteLn(E.Message); end;", "",
         "Invalid argument index in format \"%99999s\"\n"},
        {"case-insensitive names", "MYVAR := 3; writeln(inttostr(myVar));", "var MyVar: Integer;", "3\n"},
    };
    for (const TCase& c : cases) {
        std::string text = std::string(c.Declarations) + "\nbegin\n" + c.Body + "\nend.";
        EXPECT_EQ(RunScript(text), c.Expected) << c.Name;
    }
}

TEST(ScriptInterpreter, CompileErrorsName)
{
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"begin\n  x := 1;\nend.", "[Error] main.pas(2:3): Unknown identifier 'x'\n\r"},
        {"var s: string;\nbegin s := 1; end.", "[Error] main.pas(2:12): Incompatible types: got 'Integer' expected 'string'\n\r"},
        {"procedure P(var x: Integer); begin end;\nbegin P(1); end.", "[Error] main.pas(2:9): Variable required\n\r"},
        {"procedure P; forward;\nbegin end.", "[Error] main.pas(1:1): Unsatisfied forward declaration 'P'\n\r"},
        {"begin Break; end.", "[Error] main.pas(1:7): Break outside a loop\n\r"},
        {"var i: Integer; i: string; begin end.", "[Error] main.pas(1:17): Duplicate identifier 'i'\n\r"},
        // Ordinals expected by loops, case and the built-in routines.
        {"var d: Double;\nbegin for d := 1 to 2 do ; end.", "[Error] main.pas(2:7): Ordinal variable expected\n\r"},
        {"var d: Double;\nbegin case d of 1: ; end; end.", "[Error] main.pas(2:12): Ordinal or string expression expected\n\r"},
        {"var d: Double;\nbegin WriteLn(Low(d)); end.", "[Error] main.pas(2:15): Ordinal type or array expected\n\r"},
        // Constants are folded while compiling: no variable or script routine is a value yet.
        {"var g: Integer;\nconst C = g + 1;\nbegin end.", "[Error] main.pas(2:11): Constant expression expected: 'g' is a variable\n\r"},
        {"function F: Integer; begin Result := 1; end;\nprocedure P(n: Integer = F); begin end;\nbegin end.",
         "[Error] main.pas(2:26): Constant expression expected: 'F' is a routine of the script\n\r"},
        {"type TFoo = class(TObject) F: Integer; end;\nbegin end.",
         "[Error] main.pas(1:13): Scripts cannot declare classes; they use the classes the program provides\n\r"},
        {"procedure P;\nbegin\n  x := 1;\nend;\nbegin\n  P;\n  P(2);\n  y;\nend.",
         "[Error] main.pas(3:3): Unknown identifier 'x'\n\r[Error] main.pas(7:3): Too many actual parameters\n\r"
         "[Error] main.pas(8:3): Unknown identifier 'y'\n\r"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RunScript(c.Text), c.Expected) << c.Text;
}

TEST(ScriptInterpreter, RuntimeErrorsNameTheFailingStatement)
{
    const char* text = "var a: array[1..2] of Integer; i: Integer;\n"
                       "procedure Fail(n: Integer);\nbegin\n  if n > 0 then\n    a[n + 5] := 1;\nend;\n"
                       "begin\n  i := 1;\n  Fail(i);\nend.";
    EXPECT_EQ(RunScript(text), "Runtime error: (5,5) Range check error");
    EXPECT_EQ(RunScript("begin\n  raise Exception.Create('stop');\nend."), "Runtime error: (2,3) stop");
    EXPECT_EQ(RunScript("procedure R; begin R; end;\nbegin\n  R;\nend."), "Runtime error: (1,20) Stack overflow");
    // Library functions compile only where the host allows them (its DLL import plug-in).
    EXPECT_EQ(RunScript("procedure E(a: Integer); external 'x@lib.dll';\nbegin\n  E(1);\nend."),
              "[Error] main.pas(1:1): External routines are not available: 'E'\n\r");
}

TEST(ScriptInterpreter, NativeFunctionsByDeclarationText)
{
    TScriptEngine engine;
    std::string output;
    test::AddWriteLn(engine, output);
    EXPECT_TRUE(engine.AddFunction("function Split(const S: string; var Head: string; out N: Integer; F: Double): Boolean;", [](TNativeArgs& a) {
        a.SetStr(1, a.Str(0).substr(0, 2));
        a.SetInt(2, int64_t(a.Str(0).size()) + int64_t(a.Float(3)));
        a.ResultBool(true);
    }));
    EXPECT_FALSE(engine.AddFunction("function Broken(A: ): Boolean;", [](TNativeArgs&) {}));
    EXPECT_FALSE(engine.AddFunction("function Unknown(A: TNoSuchType): Boolean;", [](TNativeArgs&) {}));
    engine.Compile("var h: string; n: Integer; begin if Split('abcd', h, n, 10) then WriteLn(h + '/' + Chr(48 + n - 10)); end.");
    engine.Execute();
    EXPECT_EQ(output, "ab/4\n");
}

TEST(ScriptInterpreter, DefaultParameterValues)
{
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"procedure P(a: Integer; b: Integer = 2); begin end;\nbegin P; end.", "[Error] main.pas(2:7): Not enough actual parameters\n\r"},
        {"procedure P(var a: Integer = 2); begin end;\nbegin end.", "[Error] main.pas(1:30): A var or out parameter cannot have a default value\n\r"},
        {"procedure P(a, b: Integer = 2); begin end;\nbegin end.",
         "[Error] main.pas(1:29): A default value belongs to one parameter: declare 'a' on its own\n\r"},
        {"procedure P(a: Integer = 1; b: Integer); begin end;\nbegin end.",
         "[Error] main.pas(1:29): Parameter 'b' needs a default value: it follows one that has one\n\r"},
        {"procedure P(a: string = 1); begin end;\nbegin end.", "[Error] main.pas(1:25): Incompatible types: got 'Integer' expected 'string'\n\r"},
        {"procedure P(a: Integer = 1); forward;\nprocedure P(a: Integer = 2); begin end;\nbegin end.",
         "[Error] main.pas(2:1): Declaration of 'P' differs from previous declaration\n\r[Error] main.pas(1:1): Unsatisfied forward declaration 'P'\n\r"},
        // A Byte default wraps as a stored Byte does; a string default is not changed by the callee.
        {"procedure P(b: Byte = 300; s: string = 'ab'); begin s[1] := 'x'; WriteLn(IntToStr(b) + s); end;\nbegin P; P; end.", "44xb\n44xb\n"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RunScript(c.Text), c.Expected) << c.Text;

    // Native routines declared by text get the defaults as if the script had written them.
    TScriptEngine engine;
    std::string output;
    test::AddWriteLn(engine, output);
    ASSERT_TRUE(engine.AddFunction("function Pad(const S: string; Width: Integer = 4; const Fill: string = '.'; F: Double = 0.5): string",
                                   [](TNativeArgs& a) {
                                       std::string text = a.Str(0);
                                       while (int64_t(text.size()) < a.Int(1))
                                           text += a.Str(2);
                                       a.ResultStr(text + std::to_string(int(a.Float(3) * 10)));
                                   }));
    engine.Compile("begin WriteLn(Pad('a') + ' ' + Pad('a', 2) + ' ' + Pad('a', 3, '-') + ' ' + Pad('a', 0, '', 2)); end.");
    engine.Execute();
    EXPECT_EQ(output, "a...5 a.5 a--5 a20\n");
}

TEST(ScriptInterpreter, OpenArraysFromBrackets)
{
    std::string sum = "function Sum(const A: array of Byte): Integer; var i: Integer; begin Result := 0; for i := 0 to High(A) do Result := Result + A[i]; end;\n";
    EXPECT_EQ(RunScript(sum + "var n: Integer;\nbegin n := 2; WriteLn(IntToStr(Sum([1, n, 300])) + ' ' + IntToStr(Sum([]))); end."), "47 0\n");
    EXPECT_EQ(RunScript(sum + "begin Sum([1..3]); end."), "[Error] main.pas(2:12): A value expected, not a range\n\r");
    EXPECT_EQ(RunScript(sum + "begin Sum(['a']); end."), "[Error] main.pas(2:12): Incompatible types: got 'Char' expected 'Byte'\n\r");

    // A native routine receives an array of Variant as cells, each holding its value.
    TScriptEngine engine;
    AddStandardLibrary(engine);
    std::string output;
    test::AddWriteLn(engine, output);
    ASSERT_TRUE(engine.AddFunction("function Kinds(const A: array of Variant): string", [](TNativeArgs& a) {
        std::string kinds;
        if (a.Cell(0).R)
            for (const TCell& cell : static_cast<TAggregateObject*>(a.Cell(0).R.Get())->Cells)
                kinds += cell.R ? std::to_string(static_cast<const TVariantObject*>(cell.R.Get())->Kind) : "E";
        a.ResultStr(kinds);
    }));
    engine.Compile("var v: Variant; begin WriteLn(Kinds([1, 2.5, 'x', True, v, Null]) + '|' + Kinds([])); end.");
    engine.Execute();
    EXPECT_EQ(output, "1234E0|\n");
}

// Frames live on a stack that grows as calls go deeper: a var parameter that
// points into a shallow frame stays valid while deeper frames are made.
TEST(ScriptInterpreter, DeepCallsKeepVarParameters)
{
    const char* text = "procedure Deep(var x: Integer; n: Integer); var a, b, c: Integer; begin a := n; if n > 0 then Deep(x, n - 1) else x := 42; b := a; c := b; end;\n"
                       "procedure Start; var local: Integer; begin local := 0; Deep(local, 900); WriteLn(IntToStr(local)); end;\n"
                       "begin Start; end.";
    EXPECT_EQ(RunScript(text), "42\n");
}

// Routines whose frames hold only scalars are called without the work of
// objects: their arguments still wrap to the parameter's width, floating
// point values pass both ways, every call starts with zeroed locals (also
// after an exception left deeper frames), and procedures change what they change.
TEST(ScriptInterpreter, ScalarFramesPassAndReturnAsOtherFrames)
{
    const char* text = R"(
type TColor = (Red, Green, Blue);
var g: Integer; x: Double;
function B(v: Byte): Integer; begin Result := v; end;
function Half(v: Double): Double; begin Result := v / 2; end;
function Fresh(n: Integer): Integer; var k, m: Integer; begin Result := k + m; k := n; m := n; end;
function Throw(n: Integer): Integer; var a, b: Integer; begin a := n; b := n; if n = 0 then raise Exception.Create('deep'); Result := Throw(n - 1) + a + b; end;
function IsOdd(n: Integer): Boolean; begin Result := n mod 2 = 1; end;
function Upper(c: Char): Char; begin Result := Chr(Ord(c) - 32); end;
function Next(c: TColor): TColor; begin Result := Succ(c); end;
procedure Bump(n: Integer); begin g := g + n; end;
begin
  WriteLn(IntToStr(B(300)) + ' ' + IntToStr(B(-1)));
  x := Half(5);
  WriteLn(FloatToStr(Half(3) + Half(1)) + ' ' + FloatToStr(x) + ' ' + FloatToStr(Half(B(7))));
  WriteLn(IntToStr(Fresh(5)) + IntToStr(Fresh(7)));
  try Throw(200); except on E: Exception do WriteLn(E.Message); end;
  WriteLn(IntToStr(Fresh(1)) + IntToStr(Fresh(2)));
  if IsOdd(3) and not IsOdd(4) then WriteLn(Upper('a') + Upper('z'));
  if Next(Red) = Green then WriteLn(IntToStr(Ord(Next(Green))));
  Bump(2); Bump(3);
  WriteLn(IntToStr(g));
end.)";
    EXPECT_EQ(RunScript(text), "44 255\n2 2.5 3.5\n00\ndeep\n00\nAZ\n2\n5\n");
}

// A frame that holds a string lets go of it when the call returns, though
// its other cells are integers: with the run's memory bounded, the next
// string of the same size fits only if the last one is freed.
TEST(ScriptInterpreter, FramesWithObjectsReleaseThemOnReturn)
{
    struct TCase {
        const char* Name;
        const char* Text;
    } cases[] = {
        {"local", "function Make(n: Integer): Integer; var s: string; i: Integer; begin i := n; s := StringOfChar('x', n); Result := Length(s) + i - n; end;\n"
                  "var i, total: Integer;\n"
                  "begin for i := 1 to 3 do total := total + Make(3000000); WriteLn(IntToStr(total)); end."},
        {"parameter", "function Len(const s: string; n: Integer): Integer; begin Result := Length(s) + n; end;\n"
                      "var i, total: Integer; s: string;\n"
                      "begin for i := 1 to 3 do begin s := StringOfChar('x', 3000000); total := total + Len(s, -1); s := ''; end;\n"
                      "  WriteLn(IntToStr(total)); end."},
    };
    for (const TCase& c : cases) {
        std::string output;
        TScriptEngine engine;
        AddStandardLibrary(engine);
        test::AddWriteLn(engine, output);
        engine.RuntimeLimits.MaxMemory = size_t(5) << 20;
        try {
            engine.Compile(c.Text);
            engine.Execute();
        } catch (const std::exception& error) {
            output += error.what();
        }
        EXPECT_EQ(output, c.Name == std::string("local") ? "9000000\n" : "8999997\n") << c.Name;
    }
}

TEST(ScriptInterpreter, CancelEndsARunawayScript)
{
    for (const char* loop : {"while True do ;", "repeat until False;", "for i := 0 to MaxInt do Inc(j);", "while True do P;"}) {
        TScriptEngine engine;
        engine.Compile(std::string("var i, j: Integer; procedure P; begin end; begin ") + loop + " end.");
        std::string error;
        std::thread runner([&] {
            try {
                engine.Execute();
            } catch (const EScriptRuntimeError& e) {
                error = e.ErrorText();
            }
        });
        engine.Cancel();
        runner.join();
        EXPECT_EQ(error, "Script cancelled") << loop;
    }
}

// Recursion has no fixed limit: it is bounded by the run's native stack,
// and a run past it ends with the script's error at the call (the uncaught
// case is in RuntimeErrorsNameTheFailingStatement), on any thread.
TEST(ScriptInterpreter, RecursionDepthIsBoundedByTheStackNotByACount)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "deeper calls than the sanitizer builds hold";
#endif
    const std::string depth = "function Depth(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 0 else Result := Depth(n - 1) + 1;\nend;\n";
    auto deep = [&](int n) { return depth + "begin\n  WriteLn(IntToStr(Depth(" + std::to_string(n) + ")));\nend."; };
    EXPECT_EQ(RunScript(deep(100000)), "100000\n");
    // Far past the bound: the script catches its overflow, and its next calls have the whole stack again.
    EXPECT_EQ(RunScript(depth + "begin\n  try Depth(10000000); except on E: Exception do WriteLn(E.ClassName + ': ' + E.Message); end;\n"
                                "  WriteLn(IntToStr(Depth(100000)));\nend."),
              "EStackOverflow: Stack overflow\n100000\n");
    // A thread with a stack of 256 KB runs as deep.
    EXPECT_EQ(RunOnASmallStack(deep(100000)), "100000\n");
}

// A run ends once it has run longer than its limit on the process clock,
// with the error at the statement it was at: a loop of native calls at its
// next call, a loop without one within a thousand turns. A limit of 0 is
// none; a wait for a person does not count; every call of a routine from
// outside has its own time.
TEST(ScriptInterpreter, ARunEndsAtItsTimeLimit)
{
    TVirtualClock clock;
    TScopedClock scoped(clock);
    auto make = [&](TScriptEngine& ioEngine, uint64_t iLimit, std::string& oOutput) {
        ioEngine.RuntimeLimits.MaxRunMilliseconds = iLimit;
        AddStandardLibrary(ioEngine);
        test::AddWriteLn(ioEngine, oOutput);
        ioEngine.AddFunction("procedure Wait(ms: Integer)", [&](TNativeArgs& a) { clock.Advance(uint64_t(a.Int(0))); });
        ioEngine.AddFunction("procedure WaitForPerson(ms: Integer)", [&](TNativeArgs& a) {
            const TRunClockPause pause(ioEngine.Runtime());
            clock.Advance(uint64_t(a.Int(0)));
        });
    };
    struct TCase {
        const char* Name;
        uint64_t Limit;
        const char* Body;
        std::string Expected;
    } cases[] = {
        {"calls", 1000, "while True do\n  Wait(100);", "Runtime error: (4,3) Time limit reached: the script ran longer than 1 s"},
        {"no calls", 1500, "Wait(1500);\nwhile True do\n  Inc(i);", "Runtime error: (4,1) Time limit reached: the script ran longer than 1500 ms"},
        {"no limit", 0, "for i := 1 to 100 do\n  Wait(1000000);\nWriteLn('done');", "done\n"},
        {"a person's wait", 1000, "Wait(900);\nWaitForPerson(5000);\nWriteLn('after');\nWait(100);\nWriteLn('not reached');",
         "after\nRuntime error: (7,1) Time limit reached: the script ran longer than 1 s"},
    };
    for (const TCase& c : cases) {
        TScriptEngine engine;
        std::string output;
        make(engine, c.Limit, output);
        try {
            engine.Compile(std::string("var i: Integer;\nbegin\n") + c.Body + "\nend.");
            engine.Execute();
        } catch (const std::exception& error) {
            output += error.what();
        }
        EXPECT_EQ(output, c.Expected) << c.Name;
    }
    // Each call from outside (an event of a notification script) has the whole time again.
    TScriptEngine engine;
    std::string output;
    make(engine, 1000, output);
    engine.Compile("procedure Take(ms: Integer);\nbegin\n  Wait(ms);\n  WriteLn(IntToStr(ms));\nend;\nbegin\nend.");
    const TRoutine* take = engine.FindRoutine("Take");
    ASSERT_TRUE(take);
    for (int64_t ms : {900, 900, 1000, 900}) {
        std::vector<TCell> args(1);
        args[0].I = ms;
        TCell result;
        try {
            engine.CallRoutine(*take, args, result);
        } catch (const std::exception& error) {
            output += std::string(error.what()) + "\n";
        }
    }
    EXPECT_EQ(output, "900\n900\nRuntime error: (4,3) Time limit reached: the script ran longer than 1 s\n900\n");
}

// A chain of operators at one level is no nesting: one of as many operators
// as an expression may hold compiles, runs and goes on a thread of 256 KB of
// stack, which no parser, checker or destructor recursing along the chain
// would survive; one operator more is "Expression too complex".
TEST(ScriptInterpreter, LongOperatorChainsCompileRunAndGoOnASmallStack)
{
    auto program = [](int iOperators) {
        std::string sum = "one", text = "''";
        for (int i = 0; i < iOperators; ++i) {
            sum += i % 3 == 2 ? " - one" : " + one";
            text += " + 'ab'";
        }
        return "var one: Integer;\nbegin\n  one := 1;\n  WriteLn(IntToStr(" + sum + "));\n  WriteLn(IntToStr(Length(" + text + ")));\nend.";
    };
    // 50,000 operators, a third of them "-": 1 + 33,334 - 16,666.
    EXPECT_EQ(RunOnASmallStack(program(50000)), "16669\n100000\n");
    // The operators of the whole expression count, those in parentheses and calls too.
    std::string nested = "var one: Integer;\nbegin\n  one := one";
    for (int i = 0; i < 25000; ++i)
        nested += " + one";
    nested += " + (one";
    for (int i = 0; i < 25000; ++i)
        nested += " - one";
    nested += ");\nend.";
    EXPECT_EQ(RunScript(nested), "[Error] main.pas(3:300015): Expression too complex\n\r");
}

// An "else if" chain is one level, however many branches it has: one of
// 10,000 compiles, picks the branch whose condition holds first (or its
// else), passes Exit on, and goes on a thread of 256 KB of stack, which no
// parser, checker, run or destructor recursing along the chain would
// survive. A condition that fails is placed at its own "if".
TEST(ScriptInterpreter, LongElseIfChainsCompileRunAndGoOnASmallStack)
{
    constexpr int kBranches = 10000;
    std::string chain = "function Pick(n, zero: Integer): string;\nbegin\n  Result := 'after';\n";
    for (int i = 0; i < kBranches; ++i) {
        const std::string k = std::to_string(i);
        chain += std::string(i ? "  else " : "  ") + "if n = " + k + " then";
        if (i == 7000)
            chain += "\n    begin Result := 'exit'; Exit; end\n";
        else if (i == 9000)
            chain += " Result := 'not reached'\n  else if n div zero = 1 then\n    Result := 'divided'\n";
        else
            chain += "\n    Result := 'b' + IntToStr(" + k + ")\n";
    }
    chain += "  else\n    Result := Result + ' none';\nend;\n";
    std::string run = chain + "begin\n";
    for (int n : {0, 1, 4999, 7000, 8999, 9999, 10000, -1})
        run += "  WriteLn(Pick(" + std::to_string(n) + ", 1));\n";
    run += "  WriteLn(Pick(10000, 0));\nend.";
    EXPECT_EQ(RunOnASmallStack(run), "b0\nb1\nb4999\nexit\nb8999\nb9999\nafter none\nafter none\n"
                                     "Runtime error: (18005,8) Division by zero");
}

// A long chain evaluated where a deep recursion has nearly used up the
// native stack ends with the script's "Stack overflow", not the program's
// crash: the handler at the deepest level evaluates the chain once.
TEST(ScriptInterpreter, ALongChainAtTheEndOfTheStackIsTheScriptsStackOverflow)
{
    std::string chain = "one";
    for (int i = 1; i < 49000; ++i)
        chain += " + one";
    EXPECT_EQ(RunScript("var one: Integer; tried: Boolean;\n"
                        "function Deep: Integer;\nbegin\n  try\n    Result := Deep();\n  except\n    if tried then raise;\n"
                        "    tried := True;\n    WriteLn('evaluating');\n    Result := " + chain + ";\n  end;\nend;\n"
                        "begin\n  one := 1;\n  WriteLn(IntToStr(Deep));\nend."),
              "evaluating\nRuntime error: (7,19) Stack overflow");
}

// Labels and goto: jumps forward and back within a statement list and out
// of loops, handlers and blocks to a list that holds the goto; "finally"
// runs on the way out. A jump into a block does not compile.
TEST(ScriptInterpreter, GotoJumpsToLabelsOfTheListsThatHoldIt)
{
    struct TCase {
        const char* Text;
        const char* Expected;
    };
    const TCase cases[] = {
        // Back and forward, number labels, two labels on one statement, an empty labelled statement.
        {"var i: Integer; s: string;\nlabel again, 10, done, last;\nbegin\n  i := 0;\nagain:\n  i := i + 1;\n"
         "  if i < 3 then goto again;\n  goto 010;\n  WriteLn('skipped');\n10: done: WriteLn(IntToStr(i));\n  goto last;\n"
         "  WriteLn('skipped');\nlast:\nend.",
         "3\n"},
        // Out of nested loops, out of try..finally (which runs) and out of a handler, in a routine.
        {"function Find(n: Integer): string;\nvar i, j: Integer;\nlabel found, fail;\nbegin\n  Result := 'none';\n"
         "  for i := 1 to 10 do\n    repeat\n      for j := 1 to 10 do\n        if i * j = n then\n"
         "          try\n            goto found;\n          finally\n            WriteLn('finally');\n          end;\n    until True;\n"
         "  Exit;\nfound:\n  try\n    raise Exception.Create('x');\n  except\n    goto fail;\n  end;\n"
         "  Result := 'not here';\nfail:\n  Result := IntToStr(i) + '*' + IntToStr(j);\nend;\n"
         "begin\n  WriteLn(Find(12));\nend.",
         "finally\n2*6\n"},
        // Within a nested block, and back to the start of a labelled loop body.
        {"var i: Integer;\nlabel top, next;\nbegin\n  i := 0;\n  while i < 4 do\n  top: begin\n    i := i + 1;\n"
         "    if i = 2 then goto next;\n    WriteLn(IntToStr(i));\n  next:\n  end;\nend.",
         "1\n3\n4\n"},
        // A variable may be named label or goto.
        {"var label, goto: Integer;\nbegin\n  label := 1; goto := 2;\n  WriteLn(IntToStr(label + goto));\nend.", "3\n"},
        {"label inside;\nbegin\n  goto inside;\n  begin\n  inside:\n  end;\nend.",
         "[Error] main.pas(3:3): Goto 'inside' jumps into a block\n\r"},
        {"var b: Boolean;\nlabel l;\nbegin\n  if b then l: WriteLn('x') else goto l;\nend.",
         "[Error] main.pas(4:34): Goto 'l' jumps into a block\n\r"},
        {"label l;\nbegin\n  goto l;\nend.", "[Error] main.pas(3:3): Label 'l' is not defined\n\r"},
        {"begin\n  goto l;\nend.", "[Error] main.pas(2:3): Unknown label 'l'\n\r"},
        {"label l;\nbegin\nl:\nl:\nend.", "[Error] main.pas(4:1): Label 'l' already defined\n\r"},
        // A routine's labels are its own.
        {"label l;\nprocedure P;\nbegin\n  goto l;\nend;\nbegin\nl:\nend.", "[Error] main.pas(4:3): Unknown label 'l'\n\r"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RunScript(c.Text), c.Expected) << c.Text;
}

} // namespace
} // namespace korvandi
