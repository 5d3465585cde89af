// The checker's expressions: operators by operand type, conversions, calls.

#include "script/script_compiler.h"

namespace korvandi {

namespace {

// Every node needs its type and source position: later checks read Type, and errors and calls
// refer to Pos.
template <class T>
std::unique_ptr<T> MakeNode(TType* iType, const TScriptPos& iPos)
{
    auto node = std::make_unique<T>();
    node->Type = iType;
    node->Pos = iPos;
    return node;
}

template <class T>
TExprPtr MakeBinary(TType* iType, const TScriptPos& iPos, TExprPtr a, TExprPtr b)
{
    auto node = MakeNode<T>(iType, iPos);
    node->A = std::move(a);
    node->B = std::move(b);
    // Only some node types have BindOperands. It must follow the assignment of A and B, since it
    // works on the operands in place.
    if constexpr (requires { node->BindOperands(); })
        node->BindOperands();
    return node;
}

// Picks the comparison while the script is checked, as a template argument, so the node need not
// look at the operator text when it runs. Whatever is not one of the five listed operators becomes
// >=, so callers must pass a comparison operator.
template <template <TCompareOp> class T>
TExprPtr MakeCompare(const std::string& iOp, TType* iBool, const TScriptPos& iPos, TExprPtr a, TExprPtr b)
{
    if (iOp == "=") return MakeBinary<T<TCompareOp::Eq>>(iBool, iPos, std::move(a), std::move(b));
    if (iOp == "<>") return MakeBinary<T<TCompareOp::Ne>>(iBool, iPos, std::move(a), std::move(b));
    if (iOp == "<") return MakeBinary<T<TCompareOp::Lt>>(iBool, iPos, std::move(a), std::move(b));
    if (iOp == ">") return MakeBinary<T<TCompareOp::Gt>>(iBool, iPos, std::move(a), std::move(b));
    if (iOp == "<=") return MakeBinary<T<TCompareOp::Le>>(iBool, iPos, std::move(a), std::move(b));
    return MakeBinary<T<TCompareOp::Ge>>(iBool, iPos, std::move(a), std::move(b));
}

// Wide selects 64-bit nodes, and the caller derives it from CommonIntType so that it agrees with
// iType. An operator with no integer form gives null.
template <bool Wide>
TExprPtr MakeIntOp(const std::string& iOp, TType* iType, const TScriptPos& iPos, TExprPtr a, TExprPtr b)
{
    if (iOp == "+") return MakeBinary<TIntBinary<TIntOp::Add, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "-") return MakeBinary<TIntBinary<TIntOp::Sub, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "*") return MakeBinary<TIntBinary<TIntOp::Mul, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "div") return MakeBinary<TIntBinary<TIntOp::Div, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "mod") return MakeBinary<TIntBinary<TIntOp::Mod, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "and") return MakeBinary<TIntBinary<TIntOp::And, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "or") return MakeBinary<TIntBinary<TIntOp::Or, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "xor") return MakeBinary<TIntBinary<TIntOp::Xor, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "shl") return MakeBinary<TIntBinary<TIntOp::Shl, Wide>>(iType, iPos, std::move(a), std::move(b));
    if (iOp == "shr") return MakeBinary<TIntBinary<TIntOp::Shr, Wide>>(iType, iPos, std::move(a), std::move(b));
    return nullptr;
}

} // namespace

// The type in which two integers are computed. A 32-bit unsigned operand with a signed one needs
// Int64, since no 32-bit type holds both 4000000000 and -1. Operands of 8 or 16 bits are widened
// to Integer, so Byte 200 + Byte 100 gives 300 rather than wrapping at 256.
TType* TCompiler::CommonIntType(const TType* a, const TType* b) const
{
    bool wide = a->Bits == 64 || b->Bits == 64 || (!a->Signed && a->Bits == 32 && b->Signed) || (!b->Signed && b->Bits == 32 && a->Signed);
    return wide ? fTypes.Int64 : fTypes.Integer;
}

