/*
 * Lets scripts call the core's string lists. A table pairs each script declaration with a lambda
 * that reads the arguments from TNativeArgs, calls the IStrings method and stores the result. A
 * list goes out to scripts through ScriptStrings, which wraps it in a TScriptStrings, and comes
 * back as an argument through ListArgument, which unwraps it. FindInterface hands out the table
 * when asked for the interface's GUID.
 */
#include "script/host/script_strings.h"

#include "platform/exception.h"

namespace korvandi {

namespace {

// The cast is unchecked: it relies on the table being called only with TScriptStrings objects,
// whose FindInterface hands it out.
IStrings& Self(TNativeObject& iObject) {
    return static_cast<TScriptStrings&>(iObject).Strings();
}

// A list argument: nil stays null; an object that is no list of ours cannot be read.
IStrings* ListArgument(TNativeArgs& ioArgs, size_t iIndex) {
    TNativeObject* object = ioArgs.Object(iIndex);
    if (!object) return nullptr;
    // An argument can be any native object, so unlike in Self the type is tested here: only a
    // TScriptStrings has a core list to unwrap.
    auto* strings = dynamic_cast<TScriptStrings*>(object);
    if (!strings) throw Exception("The string list was not made by this program");
    return &strings->Strings();
}

// The index goes on to the list as the script gave it, with no range check here.
int Index(TNativeArgs& ioArgs, size_t i) {
    return static_cast<int>(ioArgs.Int(i));
}

} // namespace

const TScriptMethodTable& TScriptStrings::Table() {
    using A = TNativeArgs;
    using O = TNativeObject;
    // Built at the first call and shared by all lists afterwards. The order of the entries is the
    // interface's slot order, so an entry must not be moved or put in between. Argument numbers
    // count from 0 in the order of the declaration: in SetItem 0 is the index and 1 the value.
    static const TScriptMethodTable table(
        "{A6212977-E9D0-4D30-BB9F-A4EDDD956125}",
        {
            {"Function GetCount : integer", [](O& s, A& a) { a.ResultInt(Self(s).GetCount()); }},
            {"Function GetItem( iIndex : integer) : string", [](O& s, A& a) { a.ResultStr(Self(s).GetItem(Index(a, 0))); }},
            {"Procedure SetItem( iIndex : integer; iValue : string)",
             [](O& s, A& a) { Self(s).SetItem(Index(a, 0), a.Str(1)); }},
            {"Procedure Delete( iIndex : integer)", [](O& s, A& a) { Self(s).Delete(Index(a, 0)); }},
            {"Procedure Clear", [](O& s, A&) { Self(s).Clear(); }},
            {"Procedure Assign( iValue : IStrings)", [](O& s, A& a) { Self(s).Assign(ListArgument(a, 0)); }},
            {"Procedure Add( iValue : string)", [](O& s, A& a) { Self(s).Add(a.Str(0)); }},
            {"Procedure AddObject( iValue : string; iData : cardinal)",
             [](O& s, A& a) { Self(s).AddObject(a.Str(0), static_cast<uint32_t>(a.Int(1))); }},
            {"Procedure AddStrings( iValues : IStrings)", [](O& s, A& a) { Self(s).AddStrings(ListArgument(a, 0)); }},
            {"Procedure Insert( iIndex : integer; iValue : string)",
             [](O& s, A& a) { Self(s).Insert(Index(a, 0), a.Str(1)); }},
            {"Function GetValue( iKey : string) : string", [](O& s, A& a) { a.ResultStr(Self(s).GetValue(a.Str(0))); }},
            {"Procedure SetValue( iKey : string; iValue : string)",
             [](O& s, A& a) { Self(s).SetValue(a.Str(0), a.Str(1)); }},
            {"Function GetValueFromIndex( iIndex : integer) : string",
             [](O& s, A& a) { a.ResultStr(Self(s).GetValueFromIndex(Index(a, 0))); }},
            {"Function GetName( iIndex : integer) : string", [](O& s, A& a) { a.ResultStr(Self(s).GetName(Index(a, 0))); }},
            {"Function IndexOf( iValue : string) : integer", [](O& s, A& a) { a.ResultInt(Self(s).IndexOf(a.Str(0))); }},
            {"Function IndexOfName( iValue : string) : integer",
             [](O& s, A& a) { a.ResultInt(Self(s).IndexOfName(a.Str(0))); }},
            {"Function GetSorted : boolean", [](O& s, A& a) { a.ResultBool(Self(s).GetSorted()); }},
            {"Procedure SetSorted( iValue : boolean)", [](O& s, A& a) { Self(s).SetSorted(a.Bool(0)); }},
            {"Function Clone : IStrings", [](O& s, A& a) { a.ResultObject(ScriptStrings(Self(s).Clone())); }},
            {"Function GetText : string", [](O& s, A& a) { a.ResultStr(Self(s).GetText()); }},
            {"Procedure SetText( iValue : string)", [](O& s, A& a) { Self(s).SetText(a.Str(0)); }},
            {"Function GetCommaText : string", [](O& s, A& a) { a.ResultStr(Self(s).GetCommaText()); }},
            {"Procedure SetCommaText( iValue : string)", [](O& s, A& a) { Self(s).SetCommaText(a.Str(0)); }},
            {"Function GetData( iIndex : integer) : cardinal", [](O& s, A& a) { a.ResultInt(Self(s).GetData(Index(a, 0))); }},
            {"Procedure LoadFromFile( iFilename : string)", [](O& s, A& a) { Self(s).LoadFromFile(a.Str(0)); }},
            {"Procedure SaveToFile( iFilename : string)", [](O& s, A& a) { Self(s).SaveToFile(a.Str(0)); }},
            {"Procedure BeginRead", [](O& s, A&) { Self(s).BeginRead(); }},
            {"Procedure EndRead", [](O& s, A&) { Self(s).EndRead(); }},
            {"Function BeginWrite : boolean", [](O& s, A& a) { a.ResultBool(Self(s).BeginWrite()); }},
            {"Procedure EndWrite", [](O& s, A&) { Self(s).EndWrite(); }},
        });
    return table;
}

const TScriptMethodTable* TScriptStrings::FindInterface(const std::string& iGuid) const {
    // Null tells the caller that the object does not support the interface asked for.
    return iGuid == Table().Guid() ? &Table() : nullptr;
}

TNativeRef ScriptStrings(TRef<IStrings> iStrings) {
    // A null list becomes nil and gets no wrapper, so Strings() can dereference its list without a
    // test. The result of Clone passes through here too.
    return iStrings ? TNativeRef(new TScriptStrings(std::move(iStrings))) : TNativeRef();
}

} // namespace korvandi
