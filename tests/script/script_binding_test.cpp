/*
 * Checks the bindings generated from a declaration file by running scripts against native objects
 * and comparing what both sides saw. TTestFunctions supplies the global functions and one shared
 * TTestAll, TTestImport declares them to the engine and collects the WriteLn output, and the
 * fixture's Run builds a host, compiles and executes. A script call goes through the table that
 * FindInterface returns for a GUID to the native member of the same name. Two further groups need
 * no host: the generator's refusals of bad declarations, and the cache of parsed declarations
 * shared by threads.
 */
#include <gtest/gtest.h>

#include "core/base/guid.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include <thread>

#include "script/bindgen/script_bindgen.h"
#include "script/script_declaration_cache.h"
#include "script/host/script_host.h"
#include "script_bindings/TestAll.h"
#include "support/null_instance.h"

namespace korvandi {

// The enum stands outside the unnamed namespace because EnumCount has to be specialised in a
// namespace that encloses the template.
enum class TTestColor { tcRed, tcGreen, tcBlue };
// The count must follow the enum; NextColor below wraps at the same 3.
template <>
inline constexpr int EnumCount<TTestColor> = 3;

namespace {

using TTestColors = TSet<TTestColor, 8>;

// The native side of the script's record of the same name; its text field makes the record more
// than plain numbers to copy.
struct TTestPoint {
    int X = 0;
    int Y = 0;
    std::string Name;
};

// Answers for ITestItem alone, so a cast of it to ITestNode in a script ends in "Interface not
// supported".
class TTestItem final : public TNativeObject {
public:
    explicit TTestItem(std::string iName) : Name(std::move(iName)) {}
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override
    {
        return iGuid == bindings::TestAll::ITestItemGuid ? &bindings::TestAll::ITestItemTable<TTestItem>() : nullptr;
    }
    std::string GetName() { return Name; }
    std::string Name;
};

// Keeps what it is given; every getter answers the last value set.
class TTestAll final : public TNativeObject {
public:
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override
    {
        using namespace bindings::TestAll;
        // One object serves two interfaces, each with a table instantiated for this class; an
        // unknown GUID gives null.
        if (iGuid == ITestAllGuid)
            return &ITestAllTable<TTestAll>();
        return iGuid == ITestNamedGuid ? &ITestNamedTable<TTestAll>() : nullptr;
    }