// Tells whether a value of iFrom may go where iTo is expected; the direction matters. An Integer
// fits a Float but not the reverse, and a Char fits a String but not the reverse. The answer says
// nothing of the node needed for the change, which is Convert's part.
bool TCompiler::Assignable(const TType* iFrom, const TType* iTo) const
{
    if (iFrom == iTo)
        return true;
    switch (iTo->Kind) {
    // Width and sign are not compared, so narrowing is allowed here.
    case TTypeKind::Integer: return iFrom->Kind == TTypeKind::Integer;
    case TTypeKind::Float: return iFrom->Kind == TTypeKind::Integer || iFrom->Kind == TTypeKind::Float;
    case TTypeKind::String: return iFrom->Kind == TTypeKind::String || iFrom->Kind == TTypeKind::Char;
    // Enums match by their list of names, so two type objects describing the same enum are still
    // compatible.
    case TTypeKind::Enum: return iFrom->Kind == TTypeKind::Enum && iFrom->EnumNames == iTo->EnumNames;
    case TTypeKind::Set:
        // SetExpr leaves an empty [] with type ByteSet, so ByteSet has to fit any set type. Other
        // sets are compared by element, because SetExpr makes a new set type for each constructor
        // and the type pointers would differ.
        return iFrom->Kind == TTypeKind::Set && (iFrom == fTypes.ByteSet || iFrom->Element == iTo->Element ||
                                                 (iFrom->Element->Kind == iTo->Element->Kind && iFrom->Element->Kind != TTypeKind::Enum));
    // A derived class or interface goes to its ancestor, not the other way round. Nil fits every
    // reference kind in these cases.
    case TTypeKind::Class: return iFrom->Kind == TTypeKind::Nil || (iFrom->Kind == TTypeKind::Class && iFrom->Class->InheritsFrom(iTo->Class));
    case TTypeKind::DynArray: return iFrom->Kind == TTypeKind::Nil || (iFrom->Kind == TTypeKind::DynArray && iFrom->Element == iTo->Element);
    case TTypeKind::Interface: return iFrom->Kind == TTypeKind::Nil || (iFrom->Kind == TTypeKind::Interface && iFrom->InheritsFrom(iTo));
    case TTypeKind::Procedure:
        return iFrom->Kind == TTypeKind::Nil || (iFrom->Kind == TTypeKind::Procedure && SameSignature(iFrom->Signature, iTo->Signature));
    case TTypeKind::Pointer: return iFrom->Kind == TTypeKind::Nil || iFrom->Kind == TTypeKind::Pointer;
    // Records and static arrays are compatible only with their own type, accepted at the top: two
    // records with equal fields but separate declarations do not match.
    default: return iFrom->Kind == iTo->Kind && iFrom->Kind != TTypeKind::Record && iFrom->Kind != TTypeKind::StaticArray &&
                    iFrom->Kind != TTypeKind::Enum;
    }
}

// Returns the expression ready for a place of type iTarget, or fails at iPos. A node is added only
// where the value itself changes form. Otherwise the expression comes back as it was, so its Type
// may still differ from iTarget: a Byte converted to Int64 still says Byte.
TExprPtr TCompiler::Convert(TExprPtr iExpr, TType* iTarget, const TScriptPos& iPos)
{
    bool converted = false;
    // This runs before the Assignable test, which would refuse the pairs that are converted
    // specially. The flag is needed because an expression comes back in either case.
    iExpr = fVariants.ConvertSpecial(std::move(iExpr), iTarget, iPos, converted);
    if (converted)
        return iExpr;
    TType* from = iExpr->Type;
    if (!Assignable(from, iTarget))
        Fail(iPos, "Incompatible types: got '" + from->Describe() + "' expected '" + iTarget->Describe() + "'");
    if (iTarget->Kind == TTypeKind::Float && from->Kind == TTypeKind::Integer) {
        auto node = MakeNode<TIntToFloat>(iTarget, iPos);
        node->A = std::move(iExpr);
        return node;
    }
    if (iTarget->Kind == TTypeKind::String && from->Kind == TTypeKind::Char) {
        auto node = MakeNode<TCharToString>(iTarget, iPos);
        node->A = std::move(iExpr);
        return node;
    }
    if (iTarget->Kind == TTypeKind::Set && from->Kind == TTypeKind::Set) {
        if (auto* constructor = dynamic_cast<TSetConstructor*>(iExpr.get()))
            constructor->Base = 0; // sets keep ordinals as bit numbers
        // Sets need no new node: the existing one simply takes the target type, which is how an
        // empty [] gets the type of the set it is assigned to.
        iExpr->Type = iTarget;
    }
    return iExpr;
}

