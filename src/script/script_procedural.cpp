// Procedural values (@Proc, calls through them) and the with statement.

#include "script/script_compiler.h"
#include "script/script_interfaces.h"

namespace korvandi {

// --- Procedural values ---------------------------------------------------------------

TExprPtr TCompiler::RoutineValue(const TAst& iExpr, TType* iType)
{
    // iExpr is the operand of @ or a bare routine name; anything but a plain name finds no symbol
    // and fails below. iType is the type the value has to fit, or null when the context gives
    // none.
    TSymbol* symbol = iExpr.Kind == TAstKind::Name ? Find(iExpr.Name) : nullptr;
    if (symbol && symbol->Kind == TSymbol::kVar && symbol->Type->Kind == TTypeKind::Procedure && !iType)
        return NameExpr(iExpr); // @p of a procedural variable is its value
    if (!symbol || symbol->Kind != TSymbol::kRoutine)
        Fail(iExpr.Pos, symbol && symbol->Kind == TSymbol::kNative ? "Native routines cannot be procedural values"
                                                                    : "A script routine expected after '@'");
    const TRoutine* routine = symbol->Routine;
    TType* type = iType;
    if (!type) {
        type = fTypes.Make(TTypeKind::Procedure, "");
        type->Signature = routine->Signature;
    } else if (!SameSignature(type->Signature, routine->Signature)) {
        Fail(iExpr.Pos, "Incompatible types: '" + routine->Name + "' does not match '" + type->Describe() + "'");
    }
    auto node = std::make_unique<TRoutineValue>();
    node->Type = type;
    node->Pos = iExpr.Pos;
    node->Routine = routine;
    return node;
}

TExprPtr TCompiler::ValueFor(const TAst& iExpr, TType* iTarget)
{
    // A routine, or @ and a routine, given for a procedural type is checked against that type.
    const TAst* routine = iExpr.Kind == TAstKind::Unary && iExpr.Name == "@" ? iExpr.Kids[0].get() : &iExpr;
    if (iTarget->Kind == TTypeKind::Procedure && routine->Kind == TAstKind::Name) {
        // While a with is open the name may be a member of its object, so it goes the general way
        // through Expr instead.
        TSymbol* symbol = fWith.empty() ? Find(routine->Name) : nullptr;
        if (symbol && symbol->Kind == TSymbol::kRoutine)
            return RoutineValue(*routine, iTarget);
    }
    return Convert(Expr(iExpr), iTarget, iExpr.Pos);
}

TExprPtr TCompiler::ProcCall(TExprPtr iProc, const TAst& iCall)
{
    if (fConstant)
        Fail(iCall.Pos, "Constant expression expected");
    auto node = std::make_unique<TProcCall>();
    // Refers into the type, not the node, so it stays good when iProc is moved away below.
    const TSignature& signature = iProc->Type->Signature;
    node->Type = signature.Result ? signature.Result : fTypes.Void;
    node->Pos = iCall.Pos;
    node->Proc = std::move(iProc);
    Arguments(iCall, signature, node->Args);
    return node;
}

void TProcCall::V(TFrame& f, TCell& oCell)
{
    // The routine is fetched before the arguments are evaluated, so an argument that assigns to
    // the variable does not change which routine is called, and a nil value raises before any
    // argument has run.
    TCell proc;
    Proc->V(f, proc);
    if (!proc.Routine)
        ThrowScript(StandardClasses().Exception, "Call of a nil procedural value");
    const TSignature& signature = Proc->Type->Signature;
    RunRoutine(*f.RT, *proc.Routine, [&](TCell* iParams) {
        for (size_t i = 0; i < Args.size(); ++i) {
            TObjectRef keep;
            PassArgument(f, signature.Params[i], *Args[i], iParams[i], keep);
        }
    }, oCell);
}

// --- with ------------------------------------------------------------------------------

TExprPtr TCompiler::WithBase(const TWithScope& iScope, const TScriptPos& iPos)
{
    // The object was evaluated once, when the statement was entered; each member use reads its
    // slot through a new node. The slot holds the record's address when Reference is set and the
    // value itself otherwise.
    TExprPtr base;
    if (iScope.Reference)
        base = iScope.Global ? TExprPtr(std::make_unique<TSlotReference<true>>(iScope.Slot))
                             : TExprPtr(std::make_unique<TSlotReference<false>>(iScope.Slot));
    else
        base = iScope.Global ? TExprPtr(std::make_unique<TGlobal>(iScope.Slot)) : TExprPtr(std::make_unique<TLocal>(iScope.Slot));
    base->Type = iScope.Type;
    base->Pos = iPos;
    return base;
}

TExprPtr TCompiler::WithMember(const TAst& iName, const TAst& iCall)
{
    // Innermost first: in with a, b do X, b is asked before a. The first scope that has the name
    // decides, even when the use is then an error; null says that no open with has it.
    for (auto scope = fWith.rbegin(); scope != fWith.rend(); ++scope) {
        if (scope->Type->Kind == TTypeKind::Interface) {
            if (const TInterfaceProperty* property = scope->Type->FindProperty(iName.Name)) {
                if (iCall.Kind == TAstKind::Call)
                    Fail(iCall.Pos, "'" + iName.OrigName + "' is a property, not a method");
                return PropertyRead(WithBase(*scope, iName.Pos), *property, iName);
            }
            size_t slot;
            if (scope->Type->FindMethod(iName.Name, slot))
                return MethodCall(WithBase(*scope, iName.Pos), iName, iCall);
            continue;
        }
        int index = scope->Type->FieldIndex(iName.Name);
        if (index < 0)
            continue;
        auto field = std::make_unique<TElement>();
        field->Type = scope->Type->Fields[size_t(index)].Type;
        field->Pos = iName.Pos;
        field->Offset = index;
        field->Base = WithBase(*scope, iName.Pos);
        if (iCall.Kind != TAstKind::Call)
            return field;
        // A record field hides a routine of the same name outside, so calling a field that is not
        // procedural fails rather than looking further.
        if (field->Type->Kind != TTypeKind::Procedure)
            Fail(iCall.Pos, "'" + iName.OrigName + "' is not a routine");
        return ProcCall(std::move(field), iCall);
    }
    return nullptr;
}

TStmtPtr TStatementCompiler::WithStatement(const TAst& iStmt)
{
    // with a, b do S is with a do with b do S.
    size_t opened = 0;
    std::vector<std::unique_ptr<TWithOpen>> opens;
    // Count is a reference, so the destructor takes off exactly the scopes pushed so far, also
    // when a later object or the body fails to compile.
    struct TClose {
        std::vector<TWithScope>& Scopes;
        size_t& Count;
        ~TClose() { Scopes.resize(Scopes.size() - Count); }
    } close{fCompiler.WithScopes(), opened};
    for (size_t i = 1; i < iStmt.Kids.size(); ++i) {
        const TAst& objectAst = *iStmt.Kids[i];
        // Scopes of the earlier objects are open already, so in with a, b the name b may be a
        // field of a.
        TExprPtr object = fCompiler.Expr(objectAst);
        TType* type = object->Type;
        if (type->Kind != TTypeKind::Record && type->Kind != TTypeKind::Interface)
            fCompiler.Fail(objectAst.Pos, "Record or interface expected");
        auto open = std::make_unique<TWithOpen>();
        open->Pos = objectAst.Pos;
        // A record variable is used in place; anything else is held for the body.
        open->Reference = type->Kind == TTypeKind::Record && object->IsLValue();
        open->Slot = fCompiler.NewSlot(open->Reference ? fCompiler.Types().Pointer : type);
        // Outside a routine the slot is among the globals; TWithOpen::Exec and WithBase have to
        // choose by the same flag.
        open->Global = fCompiler.Routine() == nullptr;
        open->Object = std::move(object);
        fCompiler.WithScopes().push_back({type, open->Slot, open->Global, open->Reference});
        ++opened;
        opens.push_back(std::move(open));
    }
    TStmtPtr body = Statement(*iStmt.Kids[0]);
    // Wrapped from the inside out: for with a, b do S, b takes S as its body, then a takes b.
    for (auto open = opens.rbegin(); open != opens.rend(); ++open) {
        (*open)->Body = std::move(body);
        body = std::move(*open);
    }
    return body;
}

TFlow TWithOpen::Exec(TFrame& f)
{
    TCell& cell = Global ? f.G[Slot] : f.L[Slot];
    if (Reference) {
        TObjectRef keep;
        cell.P = Object->Addr(f, &keep);
        // The reference Addr hands back is kept beside the address, so what it holds stays alive
        // while the body uses the record.
        cell.R = std::move(keep);
    } else {
        Object->V(f, cell);
    }
    // The object is let go when the statement ends, also when it fails.
    struct TRelease {
        TCell& Cell;
        ~TRelease()
        {
            Cell.R.Reset();
            Cell.I = 0;
        }
    } release{cell};
    // The body's flow result is passed on unchanged, and the cell is cleared after the body has
    // finished.
    return RunStatement(*Body, f);
}

} // namespace korvandi
