// Interfaces: their declarations (by scripts and by the host), native method
// tables and the checks that bind them, method calls, casts and comparisons.

#include "script/script_interfaces.h"

#include "core/base/text.h"
#include "script/script_compiler.h"
#include "script/script_declaration_cache.h"
#include "script/script_parser.h"
#include "script/script_preprocessor.h"

namespace korvandi {

namespace {

// Writes a type as text from its syntax alone, so that declarations of script and host can be
// compared as strings. No alias is resolved here: two names for the same type give two shapes.
std::string TypeShape(const TAst& iType)
{
    switch (iType.Kind) {
    case TAstKind::TypeName: return iType.Name;
    case TAstKind::SetType: return "set of " + TypeShape(*iType.Kids[0]);
    case TAstKind::ArrayType:
        if (iType.Flag == kArrayOfConst)
            return "array of const";
        if (iType.Kids.size() == 1)
            return "array of " + TypeShape(*iType.Kids[0]);
        // The element type is the last kid. The bounds are left out, so arrays of the same element
        // type with different bounds have the same shape.
        return "array[..] of " + TypeShape(*iType.Kids.back());
    default: return "?";
    }
}

// The empty method table that stands for IUnknown. It is static because interface cells keep a
// bare pointer to their table.
const TScriptMethodTable& UnknownTable()
{
    static const TScriptMethodTable table("{00000000-0000-0000-C000-000000000046}", {});
    return table;
}

// Every method of the interface in slot order, the ancestors' first.
std::vector<const TInterfaceMethod*> Slots(const TType& iInterface)
{
    std::vector<const TType*> chain;
    for (const TType* type = &iInterface; type; type = type->Ancestor)
        chain.push_back(type);
    // The chain runs from the interface up to its root, so it is walked backwards. If the
    // ancestors have three methods together, the interface's own first method is slot 3, counted
    // from 0.
    std::vector<const TInterfaceMethod*> slots;
    for (auto type = chain.rbegin(); type != chain.rend(); ++type)
        for (const TInterfaceMethod& method : (*type)->Methods)
            slots.push_back(&method);
    return slots;
}

// Makes sure that slot numbers compiled from the script's declaration reach the right native
// methods. A table that passed is remembered in the interface, so the comparison is done once for
// each pair.
void CheckTable(const TType& iInterface, const TScriptMethodTable& iTable)
{
    // Tables are remembered by serial and not by address, because another table could later be
    // created at the address of a destroyed one.
    for (uint64_t serial : iInterface.CheckedTables)
        if (serial == iTable.Serial())
            return;
    const std::string& name = iInterface.Name;
    if (iTable.Guid() != iInterface.Guid)
        ThrowScript(StandardClasses().EIntfCastError, "The native object answered '" + name + "' with the methods of " + iTable.Guid());
    std::vector<const TInterfaceMethod*> slots = Slots(iInterface);
    const auto& methods = iTable.Methods();
    // The native object may have more methods than the script declares; those at the end are just
    // out of the script's reach.
    if (methods.size() < slots.size())
        ThrowScript(StandardClasses().EIntfCastError, "The native object has " + std::to_string(methods.size()) + " methods of '" + name +
                                                          "', which declares " + std::to_string(slots.size()));
    // Methods are matched by position. The shape contains the method's name, so two methods in
    // swapped order are noticed even if their parameters agree.
    for (size_t i = 0; i < slots.size(); ++i)
        if (methods[i].Shape != slots[i]->Shape)
            ThrowScript(StandardClasses().EIntfCastError, "Method " + std::to_string(i + 1) + " of '" + name + "' is declared as '" +
                                                              slots[i]->Shape + "' but the native object has '" + methods[i].Shape + "'");
    // Reached only after all checks, so a table that does not fit is refused again at each
    // attempt.
    iInterface.CheckedTables.push_back(iTable.Serial());
}

} // namespace

// Brings a GUID into one spelling, with braces and capital letters, so that GUIDs can be compared
// as plain strings. The braces may be missing in iText; anything malformed gives an empty string.
std::string NormalGuid(const std::string& iText)
{
    std::string text = iText;
    if (text.size() == 36)
        text = "{" + text + "}";
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return {};
    for (size_t i = 1; i < 37; ++i) {
        char& c = text[i];
        // With the brace at 0, the groups of 8, 4, 4, 4 and 12 digits put the dashes at 9, 14, 19
        // and 24.
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // The cast matters for bytes above 127: isxdigit is undefined for negative values of a
        // signed char.
        if (dash ? c != '-' : !std::isxdigit(uint8_t(c)))
            return {};
        c = char(std::toupper(uint8_t(c)));
    }
    return text;
}

// Splits a group such as "a, b: Integer" into its number of names, here 2, and its type node. The
// type is null for an untyped parameter; a kid with Flag 1 is not taken for it.
std::pair<size_t, const TAst*> ParamGroup(const TAst& iParam)
{
    const TAst* type = nullptr;
    size_t names = 0;
    for (const auto& kid : iParam.Kids) {
        if (kid->Kind == TAstKind::Name)
            ++names;
        else if (!type && kid->Flag != 1)
            type = kid.get();
    }
    return {names, type};
}

// Describes a header without its parameter names, which may therefore differ between script and
// host. "function F(var a, b: Integer; const d: Double): Boolean" becomes "function f(var
// integer;var integer;const double):boolean".
std::string RoutineShape(const TAst& iHeader)
{
    std::string shape = (iHeader.Flag & kRoutineFunction) ? "function " : "procedure ";
    shape += iHeader.Name + "(";
    bool first = true;
    for (const auto& param : iHeader.Kids[0]->Kids) {
        auto [names, type] = ParamGroup(*param);
        static const char* const kModes[] = {"", "var ", "out ", "const "};
        // Each name gets an entry of its own, so "a, b: Integer" and "a: Integer; b: Integer" have
        // the same shape.
        for (size_t i = 0; i < names; ++i) {
            shape += (first ? "" : ";") + std::string(kModes[param->Flag & 3]) + (type ? TypeShape(*type) : "?");
            first = false;
        }
    }
    shape += ")";
    if (iHeader.Flag & kRoutineFunction)
        shape += ":" + TypeShape(*iHeader.Kids[1]);
    return shape;
}

// Parses the declarations right away, so a mistake in one shows when the host builds the table and
// not at some later cast in a script. The order of iMethods is the slot order, ancestors' methods
// included.
TScriptMethodTable::TScriptMethodTable(const std::string& iGuid, std::vector<std::pair<std::string, TNativeMethod>> iMethods)
    : fGuid(NormalGuid(iGuid))
{
    // One counter for the tables of all threads; serials start at 1 and tell tables apart in
    // CheckTable.
    static std::atomic<uint64_t> serials{0};
    // relaxed: the number only has to be unique; nothing is published with it.
    fSerial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    if (fGuid.empty())
        throw Exception("Invalid GUID '" + iGuid + "'");
    for (auto& [declaration, call] : iMethods) {
        try {
            fMethods.push_back({declaration, RoutineShape(*ParsedRoutineHeader(declaration)), std::move(call)});
        } catch (const TScriptSyntaxError& error) {
            // The caller is host code and has no script position, so the text names the
            // declaration instead.
            throw Exception("Method declaration '" + declaration + "': " + error.Text);
        }
    }
}

// Returns null when the object does not support the interface, but throws when it does and its
// table does not fit the declaration. Callers have to reckon with both.
const TScriptMethodTable* QueryInterface(const TNativeObject& iObject, const TType& iInterface)
{
    // Any native object counts as IUnknown, so it is not asked and there is no method to check.
    if (iInterface.Guid == UnknownTable().Guid())
        return &UnknownTable();
    const TScriptMethodTable* table = iObject.FindInterface(iInterface.Guid);
    if (table)
        CheckTable(iInterface, *table);
    return table;
}

// An interface value has two parts that must be set together: the object in R and, in M, the table
// for exactly this interface type. Nil empties both. On failure oCell keeps its old value, as the
// table is looked up first.
void StoreInterface(const TType& iInterface, TNativeRef iObject, TCell& oCell)
{
    if (!iObject) {
        oCell.R.Reset();
        oCell.M = nullptr;
        return;
    }
    const TScriptMethodTable* table = QueryInterface(*iObject.Get(), iInterface);
    if (!table)
        ThrowScript(StandardClasses().EIntfCastError, "Interface not supported");
    oCell.R = TObjectRef(iObject.Get());
    oCell.M = table;
}

// --- Native side -------------------------------------------------------------------

TNativeObject* TNativeArgs::Object(size_t i) const
{
    if (ArgType(i)->Kind != TTypeKind::Interface)
        ThrowScript(StandardClasses().Exception, "Parameter " + std::to_string(i + 1) + " is no interface");
    // Null for a nil interface. The pointer carries no reference of its own; the argument's cell
    // holds the object, so a callee that keeps it longer must take one.
    return static_cast<TNativeObject*>(fArgs[i]->R.Get());
}

void TNativeArgs::ResultObject(TNativeRef iObject)
{
    if (!fSignature.Result || fSignature.Result->Kind != TTypeKind::Interface)
        ThrowScript(StandardClasses().Exception, "The result is no interface");
    // The object is queried for the declared result type, so one that lacks that interface raises
    // EIntfCastError here and not at the script's first use of it.
    StoreInterface(*fSignature.Result, std::move(iObject), *fResult);
}

TScriptProcedure TNativeArgs::Procedure(size_t i) const
{
    if (ArgType(i)->Kind != TTypeKind::Procedure)
        ThrowScript(StandardClasses().Exception, "Parameter " + std::to_string(i + 1) + " is no procedural value");
    // A nil value is accepted here; it fails only when TScriptProcedure::Call is used on it.
    return TScriptProcedure(fArgs[i]->Routine, fRuntime);
}

// --- Run time ------------------------------------------------------------------------

void TMethodCall::V(TFrame& f, TCell& oCell)
{
    TCell self;
    // self keeps a reference for the whole call, so the object survives even if the method leads
    // to the script's variable being overwritten.
    Self->V(f, self);
    // Has to come before the table is used: a nil interface has none, its M being null.
    if (!self.R)
        ThrowScript(StandardClasses().Exception, "Method '" + Name + "' called on a nil interface");
    const auto& methods = self.M->Methods();
    if (Slot >= methods.size()) // cannot happen after the table's check; kept as the last guard
        ThrowScript(StandardClasses().Exception, "Method '" + Name + "' is not implemented");
    auto* object = static_cast<TNativeObject*>(self.R.Get());
    // Slot counts the ancestors' methods too, in the same order in which CheckTable compared the
    // table.
    const TNativeMethod& method = methods[Slot].Call;
    CallNative(f, Signature, Args, oCell, [&](TNativeArgs& iArgs) { method(*object, iArgs); });
}

// Runs both "is" (Cast false, result in I) and "as" (Cast true, result is the value itself). With
// nil, "is" gives false and "as" gives nil without an error.
void TTypeTest::V(TFrame& f, TCell& oCell)
{
    TCell value;
    A->V(f, value);
    if (Target->Kind == TTypeKind::Class) {
        bool fits = value.R && static_cast<TExceptionObject*>(value.R.Get())->Class->InheritsFrom(Target->Class);
        if (!Cast) {
            oCell.I = fits;
            return;
        }
        if (value.R && !fits)
            ThrowScript(StandardClasses().EInvalidCast, "Invalid class typecast");
        oCell = value;
        return;
    }
    if (!value.R) {
        oCell.R.Reset();
        oCell.I = 0;
        return;
    }
    // Asking may throw even for "is": an object that answers with a table not matching the
    // declaration is an error and not a plain false.
    const TScriptMethodTable* table = QueryInterface(*static_cast<TNativeObject*>(value.R.Get()), *Target);
    if (!Cast) {
        oCell.I = table != nullptr;
        return;
    }
    if (!table)
        ThrowScript(StandardClasses().EIntfCastError, "Interface not supported");
    // The object stays the same; only the table changes, as slots of the old interface type mean
    // nothing in the new one.
    oCell.R = value.R;
    oCell.M = table;
}

// --- Checker -------------------------------------------------------------------------

void TCompiler::DeclareType(const std::string& iLower, TType* iType)
{
    TSymbol symbol{TSymbol::kType};
    symbol.Type = iType;
    // A later type of the same name replaces this entry, while the emplace for value names below
    // leaves an existing entry alone.
    fGlobals[iLower] = symbol;
    // The value names of the host's enumerations are constants of every script.
    if (iType->Kind == TTypeKind::Enum)
        for (size_t i = 0; i < iType->EnumNames.size(); ++i) {
            // The constant's value is the name's position, so the third name is 2.
            TSymbol value{TSymbol::kConst};
            value.Type = iType;
            value.Value.I = int64_t(i);
            fGlobals.emplace(LowerCase(iType->EnumNames[i]), value);
        }
}

// Resolves a type declared by the host. A new type without a name gets iOrigName for use in
// messages; a mere alias keeps the name of the type it stands for, as both share one TType.
TType* TCompiler::HostType(const std::string& iOrigName, const TAst& iType)
{
    if (iType.Kind == TAstKind::InterfaceType)
        Fail(iType.Pos, "Interfaces are declared with their ancestor, GUID and methods");
    TType* type = Type(iType);
    if (iType.Kind != TAstKind::TypeName && type->Name.empty())
        type->Name = iOrigName;
    return type;
}

// Creates an interface type or completes a forward one. Without an ancestor named it descends from
// IUnknown. The methods are added afterwards by the caller.
TType* TCompiler::DeclareInterface(const TScriptPos& iPos, const std::string& iOrigName, const std::string& iAncestor, const std::string& iGuid)
{
    std::string guid;
    // A missing GUID is allowed, though "is" and "as" then refuse the type; one that is given has
    // to be well formed.
    if (!iGuid.empty() && (guid = NormalGuid(iGuid)).empty())
        Fail(iPos, "Invalid GUID '" + iGuid + "'");
    TType* ancestor = fTypes.IUnknown;
    if (!iAncestor.empty()) {
        TSymbol* symbol = Find(LowerCase(iAncestor));
        if (!symbol || symbol->Kind != TSymbol::kType || symbol->Type->Kind != TTypeKind::Interface)
            Fail(iPos, "Interface type expected: '" + iAncestor + "'");
        ancestor = symbol->Type;
        // The ancestor's methods take the first slots, so it must be complete before the
        // descendant's own are numbered.
        if (ancestor->Forward)
            Fail(iPos, "Type '" + ancestor->Name + "' is not yet completely defined");
    }
    std::string lower = LowerCase(iOrigName);
    TSymbol* existing = Find(lower);
    if (existing && existing->Kind == TSymbol::kType && existing->Type->Kind == TTypeKind::Interface && existing->Type != fTypes.IUnknown &&
        existing->Type->Methods.empty() && (existing->Type->Forward || existing->Type->Guid == guid)) {
        // The completion of a forward declaration: references to it stay valid.
        TType* type = existing->Type;
        // Otherwise the ancestor chain would become a ring, and walks along it, such as in Slots,
        // would not end.
        if (ancestor->InheritsFrom(type))
            Fail(iPos, "Interface '" + iOrigName + "' cannot inherit from itself");
        type->Ancestor = ancestor;
        type->Guid = guid;
        type->Forward = false;
        return type;
    }
    TType* type = fTypes.Make(TTypeKind::Interface, iOrigName);
    type->Ancestor = ancestor;
    type->Guid = guid;
    TSymbol symbol{TSymbol::kType};
    symbol.Type = type;
    Declare(iPos, lower, symbol);
    return type;
}

// The method takes the next slot, so the order of these calls must be the order of the native
// table. Names are unique among the interface's own methods and properties together.
void TCompiler::AddInterfaceMethod(TType* ioInterface, const TAst& iHeader)
{
    // A descendant may declare a method of an ancestor's name again: a slot of
    // its own, which calls by that name reach from then on.
    for (const TInterfaceMethod& own : ioInterface->Methods)
        if (own.Name == iHeader.Name)
            Fail(iHeader.Pos, "Duplicate identifier '" + iHeader.OrigName + "'");
    for (const TInterfaceProperty& own : ioInterface->Properties)
        if (own.Name == iHeader.Name)
            Fail(iHeader.Pos, "Duplicate identifier '" + iHeader.OrigName + "'");
    TInterfaceMethod method;
    method.Name = iHeader.Name;
    method.OrigName = iHeader.OrigName;
    method.Signature = CompileSignature(iHeader);
    // The signature serves the compiling of calls, the shape the comparison with native tables.
    method.Shape = RoutineShape(iHeader);
    ioInterface->Methods.push_back(std::move(method));
}

namespace {

// Integer aliases (Integer and LongInt) are one type; other types are the same only by identity.
bool SamePropertyType(const TType* a, const TType* b)
{
    return a == b || (a->Kind == TTypeKind::Integer && b->Kind == TTypeKind::Integer && a->Bits == b->Bits && a->Signed == b->Signed);
}

} // namespace

// A property is another way to write calls of its accessors: it takes no slot and plays no part in
// CheckTable. The accessors are looked up here, so they must be declared before it.
void TCompiler::AddInterfaceProperty(TType* ioInterface, const TAst& iProperty)
{
    for (const TInterfaceMethod& own : ioInterface->Methods)
        if (own.Name == iProperty.Name)
            Fail(iProperty.Pos, "Duplicate identifier '" + iProperty.OrigName + "'");
    for (const TInterfaceProperty& own : ioInterface->Properties)
        if (own.Name == iProperty.Name)
            Fail(iProperty.Pos, "Duplicate identifier '" + iProperty.OrigName + "'");
    TInterfaceProperty property;
    property.Name = iProperty.Name;
    property.OrigName = iProperty.OrigName;
    property.Type = Type(*iProperty.Kids[0]);
    // Accessors are later found through the declaring interface, so a descendant that declares a
    // method of the same name does not redirect the property.
    property.Owner = ioInterface;
    const TAst& read = *iProperty.Kids[1];
    const TAst& write = *iProperty.Kids[2];
    size_t slot;
    if (!read.Name.empty()) {
        const TInterfaceMethod* getter = ioInterface->FindMethod(read.Name, slot);
        if (!getter)
            Fail(read.Pos, "Unknown method '" + read.OrigName + "' of '" + ioInterface->Describe() + "'");
        if (!getter->Signature.Params.empty() || !getter->Signature.Result || !SamePropertyType(getter->Signature.Result, property.Type))
            Fail(read.Pos, "The read accessor '" + getter->OrigName + "' of property '" + property.OrigName +
                               "' must be a function without parameters that returns '" + property.Type->Describe() + "'");
        property.Read = read.Name;
    }
    if (!write.Name.empty()) {
        const TInterfaceMethod* setter = ioInterface->FindMethod(write.Name, slot);
        if (!setter)
            Fail(write.Pos, "Unknown method '" + write.OrigName + "' of '" + ioInterface->Describe() + "'");
        const auto& params = setter->Signature.Params;
        // A var or out parameter is refused because the assigned value need not be a variable with
        // an address.
        if (setter->Signature.Result || params.size() != 1 || (params[0].Mode != TParamMode::Value && params[0].Mode != TParamMode::Const) ||
            !SamePropertyType(params[0].Type, property.Type))
            Fail(write.Pos, "The write accessor '" + setter->OrigName + "' of property '" + property.OrigName +
                                "' must be a procedure of one value or const parameter of type '" + property.Type->Describe() + "'");
        property.Write = write.Name;
    }
    ioInterface->Properties.push_back(std::move(property));
}

// Turns the use of a property into a call of its getter, with no arguments, placed at the
// property's name.
TExprPtr TCompiler::PropertyRead(TExprPtr iSelf, const TInterfaceProperty& iProperty, const TAst& iName)
{
    if (iProperty.Read.empty())
        Fail(iName.Pos, "Property '" + iProperty.OrigName + "' cannot be read: it is write-only");
    size_t slot;
    // Not null: AddInterfaceProperty has accepted the accessor by the same lookup.
    const TInterfaceMethod* getter = iProperty.Owner->FindMethod(iProperty.Read, slot);
    auto node = std::make_unique<TMethodCall>();
    node->Type = getter->Signature.Result;
    node->Pos = iName.Pos;
    node->Self = std::move(iSelf);
    node->Slot = slot;
    node->Name = getter->OrigName;
    node->Signature = getter->Signature;
    return node;
}

// Turns an assignment into a statement that calls the setter. The order differs from TAssign: the
// call evaluates the interface on the left first and the value after it.
TStmtPtr TStatementCompiler::PropertyWrite(TExprPtr iSelf, const TInterfaceProperty& iProperty, const TAst& iTarget, const TAst& iValue)
{
    if (iProperty.Write.empty())
        fCompiler.Fail(iTarget.Pos, "Property '" + iProperty.OrigName + "' cannot be assigned: it is read-only");
    size_t slot;
    const TInterfaceMethod* setter = iProperty.Owner->FindMethod(iProperty.Write, slot);
    auto node = std::make_unique<TMethodCall>();
    node->Type = fCompiler.Types().Void;
    node->Pos = iTarget.Pos;
    node->Self = std::move(iSelf);
    node->Slot = slot;
    node->Name = setter->OrigName;
    node->Signature = setter->Signature;
    node->Args.push_back(fCompiler.ValueFor(iValue, setter->Signature.Params[0].Type));
    auto statement = std::make_unique<TExprStmt>();
    statement->E = std::move(node);
    return statement;
}

// Returns the setter call when the target is an interface property, and null when it is not, which
// leaves the target to be treated as another kind of assignment.
TStmtPtr TStatementCompiler::PropertyAssignment(const TAst& iTarget, const TAst& iValue)
{
    if (iTarget.Kind == TAstKind::Field) {
        const TAst& baseAst = *iTarget.Kids[0];
        if (baseAst.Kind == TAstKind::Name) {
            TSymbol* symbol = fCompiler.Find(baseAst.Name);
            // The name of a class or type is no value, so it must not be compiled as an expression
            // below.
            if (symbol && (symbol->Kind == TSymbol::kClass || symbol->Kind == TSymbol::kType))
                return nullptr;
        }
        // Compiled to learn its type; when the target proves to be no property, this expression is
        // dropped.
        TExprPtr base = fCompiler.Expr(baseAst);
        if (base->Type->Kind != TTypeKind::Interface)
            return nullptr;
        const TInterfaceProperty* property = base->Type->FindProperty(iTarget.Name);
        return property ? PropertyWrite(std::move(base), *property, iTarget, iValue) : nullptr;
    }
    if (iTarget.Kind != TAstKind::Name)
        return nullptr;
    // Innermost scope first. The first one that knows the name decides, so a method or field there
    // hides a property of the same name further out.
    for (auto scope = fCompiler.WithScopes().rbegin(); scope != fCompiler.WithScopes().rend(); ++scope) {
        if (scope->Type->Kind == TTypeKind::Interface) {
            if (const TInterfaceProperty* property = scope->Type->FindProperty(iTarget.Name))
                return PropertyWrite(fCompiler.WithBase(*scope, iTarget.Pos), *property, iTarget, iValue);
            size_t slot;
            if (scope->Type->FindMethod(iTarget.Name, slot))
                return nullptr;
        } else if (scope->Type->FieldIndex(iTarget.Name) >= 0) {
            return nullptr;
        }
    }
    return nullptr;
}

void TCompiler::InterfaceDecl(const TAst& iDecl)
{
    const TAst& ast = *iDecl.Kids[0];
    if (ast.Flag == 0) { // forward
        TType* type = DeclareInterface(iDecl.Pos, iDecl.OrigName, {}, ast.Text);
        // DeclareInterface may have returned an existing type. Methods, or an ancestor other than
        // IUnknown, show that it has been completed already.
        if (!type->Methods.empty() || type->Ancestor != fTypes.IUnknown)
            Fail(iDecl.Pos, "Duplicate identifier '" + iDecl.OrigName + "'");
        type->Forward = true;
        return;
    }
    // Tested before DeclareInterface, which would take a second declaration of an interface
    // without methods and with the same GUID for its completion.
    TSymbol* existing = Find(iDecl.Name);
    if (existing && existing->Kind == TSymbol::kType && existing->Type->Kind == TTypeKind::Interface && !existing->Type->Forward &&
        existing->Type != fTypes.IUnknown && fLocals == nullptr && fGlobals.count(iDecl.Name))
        Fail(iDecl.Pos, "Duplicate identifier '" + iDecl.OrigName + "'");
    TType* type = DeclareInterface(iDecl.Pos, iDecl.OrigName, ast.Name, ast.Text);
    // Taken in source order: it fixes the slots, and a property sees only the accessors above it.
    for (const auto& header : ast.Kids) {
        if (header->Kind == TAstKind::Property)
            AddInterfaceProperty(type, *header);
        else
            AddInterfaceMethod(type, *header);
    }
}

TExprPtr TCompiler::MethodCall(TExprPtr iSelf, const TAst& iName, const TAst& iCall)
{
    TType* type = iSelf->Type;
    // A forward interface has no methods yet, so without this test the message would be about an
    // unknown method.
    if (type->Forward)
        Fail(iName.Pos, "Type '" + type->Name + "' is not yet completely defined");
    size_t slot;
    const TInterfaceMethod* method = type->FindMethod(iName.Name, slot);
    if (!method)
        Fail(iName.Pos, "Unknown method '" + iName.OrigName + "' of '" + type->Describe() + "'");
    auto node = std::make_unique<TMethodCall>();
    node->Type = method->Signature.Result ? method->Signature.Result : fTypes.Void;
    node->Pos = iCall.Pos;
    node->Self = std::move(iSelf);
    node->Slot = slot;
    node->Name = method->OrigName;
    // The node gets a copy of the signature, since Methods may still grow and move its elements.
    node->Signature = method->Signature;
    Arguments(iCall, node->Signature, node->Args);
    return node;
}

// Compiles "is" and "as". The left side arrives compiled in iValue; the right side must be the
// plain name of an interface or class type.
TExprPtr TCompiler::TypeTest(const TAst& iExpr, TExprPtr iValue)
{
    bool cast = iExpr.Name == "as";
    const TAst& targetAst = *iExpr.Kids[1];
    TSymbol* symbol = targetAst.Kind == TAstKind::Name ? Find(targetAst.Name) : nullptr;
    TType* target = symbol && (symbol->Kind == TSymbol::kType || symbol->Kind == TSymbol::kClass) ? symbol->Type : nullptr;
    if (!target || (target->Kind != TTypeKind::Interface && target->Kind != TTypeKind::Class))
        Fail(targetAst.Pos, "Interface or class type expected");
    TExprPtr value = std::move(iValue);
    if (target->Kind == TTypeKind::Interface) {
        if (value->Type->Kind != TTypeKind::Interface)
            Fail(iExpr.Kids[0]->Pos, "Interface expected: '" + iExpr.Name + "' needs an interface on its left");
        // At run time the object is asked by GUID, so a type without one cannot be tested for.
        if (target->Guid.empty())
            Fail(targetAst.Pos, "Interface '" + target->Name + "' has no GUID");
        if (target->Forward)
            Fail(targetAst.Pos, "Type '" + target->Name + "' is not yet completely defined");
    } else if (value->Type->Kind != TTypeKind::Class) {
        Fail(iExpr.Kids[0]->Pos, "Object expected: '" + iExpr.Name + "' needs an object on its left");
    }
    auto node = std::make_unique<TTypeTest>();
    node->Type = cast ? target : fTypes.Boolean;
    node->Pos = iExpr.Pos;
    node->A = std::move(value);
    node->Target = target;
    node->Cast = cast;
    return node;
}

TExprPtr TCompiler::ReferenceCompare(const TAst& iExpr, TExprPtr a, TExprPtr b)
{
    const std::string& op = iExpr.Name;
    if (op != "=" && op != "<>")
        Fail(iExpr.Pos, "Operator '" + op + "' not applicable to '" + a->Type->Describe() + "' and '" + b->Type->Describe() + "'");
    TType* ta = a->Type;
    TType* tb = b->Type;
    // The kind of the side that is not nil; Nil if both are.
    TTypeKind kind = ta->Kind == TTypeKind::Nil ? tb->Kind : ta->Kind;
    // Nil goes with either side. Otherwise one type must be assignable to the other, in whichever
    // direction, so an ancestor and its descendant can be compared.
    bool related = ta->Kind == TTypeKind::Nil || tb->Kind == TTypeKind::Nil || Assignable(ta, tb) || Assignable(tb, ta);
    if (!related || (ta->Kind != kind && ta->Kind != TTypeKind::Nil) || (tb->Kind != kind && tb->Kind != TTypeKind::Nil))
        Fail(iExpr.Pos, "Incompatible types: '" + ta->Describe() + "' and '" + tb->Describe() + "'");
    // Operator and kind of comparison become template arguments, so the node does not choose
    // between them at run time. The lambda moves a and b into the node and can be called only
    // once.
    auto make = [&]<bool Equal, bool ByRoutine>() -> TExprPtr {
        auto node = std::make_unique<TReferenceCompare<Equal, ByRoutine>>();
        node->Type = fTypes.Boolean;
        node->Pos = iExpr.Pos;
        node->A = std::move(a);
        node->B = std::move(b);
        return node;
    };
    // Procedural values and pointers are the cell's word; the others its object.
    bool byRoutine = kind == TTypeKind::Procedure || kind == TTypeKind::Pointer;
    if (op == "=")
        return byRoutine ? make.template operator()<true, true>() : make.template operator()<true, false>();
    return byRoutine ? make.template operator()<false, true>() : make.template operator()<false, false>();
}

} // namespace korvandi
