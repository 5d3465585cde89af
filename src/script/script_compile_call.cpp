// The checker's calls: script routines, native functions, type casts,
// exception construction and the built-in routines of the language.

#include "script/script_compiler.h"

namespace korvandi {

namespace {

using TArgs = std::vector<TExprPtr>;

TExprPtr MakeIntrinsic(TType* iType, const TScriptPos& iPos, TArgs iArgs,
                       std::function<void(TFrame&, TArgs&, TCell&)> iRun)
{
    auto node = std::make_unique<TIntrinsic>();
    node->Type = iType;
    node->Pos = iPos;
    node->Args = std::move(iArgs);
    node->Run = std::move(iRun);
    return node;
}

TCell* Variable(TFrame& f, TExprPtr& iExpr)
{
    TObjectRef keep;
    return iExpr->Addr(f, &keep);
}

} // namespace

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
        if (param.Type->Kind == TTypeKind::OpenArray && !param.Type->Element) {
            oArgs.push_back(ConstArray(argAst));
            continue;
        }
        if (param.Mode != TParamMode::Var && param.Mode != TParamMode::Out) {
            oArgs.push_back(param.Type->Kind == TTypeKind::DynArray && argAst.Kind == TAstKind::SetCons ? ArrayArgument(argAst, param.Type)
                                                                                                          : ValueFor(argAst, param.Type));
            continue;
        }
        TExprPtr arg = Expr(argAst);
        {
            if (!arg->IsLValue())
                Fail(argAst.Pos, "Variable required");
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

template <class TNode>
TExprPtr TCompiler::CallNode(const TAst& iCall, const TSignature& iSignature, const std::function<void(TNode&)>& iBind)
{
    auto node = std::make_unique<TNode>();
    iBind(*node);
    node->Type = iSignature.Result ? iSignature.Result : fTypes.Void;
    node->Pos = iCall.Pos;
    Arguments(iCall, iSignature, node->Args);
    return node;
}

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
            if (iExpr.Kind != TAstKind::Call)
                return FieldExpr(iExpr);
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
        if (iExpr.Kind == TAstKind::Call) {
            if (iExpr.Kids.size() != 2)
                Fail(iExpr.Pos, "Create takes one message");
            node->Message = Convert(Expr(*iExpr.Kids[1]), fTypes.String, iExpr.Kids[1]->Pos);
        }
        return node;
    }
    if (callee.Kind != TAstKind::Name) {
        TExprPtr proc = Expr(callee);
        if (proc->Type->Kind != TTypeKind::Procedure)
            Fail(iExpr.Pos, "Routine expected");
        return ProcCall(std::move(proc), iExpr);
    }
    if (!fWith.empty())
        if (TExprPtr member = WithMember(callee, iExpr))
            return member;
    TSymbol* symbol = Find(callee.Name);
    if (symbol && symbol->Kind == TSymbol::kVar && iExpr.Kind == TAstKind::Call && fRoutine) {
        // Inside a function its name is the result; with arguments it is a call of the function.
        auto global = fGlobals.find(callee.Name);
        if (global != fGlobals.end() && global->second.Kind == TSymbol::kRoutine)
            symbol = &global->second;
    }
    if (!symbol) {
        bool found = false;
        TExprPtr intrinsic = Intrinsic(iExpr, callee.Name, found);
        if (found)
            return intrinsic;
        Fail(callee.Pos, "Unknown identifier '" + callee.OrigName + "'");
    }
    if (symbol->Kind == TSymbol::kType && iExpr.Kind == TAstKind::Call)
        return Cast(iExpr, symbol->Type);
    if (symbol->Kind == TSymbol::kRoutine) {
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
    return NameExpr(iExpr);
}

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

size_t TCompiler::IntrinsicArgs(const TAst& iCall, const std::string& iName, size_t iLow, size_t iHigh)
{
    const size_t count = iCall.Kind == TAstKind::Call ? iCall.Kids.size() - 1 : 0;
    if (count < iLow || count > iHigh)
        Fail(iCall.Pos, "Wrong number of parameters for '" + iName + "'");
    return count;
}

TExprPtr TCompiler::Intrinsic(const TAst& iCall, const std::string& iName, bool& oFound)
{
    struct TEntry {
        TExprPtr (TCompiler::*Compile)(const TAst&, const std::string&);
        // Found also as a bare name, without parentheses.
        bool Bare = false;
    };
    static const std::unordered_map<std::string_view, TEntry> table = {
        {"length", {&TCompiler::LengthIntrinsic}},
        {"getarraylength", {&TCompiler::LengthIntrinsic}},
        {"setlength", {&TCompiler::SetLengthIntrinsic}},
        {"setarraylength", {&TCompiler::SetLengthIntrinsic}},
        {"low", {&TCompiler::LowHighIntrinsic}},
        {"high", {&TCompiler::LowHighIntrinsic}},
        {"ord", {&TCompiler::OrdinalIntrinsic}},
        {"chr", {&TCompiler::OrdinalIntrinsic}},
        {"succ", {&TCompiler::OrdinalIntrinsic}},
        {"pred", {&TCompiler::OrdinalIntrinsic}},
        {"odd", {&TCompiler::OrdinalIntrinsic}},
        {"inc", {&TCompiler::IncDecIntrinsic}},
        {"dec", {&TCompiler::IncDecIntrinsic}},
        {"include", {&TCompiler::IncludeExcludeIntrinsic}},
        {"exclude", {&TCompiler::IncludeExcludeIntrinsic}},
        {"assigned", {&TCompiler::AssignedIntrinsic}},
        {"abs", {&TCompiler::AbsSqrIntrinsic}},
        {"sqr", {&TCompiler::AbsSqrIntrinsic}},
        {"exceptiontype", {&TCompiler::ExceptionIntrinsic, true}},
        {"exceptionparam", {&TCompiler::ExceptionIntrinsic, true}},
        {"raiselastexception", {&TCompiler::ExceptionIntrinsic, true}},
        {"sizeof", {&TCompiler::SizeOfIntrinsic, true}},
    };
    const auto entry = table.find(iName);
    oFound = entry != table.end() && (iCall.Kind == TAstKind::Call || entry->second.Bare);
    return oFound ? (this->*entry->second.Compile)(iCall, iName) : nullptr;
}

TExprPtr TCompiler::LengthIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    auto arg = [&](size_t i) -> const TAst& { return *iCall.Kids[i + 1]; };
    TArgs args;
    TExprPtr value = Expr(arg(0));
    TTypeKind kind = value->Type->Kind;
    if (kind == TTypeKind::StaticArray) {
        auto node = std::make_unique<TIntConst>(value->Type->High - value->Type->Low + 1);
        node->Type = fTypes.Integer;
        return node;
    }
    if (kind != TTypeKind::String && kind != TTypeKind::DynArray && kind != TTypeKind::Char && kind != TTypeKind::WideString)
        Fail(pos, "Length needs a string or an array");
    args.push_back(std::move(value));
    return MakeIntrinsic(fTypes.Integer, pos, std::move(args), [kind](TFrame& f, TArgs& a, TCell& out) {
        if (kind == TTypeKind::Char) {
            out.I = 1;
            return;
        }
        TCell value;
        a[0]->V(f, value);
        out.I = !value.R ? 0 : kind == TTypeKind::WideString ? WideLength(value) : kind == TTypeKind::String ? int64_t(CellString(value).size())
                                                         : int64_t(static_cast<TAggregateObject*>(value.R.Get())->Cells.size());
    });
}

