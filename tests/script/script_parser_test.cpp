/*
 * Runs script texts through the preprocessor and the parser and checks what comes out: a count of
 * top-level nodes, an error with its position, or the tree of a routine header. Most tests go
 * through one helper that reduces a parse to a single string. The header test instead drives the
 * parser directly and walks the nodes it returns.
 */
#include <gtest/gtest.h>

#include "script/script_parser.h"
#include "script/script_preprocessor.h"

namespace korvandi {
namespace {

// "ok" with the kinds of the program's top-level children, or the error with its position.
std::string Parse(const std::string& iText)
{
    try {
        // No include reader is passed, since the texts given to this helper contain no include
        // directives.
        TPreprocessor preprocessor(nullptr);
        TParser parser(preprocessor.Run("p.pas", iText));
        TAstPtr program = parser.ParseProgram();
        // Only the number of the program node's direct children is reported; nested statements and
        // expressions do not change it.
        return "ok " + std::to_string(program->Kids.size());
    } catch (const TScriptSyntaxError& error) {
        // Errors from the preprocessor and the parser share one exception type, so both take this
        // path.
        return "(" + std::to_string(error.Pos.Row) + "," + std::to_string(error.Pos.Col) + ") " + error.Text;
    }
}

TEST(ScriptParser, AcceptsTheWholeDialect)
{
    // Only syntax is judged here. The text indexes the Integer result of Twice and passes the
    // constant Name to an out parameter, and the parser accepts both. It also holds empty
    // statements, as after '3..5:' and 'on EConvertError do'.
    const char* text = R"(program Full;
uses SysUtils;
const
  Max = 10; Name = 'x'#13; Mask = $FF; Ratio = 1.5e3; Both = [1, 3..5];
type
  TColour = (Red, Green, Blue);
  TColours = set of TColour;
  TSmall = 1..10;
  TMatrix = array[1..3, 0..2] of Double;
  TList = array of string;
  TPoint = packed record X, Y: Integer; Tag: string end;
  TNotify = procedure(Sender: TObject; const Text: string) of object;
  TCompare = function(A, B: Integer): Integer;
  IBase = interface(IUnknown) ['{62E14A86-ACFD-47B6-A4A7-203C2867E603}'] end;
  IItem = interface(IBase) ['{3E7D1010-5A3B-420D-87B4-AE41B911ECCF}']
    function GetTitle: string;
    procedure SetTitle(const iValue: string);
  end;
var
  A, B: Integer;
  P: TPoint;
function MessageBox(hWnd: Integer; lpText, lpCaption: PChar; uType: Cardinal): Integer;
  external 'MessageBoxA@user32.dll stdcall';
procedure Later(var X: Integer; out Y: string); forward;
function Twice(const N: Integer): Integer;
var T: Integer;
begin
  T := N * 2; Result := T; Twice := T;
end;
procedure Later(var X: Integer; out Y: string);
begin
  Inc(X); Y := IntToStr(X);
end;
begin
  A := -Max + 2 * (3 - 1) div 4 mod 5 shl 1 shr 1;
  if (A > 0) and not (B = 0) or (A in [1..5]) xor True then A := 1 else begin A := 2; end;
  case A of 1, 2: B := 1; 3..5: ; else B := 0; B := 1 end;
  case Name of 'a': ; end;
  for A := 10 downto 1 do if A = 5 then Break else Continue;
  while A < 10 do Inc(A);
  repeat Dec(A); until A = 0;
  with P do X := 1;
  try try Later(A, Name) finally A := 0 end except on E: Exception do raise; on EConvertError do ; else raise Exception.Create('x') end;
  try A := 1 except A := 2 end;
  P.X := Twice(A)[0].Y;
  Exit;
end.)";
    EXPECT_EQ(Parse(text), "ok 23") << "uses, 19 declarations, the main block";
}

TEST(ScriptParser, ErrorsCarryTheirPosition)
{
    // The position is that of the token found in place of the expected one, so a missing ';' after
    // 'x := 1' is reported at the y on the next row. At the end of the text the last token is
    // used: column 7 is where 'end' starts.
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"begin\n  x := ;\nend.", "(2,8) Expression expected but ';' found"},
        {"begin\n  x := 1\n  y := 2;\nend.", "(3,3) ';' expected but 'y' found"},
        {"begin end", "(1,7) '.' expected but end of file found"},
        {"var begin end.", "(1,5) Identifier expected but 'begin' found"},
        {"procedure P; procedure Q; begin end; begin end; begin end.", "(1,14) Nested routines are not supported"},
        {"type T = interface ['x' end; begin end.", "(1,25) ']' expected but 'end' found"},
        {"function F: ; begin end.", "(1,13) Expression expected but ';' found"},
        {"begin if then; end.", "(1,10) Expression expected but 'then' found"},
        {"begin x := 1 .. 2 end.", "(1,14) ';' expected but '..' found"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Parse(c.Text), c.Expected) << c.Text;
}

TEST(ScriptParser, HugeInputIsAnErrorNotAStackOverflow)
{
    // The first parenthesis is at column 12, so column 261 is the 250th: the parser gives up there
    // instead of recursing 100000 levels deep.
    std::string deep = "begin x := " + std::string(100000, '(') + "1" + std::string(100000, ')') + " end.";
    EXPECT_EQ(Parse(deep), "(1,261) Nesting too deep");
    // A long sum has no nesting in its text but is bounded too. The k-th plus sign is at column 11
    // + 2k, which makes column 100013 the 50001st.
    std::string terms = "begin x := 1";
    for (int i = 0; i < 100000; ++i)
        terms += "+1";
    EXPECT_EQ(Parse(terms + " end."), "(1,100013) Expression too complex");
    // Each 'begin ' takes six columns, so the error at 3007 falls on the 502nd block.
    std::string blocks;
    for (int i = 0; i < 100000; ++i)
        blocks += "begin ";
    EXPECT_EQ(Parse(blocks), "(1,3007) Nesting too deep");
}

TEST(ScriptParser, RoutineHeadersByText)
{
    TPreprocessor preprocessor(nullptr);
    TParser parser(preprocessor.Run("d", "Function Foo(A: Integer; var B: string; out C, D: Double): Boolean;"));
    TAstPtr header = parser.ParseRoutineHeader();
    EXPECT_EQ(header->OrigName, "Foo");
    EXPECT_EQ(header->Flag, kRoutineFunction);
    // Names that share a type form one group, so four parameters give three children. The fatal
    // assertion keeps the lines below from indexing groups that do not exist.
    ASSERT_EQ(header->Kids[0]->Kids.size(), 3u);
    EXPECT_EQ(header->Kids[0]->Kids[1]->Flag, int(TParamMode::Var));
    EXPECT_EQ(header->Kids[0]->Kids[2]->Kids.size(), 3u) << "two names and their type";
}

} // namespace
} // namespace korvandi
