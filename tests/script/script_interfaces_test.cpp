/*
 * Lets scripts work on native objects through interfaces and checks calls, casts by GUID,
 * properties, reference counts, callbacks and error texts. A native object answers for a GUID with
 * a table of methods, while DeclareItems describes the same interfaces to the engine. The two must
 * agree slot by slot, which is why both are built from one list. Most tests feed small scripts to
 * RunWithItems or CompileErrors and compare the text that comes back, and a global count of live
 * items shows whether all references were given back.
 */
#include <gtest/gtest.h>

#include "core/base/text.h"
#include "script/script_engine.h"
#include "script/script_interfaces.h"
#include "script_run.h"

namespace korvandi {
namespace {

const char* const kItemGuid = "{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}";
const char* const kFileGuid = "{25b41388-72a2-41ce-a08c-6d976d3adf62}"; // any letter case
// Used for IItemSource, which no native object here answers for.
const char* const kOtherGuid = "{CF882EA3-2608-46F9-9B0C-BA0FF86F97D2}";

// Counts the TItem objects alive. It must be back at 0 after a test's scripts, or a reference was
// leaked.
int gAlive = 0;

// A playlist item as native code offers it: IItem, and IFileItem when it has a file name.
class TItem : public TNativeObject {
public:
    explicit TItem(std::string iTitle, std::string iFile = {}) : Title(std::move(iTitle)), File(std::move(iFile)) { ++gAlive; }
    ~TItem() override { --gAlive; }
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string Title;
    std::string File;
    // A counted reference, so an item keeps the one behind it alive, and releasing the head of a
    // chain can release the rest.
    TNativeRef Next;
};

// The cast is unchecked, so the methods below may only run on a TItem. A TSwapped is none: its
// table has to be refused before any of its methods is called.
TItem& Self(TNativeObject& iObject) { return static_cast<TItem&>(iObject); }

// The order of this list is the order of the slots, and it feeds both the native tables and the
// declarations in DeclareItems. Moving an entry moves it on both sides; a new one should go to the
// end, since scripts may declare only the first few methods.
std::vector<std::pair<std::string, TNativeMethod>> ItemMethods()
{
    return {
        {"function GetTitle: string", [](TNativeObject& s, TNativeArgs& a) { a.ResultStr(Self(s).Title); }},
        {"procedure SetTitle(const iValue: string)", [](TNativeObject& s, TNativeArgs& a) { Self(s).Title = a.Str(0); }},
        {"function GetNext: IItem", [](TNativeObject& s, TNativeArgs& a) { a.ResultObject(Self(s).Next); }},
        {"procedure Split(var oHead: string; out oCount: Integer; iAt: Integer)",
         [](TNativeObject& s, TNativeArgs& a) {
             // Arguments are numbered from 0 in the order declared, var and out ones included, so
             // iAt is 2. For "first" and iAt = 3 the head is "fir" and the count 5. An iAt beyond
             // the end gives the whole title.
             a.SetStr(0, Self(s).Title.substr(0, size_t(a.Int(2))));
             a.SetInt(1, int64_t(Self(s).Title.size()));
         }},
    };
}

const TScriptMethodTable& ItemTable()
{
    // Built once and kept, because FindInterface hands out its address.
    static const TScriptMethodTable table(kItemGuid, ItemMethods());
    return table;
}

const TScriptMethodTable& FileTable()
{
    static const TScriptMethodTable table(kFileGuid, [] {
        // IFileItem descends from IItem, so its table starts with all the slots of IItem and adds
        // its own method after them. This is what lets GetTitle be called through an IFileItem.
        auto methods = ItemMethods();
        methods.emplace_back("function GetFilename: string", [](TNativeObject& s, TNativeArgs& a) { a.ResultStr(Self(s).File); });
        return methods;
    }());
    return table;
}

const TScriptMethodTable* TItem::FindInterface(const std::string& iGuid) const
{
    // Compares with the GUID as the table holds it, not with the constant: kFileGuid is written in
    // lower case, and comparing strings is exact.
    if (iGuid == ItemTable().Guid())
        return &ItemTable();
    // Whether an item is an IFileItem depends on the object and not on its class: without a file
    // name the cast fails.
    if (iGuid == FileTable().Guid() && !File.empty())
        return &FileTable();
    return nullptr;
}

// An object whose table for IItem has its first two methods swapped.
class TSwapped : public TNativeObject {
public:
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override
    {
        static const TScriptMethodTable table(kItemGuid, [] {
            auto methods = ItemMethods();
            // Slot 0 now holds SetTitle where the engine's IItem has GetTitle. A call by position
            // alone would run the wrong method with the wrong arguments, so the engine has to
            // compare the declarations first.
            std::swap(methods[0], methods[1]);
            return methods;
        }());
        return iGuid == table.Guid() ? &table : nullptr;
    }
};

// An engine with the item interfaces declared as an import declares them: a
// forward declaration first, completed after an interface that uses it.
void DeclareItems(TScriptEngine& ioEngine)
{
    // A failing ASSERT leaves only this function; the caller goes on with an engine that is
    // declared in part.
    ASSERT_TRUE(ioEngine.AddInterface("IItem", "IUnknown", kItemGuid));
    ASSERT_TRUE(ioEngine.AddInterface("IItemSource", "IUnknown", kOtherGuid));
    ASSERT_TRUE(ioEngine.AddInterfaceMethod("IItemSource", "function First: IItem"));
    // Repeating the declaration with the same name, parent and GUID completes the forward one.
    // With another GUID it would be refused, as HostDeclarationsAreChecked shows.
    ASSERT_TRUE(ioEngine.AddInterface("IItem", "IUnknown", kItemGuid));
    for (const auto& [declaration, call] : ItemMethods())
        ASSERT_TRUE(ioEngine.AddInterfaceMethod("IItem", declaration));
    // The accessors are looked up by name, so properties come after the methods. They take no slot
    // of their own and do not appear in the native tables.
    ASSERT_TRUE(ioEngine.AddInterfaceProperty("IItem", "property Title: string read GetTitle write SetTitle"));
    ASSERT_TRUE(ioEngine.AddInterfaceProperty("IItem", "property Next: IItem read GetNext"));
    ASSERT_TRUE(ioEngine.AddInterface("IFileItem", "IItem", kFileGuid));
    // Only the method that IFileItem adds is declared; those of IItem come with the parent.
    ASSERT_TRUE(ioEngine.AddInterfaceMethod("IFileItem", "function GetFilename: string"));
    // Has to be known before ForEach is added, whose declaration names it.
    ASSERT_TRUE(ioEngine.AddType("TItemProc", "procedure(const Item: IItem; var Stop: Boolean)"));
    // Each call builds a new chain of two items, so two uses of Root in a script are different
    // objects. The first has no file name and is no IFileItem; the second has one.
    ioEngine.AddFunction("function Root: IItem", [](TNativeArgs& a) {
        auto* first = new TItem("first");
        first->Next = TNativeRef(new TItem("second", "b.mp3"));
        a.ResultObject(TNativeRef(first));
    });
    ioEngine.AddFunction("function NewItem(const Title: string): IItem", [](TNativeArgs& a) { a.ResultObject(TNativeRef(new TItem(a.Str(0)))); });
    ioEngine.AddFunction("function Swapped: IItem", [](TNativeArgs& a) { a.ResultObject(TNativeRef(new TSwapped)); });
    ioEngine.AddFunction("function Alive: Integer", [](TNativeArgs& a) { a.ResultInt(gAlive); });
    // A script's nil arrives as a null object and has to be tested before Self is applied.
    ioEngine.AddFunction("function TitleOf(const Item: IItem): string",
                         [](TNativeArgs& a) { a.ResultStr(a.Object(0) ? Self(*a.Object(0)).Title : "nil"); });
    // Calls the procedure for each item of the chain until it sets Stop.
    ioEngine.AddFunction("procedure ForEach(const First: IItem; Proc: TItemProc)", [](TNativeArgs& a) {
        TScriptProcedure proc = a.Procedure(1);
        // The loop holds a reference of its own to the current item, which keeps it alive while
        // the script's procedure runs. A nil First ends the loop before the first call.
        for (TNativeRef item(static_cast<TItem*>(a.Object(0))); item; item = static_cast<TItem*>(item.Get())->Next) {
            // New cells for every call, so nothing left from one call reaches the next.
            std::vector<TCell> args(2);
            // The type comes from the parameter First, an IItem, which is also what TItemProc
            // declares for its first argument.
            StoreInterface(*a.ArgType(0), item, args[0]);
            proc.Call(args);
            // Stop is a var parameter, so what the script assigned to it is found in the cell
            // after the call.
            if (args[1].I)
                break;
        }
    });
}

// Returns what the script printed, followed by the text of the error that ended it, if any, so one
// expected string covers both. The engine is gone on return, and with it the references its
// variables held.
std::string RunWithItems(const std::string& iDeclarations, const std::string& iBody)
{
    std::string output;
    TScriptEngine engine;
    AddStandardLibrary(engine);
    test::AddWriteLn(engine, output);
    DeclareItems(engine);
    engine.SetScriptFile("main.pas");
    try {
        engine.Compile(iDeclarations + "\nbegin\n" + iBody + "\nend.");
        engine.Execute();
    } catch (const std::exception& error) {
        output += error.what();
    }
    return output;
}

TEST(ScriptInterfaces, NativeObjectsBehindInterfaces)
{
    // IShort declares just the first method of IItem under the same GUID and works, so a script
    // may name fewer methods than the native table has. ForEach is called with @Visit and with
    // plain Visit, as both forms must pass the procedure itself.
    struct TCase {
        const char* Name;
        const char* Declarations;
        const char* Body;
        const char* Expected;
    } cases[] = {
        {"methods and chained calls", "var i: IItem;",
         "i := Root; WriteLn(i.GetTitle + ' ' + Root.GetNext.GetTitle); i.SetTitle('renamed'); WriteLn(i.GetTitle);", "first second\nrenamed\n"},
        {"the last slot with var and out parameters", "var h: string; n: Integer;", "Root.Split(h, n, 3); WriteLn(h + IntToStr(n));", "fir5\n"},
        {"as and is by GUID", "var i: IItem; f: IFileItem;",
         "i := Root.GetNext; f := i as IFileItem; WriteLn(f.GetFilename + ' ' + f.GetTitle);"
         "if (i is IFileItem) and not (Root is IFileItem) and (Root is IUnknown) then WriteLn('is');",
         "b.mp3 second\nis\n"},
        {"nil as an interface is nil", "var i: IItem; f: IFileItem;", "f := i as IFileItem; if f = nil then WriteLn('nil');", "nil\n"},
        {"comparing references", "var a, b: IItem;",
         "a := Root; b := a; if a = b then WriteLn('same'); b := a.GetNext; if a <> b then WriteLn('other');"
         "b := nil; if (b = nil) and Assigned(a) and not Assigned(b) then WriteLn('nil');",
         "same\nother\nnil\n"},
        {"interfaces as parameters", "", "WriteLn(TitleOf(Root.GetNext) + ' ' + TitleOf(nil));", "second nil\n"},
        {"with an interface", "", "with Root do WriteLn(GetTitle + '/' + GetNext.GetTitle);", "first/second\n"},
        {"a script's own declaration of a native interface",
         "type IShort = interface(IUnknown) ['{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}'] function GetTitle: string; end;",
         "WriteLn((Root as IShort).GetTitle);", "first\n"},
        {"script interfaces forward then completed",
         "type IB = interface; IA = interface ['{00000000-0000-0000-0000-0000000000AA}'] function GetB: IB; end;"
         "IB = interface(IA) ['{00000000-0000-0000-0000-0000000000BB}'] procedure Go; end;\n"
         "var b: IB; a: IA;",
         "a := b; if a = nil then WriteLn('ok');", "ok\n"},
        {"a failed cast is a run-time error with position", "",
         "WriteLn('before');\n  WriteLn((Root as IFileItem).GetFilename);", "before\nRuntime error: (4,3) Interface not supported"},
        {"a call on nil is a run-time error with position", "var i: IItem;", "WriteLn('x');\n  i.SetTitle('y');",
         "x\nRuntime error: (4,3) Method 'SetTitle' called on a nil interface"},
        {"a failed cast is catchable", "",
         "try WriteLn((Root as IFileItem).GetFilename); except on E: EIntfCastError do WriteLn('caught ' + E.ClassName); end;",
         "caught EIntfCastError\n"},
        {"a reordered native table is refused at the slot that differs", "", "WriteLn(Swapped.GetTitle);",
         "Runtime error: (3,1) Method 1 of 'IItem' is declared as 'function gettitle():string' but the native object has "
         "'procedure settitle(const string)'"},
        {"a procedural value called back by native code", "var found: string;\n"
                                                           "procedure Visit(const Item: IItem; var Stop: Boolean);\n"
                                                           "begin found := found + Item.GetTitle + ';'; Stop := Item.GetTitle = 'second'; end;",
         "ForEach(Root, @Visit); WriteLn(found); found := ''; ForEach(Root, Visit); WriteLn(found);", "first;second;\nfirst;second;\n"},
        {"an exception in a callback reaches the script", "procedure Boom(const Item: IItem; var Stop: Boolean); begin raise EConvertError.Create('in callback'); end;",
         "try ForEach(Root, @Boom); except on E: EConvertError do WriteLn(E.Message); end;", "in callback\n"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RunWithItems(c.Declarations, c.Body), c.Expected) << c.Name;
    // Holds also for the scripts that ended in an error, so a failed run gives its references back
    // too.
    EXPECT_EQ(gAlive, 0);
}

TEST(ScriptInterfaces, ReferenceCountsKeepObjectsAlive)
{
    // The counts in turn: a and b share one item, so 1; with a cleared b still holds it, "a1";
    // with b cleared 0; inside Local 1 and after it 0, as c goes with the routine; inside "with"
    // the unnamed item is held, "w1", and released at its end, 0.
    EXPECT_EQ(RunWithItems("var a, b: IItem;\nprocedure Local; var c: IItem; begin c := NewItem('c'); WriteLn(IntToStr(Alive)); end;",
                  "a := NewItem('a'); b := a; WriteLn(IntToStr(Alive)); a := nil; WriteLn(b.GetTitle + IntToStr(Alive));"
                  "b := nil; WriteLn(IntToStr(Alive)); Local; WriteLn(IntToStr(Alive));"
                  "with NewItem('w') do WriteLn(GetTitle + IntToStr(Alive)); WriteLn(IntToStr(Alive));"),
              "1\na1\n0\n1\n0\nw1\n0\n");
    EXPECT_EQ(gAlive, 0);
}

// The error text of compiling alone, or an empty string when it succeeds; nothing is executed. The
// text is a whole program here, so positions count from its own first line.
std::string CompileErrors(const std::string& iText)
{
    TScriptEngine engine;
    AddStandardLibrary(engine);
    DeclareItems(engine);
    engine.SetScriptFile("main.pas");
    try {
        engine.Compile(iText);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

TEST(ScriptInterfaces, CompileErrors)
{
    // An unknown member is reported at the dot, column 11 in "begin Root.Play", and a wrong value
    // at its own start, column 12 in "begin f := Root". That assignment fails because going from a
    // parent to a descendant interface needs "as". A forward declaration is an error only if it is
    // never completed.
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"begin Root.Play; end.", "[Error] main.pas(1:11): Unknown method 'Play' of 'IItem'\n\r"},
        {"type INoGuid = interface function X: Integer; end;\nbegin if Root is INoGuid then ; end.",
         "[Error] main.pas(2:18): Interface 'INoGuid' has no GUID\n\r"},
        {"type IFwd = interface;\nbegin end.", "[Error] main.pas(1:6): Type 'IFwd' is not yet completely defined\n\r"},
        {"var s: string;\nbegin if s is IItem then ; end.", "[Error] main.pas(2:10): Interface expected: 'is' needs an interface on its left\n\r"},
        {"var f: IFileItem;\nbegin f := Root; end.", "[Error] main.pas(2:12): Incompatible types: got 'IItem' expected 'IFileItem'\n\r"},
        {"type TP = procedure(x: Integer);\nvar p: TP;\nfunction F(x: string): Integer; begin end;\nbegin p := F; end.",
         "[Error] main.pas(4:12): Incompatible types: 'F' does not match 'TP'\n\r"},
        {"var i: Integer;\nbegin with i do ; end.", "[Error] main.pas(2:12): Record or interface expected\n\r"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CompileErrors(c.Text), c.Expected) << c.Text;
}

TEST(ScriptInterfaces, PropertiesCallTheirAccessors)
{
    // A second view of native items: the GUID and first two methods of IItem, with property names
    // of its own. Caption can only be written and Shown only read, though both reach the same
    // title. It takes five lines, which matters for the position expected further down.
    const char* const kWriteOnly = "type IWrite = interface(IUnknown) ['{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}']\n"
                                   "  function GetTitle: string; procedure SetTitle(const iValue: string);\n"
                                   "  property Caption: string write SetTitle; property Shown: string read GetTitle;\n"
                                   "end;\nvar i: IItem; f: IFileItem;";
    // In the first case the right side is read before the write, giving "x" + "first". A property
    // of a nil interface fails under the name of its accessor, SetTitle, since using a property is
    // a call of that method.
    struct TCase {
        const char* Name;
        const char* Declarations;
        const char* Body;
        const char* Expected;
    } cases[] = {
        {"read and write", "var i: IItem;", "i := Root; i.Title := 'x' + i.Title; WriteLn(i.Title + ' ' + i.Next.Title);", "xfirst second\n"},
        {"a chain of reads ends in a write", "var i: IItem;", "i := Root; i.Next.Title := 'n'; WriteLn(i.Next.Title);", "n\n"},
        {"inherited by a descendant", "var f: IFileItem;", "f := Root.Next as IFileItem; f.Title := 'f'; WriteLn(f.Title + f.GetFilename);",
         "fb.mp3\n"},
        {"inside with", "", "with Root do begin Title := 'w'; WriteLn(Title + Next.Title); end;", "wsecond\n"},
        {"a script's own interface with a write-only property", kWriteOnly,
         "i := Root; (i as IWrite).Caption := 'set'; WriteLn(i.Title + (i as IWrite).Shown);", "setset\n"},
        {"a property of a nil interface", "var i: IItem;", "i.Title := 'x';", "Runtime error: (3,1) Method 'SetTitle' called on a nil interface"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RunWithItems(c.Declarations, c.Body), c.Expected) << c.Name;
    EXPECT_EQ(gAlive, 0);

    struct TError {
        const char* Text;
        const char* Expected;
    } errors[] = {
        {"begin Root.Next := nil; end.", "[Error] main.pas(1:11): Property 'Next' cannot be assigned: it is read-only\n\r"},
        {"begin Root.Title := 5; end.", "[Error] main.pas(1:21): Incompatible types: got 'Integer' expected 'string'\n\r"},
        {"type IP = interface ['{00000000-0000-0000-0000-0000000000AA}'] function GetX: Integer;\n property X: string read GetX; end;\nbegin end.",
         "[Error] main.pas(2:26): The read accessor 'GetX' of property 'X' must be a function without parameters that returns 'string'\n\r"},
    };
    for (const TError& e : errors)
        EXPECT_EQ(CompileErrors(e.Text), e.Expected) << e.Text;
    EXPECT_EQ(CompileErrors(std::string(kWriteOnly) + "\nbegin if Length((Root as IWrite).Caption) = 0 then ; end."),
              "[Error] main.pas(6:33): Property 'Caption' cannot be read: it is write-only\n\r");

    // A bare engine is enough, since these calls report a refused declaration by returning false
    // and no script is compiled.
    TScriptEngine engine;
    ASSERT_TRUE(engine.AddInterface("IA", "", "{00000000-0000-0000-0000-000000000001}"));
    ASSERT_TRUE(engine.AddInterfaceMethod("IA", "function GetN: Integer"));
    // The var parameter makes SetN unfit as a write accessor, which has to take the value as a
    // plain or const parameter.
    ASSERT_TRUE(engine.AddInterfaceMethod("IA", "procedure SetN(var Value: Integer)"));
    // LongInt in the property and Integer in its accessor are the same type under two names.
    EXPECT_TRUE(engine.AddInterfaceProperty("IA", "property N: LongInt read GetN"));
    EXPECT_FALSE(engine.AddInterfaceProperty("IA", "property M: Integer read GetN write SetN")) << "a var parameter";
    EXPECT_FALSE(engine.AddInterfaceProperty("IA", "property K: Integer read GetNone")) << "no such method";
    EXPECT_FALSE(engine.AddInterfaceProperty("IA", "property N: Integer read GetN")) << "a second property of that name";
    EXPECT_FALSE(engine.AddInterfaceProperty("IA", "property GetN: Integer read GetN")) << "the name of a method";
    EXPECT_FALSE(engine.AddInterfaceProperty("IA", "property L: Integer")) << "neither read nor write";
}

TEST(ScriptInterfaces, HostDeclarationsAreChecked)
{
    TScriptEngine engine;
    EXPECT_TRUE(engine.AddInterface("IA", "", "{00000000-0000-0000-0000-000000000001}"));
    EXPECT_TRUE(engine.AddInterfaceMethod("IA", "procedure Go"));
    // Names are compared without regard to letter case, and other parameters do not help: there is
    // no overloading.
    EXPECT_FALSE(engine.AddInterfaceMethod("IA", "procedure go(x: Integer)")) << "a second method of the same name";
    // The different GUID is what makes this another interface; the same one would repeat the
    // declaration, as DeclareItems does.
    EXPECT_FALSE(engine.AddInterface("IA", "", "{00000000-0000-0000-0000-000000000002}")) << "another interface of that name";
    EXPECT_FALSE(engine.AddInterface("IB", "INone", "{00000000-0000-0000-0000-000000000003}"));
    EXPECT_FALSE(engine.AddInterface("IC", "", "not a guid"));
    EXPECT_FALSE(engine.AddInterfaceMethod("INone", "procedure Go"));
    EXPECT_FALSE(engine.AddType("TBroken", "array of"));
    // A native table reports a declaration it cannot parse by throwing from its constructor,
    // unlike the engine's Add calls, which return false.
    EXPECT_THROW(TScriptMethodTable("{00000000-0000-0000-0000-000000000001}", {{"procedure (", nullptr}}), Exception);
}

} // namespace
} // namespace korvandi