    int GetInteger() { return Integer; }
    void SetInteger(int iValue) { Integer = iValue; }
    int64_t GetInt64() { return Int64; }
    void SetInt64(int64_t iValue) { Int64 = iValue; }
    double GetDouble() { return Double; }
    void SetDouble(double iValue) { Double = iValue; }
    bool GetBoolean() { return Boolean; }
    void SetBoolean(bool iValue) { Boolean = iValue; }
    std::string GetText() { return Text; }
    void SetText(const std::string& iValue) { Text = iValue; }
    std::u16string GetWide() { return Wide; }
    void SetWide(const std::u16string& iValue) { Wide = iValue; }
    char GetChar() { return Char; }
    void SetChar(char iValue) { Char = iValue; }
    TTestColor GetColor() { return Color; }
    void SetColor(TTestColor iValue) { Color = iValue; }
    TTestColors GetColors() { return Colors; }
    void SetColors(TTestColors iValue) { Colors = iValue; }
    // No setter feeds Bytes, so the set stays empty and the script's test "5 in O.GetBytes" is
    // false.
    std::bitset<256> GetBytes() { return Bytes; }
    std::array<int, 3> GetTriple() { return Triple; }
    void SetTriple(const std::array<int, 3>& iValue) { Triple = iValue; }
    // Ints is not filled either, which checks that an empty dynamic array comes back with length
    // 0.
    std::vector<int> GetInts() { return Ints; }
    int64_t SumOpen(const std::vector<int>& iValues)
    {
        // The sum is 64 bits wide, so adding large 32-bit values does not overflow.
        int64_t sum = 0;
        for (int value : iValues)
            sum += value;
        return sum;
    }
    // Changes the elements in place; the script must find them in its own array afterwards: 1, 2,
    // 3 become 2, 4, 6, and SumOpen then gives 12.
    void DoubleOpen(std::vector<int>& ioValues)
    {
        for (int& value : ioValues)
            value *= 2;
    }
    TTestPoint GetPoint() { return Point; }
    void SetPoint(const TTestPoint& iValue) { Point = iValue; }
    // The first element is the point last set and the second is fixed, so the script can check
    // both the order and the length of an array of records.
    std::vector<TTestPoint> GetPoints() { return {Point, {7, 8, "second"}}; }
    TNativeRef GetItem() { return Item; }
    void SetItem(const TNativeRef& iValue) { Item = iValue; }
    TVariantRef GetVariant() { return Variant; }
    void SetVariant(const TVariantRef& iValue) { Variant = iValue; }
    TGUID GetGuid() { return Guid; }
    void SetGuid(const TGUID& iValue) { Guid = iValue; }
    void Swap(int& ioA, int& ioB) { std::swap(ioA, ioB); }
    void Split(const std::string& iText, std::string& oHead, std::string& oRest)
    {
        // Only the first blank splits: "head and rest" gives "head" and "and rest". Without a
        // blank, substr takes the whole text as the head and the rest is empty.
        size_t blank = iText.find(' ');
        oHead = iText.substr(0, blank);
        oRest = blank == std::string::npos ? std::string() : iText.substr(blank + 1);
    }
    // Wraps round at the end: tcBlue is 2, and (2 + 1) % 3 gives 0, which is tcRed.
    void NextColor(TTestColor& ioColor) { ioColor = TTestColor((int(ioColor) + 1) % 3); }
    void AddColor(TTestColors& ioColors, TTestColor iColor) { ioColors.Include(iColor); }
    void MovePoint(TTestPoint& ioPoint, int iDX, int iDY)
    {
        ioPoint.X += iDX;
        ioPoint.Y += iDY;
    }
    // Makes the caller's array longer, so the script has to get back the new length as well as the
    // values.
    void AppendInt(std::vector<int>& ioValues, int iValue) { ioValues.push_back(iValue); }
    // Takes seven parameters of different kinds in one call, so a value put in the wrong place or
    // converted wrongly shows in the text. std::to_string writes 0.5 as 0.500000, and the wide
    // character 'W' appears as its code 87.
    std::string Describe(int iI, uint16_t iW, float iD, bool iB, const std::string& iS, char16_t iC, TTestColor iE)
    {
        return std::to_string(iI) + "/" + std::to_string(iW) + "/" + std::to_string(iD) + "/" + (iB ? "T" : "F") + "/" + iS + "/" +
               std::to_string(int(iC)) + "/" + std::to_string(int(iE));
    }

    // The slot order of the native interfaces: ITestNamed's own methods, then ITestAll's.

