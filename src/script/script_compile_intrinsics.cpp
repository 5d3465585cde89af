// The built-in routines of the language compiled inline (Length, SetLength,
// Low, High, Ord, Inc, Include, Assigned, Abs and their kin).

#include "script/script_compiler.h"

namespace korvandi {

namespace {

using TArgs = std::vector<TExprPtr>;

// The compile half of a routine checks and converts its arguments once; iRun is the half kept in
// the node, called with the frame, the compiled arguments and the cell for the result. It is
// stored past the compiling call, so the lambdas passed here capture kinds, flags and type
// pointers by value, never locals by reference.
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

// The call's argument i (from 0): its first kid is the routine's name.
const TAst& Arg(const TAst& iCall, size_t i)
{
    // Indexes without a check of its own, so callers run IntrinsicArgs first.
    return *iCall.Kids[i + 1];
}

TCell* Variable(TFrame& f, TExprPtr& iExpr)
{
    TObjectRef keep;
    return iExpr->Addr(f, &keep);
}

} // namespace

// Kids holds the routine's name before the arguments, so Length(s) has two kids and counts 1. A
// node that is no call, such as a bare ExceptionType, counts 0. Fail throws, so past this check
// Arg may be used for every index below the returned count.
size_t TIntrinsicCompiler::IntrinsicArgs(const TAst& iCall, const std::string& iName, size_t iLow, size_t iHigh)
{
    const size_t count = iCall.Kind == TAstKind::Call ? iCall.Kids.size() - 1 : 0;
    if (count < iLow || count > iHigh)
        fCompiler.Fail(iCall.Pos, "Wrong number of parameters for '" + iName + "'");
    return count;
}

// Looks the name up and hands the call to the member function that compiles its family. When
// oFound comes back false the result is null and no argument has been compiled.
TExprPtr TIntrinsicCompiler::Intrinsic(const TAst& iCall, const std::string& iName, bool& oFound)
{
    struct TEntry {
        TExprPtr (TIntrinsicCompiler::*Compile)(const TAst&, const std::string&);
        // Found also as a bare name, without parentheses.
        bool Bare = false;
    };
    // Keys are lower-case and matched exactly. Names that share a function are told apart there by
    // iName, so a new alias must also fit the comparisons made inside that function.
    static const std::unordered_map<std::string_view, TEntry> table = {
        {"length", {&TIntrinsicCompiler::LengthIntrinsic}},
        {"getarraylength", {&TIntrinsicCompiler::LengthIntrinsic}},
        {"setlength", {&TIntrinsicCompiler::SetLengthIntrinsic}},
        {"setarraylength", {&TIntrinsicCompiler::SetLengthIntrinsic}},
        {"low", {&TIntrinsicCompiler::LowHighIntrinsic}},
        {"high", {&TIntrinsicCompiler::LowHighIntrinsic}},
        {"ord", {&TIntrinsicCompiler::OrdinalIntrinsic}},
        {"chr", {&TIntrinsicCompiler::OrdinalIntrinsic}},
        {"succ", {&TIntrinsicCompiler::OrdinalIntrinsic}},
        {"pred", {&TIntrinsicCompiler::OrdinalIntrinsic}},
        {"odd", {&TIntrinsicCompiler::OrdinalIntrinsic}},
        {"inc", {&TIntrinsicCompiler::IncDecIntrinsic}},
        {"dec", {&TIntrinsicCompiler::IncDecIntrinsic}},
        {"include", {&TIntrinsicCompiler::IncludeExcludeIntrinsic}},
        {"exclude", {&TIntrinsicCompiler::IncludeExcludeIntrinsic}},
        {"assigned", {&TIntrinsicCompiler::AssignedIntrinsic}},
        {"abs", {&TIntrinsicCompiler::AbsSqrIntrinsic}},
        {"sqr", {&TIntrinsicCompiler::AbsSqrIntrinsic}},
        {"exceptiontype", {&TIntrinsicCompiler::ExceptionIntrinsic, true}},
        {"exceptionparam", {&TIntrinsicCompiler::ExceptionIntrinsic, true}},
        {"raiselastexception", {&TIntrinsicCompiler::ExceptionIntrinsic, true}},
        {"sizeof", {&TIntrinsicCompiler::SizeOfIntrinsic, true}},
    };
    const auto entry = table.find(iName);
    // A bare length is reported as not found, while a bare sizeof is found and then fails on its
    // count of arguments, 0 where 1 is needed.
    oFound = entry != table.end() && (iCall.Kind == TAstKind::Call || entry->second.Bare);
    return oFound ? (this->*entry->second.Compile)(iCall, iName) : nullptr;
}

// Folds static arrays to a constant; strings, wide strings and dynamic arrays are measured when
// the node runs.
TExprPtr TIntrinsicCompiler::LengthIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    TArgs args;
    TExprPtr value = fCompiler.Expr(Arg(iCall, 0));
    TTypeKind kind = value->Type->Kind;
    if (kind == TTypeKind::StaticArray) {
        // Both bounds count: an array over 3..7 gives 7 - 3 + 1 = 5. The compiled argument served
        // only for its type and is dropped, so it is not evaluated at run time.
        auto node = std::make_unique<TIntConst>(value->Type->High - value->Type->Low + 1);
        node->Type = fCompiler.Types().Integer;
        return node;
    }
    if (kind != TTypeKind::String && kind != TTypeKind::DynArray && kind != TTypeKind::Char && kind != TTypeKind::WideString)
        fCompiler.Fail(pos, "Length needs a string or an array");
    args.push_back(std::move(value));
    return MakeIntrinsic(fCompiler.Types().Integer, pos, std::move(args), [kind](TFrame& f, TArgs& a, TCell& out) {
        // A single character has length 1 whatever its value, so the argument is not evaluated.
        if (kind == TTypeKind::Char) {
            out.I = 1;
            return;
        }
        TCell value;
        a[0]->V(f, value);
        // A null reference stands for an empty string or array and must be tested before the
        // object behind it is read.
        out.I = !value.R ? 0 : kind == TTypeKind::WideString ? WideLength(value) : kind == TTypeKind::String ? int64_t(CellString(value).size())
                                                         : int64_t(static_cast<TAggregateObject*>(value.R.Get())->Cells.size());
    });
}

