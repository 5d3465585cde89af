// The checker's built-in routines of the dialect's own standard set: the
// exception in hand (ExceptionType, ExceptionParam, RaiseLastException) and
// SizeOf. GetArrayLength and SetArrayLength are Length and SetLength.

#include "script/script_compiler.h"
#include "script/script_stdlib.h"

namespace korvandi {

namespace {

using TArgs = std::vector<TExprPtr>;

TExprPtr MakePackIntrinsic(TType* iType, const TScriptPos& iPos, std::function<void(TFrame&, TArgs&, TCell&)> iRun)
{
    auto node = std::make_unique<TIntrinsic>();
    node->Type = iType;
    node->Pos = iPos;
    node->Run = std::move(iRun);
    return node;
}

// The exception whose handler runs, or null outside handlers.
const TExceptionObject* InHand(const TFrame& f)
{
    return f.RT->Handling.empty() ? nullptr : static_cast<const TExceptionObject*>(f.RT->Handling.back().Get());
}

// The bytes a value of the type takes in the dialect: references take a pointer's size.
int64_t SizeOfType(const TType* iType)
{
    switch (iType->Kind) {
    case TTypeKind::Integer: return iType->Bits / 8;
    case TTypeKind::Float: return iType->Bits / 8;
    case TTypeKind::Boolean: return 1;
    case TTypeKind::Char: return iType->Name == "WideChar" ? 2 : 1;
    case TTypeKind::Enum: return iType->High < 256 ? 1 : iType->High < 65536 ? 2 : 4;
    case TTypeKind::Set: return iType->Element ? iType->Element->High / 8 - iType->Element->Low / 8 + 1 : 32;
    case TTypeKind::StaticArray: return (iType->High - iType->Low + 1) * SizeOfType(iType->Element);
    case TTypeKind::Record: {
        int64_t size = 0;
        for (const TField& field : iType->Fields)
            size += SizeOfType(field.Type);
        return size;
    }
    case TTypeKind::Variant: return 16;
    default: return int64_t(sizeof(void*));
    }
}

} // namespace

TExprPtr TIntrinsicCompiler::ExceptionIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 0, 0);
    const TScriptPos& pos = iCall.Pos;
    if (iName == "raiselastexception")
        return MakePackIntrinsic(fCompiler.Types().Void, pos, [](TFrame& f, TArgs&, TCell&) {
            // Outside a handler there is no exception to raise again.
            if (!f.RT->Handling.empty())
                throw TScriptThrow{f.RT->Handling.back(), {}, false};
        });
    if (iName == "exceptionparam")
        return MakePackIntrinsic(fCompiler.Types().String, pos, [](TFrame& f, TArgs&, TCell& out) {
            const TExceptionObject* exception = InHand(f);
            SetCellString(out, exception ? ExceptionParamOf(*exception) : std::string());
        });
    TSymbol* type = fCompiler.Find("tifexception");
    if (!type || type->Kind != TSymbol::kType)
        fCompiler.Fail(pos, "Unknown identifier 'TIFException'");
    return MakePackIntrinsic(type->Type, pos, [](TFrame& f, TArgs&, TCell& out) {
        const TExceptionObject* exception = InHand(f);
        out.I = exception ? ExceptionTypeOf(*exception) : ErNoError;
    });
}

TExprPtr TIntrinsicCompiler::SizeOfIntrinsic(const TAst& iCall, const std::string&)
{
    IntrinsicArgs(iCall, "SizeOf", 1, 1);
    const TAst& arg = *iCall.Kids[1];
    TSymbol* symbol = arg.Kind == TAstKind::Name ? fCompiler.Find(arg.Name) : nullptr;
    TType* type = symbol && symbol->Kind == TSymbol::kType ? symbol->Type : fCompiler.Expr(arg)->Type;
    auto node = std::make_unique<TIntConst>(SizeOfType(type));
    node->Type = fCompiler.Types().Integer;
    node->Pos = iCall.Pos;
    return node;
}

} // namespace korvandi