// Used for conditions. Assignable accepts only Boolean for Boolean, so a number does not count as
// a truth value.
TExprPtr TCompiler::Boolean(const TAst& iExpr)
{
    return Convert(Expr(iExpr), fTypes.Boolean, iExpr.Pos);
}

TExprPtr TCompiler::Ordinal(const TAst& iExpr)
{
    return Ordinal(Expr(iExpr), iExpr.Pos);
}

// A check without conversion: the expression keeps its own type, which callers such as SetExpr
// read to find the element type.
TExprPtr TCompiler::Ordinal(TExprPtr iExpr, const TScriptPos& iPos)
{
    if (!iExpr->Type->IsOrdinal())
        Fail(iPos, "Ordinal expression expected");
    return iExpr;
}

// Compiles one syntax node into a typed, executable node. Kinds that are not values by themselves,
// such as the range in a set constructor, end in the error; their owners must take them apart
// first.
TExprPtr TCompiler::Expr(const TAst& iExpr)
{
    switch (iExpr.Kind) {
    case TAstKind::IntLit: {
        // A literal gets the smallest of the two types that holds it: 2147483647 is an Integer,
        // 2147483648 an Int64.
        auto node = MakeNode<TIntConst>(iExpr.Int > INT32_MAX ? fTypes.Int64 : fTypes.Integer, iExpr.Pos);
        node->Value = iExpr.Int;
        return node;
    }
    case TAstKind::FloatLit: {
        auto node = MakeNode<TFloatConst>(fTypes.Double, iExpr.Pos);
        node->Value = iExpr.Float;
        return node;
    }
    case TAstKind::StrLit: {
        // A literal of one character is a Char and becomes a String only when Convert is asked for
        // one. An empty literal is a String.
        if (iExpr.Text.size() == 1) {
            auto node = MakeNode<TIntConst>(fTypes.Char, iExpr.Pos);
            // The cast through uint8_t keeps the ordinal in 0..255: a byte E9 hex gives 233, where
            // a signed char would give -23.
            node->Value = uint8_t(iExpr.Text[0]);
            return node;
        }
        auto node = MakeNode<TCellConst>(fTypes.String, iExpr.Pos);
        SetCellString(node->Value, iExpr.Text);
        return node;
    }
    case TAstKind::Nil: return MakeNode<TCellConst>(fTypes.Nil, iExpr.Pos);
    case TAstKind::Name: return NameExpr(iExpr);
    case TAstKind::Binary: return Binary(iExpr);
    case TAstKind::Unary: return Unary(iExpr);
    case TAstKind::Call: return CallExpr(iExpr);
    case TAstKind::Index: return IndexExpr(iExpr);
    case TAstKind::Field: return FieldExpr(iExpr);
    // No element type is known here; only the in operator can supply one.
    case TAstKind::SetCons: return SetExpr(iExpr, nullptr);
    default: Fail(iExpr.Pos, "Expression expected");
    }
}