// Resizes the variable in place for strings, but gives a dynamic array variable a new object. The
// target must be an lvalue because the node writes to its cell.
TExprPtr TIntrinsicCompiler::SetLengthIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 2, 2);
    const TScriptPos& pos = iCall.Pos;
    TArgs args;
    TExprPtr target = fCompiler.Expr(Arg(iCall, 0));
    if (!target->IsLValue() || (target->Type->Kind != TTypeKind::DynArray && target->Type->Kind != TTypeKind::String))
        fCompiler.Fail(pos, "SetLength needs a string or dynamic array variable");
    const TType* type = target->Type;
    args.push_back(std::move(target));
    args.push_back(fCompiler.Convert(fCompiler.Expr(Arg(iCall, 1)), fCompiler.Types().Int64, Arg(iCall, 1).Pos));
    return MakeIntrinsic(fCompiler.Types().Void, pos, std::move(args), [type](TFrame& f, TArgs& a, TCell&) {
        // The length is evaluated before the variable's address is taken: its expression may run
        // script code that changes the variable, and no script expression is evaluated once the
        // cell is held.
        int64_t length = a[1]->I(f);
        if (length < 0)
            ThrowScript(StandardClasses().ERangeError, "Range check error");
        TCell* cell = Variable(f, a[0]);
        if (type->Kind == TTypeKind::String) {
            // A length beyond what the script may hold is its "Out of memory", checked before it is taken.
            CheckScriptMemory(size_t(length));
            // Beyond max_size the string itself would throw std::length_error; this turns the case
            // into the script's own error first.
            if (uint64_t(length) > uint64_t(CellString(*cell).max_size()))
                ScriptOutOfMemory();
            std::string& text = MutableCellString(*cell);
            if (size_t(length) > text.capacity()) {
                // Exactly the room asked for: a string left to grow on its own might take twice that.
                std::string larger;
                larger.reserve(size_t(length));
                // The room was reserved above and is larger than the old text, so this append does
                // not reallocate.
                larger += text;
                text.swap(larger);
            }
            // Shrinking cuts the tail; growing fills the new characters with zero.
            text.resize(size_t(length));
            static_cast<TStringObject*>(cell->R.Get())->Recharge();
            return;
        }
        // A new array that keeps the old elements; other references keep the old one.
        auto* array = new TAggregateObject(size_t(length));
        TObjectRef keep(array);
        // Borrowed from the cell, so the cell's reference may be replaced only after the loop has
        // copied the elements.
        const auto* old = static_cast<TAggregateObject*>(cell->R.Get());
        for (size_t i = 0; i < array->Cells.size(); ++i) {
            // Going from 3 to 5 elements copies cells 0 to 2 and initialises 3 and 4; going from 5
            // to 3 copies 0 to 2 and leaves the rest behind. A null old array initialises every
            // cell.
            if (old && i < old->Cells.size())
                CopyCell(type->Element, old->Cells[i], array->Cells[i]);
            else
                InitCell(type->Element, array->Cells[i]);
        }
        // Length zero is stored as a null reference, the form Length reads as 0 and Assigned as
        // false.
        cell->R = length ? std::move(keep) : TObjectRef();
    });
}