    int Integer = 0;
    int64_t Int64 = 0;
    double Double = 0;
    bool Boolean = false;
    std::string Text;
    std::u16string Wide;
    char Char = ' ';
    TTestColor Color = TTestColor::tcRed;
    TTestColors Colors;
    std::bitset<256> Bytes;
    std::array<int, 3> Triple{};
    std::vector<int> Ints;
    TTestPoint Point;
    // The reference keeps the item made by the script alive after the run, when the test reads its
    // name.
    TNativeRef Item;
    TVariantRef Variant;
    TGUID Guid{};
};

// Writes each value by its kind, so the text shows how the script's constants were classified and
// not only what they hold.
std::string JoinValues(const std::string& iSeparator, const std::vector<TConstArg>& iValues)
{
    std::string text;
    for (const TConstArg& value : iValues) {
        // An empty text marks the first value. This works because each kind writes at least one
        // character; even an empty string adds its "(s)".
        text += text.empty() ? "" : iSeparator;
        switch (value.Kind) {
        case TConstArg::Integer: text += std::to_string(value.I); break;
        case TConstArg::Float: text += std::to_string(value.D); break;
        // A Boolean travels in the integer field I.
        case TConstArg::Boolean: text += value.I ? "True" : "False"; break;
        // Characters and strings both arrive in S. The suffix tells them apart: 'c' becomes c(c)
        // and 'three' becomes three(s).
        default: text += value.S + "(" + (value.Kind == TConstArg::Char ? "c" : "s") + ")"; break;
        }
    }
    return text;
}

// A node of a tree, known to scripts as ITestNode and as its ancestor ITestItem.
class TTestNode final : public TNativeObject {
public:
    // The node holds a reference to its tree, so a script can go from a node back to the tree and
    // ask it for a root again.
    TTestNode(TNativeRef iTree, int iDepth) : fTree(std::move(iTree)), fDepth(iDepth) {}
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override
    {
        using namespace bindings::TestAll;
        if (iGuid == ITestNodeGuid)
            return &ITestNodeTable<TTestNode>();
        // Answering for the ancestor's GUID too lets a script use a node as an ITestItem and cast
        // it back with "as".
        return iGuid == ITestItemGuid ? &ITestItemTable<TTestNode>() : nullptr;
    }
    std::string GetName() { return "node" + std::to_string(fDepth); }
    TNativeRef GetTree() { return fTree; }
    int GetDepth() { return fDepth; }

private:
    TNativeRef fTree;
    int fDepth;
};

// Calls the script's procedure for each of its two children; hands out a
// pointer to its buffer and reads only through a pointer it handed out.
class TTestTree final : public TNativeObject {
public:
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override
    {
        return iGuid == bindings::TestAll::ITestTreeGuid ? &bindings::TestAll::ITestTreeTable<TTestTree>() : nullptr;
    }
    // Each call makes a new node of depth 1 that refers to this tree.
    TNativeRef GetRoot() { return TNativeRef(new TTestNode(TNativeRef(this), 1)); }
    int Visit(const TScriptProcedure& iProc, const std::string& iPrefix)
    {
        // The two cells stand for the procedure's parameters, the name and the var count. They are
        // made once for each visit and reused for both children, so the count the script adds to
        // carries over: 0, 10, 20.
        std::vector<TCell> args(2);
        for (const char* child : {"a", "b"}) {
            // The name is written anew before each call; the count's cell is left as the script
            // set it.
            SetCellString(args[0], iPrefix + child);
            iProc.Call(args);
        }
        return int(args[1].I);
    }
    // The pointer leads into fBuffer, which no method changes, so it stays valid as long as the
    // tree lives.
    void* GetBuffer() { return fBuffer.data(); }
    std::string BufferText(void* iBuffer, int iCount)
    {
        // A nil pointer from the script is allowed and gives an empty text.
        if (!iBuffer)
            return {};
        // The pointer is only compared, and the text is read from fBuffer itself, so one from
        // another tree raises a script exception before anything is read.
        if (iBuffer != fBuffer.data())
            ThrowScript(StandardClasses().Exception, "Not a buffer of this tree");
        // The count is held between 0 and the buffer's 13 characters: 8 gives "buffered", and a
        // negative count gives an empty text.
        return fBuffer.substr(0, size_t(std::clamp(iCount, 0, int(fBuffer.size()))));
    }
    std::string Join(const std::string& iSeparator, const std::vector<TConstArg>& iValues) { return JoinValues(iSeparator, iValues); }

private:
    std::string fBuffer = "buffered text";
};

// The global functions of the declaration file, bound to this object's members.
struct TTestFunctions {
    // One object serves all calls of TestObject, so values a script sets remain for its later
    // calls and for the test to inspect.
    TNativeRef Object{new TTestAll};
    // The cast holds as long as Object refers to the TTestAll made above; no code here replaces
    // it.
    TTestAll& All() { return *static_cast<TTestAll*>(Object.Get()); }
    TNativeRef TestObject() { return Object; }
    TNativeRef TestItem(const std::string& iName) { return TNativeRef(new TTestItem(iName)); }
    TNativeRef TestTree() { return TNativeRef(new TTestTree); }
    static std::string JoinAll(const std::vector<TConstArg>& iValues) { return JoinValues(" ", iValues); }
};

// The fixture keeps a plain pointer to this import to read its results, while the host owns it.
class TTestImport final : public TScriptImportPlugin {
public:
    explicit TTestImport(TTestFunctions& iFunctions) : fFunctions(iFunctions) {}
    std::string GetName() const override { return "TPSImport_TestAll"; }
    void CompileImport(TScriptEngine& ioEngine) override
    {
        // Declare binds the script's global functions to the members of fFunctions, so that object
        // has to outlive the host.
        Declared = bindings::TestAll::Declare(ioEngine, &fFunctions);
        // The function captures this import and appends to its Output, one line for each call.
        ioEngine.AddFunction("procedure WriteLn(const S: string)", [this](TNativeArgs& a) { Output += a.Str(0) + "\n"; });
    }
    bool Declared = false;
    std::string Output;

private:
    TTestFunctions& fFunctions;
};

// An instance with a factory that holds no plug-ins.
class TBindingInstance final : public test::TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

class ScriptBindingTest : public ::testing::Test {
protected:
    // A host with the test import, compiled and run; it lives as long as the test.
    TKorvandiScript& Run(const std::string& iText)
    {
        // A second Run in the same test replaces the host, and with it the import that fImport
        // pointed to.
        fHost = std::make_unique<TKorvandiScript>(fInstance);
        TKorvandiScript* host = fHost.get();
        auto import = std::make_unique<TTestImport>(fFunctions);
        // The pointer is taken before the move, which leaves the local one empty.
        fImport = import.get();
        host->AddImportPlugin(std::move(import));
        host->SetScript(iText);
        // Both steps raise on failure, so a bad script leaves here with an exception and the check
        // of Declared is not reached.
        host->CompileOrRaise();
        host->ExecuteOrRaise();
        EXPECT_TRUE(fImport->Declared);
        return *host;
    }