TExprPtr TCompiler::SetLengthIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 2, 2);
    const TScriptPos& pos = iCall.Pos;
    auto arg = [&](size_t i) -> const TAst& { return *iCall.Kids[i + 1]; };
    TArgs args;
    TExprPtr target = Expr(arg(0));
    if (!target->IsLValue() || (target->Type->Kind != TTypeKind::DynArray && target->Type->Kind != TTypeKind::String))
        Fail(pos, "SetLength needs a string or dynamic array variable");
    const TType* type = target->Type;
    args.push_back(std::move(target));
    args.push_back(Convert(Expr(arg(1)), fTypes.Int64, arg(1).Pos));
    return MakeIntrinsic(fTypes.Void, pos, std::move(args), [type](TFrame& f, TArgs& a, TCell&) {
        int64_t length = a[1]->I(f);
        if (length < 0)
            ThrowScript(StandardClasses().ERangeError, "Range check error");
        TCell* cell = Variable(f, a[0]);
        if (type->Kind == TTypeKind::String) {
            // A length beyond what the script may hold is its "Out of memory", checked before it is taken.
            CheckScriptMemory(size_t(length));
            if (uint64_t(length) > uint64_t(CellString(*cell).max_size()))
                ScriptOutOfMemory();
            std::string& text = MutableCellString(*cell);
            if (size_t(length) > text.capacity()) {
                // Exactly the room asked for: a string left to grow on its own might take twice that.
                std::string larger;
                larger.reserve(size_t(length));
                larger += text;
                text.swap(larger);
            }
            text.resize(size_t(length));
            static_cast<TStringObject*>(cell->R.Get())->Recharge();
            return;
        }
        // A new array that keeps the old elements; other references keep the old one.
        auto* array = new TAggregateObject(size_t(length));
        TObjectRef keep(array);
        const auto* old = static_cast<TAggregateObject*>(cell->R.Get());
        for (size_t i = 0; i < array->Cells.size(); ++i) {
            if (old && i < old->Cells.size())
                CopyCell(type->Element, old->Cells[i], array->Cells[i]);
            else
                InitCell(type->Element, array->Cells[i]);
        }
        cell->R = length ? std::move(keep) : TObjectRef();
    });
}