// Compiles a bare name as a value. Members of an enclosing with are tried first, then declared
// symbols, then intrinsics, the same precedence as in CallExpr.
TExprPtr TCompiler::NameExpr(const TAst& iExpr)
{
    if (!fWith.empty())
        if (TExprPtr member = WithMember(iExpr, iExpr))
            return member;
    TSymbol* symbol = Find(iExpr.Name);
    if (!symbol) {
        // Built-in functions without parameters, such as ExceptionType.
        bool found = false;
        if (TExprPtr intrinsic = fIntrinsics.Intrinsic(iExpr, iExpr.Name, found); found)
            return intrinsic;
        Fail(iExpr.Pos, "Unknown identifier '" + iExpr.OrigName + "'");
    }
    switch (symbol->Kind) {
    case TSymbol::kConst: return ConstantExpr(symbol->Type, symbol->Value, iExpr.Pos);
    case TSymbol::kVar: {
        // Named constants have returned above with their value, so they may be used in constant
        // expressions while variables may not.
        if (fConstant)
            Fail(iExpr.Pos, "Constant expression expected: '" + iExpr.OrigName + "' is a variable");
        TExprPtr node;
        // The node type fixes where the slot number is looked up. A reference parameter must be
        // told apart from a local, because it stands for the variable the caller passed.
        if (symbol->Global)
            node = std::make_unique<TGlobal>(symbol->Slot);
        else if (symbol->RefParam)
            node = std::make_unique<TRefParam>(symbol->Slot);
        else
            node = std::make_unique<TLocal>(symbol->Slot);
        node->Type = symbol->Type;
        node->Pos = iExpr.Pos;
        return node;
    }
    // A routine named without parentheses is called, not taken as a value.
    case TSymbol::kRoutine:
    case TSymbol::kNative: return CallExpr(iExpr);
    default: Fail(iExpr.Pos, "'" + iExpr.OrigName + "' is not a value");
    }
}

TExprPtr TCompiler::Unary(const TAst& iExpr)
{
    // The operand must not go through Expr, which would call the routine instead of yielding it.
    if (iExpr.Name == "@")
        return RoutineValue(*iExpr.Kids[0], nullptr);
    TExprPtr operand = Expr(*iExpr.Kids[0]);
    // Kept separately because operand is moved away before the final error message needs its type.
    TType* type = operand->Type;
    if (iExpr.Name == "not") {
        if (type->Kind == TTypeKind::Boolean) {
            auto node = MakeNode<TBoolNot>(type, iExpr.Pos);
            node->A = std::move(operand);
            return node;
        }
        if (type->Kind == TTypeKind::Integer) {
            // Integers get a bitwise not, and types below 64 bits keep their own type: not on a
            // Byte is still a Byte, whereas negation widens it to Integer.
            auto node = MakeNode<TIntNot>(type->Bits == 64 ? fTypes.Int64 : type, iExpr.Pos);
            node->A = std::move(operand);
            return node;
        }
    } else if (type->Kind == TTypeKind::Integer) {
        if (iExpr.Name == "+")
            return operand;
        auto node = MakeNode<TIntNegate>(type->Bits == 64 ? fTypes.Int64 : fTypes.Integer, iExpr.Pos);
        // The negative of a Cardinal may not fit 32 bits: -4000000000 needs Int64.
        if (type == fTypes.Cardinal)
            node->Type = fTypes.Int64;
        node->A = std::move(operand);
        return node;
    } else if (type->Kind == TTypeKind::Float) {
        if (iExpr.Name == "+")
            return operand;
        auto node = MakeNode<TFloatNegate>(type, iExpr.Pos);
        node->A = std::move(operand);
        return node;
    }
    // Reached by operand types not handled above, and also by pairs such as not on a Float. Null
    // means there is no special form either.
    if (TExprPtr variant = fVariants.SpecialUnary(iExpr, std::move(operand)))
        return variant;
    Fail(iExpr.Pos, "Operator '" + iExpr.Name + "' not applicable to '" + type->Describe() + "'");
}

