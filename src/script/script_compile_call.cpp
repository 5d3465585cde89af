// The checker's calls: script routines, native functions, type casts and
// exception construction (the built-in routines: script_compile_intrinsics.cpp).

#include "script/script_compiler.h"

namespace korvandi {


// The actual parameters land in oArgs, one entry for each formal parameter in declaration order,
// with defaults filled in at the end. Kids[0] of a Call is the callee, so argument i is Kids[i +
// 1]; a bare name or field without parentheses counts as zero arguments. Given f(a, b = 2, c = 3)
// and the call f(x), given is 1, the first omitted parameter b has a default, and oArgs becomes x,
// 2, 3.
TExprPtr TCompiler::Arguments(const TAst& iCall, const TSignature& iSignature, std::vector<TExprPtr>& oArgs)
{
    size_t given = iCall.Kind == TAstKind::Call ? iCall.Kids.size() - 1 : 0;
    if (given > iSignature.Params.size())
        Fail(iCall.Pos, "Too many actual parameters");
    if (given < iSignature.Params.size() && !iSignature.Params[given].HasDefault)
        Fail(iCall.Pos, "Not enough actual parameters");
    for (size_t i = 0; i < given; ++i) {
        const TAst& argAst = *iCall.Kids[i + 1];
        const TParamInfo& param = iSignature.Params[i];
        // An open array with no element type is the array of const: its items may differ in type,
        // so ConstArray tags each one instead of converting to a common type. This test has to
        // precede the value branch, which would ask ValueFor to fit the list to the parameter.
        if (param.Type->Kind == TTypeKind::OpenArray && !param.Type->Element) {
            oArgs.push_back(ConstArray(argAst));
            continue;
        }
        // A value parameter may be converted on the way in. A bracketed list parses as a set
        // constructor, so only the parameter's type can tell that [1, 2] is meant as a dynamic
        // array here.
        if (param.Mode != TParamMode::Var && param.Mode != TParamMode::Out) {
            oArgs.push_back(param.Type->Kind == TTypeKind::DynArray && argAst.Kind == TAstKind::SetCons ? ArrayArgument(argAst, param.Type)
                                                                                                          : ValueFor(argAst, param.Type));
            continue;
        }
        TExprPtr arg = Expr(argAst);
        {
            // Var and out parameters refer to the caller's variable, so no conversion node may
            // come between: the expression has to be an lvalue as it stands.
            if (!arg->IsLValue())
                Fail(argAst.Pos, "Variable required");
            // Integer types must be the very same type, because Assignable lets any integer go to
            // any other and would let a Byte variable stand for an Int64 parameter. Other kinds
            // may differ as types while Kind agrees and Assignable holds, for instance two dynamic
            // array types with the same element type.
            if (arg->Type != param.Type && !(arg->Type->Kind == param.Type->Kind && arg->Type->Kind != TTypeKind::Integer &&
                                             Assignable(arg->Type, param.Type)))
                Fail(argAst.Pos, "Types of actual and formal var parameters must be identical");
        }
        oArgs.push_back(std::move(arg));
    }
    // The parameters left out have defaults: each after the first left out has one too.
    for (size_t i = given; i < iSignature.Params.size(); ++i)
        oArgs.push_back(ConstantExpr(iSignature.Params[i].Type, iSignature.Params[i].Default, iCall.Pos));
    return nullptr;
}

// Shared by script routines, natives and host constructors, which differ only in the target that
// iBind stores in the node. A signature without a result gives the node type Void, so the node
// still has a type to test.
template <class TNode>
TExprPtr TCompiler::CallNode(const TAst& iCall, const TSignature& iSignature, const std::function<void(TNode&)>& iBind)
{
    auto node = std::make_unique<TNode>();
    iBind(*node);
    node->Type = iSignature.Result ? iSignature.Result : fTypes.Void;
    node->Pos = iCall.Pos;
    Arguments(iCall, iSignature, node->Args);
    // Only some node types have BindArguments. It runs last because it needs Args complete,
    // defaults included.
    if constexpr (requires { node->BindArguments(); })
        node->BindArguments();
    return node;
}

// Builds the value for an array of const. The static type of each item picks its tag, so a
// one-character literal is tagged Char and a longer one String, following the types Expr gives to
// literals. An empty list is accepted and yields a node without items.
TExprPtr TCompiler::ConstArray(const TAst& iList)
{
    if (iList.Kind != TAstKind::SetCons)
        Fail(iList.Pos, "'[' expected: an array of values");
    auto node = std::make_unique<TConstArrayBuilder>();
    node->Type = fTypes.Make(TTypeKind::OpenArray, "");
    node->Pos = iList.Pos;
    for (const auto& item : iList.Kids) {
        if (item->Kind == TAstKind::Range)
            Fail(item->Pos, "A value expected, not a range");
        TExprPtr value = Expr(*item);
        TConstArg::TKind kind;
        switch (value->Type->Kind) {
        case TTypeKind::Integer: kind = TConstArg::Integer; break;
        case TTypeKind::Float: kind = TConstArg::Float; break;
        case TTypeKind::String: kind = TConstArg::String; break;
        case TTypeKind::Char: kind = TConstArg::Char; break;
        case TTypeKind::Boolean: kind = TConstArg::Boolean; break;
        case TTypeKind::Variant: kind = TConstArg::String; break; // decided by the value when the array is made
        default: Fail(item->Pos, "A value of type '" + value->Type->Describe() + "' cannot be passed in an array of const");
        }
        node->Items.emplace_back(kind, std::move(value));
    }
    return node;
}

// Unlike ConstArray, every item is fitted to the one element type, and the node takes the
// parameter's own type, so the result matches the formal parameter exactly.
TExprPtr TCompiler::ArrayArgument(const TAst& iList, TType* iType)
{
    auto node = std::make_unique<TArrayBuilder>();
    node->Type = iType;
    node->Pos = iList.Pos;
    for (const auto& item : iList.Kids) {
        if (item->Kind == TAstKind::Range)
            Fail(item->Pos, "A value expected, not a range");
        node->Items.push_back(ValueFor(*item, iType->Element));
    }
    return node;
}

// Returns null, without having compiled anything, when the expression is not a host constructor;
// CallExpr and FieldExpr rely on that to try their other readings of the same tree. Both
// TList.Create and TList.Create(x) are understood, the first as a call with no arguments.
TExprPtr TCompiler::ConstructorCall(const TAst& iExpr)
{
    const TAst& callee = iExpr.Kind == TAstKind::Call ? *iExpr.Kids[0] : iExpr;
    if (callee.Kind != TAstKind::Field || callee.Kids[0]->Kind != TAstKind::Name)
        return nullptr;
    TSymbol* type = Find(callee.Kids[0]->Name);
    if (!type || type->Kind != TSymbol::kType)
        return nullptr;
    // Host constructors are natives named "type.name", which no script identifier can be.
    TSymbol* constructor = Find(callee.Kids[0]->Name + "." + callee.Name);
    if (!constructor || constructor->Kind != TSymbol::kNative)
        return nullptr;
    return CallNode<TNativeCall>(iExpr, constructor->Native->Signature, [&](TNativeCall& node) { node.Native = constructor->Native; });
}

// Resolves anything that may be a call, with or without parentheses. The order of the tests
// decides which meaning wins: host constructor, exception class or member, with member, declared
// symbol, then intrinsic.
TExprPtr TCompiler::CallExpr(const TAst& iExpr)
{
    const TAst& callee = iExpr.Kind == TAstKind::Call ? *iExpr.Kids[0] : iExpr;
    if (TExprPtr constructor = ConstructorCall(iExpr))
        return constructor;
    if (callee.Kind == TAstKind::Field) {
        // Class.Create(message): the standard exception classes.
        const TAst& classAst = *callee.Kids[0];
        TSymbol* symbol = classAst.Kind == TAstKind::Name ? Find(classAst.Name) : nullptr;
        if (!symbol || symbol->Kind != TSymbol::kClass) {
            // FieldExpr comes back here only when the base names an exception class, which this
            // branch has ruled out, so the two methods cannot call each other endlessly.
            if (iExpr.Kind != TAstKind::Call)
                return FieldExpr(iExpr);
            // Compiled first to learn its type: an interface takes the arguments as a method call,
            // while for other types the field itself must hold a routine.
            TExprPtr base = Expr(classAst);
            if (base->Type->Kind == TTypeKind::Interface)
                return MethodCall(std::move(base), callee, iExpr);
            TExprPtr field = FieldExpr(callee);
            if (field->Type->Kind != TTypeKind::Procedure)
                Fail(iExpr.Pos, "'" + callee.OrigName + "' is not a routine");
            return ProcCall(std::move(field), iExpr);
        }
        if (callee.Name != "create")
            Fail(callee.Pos, "Unknown member '" + callee.OrigName + "'");
        auto node = std::make_unique<TCreateException>();
        node->Type = symbol->Type;
        node->Pos = iExpr.Pos;
        node->Class = symbol->Class;
        // Without parentheses Message stays unset. With them, the callee and the one message make
        // exactly two kids.
        if (iExpr.Kind == TAstKind::Call) {
            if (iExpr.Kids.size() != 2)
                Fail(iExpr.Pos, "Create takes one message");
            node->Message = Convert(Expr(*iExpr.Kids[1]), fTypes.String, iExpr.Kids[1]->Pos);
        }
        return node;
    }
    // The callee is itself an expression, such as an element of an array of routines, so its value
    // has to be a procedure type.
    if (callee.Kind != TAstKind::Name) {
        TExprPtr proc = Expr(callee);
        if (proc->Type->Kind != TTypeKind::Procedure)
            Fail(iExpr.Pos, "Routine expected");
        return ProcCall(std::move(proc), iExpr);
    }
    // Members of an enclosing with statement hide symbols of the same name.
    if (!fWith.empty())
        if (TExprPtr member = WithMember(callee, iExpr))
            return member;
    TSymbol* symbol = Find(callee.Name);
    if (symbol && symbol->Kind == TSymbol::kVar && iExpr.Kind == TAstKind::Call && fRoutine) {
        // Inside a function its name is the result; with arguments it is a call of the function.
        auto global = fGlobals.find(callee.Name);
        // In a function Fact, the name Fact finds the result variable, so Fact(n - 1) is
        // redirected to the routine among the globals, while a plain Fact keeps meaning the
        // variable.
        if (global != fGlobals.end() && global->second.Kind == TSymbol::kRoutine)
            symbol = &global->second;
    }
    if (!symbol) {
        bool found = false;
        // Intrinsics are looked up only after Find fails, so a script declaration of the same name
        // takes precedence. The found flag, not the pointer, tells whether the name was known.
        TExprPtr intrinsic = fIntrinsics.Intrinsic(iExpr, callee.Name, found);
        if (found)
            return intrinsic;
        Fail(callee.Pos, "Unknown identifier '" + callee.OrigName + "'");
    }
    if (symbol->Kind == TSymbol::kType && iExpr.Kind == TAstKind::Call)
        return Cast(iExpr, symbol->Type);
    if (symbol->Kind == TSymbol::kRoutine) {
        // A constant expression may not run script code; natives are not stopped by this test.
        if (fConstant)
            Fail(iExpr.Pos, "Constant expression expected: '" + callee.OrigName + "' is a routine of the script");
        return CallNode<TScriptCall>(iExpr, symbol->Routine->Signature, [&](TScriptCall& node) { node.Routine = symbol->Routine; });
    }
    if (symbol->Kind == TSymbol::kNative)
        return CallNode<TNativeCall>(iExpr, symbol->Native->Signature, [&](TNativeCall& node) { node.Native = symbol->Native; });
    if (symbol->Kind == TSymbol::kVar && symbol->Type->Kind == TTypeKind::Procedure)
        return ProcCall(NameExpr(callee), iExpr);
    if (iExpr.Kind == TAstKind::Call)
        Fail(iExpr.Pos, "'" + callee.OrigName + "' is not a routine");
    // Routines and natives have returned above, so NameExpr cannot send this name back here.
    return NameExpr(iExpr);
}

// Ordinals are cast to one another by an explicit node, as in Integer(c) for a Char. Casts to
// Float or String go through Convert and allow just the listed sources, so a Char becomes a
// one-character string.
TExprPtr TCompiler::Cast(const TAst& iCall, TType* iType)
{
    if (iCall.Kids.size() != 2)
        Fail(iCall.Pos, "A type cast takes one value");
    TExprPtr value = Expr(*iCall.Kids[1]);
    if (iType->IsOrdinal() && value->Type->IsOrdinal()) {
        auto node = std::make_unique<TOrdinalCast>();
        node->Type = iType;
        node->Pos = iCall.Pos;
        node->A = std::move(value);
        return node;
    }
    if (iType->Kind == TTypeKind::Float && (value->Type->Kind == TTypeKind::Float || value->Type->Kind == TTypeKind::Integer))
        return Convert(std::move(value), iType, iCall.Pos);
    if (iType->Kind == TTypeKind::String && Assignable(value->Type, iType))
        return Convert(std::move(value), iType, iCall.Pos);
    Fail(iCall.Pos, "Invalid type cast from '" + value->Type->Describe() + "' to '" + iType->Describe() + "'");
}

} // namespace korvandi