// Takes either a type name or an expression. The answer is a constant wherever the type alone
// settles it; only High of a string or dynamic array is left to run time.
TExprPtr TIntrinsicCompiler::LowHighIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    TArgs args;
    bool high = iName == "high";
    // A name is tried as a type first, so that Low and High of a type need no value; only when it
    // is not one is the argument compiled as an expression.
    TSymbol* symbol = Arg(iCall, 0).Kind == TAstKind::Name ? fCompiler.Find(Arg(iCall, 0).Name) : nullptr;
    TType* type = symbol && symbol->Kind == TSymbol::kType ? symbol->Type : nullptr;
    TExprPtr value;
    if (!type) {
        value = fCompiler.Expr(Arg(iCall, 0));
        type = value->Type;
    }
    if (type->Kind == TTypeKind::DynArray || type->Kind == TTypeKind::String) {
        if (!high || type->Kind == TTypeKind::String) {
            if (!high) {
                // Strings are indexed from 1 and dynamic arrays from 0, so Low needs no look at
                // the value.
                auto node = std::make_unique<TIntConst>(type->Kind == TTypeKind::String ? 1 : 0);
                node->Type = fCompiler.Types().Integer;
                return node;
            }
        }
        args.push_back(std::move(value));
        bool isString = type->Kind == TTypeKind::String;
        return MakeIntrinsic(fCompiler.Types().Integer, pos, std::move(args), [isString](TFrame& f, TArgs& a, TCell& out) {
            TCell value;
            a[0]->V(f, value);
            int64_t length = !value.R ? 0 : isString ? int64_t(CellString(value).size()) : int64_t(static_cast<TAggregateObject*>(value.R.Get())->Cells.size());
            // The last index of a string equals its length, that of an array is one less. An empty
            // array gives -1, below its Low of 0, so a loop from Low to High does not run.
            out.I = isString ? length : length - 1;
        });
    }
    if (!type->IsOrdinal() && type->Kind != TTypeKind::StaticArray)
        fCompiler.Fail(pos, "Ordinal type or array expected");
    auto node = std::make_unique<TIntConst>(high ? type->High : type->Low);
    // For a static array the bounds are index values, so the result takes the index type when
    // there is one: an array indexed by an enumeration yields an enumeration value, not a number.
    node->Type = type->Kind == TTypeKind::StaticArray ? (type->Index ? type->Index : fCompiler.Types().Integer) : type;
    // Integer results are widened by the bounds, not by the value asked for: with a High of
    // 4294967295 both Low and High are Int64, while a type over 0..255 gives Integer.
    if (node->Type->Kind == TTypeKind::Integer)
        node->Type = type->High > INT32_MAX || type->Low < INT32_MIN ? fCompiler.Types().Int64 : fCompiler.Types().Integer;
    return node;
}