// Handles a whole left-leaning chain at once. For a + b + c, chain holds the outer operator at 0
// and the inner one at 1, and first ends at a; the loop then builds a + b at level 1 and adds c at
// level 0.
TExprPtr TCompiler::Binary(const TAst& iExpr)
{
    // A chain a + b + c ... leans left, as deep as it is long: its operators
    // are compiled in a loop from the innermost out, so the checker recurses
    // only as deep as parentheses and calls nest.
    std::vector<const TAst*> chain;
    const TAst* first = &iExpr;
    for (; first->Kind == TAstKind::Binary; first = first->Kids[0].get())
        chain.push_back(first);
    const size_t depth = fOperatorDepth;
    struct TRestore {
        size_t& Depth;
        size_t Value;
        // The depth is put back by the destructor, so it is also right when Fail leaves this
        // method early.
        ~TRestore() { Depth = Value; }
    } restore{fOperatorDepth, depth};
    // The innermost operand lies below every operator of the chain, so parentheses or calls inside
    // it start counting from there.
    fOperatorDepth = depth + chain.size();
    TExprPtr a = Expr(*first);
    for (size_t level = chain.size(); level-- > 0;) {
        // The right operand at this level has level + 1 operators of this chain above it. In x +
        // (a + b) the inner chain therefore starts at depth 1 instead of 0.
        fOperatorDepth = depth + level + 1;
        a = BinaryStep(*chain[level], std::move(a));
        // A concatenation is one flat node, whatever its length.
        const size_t at = depth + level;
        // The depth counts from the root of the expression, so fences fall at multiples of kEvery
        // even when the chain started inside another one; the root itself gets none. A
        // concatenation is also left bare because BinaryOf recognises it by its node type, and a
        // fence around it would stop the flattening.
        if (at && at % TDepthFence::kEvery == 0 && !dynamic_cast<TStringConcat*>(a.get())) {
            auto fence = MakeNode<TDepthFence>(a->Type, a->Pos);
            fence->A = std::move(a);
            a = std::move(fence);
        }
    }
    return a;
}

// Applies one operator to a left side that is already compiled; only the right side is still a
// syntax tree. Operators whose right side is not an ordinary value are dealt with before it is
// compiled.
TExprPtr TCompiler::BinaryStep(const TAst& iExpr, TExprPtr a)
{
    const std::string& op = iExpr.Name;
    if (op == "in") {
        TExprPtr element = Ordinal(std::move(a), iExpr.Kids[0]->Pos);
        // A literal set is compiled with the type of the left side, so with an enum on the left
        // each item has to be of that enum. Any other set expression brings its own type.
        TExprPtr set = iExpr.Kids[1]->Kind == TAstKind::SetCons ? SetExpr(*iExpr.Kids[1], element->Type) : Expr(*iExpr.Kids[1]);
        if (set->Type->Kind != TTypeKind::Set)
            Fail(iExpr.Kids[1]->Pos, "Set expected");
        auto node = MakeNode<TSetIn>(fTypes.Boolean, iExpr.Pos);
        node->Element = std::move(element);
        node->Set = std::move(set);
        node->Base = 0;
        return node;
    }
    // The right side names a type, which Expr would refuse as not being a value.
    if (op == "is" || op == "as")
        return TypeTest(iExpr, std::move(a));
    TExprPtr b = Expr(*iExpr.Kids[1]);
    auto special = [](TTypeKind k) { return k == TTypeKind::Variant || k == TTypeKind::WideString; };
    // One Variant or WideString operand is enough to decide the whole operation, so this must come
    // before BinaryOf, whose cases know neither kind.
    if (special(a->Type->Kind) || special(b->Type->Kind))
        return fVariants.SpecialBinary(iExpr, std::move(a), std::move(b));
    return BinaryOf(iExpr, std::move(a), std::move(b));
}

