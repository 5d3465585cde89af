/*
 * Turns a script declaration file into the text of a C++ header that declares the same types,
 * constants, interfaces and functions to a script engine and checks the C++ side against them at
 * compile time. GenerateScriptBindings parses the imports and then the file, and one TGenerator
 * walks the syntax trees in declaration order. Each declaration is written back as script text,
 * tried on a private engine and, if accepted, appended to the stream of its kind; Run joins the
 * streams. Imports must go in before Run, because they fill the type and interface maps that the
 * file's own declarations look names up in. The first error throws, so no partial header is
 * returned.
 */
#include "script/bindgen/script_bindgen.h"

#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "script/script_engine.h"
#include "script/script_interfaces.h"
#include "script/script_parser.h"
#include "script/script_preprocessor.h"

namespace korvandi {

namespace {

// Being noreturn, it may end a function or lambda that has a result, as in ConstantText and
// Bounds, without a return after it.
[[noreturn]] void Fail(const TScriptPos& iPos, const std::string& iText)
{
    throw TScriptSyntaxError{iPos, iText};
}

// Makes a C++ string literal of a declaration text or message. Only backslashes and double quotes
// get a backslash before them; the single quotes of script strings pass unchanged, so 'a"b'
// becomes "'a\"b'".
std::string Quoted(const std::string& iText)
{
    std::string out = "\"";
    for (char c : iText) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Built into the static_assert messages of the generated header, so that an error met while
// compiling the C++ code points back at the declaration, in the form name:12:5: for row 12, column
// 5.
std::string Where(const TScriptPos& iPos)
{
    return iPos.File + ":" + std::to_string(iPos.Row) + ":" + std::to_string(iPos.Col) + ": ";
}

// --- Declaration texts, written back from the syntax tree --------------------------

std::string ConstantText(const TAst& iExpr)
{
    // Recursive over signs, sets and ranges. A kind with no case, and a unary operator other than
    // minus, leave the switch by break and end in the Fail below it; minus on a name is accepted,
    // as in -Limit.
    switch (iExpr.Kind) {
    case TAstKind::IntLit: return std::to_string(iExpr.Int);
    case TAstKind::Name: return iExpr.OrigName;
    case TAstKind::StrLit: {
        std::string out = "'";
        // A quote inside a script string is written twice, so the text it's comes back as 'it''s'
        // and reads as one string again.
        for (char c : iExpr.Text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }
    case TAstKind::Unary:
        if (iExpr.Name == "-" && iExpr.Kids.size() == 1)
            return "-" + ConstantText(*iExpr.Kids[0]);
        break;
    case TAstKind::SetCons: {
        std::string out = "[";
        for (size_t i = 0; i < iExpr.Kids.size(); ++i)
            out += (i ? ", " : "") + ConstantText(*iExpr.Kids[i]);
        return out + "]";
    }
    case TAstKind::Range: return ConstantText(*iExpr.Kids[0]) + ".." + ConstantText(*iExpr.Kids[1]);
    default: break;
    }
    Fail(iExpr.Pos, "A declaration file takes whole numbers, strings, names and sets of them as constants");
}

std::string TypeText(const TAst& iType);

std::string ParamsText(const TAst& iList)
{
    // A routine without parameters gets no parentheses at all, so its header reads "procedure
    // Stop;".
    if (iList.Kids.empty())
        return {};
    std::string out = "(";
    for (size_t p = 0; p < iList.Kids.size(); ++p) {
        const TAst& param = *iList.Kids[p];
        // Indexed by the low two bits of the parameter's Flag, the same bits SignatureOf casts to
        // TParamMode. This table and the ones in SignatureOf and SlotChecks must keep the same
        // order: value, var, out, const.
        static const char* const kModes[] = {"", "var ", "out ", "const "};
        out += (p ? "; " : "") + std::string(kModes[param.Flag & 3]);
        // One param node holds a whole group of names sharing a mode and a type. Only names after
        // the first get a comma, so a group of A and B with mode 1 gives "var A, B: Integer".
        bool firstName = true;
        for (const auto& kid : param.Kids) {
            if (kid->Kind == TAstKind::Name) {
                out += (firstName ? "" : ", ") + kid->OrigName;
                firstName = false;
            } else if (kid->Flag == 1) {
                out += " = " + ConstantText(*kid);
            } else {
                out += ": " + TypeText(*kid);
            }
        }
    }
    return out + ")";
}

// Names are written from OrigName to keep the declared spelling. The result goes both to the
// private engine and into the generated AddType call or routine header, so a change here alters
// what hosts compile as well as what is checked.
std::string TypeText(const TAst& iType)
{
    switch (iType.Kind) {
    case TAstKind::TypeName: return iType.OrigName;
    case TAstKind::EnumType: {
        std::string out = "(";
        for (size_t i = 0; i < iType.Kids.size(); ++i)
            out += (i ? ", " : "") + iType.Kids[i]->OrigName;
        return out + ")";
    }
    case TAstKind::SetType: return "set of " + TypeText(*iType.Kids[0]);
    case TAstKind::Range: return ConstantText(*iType.Kids[0]) + ".." + ConstantText(*iType.Kids[1]);
    case TAstKind::ArrayType: {
        // Tested before the kids are looked at, since this form is written without an index or an
        // element type.
        if (iType.Flag == kArrayOfConst)
            return "array of const";
        std::string out = "array";
        // The last kid is the element type and those before it are indexes. A single kid gives
        // "array of Integer"; a range and an element give "array[0..3] of Integer".
        if (iType.Kids.size() > 1) {
            out += "[";
            for (size_t i = 0; i + 1 < iType.Kids.size(); ++i)
                out += (i ? ", " : "") + TypeText(*iType.Kids[i]);
            out += "]";
        }
        return out + " of " + TypeText(*iType.Kids.back());
    }
    case TAstKind::RecordType: {
        // Each field node lists its names first and its type last. X and Y of Integer followed by
        // Z of Double become "record X, Y: Integer; Z: Double; end".
        std::string out = "record ";
        for (const auto& field : iType.Kids) {
            for (size_t i = 0; i + 1 < field->Kids.size(); ++i)
                out += (i ? ", " : "") + field->Kids[i]->OrigName;
            out += ": " + TypeText(*field->Kids.back()) + "; ";
        }
        return out + "end";
    }
    case TAstKind::ProcType: {
        bool isFunction = iType.Flag & kRoutineFunction;
        std::string out = std::string(isFunction ? "function" : "procedure") + ParamsText(*iType.Kids[0]);
        if (isFunction)
            out += ": " + TypeText(*iType.Kids[1]);
        return out + ((iType.Flag & kRoutineOfObject) ? " of object" : "");
    }
    // Interface types end here too: Declarations sends named ones to Interface, which never asks
    // for their text.
    default: Fail(iType.Pos, "This type cannot be declared in a declaration file");
    }
}

// The one source of a routine's text: the engine check, the generated declaration and the method
// table entry all use it, so the three agree letter for letter. A function of two integers reads
// "function Add(A, B: Integer): Integer;".
std::string HeaderText(const TAst& iRoutine)
{
    bool isFunction = iRoutine.Flag & kRoutineFunction;
    std::string out = std::string(isFunction ? "function " : "procedure ") + iRoutine.OrigName + ParamsText(*iRoutine.Kids[0]);
    if (isFunction)
        out += ": " + TypeText(*iRoutine.Kids[1]);
    return out + ";";
}

std::string PropertyText(const TAst& iProperty)
{
    std::string out = "property " + iProperty.OrigName + ": " + TypeText(*iProperty.Kids[0]);
    // Kids 1 and 2 are present even when an accessor is not declared; an empty OrigName marks it
    // as absent and leaves out its clause.
    if (!iProperty.Kids[1]->OrigName.empty())
        out += " read " + iProperty.Kids[1]->OrigName;
    if (!iProperty.Kids[2]->OrigName.empty())
        out += " write " + iProperty.Kids[2]->OrigName;
    return out + ";";
}

// --- The generator -------------------------------------------------------------------

// What the generated code knows of a type.
struct TTypeInfo {
    std::string Binding; // the binding:: description; empty when values of the type cannot be bound
    // Procedural values and arrays of const reach native code only as value or const parameters.
    enum { Other, Enumeration, Byte, Interface, ParameterOnly } Kind = Other;
    int64_t Count = 0; // enumerations: the number of values
};

// What later interfaces and the table writer need of a declared interface. Methods holds its own
// methods only, without inherited ones or properties; Table gathers the inherited ones through
// Ancestor.
struct TInterfaceInfo {
    std::string Name;
    // Null when the base is IUnknown or IInterface. Otherwise it points into fInterfaces, where
    // map entries keep their address as others are added.
    const TInterfaceInfo* Ancestor = nullptr;
    // Points into the syntax trees, in slot order, so a tree must outlive every use of the
    // generator that may reach its interfaces.
    std::vector<const TAst*> Methods;
    TScriptPos Pos;
};

// One object builds one header: Import for each import in order, then Run. What it knows of names
// accumulates over all of them, while generated text survives only for the file itself.
class TGenerator {
public:
    TGenerator(std::string iName, std::string iFileName) : fName(std::move(iName)), fFileName(std::move(iFileName))
    {
        // Keys are lower-case because lookups go by a node's Name, not by its OrigName. The kind
        // is passed as an int and cast back, as the enumeration is an unnamed member of TTypeInfo.
        auto add = [this](std::initializer_list<const char*> iNames, std::string iBinding, int iKind = TTypeInfo::Other) {
            for (const char* name : iNames)
                fTypes[name] = TTypeInfo{iBinding, decltype(TTypeInfo::Kind)(iKind)};
        };
        add({"integer", "longint"}, "b::Int<32, true>");
        add({"cardinal", "longword", "dword"}, "b::Int<32, false>");
        add({"int64"}, "b::Int<64, true>");
        // The kind Byte is what lets this type be the base of a set and, with bounds 0 to 255, the
        // index of an array. The other integer types have no such kind.
        add({"byte"}, "b::Int<8, false>", TTypeInfo::Byte);
        add({"shortint"}, "b::Int<8, true>");
        add({"word"}, "b::Int<16, false>");
        add({"smallint"}, "b::Int<16, true>");
        // All these names share one binding, so a C++ method is checked the same way whether the
        // declaration says Double, Currency or TDateTime.
        add({"double", "extended", "real", "currency", "tdatetime", "tdate", "ttime"}, "b::Float<64>");
        add({"single"}, "b::Float<32>");
        add({"boolean"}, "b::Bool");
        add({"char", "ansichar"}, "b::Char");
        add({"widechar"}, "b::WideChar");
        add({"string", "ansistring"}, "b::Str");
        add({"widestring", "unicodestring"}, "b::WideStr");
        add({"variant"}, "b::Variant");
        add({"iunknown", "iinterface"}, "b::Interface", TTypeInfo::Interface);
        add({"pointer"}, "b::Pointer");
    }

    // The declarations of an earlier import: known to the declarations that
    // follow, generated by their own header.
    void Import(const TAst& iFile, const std::string& iName)
    {
        // While this is set, TypeDecl qualifies record field structs with the import's namespace
        // and Interface keeps the interface out of fOwnInterfaces. It must be cleared before the
        // next file is read.
        fImport = iName;
        Declarations(iFile);
        fImport.clear();
        fIncludes << "#include \"script_bindings/" << iName << ".h\"\n";
        // Drops the text the import produced, which would otherwise define its records and tables
        // a second time beside the included header. The types, interfaces, constants and the
        // engine's declarations stay, as later files build on them.
        fRecords.str({});
        fTables.str({});
        fDeclare.str({});
    }

    // Call once, after the imports. The field structs go out before the tables, whose signatures
    // name them, and both before Declare.
    std::string Run(const TAst& iFile)
    {
        Declarations(iFile);
        // A forward declaration left alone would give scripts an interface without methods.
        for (const auto& [name, guid] : fForward)
            Fail(fInterfaces[name].Pos, "The interface '" + fInterfaces[name].Name + "' is declared forward but never completed");
        std::ostringstream out;
        out << "// Generated by korvandi_bindgen from " << fFileName << ". Edit the declaration file, not this one.\n"
            << "#pragma once\n\n#include \"script/script_binding.h\"\n" << fIncludes.str() << "\n"
            << "namespace korvandi::bindings::" << fName << " {\n\nnamespace b = ::korvandi::binding;\n\n"
            << fRecords.str() << fTables.str()
            << "// Declares the types, interfaces and functions of " << fFileName << " in their order. A function\n"
            << "// calls the C++ function of its name: a static member of TImpl, or a member of iSelf.\n"
            << "template <class TImpl = void>\nbool Declare(TScriptEngine& ioEngine, [[maybe_unused]] TImpl* iSelf = nullptr)\n{\n"
            << "    bool ok = true;\n"
            << fDeclare.str() << "    return ok;\n}\n\n} // namespace korvandi::bindings::" << fName << "\n";
        return out.str();
    }

private:
    void Declarations(const TAst& iFile)
    {
        // Order matters: a declaration may use only names already read, and the generated calls
        // repeat this order for the host's engine. After routines and constants are sorted out,
        // what remains is a type declaration whose first kid is the declared type.
        for (const auto& decl : iFile.Kids) {
            if (decl->Kind == TAstKind::Routine)
                Function(*decl);
            else if (decl->Kind == TAstKind::ConstDecl)
                Constant(*decl);
            else if (decl->Kids[0]->Kind == TAstKind::InterfaceType)
                Interface(*decl);
            else
                TypeDecl(*decl);
        }
    }

    void Constant(const TAst& iDecl)
    {
        // The two kids are the type and the value; a constant without a type is refused, because
        // AddConstant is given both as text.
        if (iDecl.Kids.size() != 2)
            Fail(iDecl.Pos, "A constant of a declaration file names its type");
        if (fConstants.count(iDecl.Name) || fTypes.count(iDecl.Name) || fInterfaces.count(iDecl.Name))
            Fail(iDecl.Pos, "Duplicate identifier '" + iDecl.OrigName + "'");
        fConstants.insert(iDecl.Name);
        std::string type = TypeText(*iDecl.Kids[0]);
        std::string value = ConstantText(*iDecl.Kids[1]);
        // A successful check also leaves the constant in fEngine, where the declarations after it
        // can use it.
        Check(fEngine.AddConstant(iDecl.OrigName, type, value), iDecl.Pos, iDecl.OrigName + ": " + type + " = " + value);
        // The call stands before "&& ok", so the host still makes every declaration after one has
        // failed, and Declare returns false if any did.
        fDeclare << "    ok = ioEngine.AddConstant(" << Quoted(iDecl.OrigName) << ", " << Quoted(type) << ", " << Quoted(value) << ") && ok;\n";
    }

    // Checks a declaration the way the host will compile it.
    void Check(bool iCompiles, const TScriptPos& iPos, const std::string& iText)
    {
        // The engine reports a refusal as false; this makes it a TScriptSyntaxError at the
        // declaration, so it shows when the header is generated and not when a host calls Declare.
        if (!iCompiles)
            Fail(iPos, "The declaration does not compile: " + iText);
    }

    // Finds how a type's values cross to C++. iParameter matters only for an array without bounds
    // written directly in a parameter, which becomes an open array; an empty Binding in the result
    // means that values cannot be bound.
    TTypeInfo Info(const TAst& iType, bool iParameter = false)
    {
        switch (iType.Kind) {
        case TAstKind::TypeName: {
            auto found = fTypes.find(iType.Name);
            if (found == fTypes.end())
                Fail(iType.Pos, "Unknown type '" + iType.OrigName + "'");
            // A named type keeps the binding it got when declared, with iParameter false. A
            // parameter of a type named for "array of Integer" is therefore b::DynArray, while the
            // same array written out in the parameter is b::OpenArray.
            return found->second;
        }
        // Three values give b::Enum<3> and a Count of 3, from which Bounds makes the index range 0
        // to 2.
        case TAstKind::EnumType: return {"b::Enum<" + std::to_string(iType.Kids.size()) + ">", TTypeInfo::Enumeration, int64_t(iType.Kids.size())};
        case TAstKind::SetType: {
            TTypeInfo element = Info(*iType.Kids[0]);
            if (element.Kind != TTypeInfo::Enumeration && element.Kind != TTypeInfo::Byte)
                Fail(iType.Kids[0]->Pos, "A set of an enumeration or of Byte expected");
            return {"b::SetOf<" + element.Binding + ">"};
        }
        case TAstKind::ArrayType: {
            if (iType.Flag == kArrayOfConst)
                return {"b::ConstArray", TTypeInfo::ParameterOnly};
            // Elements are bound without a mode, so procedural types are refused as elements, and
            // an inner array is a dynamic one: a parameter "array of array of Integer" becomes
            // b::OpenArray<b::DynArray<b::Int<32, true>>>.
            std::string element = Bindable(*iType.Kids.back());
            if (iType.Kids.size() == 1)
                return {std::string(iParameter ? "b::OpenArray<" : "b::DynArray<") + element + ">"};
            if (iType.Kids.size() != 2)
                Fail(iType.Pos, "An array of a declaration file has one index range");
            // The bounds become template arguments: "array[1..4] of Double" gives
            // b::StaticArray<1, 4, b::Float<64>>.
            auto [low, high] = Bounds(*iType.Kids[0]);
            return {"b::StaticArray<" + std::to_string(low) + ", " + std::to_string(high) + ", " + element + ">"};
        }
        case TAstKind::ProcType: return {"b::Procedure", TTypeInfo::ParameterOnly};
        // A record's binding names a struct generated from the name of its declaration, so a
        // record written in place has nothing to refer to.
        case TAstKind::RecordType:
        case TAstKind::InterfaceType: Fail(iType.Pos, "Declare records and interfaces as named types of their own");
        // A subrange such as 0..100 comes here. It may still be declared as a type, and only a use
        // of its values in a signature, field or element is refused, by Bindable.
        default: return {};
        }
    }

    // The binding of a value of the type; iMode is the parameter's mode, or empty for results, fields and elements.
    std::string Bindable(const TAst& iType, std::optional<TParamMode> iMode = std::nullopt)
    {
        // Having a mode is what marks the type as a parameter's, so any caller binding a parameter
        // must pass one, even for value parameters.
        TTypeInfo info = Info(iType, iMode.has_value());
        if (info.Binding.empty())
            Fail(iType.Pos, "Values of type '" + TypeText(iType) + "' cannot be bound to C++");
        // A procedural type or an array of const is refused as a result, field or element (no
        // mode) and as var or out, where native code would have to hand a value back.
        if (info.Kind == TTypeInfo::ParameterOnly && (!iMode || *iMode == TParamMode::Var || *iMode == TParamMode::Out))
            Fail(iType.Pos, "Values of type '" + TypeText(iType) + "' reach native code only as value or const parameters");
        return info.Binding;
    }

    std::pair<int64_t, int64_t> Bounds(const TAst& iIndex)
    {
        // Takes a literal or a minus directly before one, so -1..1 gives -1 and 1. Named constants
        // are refused, as their values are not kept here.
        auto number = [](const TAst& iExpr) -> int64_t {
            if (iExpr.Kind == TAstKind::IntLit)
                return iExpr.Int;
            if (iExpr.Kind == TAstKind::Unary && iExpr.Name == "-" && iExpr.Kids[0]->Kind == TAstKind::IntLit)
                return -iExpr.Kids[0]->Int;
            Fail(iExpr.Pos, "An array bound of a declaration file is a whole number");
        };
        if (iIndex.Kind == TAstKind::Range) {
            int64_t low = number(*iIndex.Kids[0]), high = number(*iIndex.Kids[1]);
            // Empty ranges are refused and an array has at most 65536 elements: 0..65535 passes
            // with a difference of 65535, 0..65536 does not.
            if (high < low || high - low >= 65536)
                Fail(iIndex.Pos, "Invalid array bounds");
            return {low, high};
        }
        // The index is a type rather than a range, and only the kinds with a known number of
        // values give bounds, starting from 0.
        TTypeInfo info = Info(iIndex);
        if (info.Kind == TTypeInfo::Enumeration)
            return {0, info.Count - 1};
        if (info.Kind == TTypeInfo::Byte)
            return {0, 255};
        Fail(iIndex.Pos, "An array index of a declaration file is a range, an enumeration or Byte");
    }

    // Writes the declared signature as a C++ type, result first. "function F(const A, B: Integer):
    // Double" gives b::Signature<b::Float<64>, ...> with b::Param<TParamMode::Const, b::Int<32,
    // true>> twice.
    std::string SignatureOf(const TAst& iRoutine)
    {
        std::string out = "b::Signature<";
        out += (iRoutine.Flag & kRoutineFunction) ? Bindable(*iRoutine.Kids[1]) : "void";
        for (const auto& param : iRoutine.Kids[0]->Kids) {
            // Gives the number of names in the group and its type, which is null for an untyped
            // parameter.
            auto [names, type] = ParamGroup(*param);
            if (!type)
                Fail(param->Pos, "Untyped parameters cannot be bound");
            static const char* const kModes[] = {"Value", "Var", "Out", "Const"};
            std::string binding = Bindable(*type, TParamMode(param->Flag & 3));
            // One b::Param for each name, not for each group; the indexes that SlotChecks passes
            // to b::ParamFits count the same way.
            for (size_t i = 0; i < names; ++i)
                out += ", b::Param<TParamMode::" + std::string(kModes[param->Flag & 3]) + ", " + binding + ">";
        }
        return out + ">";
    }

    void Declare(const TAst& iDecl)
    {
        // The built-in names have been in fTypes since construction and imports add theirs, so
        // neither can be declared again.
        if (fTypes.count(iDecl.Name) || fInterfaces.count(iDecl.Name))
            Fail(iDecl.Pos, "Duplicate identifier '" + iDecl.OrigName + "'");
    }

    void TypeDecl(const TAst& iDecl)
    {
        Declare(iDecl);
        const TAst& type = *iDecl.Kids[0];
        std::string text = TypeText(type);
        // Info refuses record types, so a record starts with an empty description and gets its
        // binding below, once its fields are counted.
        TTypeInfo info = type.Kind == TAstKind::RecordType ? TTypeInfo{} : Info(type);
        Check(fEngine.AddType(iDecl.OrigName, text), iDecl.Pos, text);
        fDeclare << "    ok = ioEngine.AddType(" << Quoted(iDecl.OrigName) << ", " << Quoted(text) << ") && ok;\n";
        if (type.Kind != TAstKind::RecordType) {
            fTypes[iDecl.Name] = info;
            return;
        }
        // A record: its fields go to the C++ struct's members of the same names.
        std::ostringstream read, write;
        // Counts cells across all groups: X and Y of Integer, then Z of Double, take cells 0, 1
        // and 2. It ends as the number of fields, the second argument of b::Record.
        size_t index = 0;
        for (const auto& field : type.Kids) {
            // Runs before the record itself is in fTypes, so each field type must have been
            // declared earlier and be bindable without a mode.
            std::string binding = Bindable(*field->Kids.back());
            for (size_t i = 0; i + 1 < field->Kids.size(); ++i, ++index) {
                const std::string& name = field->Kids[i]->OrigName;
                read << "        b::Read<" << binding << ">(iCells[" << index << "], oValue." << name << ");\n";
                write << "        b::Write<" << binding << ">(iValue." << name << ", oCells[" << index << "], iType->Fields[" << index
                      << "].Type);\n";
            }
        }
        std::string fields = iDecl.OrigName + "Fields";
        // Inside its own header the struct is found unqualified; for an import the name carries
        // the import's namespace, as the struct is defined in the included header.
        fTypes[iDecl.Name] = {"b::Record<" + (fImport.empty() ? fields : "::korvandi::bindings::" + fImport + "::" + fields) + ", " +
                              std::to_string(index) + ">"};
        // Read and Write are templates over the C++ struct, so the header needs no native type and
        // a missing member shows only where the record is used. The maybe_unused marks serve
        // records without fields, whose bodies are empty.
        fRecords << "// The fields of the record " << iDecl.OrigName << ", in declaration order.\nstruct " << fields << " {\n"
                 << "    template <class T>\n    static void Read([[maybe_unused]] const TCell* iCells, [[maybe_unused]] T& oValue)\n    {\n"
                 << read.str() << "    }\n"
                 << "    template <class T>\n    static void Write([[maybe_unused]] const T& iValue, [[maybe_unused]] TCell* oCells, "
                    "[[maybe_unused]] const TType* iType)\n    {\n"
                 << write.str() << "    }\n};\n\n";
    }

    void Interface(const TAst& iDecl)
    {
        const TAst& type = *iDecl.Kids[0];
        std::string guid = NormalGuid(type.Text);
        // Tested before the normalized form, which is empty for bad text, so that a missing GUID
        // and a malformed one get messages of their own.
        if (type.Text.empty())
            Fail(iDecl.Pos, "An interface of a declaration file needs its GUID");
        if (guid.empty())
            Fail(iDecl.Pos, "Invalid GUID '" + type.Text + "'");
        const TInterfaceInfo* ancestor = nullptr;
        std::string ancestorName = "IUnknown";
        // IUnknown and IInterface have no entry in fInterfaces; for them the ancestor stays null,
        // which ends the chain that Table and Find follow.
        if (!type.Name.empty() && type.Name != "iunknown" && type.Name != "iinterface") {
            auto found = fInterfaces.find(type.Name);
            // An ancestor that is only declared forward is refused too: its methods are not known
            // yet, and the table of the descendant would lack their slots.
            if (found == fInterfaces.end() || fForward.count(type.Name))
                Fail(iDecl.Pos, "The ancestor '" + type.Name + "' is not declared before");
            ancestor = &found->second;
            ancestorName = found->second.Name;
        }
        bool forward = type.Flag == 0;
        if (forward && ancestor)
            Fail(iDecl.Pos, "A forward declaration of an interface has IUnknown as its ancestor; the completion names the real one");
        // A completion must repeat the GUID of the forward declaration. It skips Declare, because
        // the forward declaration already put the name in fTypes and fInterfaces.
        if (fForward.count(iDecl.Name)) {
            if (forward || fForward[iDecl.Name] != guid)
                Fail(iDecl.Pos, "Duplicate identifier '" + iDecl.OrigName + "'");
            fForward.erase(iDecl.Name);
        } else {
            Declare(iDecl);
        }
        // An interface declared forward is added twice, here and in the generated code: first
        // under IUnknown, then under its real ancestor.
        Check(fEngine.AddInterface(iDecl.OrigName, forward ? "IUnknown" : ancestorName, guid), iDecl.Pos, iDecl.OrigName);
        fDeclare << "    ok = ioEngine.AddInterface(" << Quoted(iDecl.OrigName) << ", " << Quoted(forward ? "IUnknown" : ancestorName)
                 << ", " << Quoted(guid) << ") && ok;\n";
        // Set for a forward declaration as well, so that two interfaces can name each other in
        // their methods.
        fTypes[iDecl.Name] = {"b::Interface", TTypeInfo::Interface};
        // The reference stays good while the map grows. A completion overwrites the entry of the
        // forward declaration, and the methods are added through this reference below.
        TInterfaceInfo& info = fInterfaces[iDecl.Name];
        info = {iDecl.OrigName, ancestor, {}, iDecl.Pos};
        // Keeps the original spelling, since Find looks up TInterfaceInfo::Name, which has it too.
        if (fImport.empty())
            fOwnInterfaces.insert(iDecl.OrigName);
        if (forward) {
            fForward[iDecl.Name] = guid;
            return;
        }
        for (const auto& method : type.Kids) {
            if (method->Kind == TAstKind::Property) {
                // A property takes no slot: the accessors it names are methods of the table.
                std::string text = PropertyText(*method);
                Check(fEngine.AddInterfaceProperty(iDecl.OrigName, text), method->Pos, text);
                fDeclare << "    ok = ioEngine.AddInterfaceProperty(" << Quoted(iDecl.OrigName) << ", " << Quoted(text) << ") && ok;\n";
                continue;
            }
            std::string text = HeaderText(*method);
            // Methods reach the engine one by one in declaration order, the order in which Table
            // lays out their slots.
            Check(fEngine.AddInterfaceMethod(iDecl.OrigName, text), method->Pos, text);
            fDeclare << "    ok = ioEngine.AddInterfaceMethod(" << Quoted(iDecl.OrigName) << ", " << Quoted(text) << ") && ok;\n";
            info.Methods.push_back(method.get());
        }
        Table(info, guid);
    }

    // The method table of script objects of class T: every slot of the
    // interface, the ancestors' first, in declaration order. A slot calls
    // the adapter A's method of its name when A has one (a method with logic
    // of its own: a member of T, or a static function that takes the native
    // interface first), else the method of that name of the native interface
    // N (found by T::Native<N>()); each is checked against the declaration.
    void Table(const TInterfaceInfo& iInterface, const std::string& iGuid)
    {
        // Inserting at the front turns the walk from derived to base around: for C derived from B
        // derived from A the chain is A, B, C, and inherited slots come first.
        std::vector<const TInterfaceInfo*> chain;
        for (const TInterfaceInfo* i = &iInterface; i; i = i->Ancestor)
            chain.insert(chain.begin(), i);
        std::ostringstream checks, entries;
        for (const TInterfaceInfo* owner : chain) {
            for (const TAst* methodAst : owner->Methods) {
                const TAst& method = *methodAst;
                const std::string& name = method.OrigName;
                // Built anew for every descendant's table. It also refuses untyped parameters, so
                // SlotChecks below can rely on each group having a type.
                std::string signature = SignatureOf(method);
                std::string where = Where(method.Pos) + "'" + name + "' of " + owner->Name;
                // With the default N, void, the test for a native method is false for any name,
                // and every method must then come from A. The error names the interface that
                // declares the method, not the descendant whose table is being built.
                checks << "    static_assert(requires { &A::" << name << "; } || requires { &N::" << name << "; }, "
                       << Quoted(where + " has no C++ method of that name") << ");\n"
                       << "    if constexpr (requires { &A::" << name << "; }) {\n"
                       << SlotChecks(method, owner->Name, "&A::" + name, signature, "the adapter's method") << "    } else if constexpr (requires { &N::"
                       << name << "; }) {\n"
                       << SlotChecks(method, owner->Name, "&N::" + name, signature, "the native method") << "    }\n";
                // A method that does not fit gets no thunk: the checks above say why, naming the declaration.
                entries << "        {" << Quoted(HeaderText(method)) << ", [] {\n"
                        << "             if constexpr (requires { &A::" << name << "; }) {\n"
                        << "                 if constexpr (b::Binds<&A::" << name << ", " << signature << ">)\n"
                        << "                     return &b::AdapterThunk<T, N, &A::" << name << ", " << signature << ">;\n"
                        << "                 else\n                     return b::TThunk(nullptr);\n"
                        << "             } else if constexpr (requires { &N::" << name << "; }) {\n"
                        << "                 if constexpr (b::Binds<&N::" << name << ", " << signature << ">)\n"
                        << "                     return &b::NativeThunk<T, N, &N::" << name << ", " << signature << ">;\n"
                        << "                 else\n                     return b::TThunk(nullptr);\n"
                        << "             } else {\n                 return b::TThunk(nullptr);\n             }\n"
                        << "         }()},\n";
            }
        }
        const std::string& name = iInterface.Name;
        // The table is a static local of a function template, so each combination of T, N and A
        // has one table, built at the first call and returned by reference.
        fTables << "inline constexpr const char* " << name << "Guid = " << Quoted(iGuid) << ";\n\n"
                << "// The methods of " << name << " for script objects of class T, in slot order: the adapter\n"
                << "// A's method of a name, else the native interface N's.\ntemplate <class T, class N = void, class A = T>\n"
                << "const TScriptMethodTable& " << name << "Table()\n{\n"
                << checks.str() << "    static const TScriptMethodTable table(" << name << "Guid, {\n"
                << entries.str() << "    });\n    return table;\n}\n\n";
        // Comes after the table it refers to; the tables of ancestors in this file are already
        // out, because an ancestor must be complete before its descendant.
        Find(iInterface);
    }

    // The table by GUID of the interface or of one of its ancestors that this
    // file declares (those of other files are answered where their own file is
    // bound), all bound alike; null for any other GUID.
    void Find(const TInterfaceInfo& iInterface)
    {
        std::ostringstream lookups;
        // Goes from the interface to its base and leaves out imported ancestors. For a GUID of one
        // of those the generated function returns null.
        for (const TInterfaceInfo* i = &iInterface; i; i = i->Ancestor)
            if (fOwnInterfaces.count(i->Name))
                lookups << "    if (iGuid == " << i->Name << "Guid)\n        return &" << i->Name << "Table<T, N, A>();\n";
        fTables << "// " << iInterface.Name << " and its ancestors of this file by GUID, for script objects of class T.\n"
                << "template <class T, class N = void, class A = T>\n"
                << "const TScriptMethodTable* " << iInterface.Name << "Find(const std::string& iGuid)\n{\n"
                << lookups.str() << "    return nullptr;\n}\n\n";
    }

    // The checks of the C++ method iMethodRef (iWhose: "the adapter's method"
    // or "the native method") against the declaration of iMethod in the interface
    // iOwner, each naming the declaration's file and line: the number of
    // parameters and whether there is a result, the result's type, and each
    // parameter's type and mode.
    std::string SlotChecks(const TAst& iMethod, const std::string& iOwner, const std::string& iMethodRef, const std::string& iSignature,
                           const std::string& iWhose)
    {
        const std::string of = "'" + iMethod.OrigName + "' of " + iOwner;
        const std::string method = iMethodRef + ", " + iSignature;
        std::ostringstream out;
        // The general check of the shape comes first; the narrower ones after it tell which result
        // or parameter is at fault.
        out << "        static_assert(b::Fits<" << method << ">, "
            << Quoted(Where(iMethod.Pos) + of + ": " + iWhose + " does not fit the declaration") << ");\n";
        if (iMethod.Flag & kRoutineFunction)
            out << "        static_assert(b::ResultFits<" << method << ">, "
                << Quoted(Where(iMethod.Kids[1]->Pos) + of + ": the result of type " + TypeText(*iMethod.Kids[1]) + " does not fit the C++ result of " +
                          iWhose)
                << ");\n";
        // Counts names across groups: for (A, B: Integer; C: Double) the checks use 0, 1 and 2,
        // matching the b::Param entries of SignatureOf.
        size_t index = 0;
        for (const auto& param : iMethod.Kids[0]->Kids) {
            const TAst* type = ParamGroup(*param).second;
            // The kids also include the type, which is skipped; each name has its own position, so
            // the message points at the very parameter.
            for (const auto& kid : param->Kids) {
                if (kid->Kind != TAstKind::Name)
                    continue;
                static const char* const kModes[] = {"", "var ", "out ", "const "};
                out << "        static_assert(b::ParamFits<" << method << ", " << index++ << ">, "
                    << Quoted(Where(kid->Pos) + of + ": the parameter " + kModes[param->Flag & 3] + kid->OrigName + ": " + TypeText(*type) +
                              " does not fit the C++ parameter of " + iWhose)
                    << ");\n";
            }
        }
        return out.str();
    }

    void Function(const TAst& iRoutine)
    {
        std::string text = HeaderText(iRoutine);
        std::string signature = SignatureOf(iRoutine);
        // The engine only has to compile the header here, so it gets an empty function in place of
        // the native one.
        Check(fEngine.AddFunction(text, [](TNativeArgs&) {}), iRoutine.Pos, text);
        const std::string& name = iRoutine.OrigName;
        // With the default TImpl, void, this assertion fails, so a host must name a TImpl as soon
        // as the file declares a function; a file with only types, constants and interfaces can do
        // without.
        fDeclare << "    static_assert(requires { &TImpl::" << name << "; }, "
                 << Quoted(Where(iRoutine.Pos) + "'" + name + "' has no C++ function of that name") << ");\n"
                 << "    ok = b::AddFunction<&TImpl::" << name << ", " << signature << ">(ioEngine, " << Quoted(text) << ", iSelf) && ok;\n";
    }

    std::string fName;
    std::string fFileName;
    std::map<std::string, TTypeInfo> fTypes;
    // Must stay a container whose entries keep their addresses: Ancestor pointers and the
    // reference held in Interface lead into it.
    std::map<std::string, TInterfaceInfo> fInterfaces;
    std::map<std::string, std::string> fForward; // forward-declared interfaces not yet completed -> GUID
    std::set<std::string> fConstants;
    std::set<std::string> fOwnInterfaces; // the interfaces this file declares, not its imports
    std::string fImport; // the name of the import being read, empty for the file itself
    // Kept apart because their parts of the header have a fixed order, whatever the order of
    // declarations, and because Import empties all but fIncludes.
    std::ostringstream fIncludes, fRecords, fTables, fDeclare;
    TScriptEngine fEngine; // compiles every declaration as a host will
};

} // namespace

// Each import may use the declarations of those listed before it, so the order of iImports
// matters. Errors in an import or in the file leave as TScriptSyntaxError.
std::string GenerateScriptBindings(const std::string& iFile, const std::string& iText, const std::string& iName,
                                   const std::vector<TScriptBindingImport>& iImports)
{
    auto parse = [](const std::string& iFileName, const std::string& iFileText) {
        TPreprocessor preprocessor(nullptr);
        TParser parser(preprocessor.Run(iFileName, iFileText));
        return parser.ParseDeclarationFile();
    };
    // Keeps what follows the last slash for the comments of the header. Without a slash,
    // find_last_of gives npos, and adding 1 wraps to 0, so the whole name is kept.
    TGenerator generator(iName, iFile.substr(iFile.find_last_of('/') + 1));
    std::vector<TAstPtr> imports; // the generator refers to their methods until it is done
    for (const TScriptBindingImport& import : iImports) {
        imports.push_back(parse(import.File, import.Text));
        generator.Import(*imports.back(), import.Name);
    }
    // The tree is a temporary that lives until Run has returned, which covers every use of the
    // method pointers into it.
    return generator.Run(*parse(iFile, iText));
}

} // namespace korvandi