// Ord, Chr, Succ, Pred and Odd share one node: a step of 1, -1 or 0 is added to the ordinal, and
// the result type decides how it is stored.
TExprPtr TIntrinsicCompiler::OrdinalIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    TArgs args;
    // Chr starts from a number, converted to Int64; the others accept any ordinal, and Succ and
    // Pred keep its type.
    TExprPtr value = iName == "chr" ? fCompiler.Convert(fCompiler.Expr(Arg(iCall, 0)), fCompiler.Types().Int64, Arg(iCall, 0).Pos) : fCompiler.Ordinal(Arg(iCall, 0));
    TType* type = iName == "ord" ? (value->Type->Bits == 64 ? fCompiler.Types().Int64 : fCompiler.Types().Integer)
                  : iName == "chr" ? fCompiler.Types().Char : iName == "odd" ? fCompiler.Types().Boolean : value->Type;
    int step = iName == "succ" ? 1 : iName == "pred" ? -1 : 0;
    bool odd = iName == "odd";
    const TType* source = value->Type;
    args.push_back(std::move(value));
    return MakeIntrinsic(type, pos, std::move(args), [step, odd, type, source](TFrame& f, TArgs& a, TCell& out) {
        int64_t v = a[0]->I(f);
        if (odd) {
            // The lowest bit also works for negative numbers: -3 & 1 is 1 in two's complement.
            out.I = v & 1;
            return;
        }
        v += step;
        // Only Succ and Pred are checked, and only on types other than integers: with an
        // enumeration over 0..2, Succ of 2 makes 3 and raises the error. Integers go to
        // WrapInteger below instead.
        if (step && source->Kind != TTypeKind::Integer && (v < source->Low || v > source->High))
            ThrowScript(StandardClasses().ERangeError, "Range check error");
        // Chr keeps the low eight bits, so Chr(321) gives 65.
        out.I = type->Kind == TTypeKind::Integer ? WrapInteger(type, v) : type->Kind == TTypeKind::Char ? (v & 0xFF) : v;
    });
}

// Adds the signed step to the variable's own cell; without a second argument the step is 1.
TExprPtr TIntrinsicCompiler::IncDecIntrinsic(const TAst& iCall, const std::string& iName)
{
    const size_t count = IntrinsicArgs(iCall, iName, 1, 2);
    const TScriptPos& pos = iCall.Pos;
    TArgs args;
    TExprPtr target = fCompiler.Ordinal(Arg(iCall, 0));
    if (!target->IsLValue())
        fCompiler.Fail(pos, "Variable required");
    const TType* type = target->Type;
    int sign = iName == "inc" ? 1 : -1;
    args.push_back(std::move(target));
    if (count == 2)
        args.push_back(fCompiler.Convert(fCompiler.Expr(Arg(iCall, 1)), fCompiler.Types().Int64, Arg(iCall, 1).Pos));
    return MakeIntrinsic(fCompiler.Types().Void, pos, std::move(args), [type, sign](TFrame& f, TArgs& a, TCell&) {
        // Evaluated before the cell is read, so a step expression that changes the variable has
        // its effect counted.
        int64_t step = a.size() > 1 ? a[1]->I(f) : 1;
        TCell* cell = Variable(f, a[0]);
        // The sum is made unsigned because signed overflow is undefined in C++; WrapInteger then
        // fits it to the variable's type.
        cell->I = type->Kind == TTypeKind::Integer ? WrapInteger(type, int64_t(uint64_t(cell->I) + uint64_t(sign * step))) : cell->I + sign * step;
    });
}