// Chooses the operation from the operand kinds. The cases overlap and their order matters: strings
// come before ordinals because a Char is both, and floats before integers because one Float
// operand makes the whole operation a Float one.
TExprPtr TCompiler::BinaryOf(const TAst& iExpr, TExprPtr a, TExprPtr b)
{
    const std::string& op = iExpr.Name;
    TTypeKind ka = a->Type->Kind, kb = b->Type->Kind;
    bool compare = op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
    auto stringLike = [](TTypeKind k) { return k == TTypeKind::String || k == TTypeKind::Char; };
    if (ka == TTypeKind::Set || kb == TTypeKind::Set) {
        if (ka != kb)
            Fail(iExpr.Pos, "Incompatible types in set operation");
        if (compare) {
            auto node = MakeNode<TSetCompare>(fTypes.Boolean, iExpr.Pos);
            node->Op = op == "=" ? TCompareOp::Eq : op == "<>" ? TCompareOp::Ne : op == "<=" ? TCompareOp::Le : TCompareOp::Ge;
            // The choice above gives Ge to anything unlisted, so < and > have to be refused before
            // the node is returned.
            if (op == "<" || op == ">")
                Fail(iExpr.Pos, "Operator '" + op + "' not applicable to sets");
            node->A = std::move(a);
            node->B = std::move(b);
            return node;
        }
        // A ByteSet operand adopts the type of the other side, so both s + [] and [] + s have the
        // type of s.
        auto node = MakeNode<TSetBinary>(a->Type == fTypes.ByteSet ? b->Type : a->Type, iExpr.Pos);
        node->Op = op == "+" ? TSetOp::Union : op == "-" ? TSetOp::Difference : TSetOp::Intersection;
        if (op != "+" && op != "-" && op != "*")
            Fail(iExpr.Pos, "Operator '" + op + "' not applicable to sets");
        node->A = std::move(a);
        node->B = std::move(b);
        return node;
    }
    // Two Chars are joined into a String by + only; compared with each other they fall through to
    // the ordinal comparison below. With a String on one side, the Char is converted first.
    if (stringLike(ka) && stringLike(kb) && (ka == TTypeKind::String || kb == TTypeKind::String || op == "+")) {
        a = Convert(std::move(a), fTypes.String, iExpr.Pos);
        b = Convert(std::move(b), fTypes.String, iExpr.Pos);
        if (compare)
            return MakeCompare<TStringCompare>(op, fTypes.Boolean, iExpr.Pos, std::move(a), std::move(b));
        if (op != "+")
            Fail(iExpr.Pos, "Operator '" + op + "' not applicable to strings");
        auto node = MakeNode<TStringConcat>(fTypes.String, iExpr.Pos);
        // Flatten a + b + c into one concatenation; a long chain's parts
        // move on with their vector, not one by one at every operator.
        for (TExprPtr* part : {&a, &b}) {
            // The left operand comes first, so the order of the text is kept. For (x + y) + z the
            // vector {x, y} moves over whole and z is appended. For x + (y + z), Parts already
            // holds x, so y and z are appended one by one.
            if (auto* inner = dynamic_cast<TStringConcat*>(part->get())) {
                if (node->Parts.empty())
                    node->Parts = std::move(inner->Parts);
                else
                    for (TExprPtr& innerPart : inner->Parts)
                        node->Parts.push_back(std::move(innerPart));
            } else {
                node->Parts.push_back(std::move(*part));
            }
        }
        return node;
    }
    // The operator / yields a Double even for two integers: 7 / 2 is 3.5, while 7 div 2 goes on to
    // the integer case. Booleans are kept out so that they get the operator error at the end
    // instead of a conversion error.
    if ((ka == TTypeKind::Float || kb == TTypeKind::Float || op == "/") && ka != TTypeKind::Boolean && kb != TTypeKind::Boolean) {
        a = Convert(std::move(a), fTypes.Double, iExpr.Kids[0]->Pos);
        b = Convert(std::move(b), fTypes.Double, iExpr.Kids[1]->Pos);
        if (compare)
            return MakeCompare<TFloatCompare>(op, fTypes.Boolean, iExpr.Pos, std::move(a), std::move(b));
        if (op == "+") return MakeBinary<TFloatBinary<TFloatOp::Add>>(fTypes.Double, iExpr.Pos, std::move(a), std::move(b));
        if (op == "-") return MakeBinary<TFloatBinary<TFloatOp::Sub>>(fTypes.Double, iExpr.Pos, std::move(a), std::move(b));
        if (op == "*") return MakeBinary<TFloatBinary<TFloatOp::Mul>>(fTypes.Double, iExpr.Pos, std::move(a), std::move(b));
        if (op == "/") return MakeBinary<TFloatBinary<TFloatOp::Div>>(fTypes.Double, iExpr.Pos, std::move(a), std::move(b));
        Fail(iExpr.Pos, "Operator '" + op + "' not applicable to floating-point values");
    }
    if (ka == TTypeKind::Boolean && kb == TTypeKind::Boolean) {
        if (op == "and") return MakeBinary<TBoolLogic<true>>(fTypes.Boolean, iExpr.Pos, std::move(a), std::move(b));
        if (op == "or") return MakeBinary<TBoolLogic<false>>(fTypes.Boolean, iExpr.Pos, std::move(a), std::move(b));
        // For two Booleans, exclusive or is the same as being unequal. Comparisons are not handled
        // here and go on to the ordinal case.
        if (op == "xor") return MakeBinary<TIntCompare<TCompareOp::Ne>>(fTypes.Boolean, iExpr.Pos, std::move(a), std::move(b));
    }
    // An Integer compares only with an Integer, so n = 'a' is refused; the script has to cast one
    // side.
    if (compare && a->Type->IsOrdinal() && b->Type->IsOrdinal() && (ka == kb || (ka == TTypeKind::Integer) == (kb == TTypeKind::Integer))) {
        // Both sides being enums is not enough: values of different enums would otherwise be
        // compared by their bare ordinals.
        if (ka == TTypeKind::Enum && !Assignable(a->Type, b->Type))
            Fail(iExpr.Pos, "Incompatible types: '" + a->Type->Describe() + "' and '" + b->Type->Describe() + "'");
        return MakeCompare<TIntCompare>(op, fTypes.Boolean, iExpr.Pos, std::move(a), std::move(b));
    }
    auto reference = [](TTypeKind k) {
        // Nil is in the list so that p = nil passes, as nil has a kind of its own.
        return k == TTypeKind::Class || k == TTypeKind::Interface || k == TTypeKind::Procedure || k == TTypeKind::Pointer || k == TTypeKind::Nil;
    };
    if (compare && reference(ka) && reference(kb))
        return ReferenceCompare(iExpr, std::move(a), std::move(b));
    if (ka == TTypeKind::Integer && kb == TTypeKind::Integer) {
        TType* type = CommonIntType(a->Type, b->Type);
        // The width is fixed here once for both operands and the result, so the node does not test
        // types when it runs.
        TExprPtr node = type->Bits == 64 ? MakeIntOp<true>(op, type, iExpr.Pos, std::move(a), std::move(b))
                                         : MakeIntOp<false>(op, type, iExpr.Pos, std::move(a), std::move(b));
        if (node)
            return node;
    }
    Fail(iExpr.Pos, "Operator '" + op + "' not applicable to '" + a->Type->Describe() + "' and '" + b->Type->Describe() + "'");
}