    // Declared before fHost and so destroyed after it, since the host's import refers to these
    // functions.
    TTestFunctions fFunctions;
    TRef<TBindingInstance> fInstance = MakeRef<TBindingInstance>();
    std::unique_ptr<TKorvandiScript> fHost;
    TTestImport* fImport = nullptr;
};

TEST_F(ScriptBindingTest, ScriptsPassEveryKindOfValueThroughTheGeneratedTable)
{
    // The script sets a value of each kind and reads it back, then calls the methods with var and
    // out parameters, so conversions are tried in both directions.
    Run(R"(
var O: ITestAll; P: TTestPoint; T: TTestTriple; A, B: Integer; H, R: string; C: TTestColor; S: TTestColors;
    D: TTestInts; G: TTestGuid; Ps: TTestPoints; V: array of Integer;
begin
  O := TestObject;
  O.SetInteger(-7); O.SetInt64(9000000000); O.SetDouble(2.5); O.SetBoolean(True); O.SetText('héllo');
  O.SetWide('wide'); O.SetChar('x'); O.SetColor(tcBlue); O.SetColors([tcRed, tcBlue]);
  T[1] := 1; T[2] := 2; T[3] := 3; O.SetTriple(T);
  P.X := 3; P.Y := 4; P.Name := 'p'; O.SetPoint(P);
  O.SetItem(TestItem('it')); O.SetVariant('var');
  G.D1 := $01020304; G.D2 := 5; G.D3 := 6; G.D4[7] := 255; O.SetGuid(G);
  WriteLn(IntToStr(O.GetInteger) + ' ' + IntToStr(O.GetInt64) + ' ' + FloatToStr(O.GetDouble) + ' ' + O.GetText + ' ' + O.GetWide + ' ' + O.GetChar);
  if O.GetBoolean and (O.GetColor = tcBlue) and (O.GetColors = [tcRed, tcBlue]) and not (5 in O.GetBytes) then WriteLn('flags');
  WriteLn(IntToStr(O.GetTriple[2]) + ' ' + IntToStr(Length(O.GetInts)) + ' ' + O.GetItem.GetName + ' ' + VarToStr(O.GetVariant));
  P := O.GetPoint; Ps := O.GetPoints;
  WriteLn(IntToStr(P.X + P.Y) + P.Name + ' ' + IntToStr(Length(Ps)) + Ps[1].Name + IntToStr(Ps[1].Y));
  G := O.GetGuid; WriteLn(IntToStr(G.D1) + ' ' + IntToStr(G.D3) + ' ' + IntToStr(G.D4[7]));
  A := 1; B := 2; O.Swap(A, B); O.Split('head and rest', H, R);
  C := tcBlue; O.NextColor(C); S := []; O.AddColor(S, tcGreen);
  P.X := 1; P.Y := 1; O.MovePoint(P, 10, 20);
  SetLength(D, 1); D[0] := 5; O.AppendInt(D, 6);
  SetLength(V, 3); V[0] := 1; V[1] := 2; V[2] := 3; O.DoubleOpen(V);
  WriteLn(IntToStr(A) + IntToStr(B) + ' ' + H + '|' + R + ' ' + IntToStr(Ord(C)) + ' ' + IntToStr(Ord(tcGreen in S)) + ' ' +
          IntToStr(P.X) + ',' + IntToStr(P.Y) + ' ' + IntToStr(Length(D)) + IntToStr(D[1]) + ' ' + IntToStr(V[2]) + ' ' + IntToStr(O.SumOpen(V)));
  WriteLn(O.Describe(-1, 300, 0.5, False, 's', 'W', tcGreen));
end.)");
    // Some of the figures: $01020304 is 16909060; "7p" is 3 + 4 and the point's name; "21" is A
    // and B after the swap; "11,21" is the point 1,1 moved by 10 and 20; "26" is the length 2
    // after the append, then the new element 6.
    EXPECT_EQ(fImport->Output, "-7 9000000000 2.5 héllo wide x\n"
                               "flags\n"
                               "2 0 it var\n"
                               "7p 2second8\n"
                               "16909060 6 255\n"
                               "21 head|and rest 0 1 11,21 26 6 12\n"
                               "-1/300/0.500000/F/s/87/1\n");
    // What the script set reached the native object unchanged.
    TTestAll& all = fFunctions.All();
    EXPECT_EQ(all.Wide, u"wide");
    // Bit n stands for the value with ordinal n: tcRed sets bit 0 and tcBlue bit 2.
    EXPECT_EQ(all.Colors.Mask(), 0b101);
    EXPECT_EQ(all.Triple, (std::array<int, 3>{1, 2, 3}));
    // The fields the script left alone are zero. D4[7] is the last byte, so its 255 ends the text
    // as FF.
    EXPECT_EQ(GUIDToString(all.Guid), "{01020304-0005-0006-0000-0000000000FF}");
    // An ASSERT, because the next check dereferences the item.
    ASSERT_TRUE(all.Item);
    EXPECT_EQ(static_cast<TTestItem*>(all.Item.Get())->Name, "it");
}

// The script's main block is empty; the test calls its routines from native code once Run has
// finished.
TEST_F(ScriptBindingTest, NativeCodeCallsScriptRoutinesThatUseTheInterface)
{
    TKorvandiScript& host = Run(R"(
function Store(N: Integer; const S: string): string;
var O: ITestAll;
begin
  O := TestObject;
  O.SetInteger(N);
  O.SetText(S);
  Result := O.GetText + IntToStr(O.GetInteger);
end;
procedure Measure(out Total: Int64);
var V: TTestInts;
begin
  SetLength(V, 2); V[0] := 40; V[1] := 2;
  Total := TestObject.SumOpen(V);
end;
begin
end.)");
    // Covers both directions in one call: the arguments go into the script, which passes them to
    // the native object, reads them back and returns them joined.
    EXPECT_EQ(host.GetProcMethod("Store").Call<std::string>(12, "n="), "n=12");
    EXPECT_EQ(fFunctions.All().Integer, 12);
    int64_t total = 0;
    // An lvalue argument receives the out parameter: 40 + 2 arrives in total as 42.
    host.GetProcMethod("Measure").Call(total);
    EXPECT_EQ(total, 42);
}

TEST_F(ScriptBindingTest, TheImportOfDatesComesFromItsDeclarationFile)
{
    // 2024 is a leap year, so two days after 28 February is 1 March and not 2 March. DecodeDate
    // also returns three Word values through its parameters.
    Run(R"(
var Y, M, D: Word;
begin
  DecodeDate(IncDay(EncodeDate(2024, 2, 28), 2), Y, M, D);
  WriteLn(IntToStr(Y) + '-' + IntToStr(M) + '-' + IntToStr(D) + ' ' + FormatDateTime('yyyy', EncodeDate(1999, 1, 1)));
end.)");
    EXPECT_EQ(fImport->Output, "2024-3-1 1999\n");
}

TEST_F(ScriptBindingTest, ProceduralValuesPointersAndConstArraysReachNativeCodeThroughForwardDeclaredInterfaces)
{
    // The script passes the procedure both as @Count and as plain Count, and both must reach Visit
    // as the same kind of value. It also moves a node between interface types and compares a
    // pointer with nil before using it.
    Run(R"(
var T: ITestTree; N: ITestNode; I: ITestItem; P: Pointer;
procedure Count(const Name: string; var Count: Integer);
begin
  WriteLn(Name);
  Count := Count + 10;
end;
begin
  T := TestTree;
  N := T.GetRoot;
  I := N;
  WriteLn(I.GetName + ' ' + IntToStr(N.GetDepth) + ' ' + IntToStr(N.GetTree.GetRoot.GetDepth) + ' ' + (I as ITestNode).GetName);
  WriteLn(IntToStr(T.Visit(@Count, '>')) + ' ' + IntToStr(T.Visit(Count, '+')));
  P := nil;
  if (P = nil) and not Assigned(P) then P := T.GetBuffer;
  if P <> nil then WriteLn(T.BufferText(P, 8) + '|' + T.BufferText(nil, 3) + '|');
  WriteLn(T.Join(', ', [1, 2.5, 'three', 'c', True, Int64(-4)]) + ' / ' + JoinAll([]) + ' / ' + JoinAll(['x', 7]));
end.)");
    // Each visit starts its count at zero, so both give 20. BufferText of nil leaves nothing
    // between the two bars, and JoinAll([]) leaves nothing between the slashes.
    EXPECT_EQ(fImport->Output, "node1 1 1 node1\n"
                               ">a\n>b\n+a\n+b\n20 20\n"
                               "buffered||\n"
                               "1, 2.500000, three(s), c(c), True, -4 /  / x(c) 7\n");
}

// Bad uses of those kinds: compile messages, and run-time errors at the statement that fails.
TEST_F(ScriptBindingTest, BadProceduralPointerAndConstArrayUsesNameTheirPosition)
{
    // Compile errors give the file, row and column and end in "\n\r"; run-time errors give the row
    // and column of the failing statement and have no such ending. In the first case column 19 is
    // the T of Two, just after the @.
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"procedure Two(A, B: Integer); begin end;\nbegin\n  TestTree.Visit(@Two, '');\nend.",
         "[Error] main(3:19): Incompatible types: 'Two' does not match 'TTestVisit'\n\r"},
        {"var P: Pointer;\nbegin\n  P := 1;\nend.", "[Error] main(3:8): Incompatible types: got 'Integer' expected 'Pointer'\n\r"},
        {"var P: Pointer;\nbegin\n  if P > nil then;\nend.", "[Error] main(3:8): Operator '>' not applicable to 'Pointer' and 'nil'\n\r"},
        {"var N: ITestNode;\nbegin\n  N := TestItem('x');\nend.",
         "[Error] main(3:8): Incompatible types: got 'ITestItem' expected 'ITestNode'\n\r"},
        {"var T: ITestTree;\nbegin\n  T := TestTree;\n  WriteLn(T.BufferText(TestTree.GetBuffer, 1));\nend.",
         "Runtime error: (4,3) Not a buffer of this tree"},
        {"var T: ITestTree;\nbegin\n  T := TestTree;\n  T.Visit(nil, 'x');\nend.", "Runtime error: (4,3) Call of a nil procedural value"},
        {"var I: ITestItem; N: ITestNode;\nbegin\n  I := TestItem('plain');\n  N := I as ITestNode;\nend.",
         "Runtime error: (4,3) Interface not supported"},
    };
    for (const TCase& c : cases) {
        try {
            Run(c.Text);
            ADD_FAILURE() << c.Text << ": no error";
        } catch (const std::exception& error) {
            // Compile and run-time failures are caught alike as std::exception, so the full text
            // is what tells them apart.
            EXPECT_EQ(std::string(error.what()), c.Expected) << c.Text;
        }
    }
}