TExprPtr TCompiler::LowHighIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    auto arg = [&](size_t i) -> const TAst& { return *iCall.Kids[i + 1]; };
    TArgs args;
    bool high = iName == "high";
    TSymbol* symbol = arg(0).Kind == TAstKind::Name ? Find(arg(0).Name) : nullptr;
    TType* type = symbol && symbol->Kind == TSymbol::kType ? symbol->Type : nullptr;
    TExprPtr value;
    if (!type) {
        value = Expr(arg(0));
        type = value->Type;
    }
    if (type->Kind == TTypeKind::DynArray || type->Kind == TTypeKind::String) {
        if (!high || type->Kind == TTypeKind::String) {
            if (!high) {
                auto node = std::make_unique<TIntConst>(type->Kind == TTypeKind::String ? 1 : 0);
                node->Type = fTypes.Integer;
                return node;
            }
        }
        args.push_back(std::move(value));
        bool isString = type->Kind == TTypeKind::String;
        return MakeIntrinsic(fTypes.Integer, pos, std::move(args), [isString](TFrame& f, TArgs& a, TCell& out) {
            TCell value;
            a[0]->V(f, value);
            int64_t length = !value.R ? 0 : isString ? int64_t(CellString(value).size()) : int64_t(static_cast<TAggregateObject*>(value.R.Get())->Cells.size());
            out.I = isString ? length : length - 1;
        });
    }
    if (!type->IsOrdinal() && type->Kind != TTypeKind::StaticArray)
        Fail(pos, "Ordinal type or array expected");
    auto node = std::make_unique<TIntConst>(high ? type->High : type->Low);
    node->Type = type->Kind == TTypeKind::StaticArray ? (type->Index ? type->Index : fTypes.Integer) : type;
    if (node->Type->Kind == TTypeKind::Integer)
        node->Type = type->High > INT32_MAX || type->Low < INT32_MIN ? fTypes.Int64 : fTypes.Integer;
    return node;
}

TExprPtr TCompiler::OrdinalIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    auto arg = [&](size_t i) -> const TAst& { return *iCall.Kids[i + 1]; };
    TArgs args;
    TExprPtr value = iName == "chr" ? Convert(Expr(arg(0)), fTypes.Int64, arg(0).Pos) : Ordinal(arg(0));
    TType* type = iName == "ord" ? (value->Type->Bits == 64 ? fTypes.Int64 : fTypes.Integer)
                  : iName == "chr" ? fTypes.Char : iName == "odd" ? fTypes.Boolean : value->Type;
    int step = iName == "succ" ? 1 : iName == "pred" ? -1 : 0;
    bool odd = iName == "odd";
    const TType* source = value->Type;
    args.push_back(std::move(value));
    return MakeIntrinsic(type, pos, std::move(args), [step, odd, type, source](TFrame& f, TArgs& a, TCell& out) {
        int64_t v = a[0]->I(f);
        if (odd) {
            out.I = v & 1;
            return;
        }
        v += step;
        if (step && source->Kind != TTypeKind::Integer && (v < source->Low || v > source->High))
            ThrowScript(StandardClasses().ERangeError, "Range check error");
        out.I = type->Kind == TTypeKind::Integer ? WrapInteger(type, v) : type->Kind == TTypeKind::Char ? (v & 0xFF) : v;
    });
}