// Builds a set from single values and ranges. iElement is the expected element type, or null to
// let the first item decide. Items may be any ordinal expressions, not only constants.
TExprPtr TCompiler::SetExpr(const TAst& iExpr, TType* iElement)
{
    auto node = MakeNode<TSetConstructor>(fTypes.ByteSet, iExpr.Pos);
    node->Base = 0;
    TType* element = iElement;
    for (const auto& kid : iExpr.Kids) {
        bool range = kid->Kind == TAstKind::Range;
        TExprPtr low = Ordinal(range ? *kid->Kids[0] : *kid);
        // Both ends of a range must agree, so the upper one is converted to the type of the lower.
        // A single value has a null upper end.
        TExprPtr high = range ? Convert(Ordinal(*kid->Kids[1]), low->Type, kid->Pos) : nullptr;
        if (!element)
            element = low->Type;
        else if (element->Kind == TTypeKind::Enum || low->Type->Kind == TTypeKind::Enum)
            low = Convert(std::move(low), element, kid->Pos);
        node->Ranges.emplace_back(std::move(low), std::move(high));
    }
    // An empty constructor and one of integers stay ByteSet, which Assignable lets into any set
    // type. Others, such as ['a'..'z'], get a set type carrying their element, so that a set of
    // one enum is not taken for a set of another.
    if (element && element->Kind != TTypeKind::Integer) {
        TType* type = fTypes.Make(TTypeKind::Set, "");
        type->Element = element;
        node->Type = type;
    }
    return node;
}