// The generator's refusals: each names the declaration's file, row and column.
TEST(ScriptBindgen, RejectsMalformedDeclarationsWithTheirPosition)
{
    // Message joins the position and the text the way the check below builds them, with the file
    // name cut to bad.pas.
    struct TCase {
        const char* Text;
        const char* Message;
    };
    const TCase cases[] = {
        {"type\n  I = interface(IUnknown)\n    function F: Integer;\n  end;", "bad.pas:2:3: An interface of a declaration file needs its GUID"},
        {"type I = interface(IUnknown) ['{12]'] end;", "bad.pas:1:6: Invalid GUID '{12]'"},
        {"function F(X: TNoSuchType): Integer;", "bad.pas:1:15: Unknown type 'TNoSuchType'"},
        {"function F(var X): Integer;", "bad.pas:1:12: Untyped parameters cannot be bound"},
        {"function F: Integer;\nbegin end;", "bad.pas:2:1: 'type', 'const', 'procedure' or 'function' expected but 'begin' found"},
        {"type T = (a, b);\n  T = Integer;", "bad.pas:2:3: Duplicate identifier 'T'"},
        {"type S = set of Integer;", "bad.pas:1:17: A set of an enumeration or of Byte expected"},
        {"procedure P(var A: array of const);", "bad.pas:1:20: Values of type 'array of const' reach native code only as value or const parameters"},
        {"type T = procedure(X: Integer);\nfunction F: T;", "bad.pas:2:13: Values of type 'T' reach native code only as value or const parameters"},
        {"type T = procedure(X: Integer);\n  R = record P: T; end;", "bad.pas:2:17: Values of type 'T' reach native code only as value or const parameters"},
        {"type I = interface(IUnknown) ['{0D6E3A51-7B2C-4E98-B1F0-5C4A9D8E7F44}'];\nfunction F: I;",
         "bad.pas:1:6: The interface 'I' is declared forward but never completed"},
        {"type J = interface(IUnknown) ['{0D6E3A51-7B2C-4E98-B1F0-5C4A9D8E7F44}'] end;\n  I = interface(J) ['{1D6E3A51-7B2C-4E98-B1F0-5C4A9D8E7F44}'];",
         "bad.pas:2:3: A forward declaration of an interface has IUnknown as its ancestor; the completion names the real one"},
        {"type I = interface(IUnknown) ['{0D6E3A51-7B2C-4E98-B1F0-5C4A9D8E7F44}'];\n  I = interface(IUnknown) ['{1D6E3A51-7B2C-4E98-B1F0-5C4A9D8E7F44}'] end;",
         "bad.pas:2:3: Duplicate identifier 'I'"},
        {"type I = interface(IMissing) ['{0D6E3A51-7B2C-4E98-B1F0-5C4A9D8E7F44}'] end;", "bad.pas:1:6: The ancestor 'imissing' is not declared before"},
        {"type A = (x, y);\n  B = (y, z);", "bad.pas:2:3: The declaration does not compile: (y, z)"},
        {"type I = interface(IUnknown) ['{0D6E3A51-7B2C-4E98-B1F0-5C4A9D8E7F44}']\n  function GetX: Integer;\n  property X: string read GetX;\nend;",
         "bad.pas:3:3: The declaration does not compile: property X: string read GetX;"},
    };
    for (const TCase& c : cases) {
        try {
            // The result is of no interest: a return at all means that the declaration was wrongly
            // accepted.
            GenerateScriptBindings("dir/bad.pas", c.Text, "Bad");
            ADD_FAILURE() << c.Text << ": accepted";
        } catch (const TScriptSyntaxError& error) {
            // Keeps what follows the last slash, so "dir/bad.pas" becomes "bad.pas". Without a
            // slash, npos + 1 is 0 and the whole name stays.
            std::string where = error.Pos.File.substr(error.Pos.File.find_last_of('/') + 1) + ":" + std::to_string(error.Pos.Row) + ":" +
                                std::to_string(error.Pos.Col) + ": ";
            EXPECT_EQ(where + error.Text, c.Message) << c.Text;
        }
    }
}

