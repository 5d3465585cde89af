/*
 * Turns the syntax tree of a script into a compiled program: declarations fill the symbol tables,
 * types and slot lists, and statement bodies are handed to fStatements. The constructor fills the
 * global scope; CompileProgram then takes the declarations in source order, checks for forward
 * ones left open, and compiles the main block last. While a routine body compiles, fLocals and
 * fRoutine are set, which turns Declare and NewSlot from the globals to the routine and makes Find
 * look in the locals first. Errors are thrown by Fail, caught around each declaration and
 * collected by Report. Constants are computed during the compile by running their expression tree
 * once.
 */
#include "script/script_compiler.h"

#include "core/base/text.h"

namespace korvandi {

// Fills the global scope with types, constants, classes and natives, in that order. They are
// stored directly, without the duplicate check of Declare, so a later entry replaces an earlier
// one of the same name. Native symbols keep plain pointers into iNatives, which must outlive their
// use.
TCompiler::TCompiler(TCompiledProgram& ioProgram, const std::vector<std::unique_ptr<TNative>>& iNatives)
    : fProgram(ioProgram), fTypes(ioProgram.Types)
{
    for (auto& [name, type] : fTypes.Named) {
        TSymbol symbol{TSymbol::kType};
        symbol.Type = type;
        fGlobals[name] = symbol;
    }
    auto constant = [&](const char* iName, TType* iType, int64_t iValue) {
        TSymbol symbol{TSymbol::kConst};
        symbol.Type = iType;
        symbol.Value.I = iValue;
        fGlobals[iName] = symbol;
    };
    // The keys are lower case because Find looks up lowered names. Both maximum names stand for
    // 2147483647.
    constant("true", fTypes.Boolean, 1);
    constant("false", fTypes.Boolean, 0);
    constant("maxint", fTypes.Integer, INT32_MAX);
    constant("maxlongint", fTypes.Integer, INT32_MAX);
    for (const TScriptClass* cls : StandardClasses().All())
        DeclareClass(LowerCase(cls->Name), cls);
    for (const auto& native : iNatives) {
        TSymbol symbol{TSymbol::kNative};
        symbol.Native = native.get();
        fGlobals[LowerCase(native->Name)] = symbol;
    }
}

// A class symbol also carries a type, which is why Type accepts a class name wherever a type is
// named. Like the constructor's other entries it replaces an existing global of that name.
void TCompiler::DeclareClass(const std::string& iLower, const TScriptClass* iClass)
{
    TSymbol symbol{TSymbol::kClass};
    symbol.Class = iClass;
    symbol.Type = fTypes.Make(TTypeKind::Class, iClass->Name);
    symbol.Type->Class = iClass;
    fGlobals[iLower] = symbol;
}

// Locals hide globals of the same name. Returns null for an unknown name. The pointer leads into
// the map itself, so callers may change the symbol through it, and it stays valid while other
// names are added but not once its own entry is erased.
TSymbol* TCompiler::Find(const std::string& iLower)
{
    if (fLocals) {
        auto local = fLocals->find(iLower);
        if (local != fLocals->end())
            return &local->second;
    }
    auto global = fGlobals.find(iLower);
    return global == fGlobals.end() ? nullptr : &global->second;
}

// In a routine any second declaration of a name is an error, though a local may hide a global. In
// the global scope only variables, constants and routines are protected: a script may declare a
// routine with the name of a native and so replace it, but "maxint" is a constant and cannot be
// declared again.
void TCompiler::Declare(const TScriptPos& iPos, const std::string& iLower, TSymbol iSymbol)
{
    auto& scope = fLocals ? *fLocals : fGlobals;
    auto existing = scope.find(iLower);
    if (existing != scope.end() && (fLocals || existing->second.Kind == TSymbol::kVar ||
                                    existing->second.Kind == TSymbol::kConst || existing->second.Kind == TSymbol::kRoutine))
        Fail(iPos, "Duplicate identifier '" + iLower + "'");
    scope[iLower] = std::move(iSymbol);
}

// Collects an error so that the compile can go on. With the list full it throws instead; since the
// callers stand in catch blocks of their own, the error climbs through them, is refused again at
// each Report, and ends in CompileProgram.
void TCompiler::Report(const TScriptSyntaxError& iError)
{
    if (fMessages.size() >= kMaxMessages)
        throw iError; // enough: the compile ends here
    fMessages.push_back({iError.Pos, iError.Text});
}

// The last kid of the program is its main block, the others are declarations. An empty result
// means that no error was found. The messages are moved out to the caller, so the next compile
// starts by clearing the list.
std::vector<TScriptMessage> TCompiler::CompileProgram(const TAst& iProgram)
{
    fMessages.clear();
    try {
        Declarations(iProgram, iProgram.Kids.size() - 1);
        // Checked only after all declarations, since the body of a forward routine may come
        // anywhere after its heading. External routines have no body and are exempt.
        for (auto& routine : fProgram.Routines)
            if (!routine->Defined && !routine->External)
                Report({routine->Pos, "Unsatisfied forward declaration '" + routine->Name + "'"});
        // Goes over the declarations rather than the types, because the message needs the position
        // and the spelling of the name.
        for (const auto& kid : iProgram.Kids) {
            TSymbol* symbol = kid->Kind == TAstKind::TypeDecl ? Find(kid->Name) : nullptr;
            if (symbol && symbol->Kind == TSymbol::kType && symbol->Type->Forward && kid->Kids[0]->Flag == 0) {
                symbol->Type->Forward = false; // reported once
                Report({kid->Pos, "Type '" + kid->OrigName + "' is not yet completely defined"});
            }
        }
        // The order matters: the program's labels must be in place before the main block compiles,
        // and EndLabels can judge the gotos only when the block is done.
        fStatements.BeginMainLabels();
        fProgram.Main = fStatements.Statement(*iProgram.Kids.back());
        fStatements.EndLabels();
    } catch (const TScriptSyntaxError& error) {
        // An error that Report threw because the list was full is dropped here, which keeps the
        // count at kMaxMessages.
        if (fMessages.size() < kMaxMessages)
            fMessages.push_back({error.Pos, error.Text});
    }
    return std::move(fMessages);
}

// A failed declaration is reported and the next one is still compiled. iCount leaves out the last
// kid, which is the body: with three kids, numbers 0 and 1 are declarations.
void TCompiler::Declarations(const TAst& iParent, size_t iCount)
{
    for (size_t i = 0; i < iCount; ++i) {
        const TAst& decl = *iParent.Kids[i];
        try {
            Declaration(decl);
        } catch (const TScriptSyntaxError& error) {
            Report(error);
        }
    }
}

void TCompiler::Declaration(const TAst& iDecl)
{
    switch (iDecl.Kind) {
    case TAstKind::Uses: break; // units are the host's: everything is there already
    case TAstKind::ConstDecl: ConstDecl(iDecl); break;
    case TAstKind::TypeDecl: {
        // Interfaces are handled before Type is called, because Type rejects an interface that has
        // no declaration of its own.
        if (iDecl.Kids[0]->Kind == TAstKind::InterfaceType) {
            InterfaceDecl(iDecl);
            break;
        }
        TType* type = Type(*iDecl.Kids[0]);
        // A newly built type takes the declared name, for use in messages. For "type A = B" the
        // symbol A gets the very type object of B, which keeps its name, so the two are the same
        // type wherever types are compared by pointer.
        if (iDecl.Kids[0]->Kind != TAstKind::TypeName && type->Name.empty())
            type->Name = iDecl.OrigName;
        TSymbol symbol{TSymbol::kType};
        symbol.Type = type;
        Declare(iDecl.Pos, iDecl.Name, symbol);
        break;
    }
    case TAstKind::VarDecl: VarDecl(iDecl); break;
    case TAstKind::Routine: RoutineDecl(iDecl); break;
    case TAstKind::LabelDecl: fStatements.DeclareLabels(iDecl); break;
    default: Fail(iDecl.Pos, "Declaration expected");
    }
}

// Accepts any ordinal constant, so an enum value gives its position in the enum. Strings and
// floating-point values fail.
int64_t TCompiler::ConstInt(const TAst& iExpr)
{
    TType* type;
    TCell value = ConstValue(iExpr, type);
    if (!type->IsOrdinal())
        Fail(iExpr.Pos, "Ordinal constant expected");
    return value.I;
}

// Compiles the expression with fConstant set, converts it to iTarget if one is given, and
// evaluates it. oType receives the type after that conversion.
TCell TCompiler::ConstValue(const TAst& iExpr, TType*& oType, TType* iTarget)
{
    // The old value is put back on both ways out, also when the expression fails. Simply clearing
    // the flag would end constant mode too early for a constant that is evaluated within another.
    bool outer = fConstant;
    fConstant = true;
    TExprPtr expr;
    try {
        expr = iTarget ? Convert(Expr(iExpr), iTarget, iExpr.Pos) : Expr(iExpr);
    } catch (...) {
        fConstant = outer;
        throw;
    }
    fConstant = outer;
    oType = expr->Type;
    // Constants fold by running their tree once: it reads no variable and calls no script routine.
    TRuntime runtime(TRuntimeLimits{8, 16});
    TFrame frame(nullptr, &runtime);
    TCell value;
    // An exception raised while the constant is computed becomes a compile error at the
    // expression, with the exception's message in its text.
    try {
        expr->V(frame, value);
    } catch (const TScriptThrow& error) {
        Fail(iExpr.Pos, "Constant expression expected: " + static_cast<TExceptionObject*>(error.Exception.Get())->Message);
    }
    return value;
}

TExprPtr TCompiler::ConstantExpr(TType* iType, const TCell& iValue, const TScriptPos& iPos)
{
    TExprPtr node;
    if (iType->Kind == TTypeKind::Float) {
        node = std::make_unique<TFloatConst>(iValue.D);
    } else if (!iType->IsManaged()) {
        node = std::make_unique<TIntConst>(iValue.I);
    } else {
        auto cell = std::make_unique<TCellConst>();
        cell->Value = iValue;
        node = std::move(cell);
    }
    node->Type = iType;
    node->Pos = iPos;
    return node;
}

// Stricter than Declare: any name already known is a duplicate, also that of a type, class or
// native. The symbol is returned and not entered in a scope. The declaration always has a type, as
// Kids[0], and the value is converted to it.
TSymbol TCompiler::HostConstant(const TAst& iDecl)
{
    if (Find(iDecl.Name))
        Fail(iDecl.Pos, "Duplicate identifier '" + iDecl.OrigName + "'");
    TSymbol symbol{TSymbol::kConst};
    TType* declared = Type(*iDecl.Kids[0]);
    symbol.Value = ConstValue(*iDecl.Kids[1], symbol.Type, declared);
    return symbol;
}

// With two kids the first is the declared type and the value is converted to it; otherwise the
// constant takes the type of its expression. The kinds are checked first, so a form that is not
// allowed fails before it is compiled.
void TCompiler::ConstDecl(const TAst& iDecl)
{
    TSymbol symbol{TSymbol::kConst};
    const TAst& valueAst = *iDecl.Kids.back();
    if (valueAst.Kind != TAstKind::IntLit && valueAst.Kind != TAstKind::FloatLit && valueAst.Kind != TAstKind::StrLit &&
        valueAst.Kind != TAstKind::Name && valueAst.Kind != TAstKind::Unary && valueAst.Kind != TAstKind::Binary &&
        valueAst.Kind != TAstKind::SetCons && valueAst.Kind != TAstKind::Call)
        Fail(valueAst.Pos, "Constant expression expected");
    TType* declared = iDecl.Kids.size() == 2 ? Type(*iDecl.Kids[0]) : nullptr;
    symbol.Value = ConstValue(valueAst, symbol.Type, declared);
    Declare(iDecl.Pos, iDecl.Name, symbol);
}

// Appends the type to the slot list of the current routine, or of the program, and returns its
// index. In a routine an aggregate is also listed in InitSlots, so that it starts as a fresh
// value.
size_t TCompiler::NewSlot(TType* iType)
{
    if (fRoutine) {
        fRoutine->SlotTypes.push_back(iType);
        size_t slot = fRoutine->SlotTypes.size() - 1;
        if (iType->IsAggregateValue())
            fRoutine->InitSlots.push_back(slot);
        return slot;
    }
    fProgram.GlobalTypes.push_back(iType);
    return fProgram.GlobalTypes.size() - 1;
}

// The kids are the names, then the type, then an initial value marked by Flag 1. For "a, b: T"
// there are three kids, the type is at index 2 and the names are 0 and 1. With two kids the last
// is the type, whatever its Flag.
void TCompiler::VarDecl(const TAst& iDecl)
{
    bool hasInit = iDecl.Kids.back()->Flag == 1 && iDecl.Kids.size() >= 3;
    size_t typeIndex = iDecl.Kids.size() - (hasInit ? 2 : 1);
    TType* type = Type(*iDecl.Kids[typeIndex]);
    if (type->Kind == TTypeKind::OpenArray)
        Fail(iDecl.Kids[typeIndex]->Pos, "'array of const' is allowed for parameters only");
    for (size_t i = 0; i < typeIndex; ++i) {
        TSymbol symbol{TSymbol::kVar};
        symbol.Type = type;
        symbol.Slot = NewSlot(type);
        symbol.Global = fRoutine == nullptr;
        Declare(iDecl.Kids[i]->Pos, iDecl.Kids[i]->Name, symbol);
    }
    // Rejected only after the names are declared, so later uses of them still resolve and add no
    // errors of their own.
    if (hasInit)
        Fail(iDecl.Kids.back()->Pos, "Initialized variables are not supported");
}

// Builds the signature of a routine or a procedural type from its parameter groups. Each group has
// its names first, then the type, then an optional default marked by Flag 1; the Flag of the group
// itself is the parameter mode.
TSignature TCompiler::CompileSignature(const TAst& iRoutine)
{
    TSignature signature;
    bool defaults = false; // a parameter before has a default value
    for (const auto& param : iRoutine.Kids[0]->Kids) {
        bool hasDefault = !param->Kids.empty() && param->Kids.back()->Flag == 1;
        size_t typeIndex = param->Kids.size() - (hasDefault ? 2 : 1);
        // A group without a type ends in a name, so a Name node at the type's place means an
        // untyped parameter.
        const TAst* typeAst = param->Kids[typeIndex]->Kind == TAstKind::Name ? nullptr : param->Kids[typeIndex].get();
        if (!typeAst)
            Fail(param->Pos, "Untyped parameters are not supported");
        TType* type = Type(*typeAst);
        // A group of several names gives one entry for each: "a, b: Integer" adds two parameters
        // of the same type and mode.
        for (size_t i = 0; i < typeIndex; ++i)
            signature.Params.push_back({param->Kids[i]->Name, type, TParamMode(param->Flag), false, TCell()});
        // The defaulted parameters form the tail of the list. In "(a: Integer; b: Integer = 1; c:
        // Integer)" the flag set by b makes c fail. Since a group with a default has exactly one
        // name, back() below is that parameter. Its default is stored already converted to its
        // type.
        if (hasDefault) {
            const TAst& value = *param->Kids.back();
            if (typeIndex != 1)
                Fail(value.Pos, "A default value belongs to one parameter: declare '" + param->Kids[0]->OrigName + "' on its own");
            if (param->Flag == int(TParamMode::Var) || param->Flag == int(TParamMode::Out))
                Fail(value.Pos, "A var or out parameter cannot have a default value");
            if (type->IsAggregateValue() || type->Kind == TTypeKind::OpenArray)
                Fail(value.Pos, "A parameter of type '" + type->Describe() + "' cannot have a default value");
            TParamInfo& info = signature.Params.back();
            TType* valueType;
            info.Default = ConstValue(value, valueType, type);
            info.HasDefault = true;
            defaults = true;
        } else if (defaults) {
            Fail(param->Pos, "Parameter '" + param->Kids[0]->OrigName + "' needs a default value: it follows one that has one");
        }
    }
    // For a procedure Result stays null, and this is how the rest of the compiler tells the two
    // apart.
    if (iRoutine.Flag & kRoutineFunction)
        signature.Result = Type(*iRoutine.Kids[1]);
    return signature;
}

// Types are compared by pointer, so another name for the same type matches, while two types built
// separately differ even if they look alike. Parameter names and default values play no part.
bool SameSignature(const TSignature& a, const TSignature& b)
{
    if (a.Result != b.Result || a.Params.size() != b.Params.size())
        return false;
    for (size_t i = 0; i < a.Params.size(); ++i)
        if (a.Params[i].Type != b.Params[i].Type || a.Params[i].Mode != b.Params[i].Mode)
            return false;
    return true;
}

namespace {

// The defining declaration of a forward routine may leave out its default
// values; those it repeats must be the same.
bool SameDefaults(const TSignature& iForward, const TSignature& iDefinition)
{
    // Relies on SameSignature having passed, which makes both lists equally long; RoutineDecl
    // tests that first. A default given only in the definition counts as a difference.
    for (size_t i = 0; i < iDefinition.Params.size(); ++i) {
        const TParamInfo& first = iForward.Params[i];
        const TParamInfo& second = iDefinition.Params[i];
        if (!second.HasDefault)
            continue;
        if (!first.HasDefault)
            return false;
        const TType* type = first.Type;
        bool same = type->Kind == TTypeKind::Float  ? first.Default.D == second.Default.D
                    : !type->IsManaged()            ? first.Default.I == second.Default.I
                    : type->Kind == TTypeKind::String ? CellString(first.Default) == CellString(second.Default)
                                                      : bool(first.Default.R) == bool(second.Default.R);
        if (!same)
            return false;
    }
    return true;
}

} // namespace

// Handles a heading alone, a full routine and an external one. A body for a routine that is still
// open goes to the existing TRoutine, so calls compiled against the forward heading reach it.
void TCompiler::RoutineDecl(const TAst& iDecl)
{
    TSignature signature = CompileSignature(iDecl);
    TSymbol* existing = Find(iDecl.Name);
    TRoutine* routine;
    if (existing && existing->Kind == TSymbol::kRoutine && !existing->Routine->Defined && !existing->Routine->External) {
        routine = existing->Routine;
        // The definition may leave out its whole heading: "procedure P;" completes a forward
        // "procedure P(a: Integer)". With parameters or a result given, they must match. The
        // signature of the forward declaration stays in force either way, including its defaults.
        bool headerGiven = !(iDecl.Kids[0]->Kids.empty() && !(iDecl.Flag & kRoutineFunction));
        if (headerGiven && (!SameSignature(routine->Signature, signature) || !SameDefaults(routine->Signature, signature)))
            Fail(iDecl.Pos, "Declaration of '" + iDecl.OrigName + "' differs from previous declaration");
    } else {
        // The symbol is entered before the body compiles, which is what lets the routine call
        // itself.
        fProgram.Routines.push_back(std::make_unique<TRoutine>());
        routine = fProgram.Routines.back().get();
        routine->Name = iDecl.OrigName;
        routine->Pos = iDecl.Pos;
        routine->Signature = std::move(signature);
        TSymbol symbol{TSymbol::kRoutine};
        symbol.Routine = routine;
        Declare(iDecl.Pos, iDecl.Name, symbol);
        fProgram.RoutinesByName[iDecl.Name] = routine;
    }
    if (iDecl.Flag & kRoutineExternal) {
        // Library functions compile, but this process loads no foreign code: calling one fails.
        routine->External = true;
        routine->ExternalName = iDecl.Kids.back()->Text;
        return;
    }
    // Defined stays false until a body arrives, which CompileProgram checks at the end.
    if (iDecl.Flag & kRoutineForward)
        return;
    RoutineBody(*routine, iDecl, *iDecl.Kids.back());
}

// Lays out the slots and then compiles the body. The result comes first if there is one, then the
// parameters in order, then the local variables: a function with parameters a and b and a local c
// uses slots 0, 1, 2 and 3. In a procedure the parameters start at 0.
void TCompiler::RoutineBody(TRoutine& ioRoutine, const TAst& iDecl, const TAst& iBody)
{
    std::unordered_map<std::string, TSymbol> locals;
    fLocals = &locals;
    fRoutine = &ioRoutine;
    // The locals live on this call's stack, so the pointer to them must be cleared on every way
    // out. After an error the next Find would otherwise read a map that no longer exists.
    struct TScopeEnd {
        TCompiler& Compiler;
        ~TScopeEnd()
        {
            Compiler.fLocals = nullptr;
            Compiler.fRoutine = nullptr;
        }
    } scopeEnd{*this};
    ioRoutine.SlotTypes.clear();
    ioRoutine.InitSlots.clear();
    // Set before the body compiles, so an error in the body does not also bring up the message
    // about an unsatisfied forward declaration.
    ioRoutine.Defined = true;
    if (ioRoutine.Signature.Result) {
        TSymbol result{TSymbol::kVar};
        result.Type = ioRoutine.Signature.Result;
        result.Slot = NewSlot(result.Type);
        // NewSlot may just have listed slot 0, so the list is emptied before the result is entered
        // again; it must not stand there twice.
        ioRoutine.InitSlots.clear(); // the result starts as a fresh value below if needed
        if (result.Type->IsAggregateValue())
            ioRoutine.InitSlots.push_back(0);
        // The result can be reached as "result" and under the function's own name, both for the
        // same slot.
        locals["result"] = result;
        locals[LowerCase(ioRoutine.Name)] = result;
    }
    // Parameters are added to SlotTypes directly instead of through NewSlot, which keeps aggregate
    // ones out of InitSlots: they do not start as fresh values.
    for (const TParamInfo& param : ioRoutine.Signature.Params) {
        TSymbol symbol{TSymbol::kVar};
        symbol.Type = param.Type;
        symbol.RefParam = param.Mode == TParamMode::Var || param.Mode == TParamMode::Out;
        fRoutine->SlotTypes.push_back(param.Type);
        symbol.Slot = fRoutine->SlotTypes.size() - 1;
        // A parameter called "result" is allowed and takes over that name; the function's name
        // still leads to the real result. A parameter named like the function itself is a
        // duplicate.
        if (locals.count(param.Name) && param.Name != "result")
            Fail(iDecl.Pos, "Duplicate identifier '" + param.Name + "'");
        locals[param.Name] = symbol;
    }
    // Comes before the declarations, because a label declaration among them adds to the set that
    // is emptied here.
    fStatements.BeginRoutineLabels();
    Declarations(iBody, iBody.Kids.size() - 1);
    ioRoutine.Body = fStatements.Statement(*iBody.Kids.back());
    fStatements.EndLabels();
    // Comes last, when the local variables and handler variables have all been given their slots.
    ioRoutine.Plain = PlainFrame(ioRoutine);
}

// The values are numbered from 0, so (Red, Green, Blue) has High 2 and Blue is 2. Each name
// becomes a constant in the current scope and can be used without the type's name, but it also
// clashes there with a variable or constant of the same name.
TType* TCompiler::EnumType(const TAst& iType)
{
    TType* type = fTypes.Make(TTypeKind::Enum, "");
    type->High = int64_t(iType.Kids.size()) - 1;
    for (size_t i = 0; i < iType.Kids.size(); ++i) {
        type->EnumNames.push_back(iType.Kids[i]->OrigName);
        TSymbol value{TSymbol::kConst};
        value.Type = type;
        value.Value.I = int64_t(i);
        Declare(iType.Kids[i]->Pos, iType.Kids[i]->Name, value);
    }
    return type;
}

// A type name gives the existing type object, while every other form builds a new one. Two
// variables share a type only if they are declared together or through the same name.
TType* TCompiler::Type(const TAst& iType)
{
    switch (iType.Kind) {
    case TAstKind::TypeName: {
        TSymbol* symbol = Find(iType.Name);
        if (!symbol || (symbol->Kind != TSymbol::kType && symbol->Kind != TSymbol::kClass))
            Fail(iType.Pos, "Unknown type '" + iType.OrigName + "'");
        return symbol->Type;
    }
    case TAstKind::EnumType: return EnumType(iType);
    case TAstKind::Range: {
        TType* type = fTypes.Make(TTypeKind::Integer, "");
        TType* bound;
        // Evaluated for its type alone, which goes to bound; ConstInt then computes both limits
        // and makes sure that they are ordinal.
        ConstValue(*iType.Kids[0], bound);
        type->Low = ConstInt(*iType.Kids[0]);
        type->High = ConstInt(*iType.Kids[1]);
        // A range over an enum or another ordinal type takes over its kind and names, so
        // Green..Blue is still an enum with Low 1 and High 2.
        if (bound->Kind != TTypeKind::Integer) {
            type->Kind = bound->Kind;
            type->EnumNames = bound->EnumNames;
        }
        type->Bits = 64;
        if (type->Low > type->High)
            Fail(iType.Pos, "Low bound exceeds high bound");
        return type;
    }
    case TAstKind::SetType: {
        TType* element = Type(*iType.Kids[0]);
        // The whole range must fit in 0 to 255: "set of 1..300" fails on its High, and a range
        // that starts at -1 fails on its Low.
        if (!element->IsOrdinal() || element->Low < 0 || element->High > 255)
            Fail(iType.Pos, "Set elements must be an ordinal type of at most 256 values");
        TType* type = fTypes.Make(TTypeKind::Set, "");
        type->Element = element;
        return type;
    }
    case TAstKind::ArrayType: {
        if (iType.Flag == kArrayOfConst) // values of any simple type, each with its kind, as Format takes them
            return fTypes.Make(TTypeKind::OpenArray, "");
        TType* element = Type(*iType.Kids.back());
        // The element type is the last kid and the index types come before it, so a single kid
        // means an array without bounds.
        if (iType.Kids.size() == 1) {
            TType* type = fTypes.Make(TTypeKind::DynArray, "");
            type->Element = element;
            return type;
        }
        // array[a, b] of T is array[a] of array[b] of T.
        for (size_t i = iType.Kids.size() - 1; i-- > 0;) {
            // Goes from the last index to the first, wrapping the element type from the inside
            // out. For "array[1..2, 1..3] of T" the first round makes array[1..3] of T and the
            // second array[1..2] of that.
            TType* index = Type(*iType.Kids[i]);
            if (!index->IsOrdinal())
                Fail(iType.Kids[i]->Pos, "Ordinal index type expected");
            TType* type = fTypes.Make(TTypeKind::StaticArray, "");
            type->Element = element;
            type->Index = index;
            type->Low = index->Low;
            type->High = index->High;
            // The bounds may differ by at most 16777215, so array[0..16777215] is accepted and one
            // element more is not.
            if (type->High - type->Low >= (1 << 24))
                Fail(iType.Pos, "Array too large");
            element = type;
        }
        return element;
    }
    case TAstKind::RecordType: {
        TType* type = fTypes.Make(TTypeKind::Record, "");
        // A group holds its field names followed by their common type. Fields keep the order of
        // the source, and FieldIndex gives a negative number for a name not yet in the record.
        for (const auto& group : iType.Kids) {
            TType* fieldType = Type(*group->Kids.back());
            if (fieldType->Kind == TTypeKind::OpenArray)
                Fail(group->Pos, "'array of const' is allowed for parameters only");
            for (size_t i = 0; i + 1 < group->Kids.size(); ++i) {
                if (type->FieldIndex(group->Kids[i]->Name) >= 0)
                    Fail(group->Kids[i]->Pos, "Duplicate identifier '" + group->Kids[i]->OrigName + "'");
                type->Fields.push_back({group->Kids[i]->Name, fieldType});
            }
        }
        return type;
    }
    case TAstKind::ProcType: {
        TType* type = fTypes.Make(TTypeKind::Procedure, "");
        type->Signature = CompileSignature(iType);
        return type;
    }
    case TAstKind::InterfaceType: Fail(iType.Pos, "Interfaces are declared in a type section under their own name");
    case TAstKind::ClassType: Fail(iType.Pos, kNoScriptClasses);
    default: Fail(iType.Pos, "Type expected");
    }
}

} // namespace korvandi