// Each index wraps the result of the one before, so a[i, j] builds the same nodes as a[i][j]. The
// type is read afresh in each round, which lets the last index pick a character out of an array of
// strings.
TExprPtr TCompiler::IndexExpr(const TAst& iExpr)
{
    TExprPtr base = Expr(*iExpr.Kids[0]);
    for (size_t i = 1; i < iExpr.Kids.size(); ++i) {
        TType* type = base->Type;
        const TAst& indexAst = *iExpr.Kids[i];
        if (type->Kind == TTypeKind::WideString) {
            base = fVariants.WideIndex(std::move(base), indexAst);
            continue;
        }
        if (type->Kind == TTypeKind::String) {
            auto node = MakeNode<TStringIndex>(fTypes.Char, iExpr.Pos);
            node->Base = std::move(base);
            // Converted to Int64 so that any integer type may serve as an index, whereas arrays
            // accept other ordinals as well.
            node->Index = Convert(Expr(indexAst), fTypes.Int64, indexAst.Pos);
            base = std::move(node);
            continue;
        }
        if (type->Kind != TTypeKind::StaticArray && type->Kind != TTypeKind::DynArray)
            Fail(indexAst.Pos, "Array type required");
        auto node = MakeNode<TElement>(type->Element, iExpr.Pos);
        node->Dynamic = type->Kind == TTypeKind::DynArray;
        // Static arrays carry their low bound: for array [5..9] the Offset is 5. Dynamic arrays
        // start at 0.
        node->Offset = node->Dynamic ? 0 : type->Low;
        // An array indexed by an enum takes values of that enum only. Otherwise any ordinal will
        // do.
        node->Index = type->Index && type->Index->Kind == TTypeKind::Enum ? Convert(Expr(indexAst), type->Index, indexAst.Pos) : Ordinal(indexAst);
        node->Base = std::move(base);
        base = std::move(node);
    }
    return base;
}

// Compiles base.member where no argument list follows. What the member means depends on the base:
// a constructor, an interface property or method, one of two exception members, or a record field.
TExprPtr TCompiler::FieldExpr(const TAst& iExpr)
{
    const TAst& baseAst = *iExpr.Kids[0];
    if (baseAst.Kind == TAstKind::Name) {
        // Class and type names have to be recognised before the base is compiled, since NameExpr
        // reports them as not being values.
        TSymbol* symbol = Find(baseAst.Name);
        if (symbol && symbol->Kind == TSymbol::kClass)
            return CallExpr(iExpr); // Exception.Create
        if (TExprPtr constructor = ConstructorCall(iExpr))
            return constructor; // TStringList.Create
    }
    TExprPtr base = Expr(baseAst);
    TType* type = base->Type;
    if (type->Kind == TTypeKind::Interface) {
        // Properties come before methods. A method reached here has no parentheses, so the same
        // node serves as callee and as call, and the call has no arguments.
        if (const TInterfaceProperty* property = type->FindProperty(iExpr.Name))
            return PropertyRead(std::move(base), *property, iExpr);
        return MethodCall(std::move(base), iExpr, iExpr);
    }
    if (type->Kind == TTypeKind::Class) {
        if (iExpr.Name == "message" || iExpr.Name == "classname") {
            bool message = iExpr.Name == "message";
            auto node = MakeNode<TIntrinsic>(fTypes.String, iExpr.Pos);
            node->Args.push_back(std::move(base));
            // The member is chosen now and captured by value, because the closure runs long after
            // this method has returned. Only whether the object is nil is left to the run, and a
            // nil object raises a script exception the script can see.
            node->Run = [message](TFrame& f, std::vector<TExprPtr>& args, TCell& out) {
                TCell object;
                args[0]->V(f, object);
                if (!object.R)
                    ThrowScript(StandardClasses().Exception, "Access to a nil object");
                auto* exception = static_cast<TExceptionObject*>(object.R.Get());
                SetCellString(out, message ? exception->Message : exception->Class->Name);
            };
            return node;
        }
        Fail(iExpr.Pos, "Unknown member '" + iExpr.OrigName + "'");
    }
    if (type->Kind != TTypeKind::Record)
        Fail(iExpr.Pos, "Record type required");
    int index = type->FieldIndex(iExpr.Name);
    if (index < 0)
        Fail(iExpr.Pos, "Unknown field '" + iExpr.OrigName + "'");
    auto node = MakeNode<TElement>(type->Fields[size_t(index)].Type, iExpr.Pos);
    // A record field is an element at a fixed place: Offset is the field's number and Index stays
    // unset, unlike in IndexExpr.
    node->Offset = index;
    node->Base = std::move(base);
    return node;
}

} // namespace korvandi