// Hosts on several threads declaring the same texts share one parsed tree;
// a text that does not parse fails every time.
TEST(ScriptDeclarationCache, EachTextIsParsedOncePerProcessFromAnyThread)
{
    const std::string text = "function CachedOnce(const S: string; var N: Int64): Boolean;";
    // Each thread writes only its own element and the vector does not grow, so no lock is needed;
    // the joins below come before the first read.
    std::vector<const TAst*> trees(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < trees.size(); ++i)
        threads.emplace_back([&, i] { trees[i] = ParsedRoutineHeader(text).get(); });
    for (std::thread& thread : threads)
        thread.join();
    // Equal addresses show that the threads got one shared tree and not equal copies. Only bare
    // pointers are kept here, so the checks rely on the cache to hold the tree after the threads
    // have ended.
    for (const TAst* tree : trees)
        EXPECT_EQ(tree, trees[0]);
    EXPECT_EQ(trees[0]->OrigName, "CachedOnce");
    EXPECT_EQ(ParsedTypeText("array of TCachedOnce").get(), ParsedTypeText("array of TCachedOnce").get());
    // The second round shows that a failed parse leaves nothing behind that a later call would
    // take for a tree.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(ParsedRoutineHeader("function (;"), TScriptSyntaxError);
}

} // namespace
} // namespace korvandi