// Builds a new set with one bit switched on or off and puts it in the variable; Include of a
// present element or Exclude of an absent one leaves the contents as they were.
TExprPtr TIntrinsicCompiler::IncludeExcludeIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 2, 2);
    const TScriptPos& pos = iCall.Pos;
    TArgs args;
    TExprPtr target = fCompiler.Expr(Arg(iCall, 0));
    if (!target->IsLValue() || target->Type->Kind != TTypeKind::Set)
        fCompiler.Fail(pos, "Set variable required");
    bool add = iName == "include";
    TType* element = target->Type->Element;
    args.push_back(std::move(target));
    args.push_back(fCompiler.Convert(fCompiler.Ordinal(Arg(iCall, 1)), element, Arg(iCall, 1).Pos));
    return MakeIntrinsic(fCompiler.Types().Void, pos, std::move(args), [add](TFrame& f, TArgs& a, TCell&) {
        int64_t bit = a[1]->I(f);
        TCell* cell = Variable(f, a[0]);
        auto* set = new TSetObject;
        TObjectRef keep(set);
        // The old bits are copied rather than changed in place, so another holder of the old set
        // object does not see the change. A null reference counts as the empty set.
        if (cell->R)
            set->Bits = static_cast<TSetObject*>(cell->R.Get())->Bits;
        // Bits cover 0 to 255. The test comes before the variable is assigned, so on an error it
        // keeps its old set.
        if (bit < 0 || bit > 255)
            ThrowScript(StandardClasses().ERangeError, "Range check error");
        set->Bits.set(size_t(bit), add);
        cell->R = std::move(keep);
    });
}

// Reads the value without calling or following it; the kind, fixed at compile time, tells which
// member of the cell to test.
TExprPtr TIntrinsicCompiler::AssignedIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    TArgs args;
    TExprPtr value = fCompiler.Expr(Arg(iCall, 0));
    TTypeKind kind = value->Type->Kind;
    if (kind != TTypeKind::Procedure && kind != TTypeKind::Interface && kind != TTypeKind::Class && kind != TTypeKind::DynArray &&
        kind != TTypeKind::Pointer)
        fCompiler.Fail(pos, "Assigned needs a procedural value, an interface, an object or an array");
    args.push_back(std::move(value));
    return MakeIntrinsic(fCompiler.Types().Boolean, pos, std::move(args), [kind](TFrame& f, TArgs& a, TCell& out) {
        TCell value;
        a[0]->V(f, value);
        // Procedural values and pointers are held as a number in I, the other kinds as a reference
        // in R.
        out.I = kind == TTypeKind::Procedure || kind == TTypeKind::Pointer ? value.I != 0 : bool(value.R);
    });
}

// Floats are computed as doubles and integers as 64-bit values that are then wrapped to the result
// type.
TExprPtr TIntrinsicCompiler::AbsSqrIntrinsic(const TAst& iCall, const std::string& iName)
{
    IntrinsicArgs(iCall, iName, 1, 1);
    const TScriptPos& pos = iCall.Pos;
    TArgs args;
    TExprPtr value = fCompiler.Expr(Arg(iCall, 0));
    bool isFloat = value->Type->Kind == TTypeKind::Float;
    if (!isFloat && value->Type->Kind != TTypeKind::Integer)
        fCompiler.Fail(pos, "Number expected");
    bool square = iName == "sqr";
    // Integers narrower than 64 bits give Integer, so Sqr of a byte holding 20 is 400 and is not
    // cut to eight bits.
    TType* type = isFloat ? fCompiler.Types().Double : value->Type->Bits == 64 ? fCompiler.Types().Int64 : fCompiler.Types().Integer;
    args.push_back(std::move(value));
    return MakeIntrinsic(type, pos, std::move(args), [isFloat, square, type](TFrame& f, TArgs& a, TCell& out) {
        if (isFloat) {
            double v = a[0]->D(f);
            out.D = square ? v * v : std::fabs(v);
        } else {
            int64_t v = a[0]->I(f);
            // Multiplying and negating unsigned avoids undefined signed overflow. Abs of -5 is 5,
            // but the lowest Int64 has no positive counterpart and comes back unchanged.
            out.I = WrapInteger(type, square ? int64_t(uint64_t(v) * uint64_t(v)) : v < 0 ? int64_t(0 - uint64_t(v)) : v);
        }
    });
}

} // namespace korvandi