TExprPtr TCompiler::IncDecIntrinsic(const TAst& iCall, const std::string& iName)
{
    const size_t count = IntrinsicArgs(iCall, iName, 1, 2);
    const TScriptPos& pos = iCall.Pos;
    auto arg = [&](size_t i) -> const TAst& { return *iCall.Kids[i + 1]; };
    TArgs args;
    TExprPtr target = Ordinal(arg(0));
    if (!target->IsLValue())
        Fail(pos, "Variable required");
    const TType* type = target->Type;
    int sign = iName == "inc" ? 1 : -1;
    args.push_back(std::move(target));
    if (count == 2)
        args.push_back(Convert(Expr(arg(1)), fTypes.Int64, arg(1).Pos));
    return MakeIntrinsic(fTypes.Void, pos, std::move(args), [type, sign](TFrame& f, TArgs& a, TCell&) {
        int64_t step = a.size() > 1 ? a[1]->I(f) : 1;
        TCell* cell = Variable(f, a[0]);
        cell->I = type->Kind == TTypeKind::Integer ? WrapInteger(type, int64_t(uint64_t(cell->I) + uint64_t(sign * step))) : cell->I + sign * step;
    });
}

TExprPtr TCompiler::IncludeExcludeIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 2, 2);
    const TScriptPos& pos = iCall.Pos;
    auto arg = [&](size_t i) -> const TAst& { return *iCall.Kids[i + 1]; };
    TArgs args;
    TExprPtr target = Expr(arg(0));
    if (!target->IsLValue() || target->Type->Kind != TTypeKind::Set)
        Fail(pos, "Set variable required");
    bool add = iName == "include";
    TType* element = target->Type->Element;
    args.push_back(std::move(target));
    args.push_back(Convert(Ordinal(arg(1)), element, arg(1).Pos));
    return MakeIntrinsic(fTypes.Void, pos, std::move(args), [add](TFrame& f, TArgs& a, TCell&) {
        int64_t bit = a[1]->I(f);
        TCell* cell = Variable(f, a[0]);
        auto* set = new TSetObject;
        TObjectRef keep(set);
        if (cell->R)
            set->Bits = static_cast<TSetObject*>(cell->R.Get())->Bits;
        if (bit < 0 || bit > 255)
            ThrowScript(StandardClasses().ERangeError, "Range check error");
        set->Bits.set(size_t(bit), add);
        cell->R = std::move(keep);
    });
}

TExprPtr TCompiler::AssignedIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    auto arg = [&](size_t i) -> const TAst& { return *iCall.Kids[i + 1]; };
    TArgs args;
    TExprPtr value = Expr(arg(0));
    TTypeKind kind = value->Type->Kind;
    if (kind != TTypeKind::Procedure && kind != TTypeKind::Interface && kind != TTypeKind::Class && kind != TTypeKind::DynArray &&
        kind != TTypeKind::Pointer)
        Fail(pos, "Assigned needs a procedural value, an interface, an object or an array");
    args.push_back(std::move(value));
    return MakeIntrinsic(fTypes.Boolean, pos, std::move(args), [kind](TFrame& f, TArgs& a, TCell& out) {
        TCell value;
        a[0]->V(f, value);
        out.I = kind == TTypeKind::Procedure || kind == TTypeKind::Pointer ? value.I != 0 : bool(value.R);
    });
}

TExprPtr TCompiler::AbsSqrIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    auto arg = [&](size_t i) -> const TAst& { return *iCall.Kids[i + 1]; };
    TArgs args;
    TExprPtr value = Expr(arg(0));
    bool isFloat = value->Type->Kind == TTypeKind::Float;
    if (!isFloat && value->Type->Kind != TTypeKind::Integer)
        Fail(pos, "Number expected");
    bool square = iName == "sqr";
    TType* type = isFloat ? fTypes.Double : value->Type->Bits == 64 ? fTypes.Int64 : fTypes.Integer;
    args.push_back(std::move(value));
    return MakeIntrinsic(type, pos, std::move(args), [isFloat, square, type](TFrame& f, TArgs& a, TCell& out) {
        if (isFloat) {
            double v = a[0]->D(f);
            out.D = square ? v * v : std::fabs(v);
        } else {
            int64_t v = a[0]->I(f);
            out.I = WrapInteger(type, square ? int64_t(uint64_t(v) * uint64_t(v)) : v < 0 ? int64_t(0 - uint64_t(v)) : v);
        }
    });
}

} // namespace korvandi
