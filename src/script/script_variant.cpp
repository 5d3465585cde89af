// Variants and WideStrings: the conversions the dialect makes on assignment
// and in expressions, and the Variant functions scripts call.
//
// A Variant holds an integer, a double, a string, a Boolean, Null or nothing
// (Unassigned). Values convert into a Variant on assignment and out of it to
// the type of the target; a conversion that is impossible ("abc" into an
// Integer, Null into anything but a Variant) raises EVariantError.
// WideStrings hold UTF-16; they convert to and from the UTF-8 strings on
// assignment (invalid UTF-8 bytes and lone surrogates become U+FFFD).

#include <cmath>
#include <cstdlib>

#include "core/base/text.h"
#include "script/script_compiler.h"
#include "script/script_engine.h"
#include "script/script_stdlib.h"

namespace korvandi {

namespace {

// The name of the value's kind as the conversion errors show it. A null pointer is an Unassigned
// Variant and gives "Empty", while an object of kind Null gives "Null". A whole number reads as
// "Int64" whatever its size, because the object keeps it in 64 bits.
const char* VariantTypeName(const TVariantObject* iValue)
{
    if (!iValue)
        return "Empty";
    switch (iValue->Kind) {
    case TVariantObject::Null: return "Null";
    case TVariantObject::Integer: return "Int64";
    case TVariantObject::Float: return "Double";
    case TVariantObject::String: return "String";
    case TVariantObject::Boolean: return "Boolean";
    }
    return "Empty";
}

// Raises EVariantError naming the kind held and the type wanted. It does not return, so the
// conversions below can end in a call to it without a value to hand back.
[[noreturn]] void CannotConvert(const TVariantObject* iValue, const std::string& iTarget)
{
    ThrowScript(StandardClasses().EVariantError,
                std::string("Could not convert variant of type (") + VariantTypeName(iValue) + ") into type (" + iTarget + ")");
}

// Writes a double with up to 15 significant digits and no trailing zeros, so 2.0 gives "2". It
// goes on to reshape the exponent of the C library: the "e" becomes "E", and the plus sign and
// leading zeros go.
std::string FloatString(double iValue)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", iValue);
    std::string text = buffer;
    size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    // atoi reads the sign and skips the zeros: "1e+20" gives 20 and the text "1E20", "1e-05" gives
    // -5 and the text "1E-5".
    int exponent = std::atoi(text.c_str() + e + 1);
    return text.substr(0, e) + "E" + (exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
}

// Reads the whole text as a number, trying an integer first so that 64-bit values stay exact, and
// then a double. When it returns true, oValue is set in both cases, but oInteger only when
// oIntegral is true. An empty text or one with characters left over is refused, and then the
// outputs are not written.
bool ParseNumber(const std::string& iText, double& oValue, bool& oIntegral, int64_t& oInteger)
{
    if (iText.empty())
        return false;
    char* end = nullptr;
    // strtoll reports a number beyond 64 bits only through errno and does not clear it on success,
    // so an old value has to go first. "9223372036854775808" sets it and is then read as a double
    // below.
    errno = 0;
    long long integer = std::strtoll(iText.c_str(), &end, 10);
    if (end == iText.c_str() + iText.size() && errno == 0) {
        oIntegral = true;
        oInteger = integer;
        oValue = double(integer);
        return true;
    }
    // Reached for fractions, exponents and integers too large for 64 bits. strtod also takes
    // hexadecimal, so "0x10" would pass as 16 without the search for x and p.
    double value = std::strtod(iText.c_str(), &end);
    if (end != iText.c_str() + iText.size() || iText.find_first_of("xXpP") != std::string::npos)
        return false;
    oIntegral = false;
    oValue = value;
    return true;
}

// The text of a value as a string target gets it: Unassigned is empty, a Boolean is "True" or
// "False", and Null raises. VarToStr tests for Null beforehand because of that.
std::string VariantToString(const TVariantObject* iValue)
{
    if (!iValue)
        return {};
    switch (iValue->Kind) {
    case TVariantObject::Integer: return std::to_string(iValue->I);
    case TVariantObject::Float: return FloatString(iValue->D);
    case TVariantObject::String: return iValue->S;
    case TVariantObject::Boolean: return iValue->I ? "True" : "False";
    case TVariantObject::Null: CannotConvert(iValue, "String");
    }
    return {};
}

// The value as a double: Unassigned is 0, True is -1, and a string must be a number from end to
// end. Null and other texts raise EVariantError.
double VariantToFloat(const TVariantObject* iValue)
{
    if (!iValue)
        return 0;
    switch (iValue->Kind) {
    case TVariantObject::Integer: return double(iValue->I);
    case TVariantObject::Float: return iValue->D;
    case TVariantObject::Boolean: return iValue->I ? -1 : 0;
    // The string case leaves by a return or a raise, so Null alone reaches the error after the
    // switch.
    case TVariantObject::String: {
        double value;
        bool integral;
        int64_t integer;
        if (!ParseNumber(iValue->S, value, integral, integer))
            CannotConvert(iValue, "Double");
        return value;
    }
    case TVariantObject::Null: break;
    }
    CannotConvert(iValue, "Double");
}

// The value as an integer of the target's width. A value too wide for the target is wrapped and
// not refused: 300 into an unsigned 8-bit type gives 44, and True, which counts as -1, gives 255.
// Unassigned is 0 and Null raises.
int64_t VariantToInteger(const TVariantObject* iValue, const TType* iTarget)
{
    if (!iValue)
        return 0;
    switch (iValue->Kind) {
    case TVariantObject::Integer: return WrapInteger(iTarget, iValue->I);
    case TVariantObject::Boolean: return WrapInteger(iTarget, iValue->I ? -1 : 0);
    case TVariantObject::Float:
    case TVariantObject::String: {
        // For a string this first value is replaced by ParseNumber; for a Float it is the number
        // itself, and integral stays false.
        double value = iValue->D;
        bool integral = false;
        int64_t integer = 0;
        if (iValue->Kind == TVariantObject::String && !ParseNumber(iValue->S, value, integral, integer))
            CannotConvert(iValue, iTarget->Name);
        // A string holding a whole number skips the double below, which has 53 bits of precision:
        // "9007199254740993" keeps its last digit this way.
        if (integral)
            return WrapInteger(iTarget, integer);
        if (!(value > -9.3e18 && value < 9.3e18))
            CannotConvert(iValue, iTarget->Name);
        return WrapInteger(iTarget, int64_t(std::nearbyint(value))); // halves to even, as the dialect rounds
    }
    case TVariantObject::Null: break;
    }
    CannotConvert(iValue, iTarget->Name);
}

// Numbers are True when they are not zero. A string may be "true" or "false" in any case, or else
// a number, so "0" is False and "2" is True. Unassigned is False; Null and other texts raise.
bool VariantToBoolean(const TVariantObject* iValue)
{
    if (!iValue)
        return false;
    switch (iValue->Kind) {
    case TVariantObject::Integer:
    case TVariantObject::Boolean: return iValue->I != 0;
    case TVariantObject::Float: return iValue->D != 0;
    case TVariantObject::String: {
        std::string lower = LowerCase(iValue->S);
        if (lower == "true")
            return true;
        if (lower == "false")
            return false;
        // A text that is no number raises from here, so the message names Double as the target and
        // not Boolean.
        return VariantToFloat(iValue) != 0;
    }
    case TVariantObject::Null: break;
    }
    CannotConvert(iValue, "Boolean");
}

// Makes a Variant object with one reference, held by the result. The caller passes the field that
// belongs to the kind and zero or empty for the others; a Boolean goes in iInt as 0 or 1, and the
// -1 of arithmetic is made when it is read.
TObjectRef MakeVariant(TVariantObject::TKind iKind, int64_t iInt, double iFloat, std::string iText)
{
    auto* value = new TVariantObject;
    value->Kind = iKind;
    value->I = iInt;
    value->D = iFloat;
    value->S = std::move(iText);
    return TObjectRef(value);
}

// The cast is unchecked, so the cell must be one of Variant type. The result is null for
// Unassigned and is borrowed: it lasts as long as some cell keeps the object, which is why callers
// hold the cell in a local while they use it.
const TVariantObject* VariantOf(const TCell& iCell) { return static_cast<const TVariantObject*>(iCell.R.Get()); }

// The text of a WideString cell, or a shared empty text when the cell has no object. The cast is
// unchecked, and the reference must not outlive the object that the cell holds.
const std::u16string& CellWide(const TCell& iCell)
{
    static const std::u16string kEmpty;
    return iCell.R ? static_cast<TWideStringObject*>(iCell.R.Get())->S : kEmpty;
}

// Keeps the rule that an empty WideString has no object. The text of any other is charged to the
// running script when the object is made, which may raise "Out of memory"; the cell then keeps its
// old value.
void SetCellWide(TCell& oCell, std::u16string iText)
{
    if (iText.empty())
        oCell.R.Reset();
    else
        oCell.R = TObjectRef(new TWideStringObject(std::move(iText)));
}

// A value into a Variant.
struct TToVariant : TExpr {
    TExprPtr A;
    void V(TFrame& f, TCell& oCell) override
    {
        const TType* from = A->Type;
        switch (from->Kind) {
        case TTypeKind::Integer: oCell.R = MakeVariant(TVariantObject::Integer, A->I(f), 0, {}); break;
        case TTypeKind::Boolean: oCell.R = MakeVariant(TVariantObject::Boolean, A->I(f) != 0, 0, {}); break;
        case TTypeKind::Float: oCell.R = MakeVariant(TVariantObject::Float, 0, A->D(f), {}); break;
        case TTypeKind::Char: {
            int64_t code = A->I(f);
            // A WideChar is one UTF-16 unit and is converted to UTF-8, so it may become several
            // bytes. An 8-bit Char is stored as the byte it is.
            std::string text = from->Bits == 16 ? UTF16ToUTF8(std::u16string(1, char16_t(code))) : std::string(1, char(code));
            oCell.R = MakeVariant(TVariantObject::String, 0, 0, std::move(text));
            break;
        }
        // ConvertSpecial lets through the kinds that Scalar accepts, so what is left here is
        // String or WideString. An empty string becomes a Variant holding an empty text, which is
        // not the same as Unassigned.
        default: {
            TCell value;
            A->V(f, value);
            std::string text = from->Kind == TTypeKind::WideString ? UTF16ToUTF8(CellWide(value)) : CellString(value);
            oCell.R = MakeVariant(TVariantObject::String, 0, 0, std::move(text));
        }
        }
    }
};

// A Variant into a value of the target type.
struct TFromVariant : TExpr {
    TExprPtr A;
    // Returns the cell and not the object pointer, because the cell holds the reference that keeps
    // the object alive during the conversion.
    TCell Value(TFrame& f)
    {
        TCell cell;
        A->V(f, cell);
        return cell;
    }
    // Serves the Boolean, Char and integer targets; Type is the target type that Wrap put on the
    // node.
    int64_t I(TFrame& f) override
    {
        TCell cell = Value(f);
        if (Type->Kind == TTypeKind::Boolean)
            return VariantToBoolean(VariantOf(cell));
        if (Type->Kind == TTypeKind::Char) {
            std::string text = VariantToString(VariantOf(cell));
            // The text must be exactly one byte. The number 5 becomes "5" and passes, but an empty
            // text, Unassigned, "12" or a character that takes several UTF-8 bytes raises.
            if (text.size() != 1)
                CannotConvert(VariantOf(cell), Type->Name);
            return uint8_t(text[0]);
        }
        return VariantToInteger(VariantOf(cell), Type);
    }
    double D(TFrame& f) override
    {
        TCell cell = Value(f);
        return VariantToFloat(VariantOf(cell));
    }
    void V(TFrame& f, TCell& oCell) override
    {
        if (Type->Kind == TTypeKind::Float) {
            oCell.D = D(f);
        } else if (Type->Kind == TTypeKind::String) {
            TCell cell = Value(f);
            SetCellString(oCell, VariantToString(VariantOf(cell)));
        } else if (Type->Kind == TTypeKind::WideString) {
            TCell cell = Value(f);
            SetCellWide(oCell, UTF8ToUTF16(VariantToString(VariantOf(cell))));
        } else {
            oCell.I = I(f);
        }
    }
};

// string, Char or WideChar into a WideString.
struct TToWide : TExpr {
    TExprPtr A;
    void V(TFrame& f, TCell& oCell) override
    {
        // A character operand delivers its code through I, so it is handled before the general
        // case, which expects a string object in the cell.
        if (A->Type->Kind == TTypeKind::Char) {
            int64_t code = A->I(f);
            SetCellWide(oCell, A->Type->Bits == 16 ? std::u16string(1, char16_t(code)) : UTF8ToUTF16(std::string(1, char(code))));
            return;
        }
        TCell value;
        A->V(f, value);
        SetCellWide(oCell, UTF8ToUTF16(CellString(value)));
    }
};

// A WideString or WideChar into a string.
struct TFromWide : TExpr {
    TExprPtr A;
    void V(TFrame& f, TCell& oCell) override
    {
        // ConvertSpecial builds this node for a Char only when it is 16 bits wide, so the code can
        // be taken as a UTF-16 unit without looking at Bits.
        if (A->Type->Kind == TTypeKind::Char) {
            SetCellString(oCell, UTF16ToUTF8(std::u16string(1, char16_t(A->I(f)))));
            return;
        }
        TCell value;
        A->V(f, value);
        SetCellString(oCell, UTF16ToUTF8(CellWide(value)));
    }
};

// Joins two WideStrings. SpecialBinary converts both operands first, so the cells hold
// WideStrings; the result is a new text, and objects shared with other cells stay as they are.
struct TWideConcat : TExpr {
    TExprPtr A, B;
    void V(TFrame& f, TCell& oCell) override
    {
        TCell a, b;
        A->V(f, a);
        B->V(f, b);
        SetCellWide(oCell, CellWide(a) + CellWide(b));
    }
};

// Compares by UTF-16 code unit, not by locale or code point: a character stored as a surrogate
// pair (units from D800 to DFFF) sorts below U+E000, although its code point is higher.
template <TCompareOp Op>
struct TWideCompare : TExpr {
    TExprPtr A, B;
    int64_t I(TFrame& f) override
    {
        TCell a, b;
        A->V(f, a);
        B->V(f, b);
        return Compare<Op>(CellWide(a).compare(CellWide(b)), 0);
    }
};

// ws[i]: the UTF-16 code unit at 1-based index i, checked.
struct TWideIndex : TExpr {
    TExprPtr Base, Index;
    int64_t I(TFrame& f) override
    {
        // The index is evaluated before the string, so side effects of the index expression come
        // first.
        int64_t index = Index->I(f);
        TCell value;
        Base->V(f, value);
        const std::u16string& text = CellWide(value);
        // The test for less than 1 comes first, so a negative index is caught before the cast to
        // unsigned. For a text of 3 units, 1 to 3 pass and 0 and 4 raise; every index into an
        // empty string raises.
        if (index < 1 || uint64_t(index) > text.size())
            ThrowScript(StandardClasses().ERangeError, "Range check error");
        return text[size_t(index - 1)];
    }
};

// --- Operators between two Variants -----------------------------------------------
//
// Null in an operation gives Null; Unassigned stands for the empty value of
// the other operand's kind (0, '' or False). Two strings add as text; a
// string with a number is read as a number. Integers that overflow go on in
// floating point. In comparisons Null and Unassigned are equal only to
// themselves and below every value.

enum class TVariantOp { Add, Sub, Mul, Divide, IntDiv, Mod, And, Or, Xor, Shl, Shr };

const TVariantObject* EmptyOf(TVariantObject::TKind iKind)
{
    static const TVariantObject kEmpty[] = {
        {}, [] { TVariantObject v; v.Kind = TVariantObject::Integer; return v; }(),
        [] { TVariantObject v; v.Kind = TVariantObject::Float; return v; }(),
        [] { TVariantObject v; v.Kind = TVariantObject::String; return v; }(),
        [] { TVariantObject v; v.Kind = TVariantObject::Boolean; return v; }(),
    };
    return &kEmpty[iKind];
}

// Booleans take part in arithmetic as -1 and 0.
bool IntegerLike(const TVariantObject* iValue)
{
    return iValue->Kind == TVariantObject::Integer || iValue->Kind == TVariantObject::Boolean;
}

// A Boolean with a Boolean or a string: the string is read as a Boolean.
bool BooleanPair(const TVariantObject* a, const TVariantObject* b)
{
    // A Boolean with a number is no pair: it takes part as -1 or 0 instead.
    bool aBool = a->Kind == TVariantObject::Boolean, bBool = b->Kind == TVariantObject::Boolean;
    return (aBool && (bBool || b->Kind == TVariantObject::String)) || (bBool && a->Kind == TVariantObject::String);
}

// The integer an operand stands for. A Boolean is stored as 0 or 1, and the negation gives the 0
// or -1 that arithmetic uses. iInt64 must be the 64-bit type, so that the wrapping in
// VariantToInteger leaves the value whole.
int64_t IntegerOf(const TVariantObject* iValue, const TType* iInt64)
{
    return iValue->Kind == TVariantObject::Boolean ? -iValue->I : VariantToInteger(iValue, iInt64);
}

// Works out one operator in steps that depend on their order: Null and Unassigned are settled
// first, so that the rest may read both operands; then arithmetic and division return; what
// remains is logic, integer division and shifts.
TObjectRef VariantOperation(TVariantOp iOp, const TVariantObject* a, const TVariantObject* b, const TType* iInt64)
{
    if ((a && a->Kind == TVariantObject::Null) || (b && b->Kind == TVariantObject::Null))
        return MakeVariant(TVariantObject::Null, 0, 0, {});
    if (!a && !b)
        return {};
    // After this both pointers are set. Unassigned + 5 is worked out as 0 + 5, and Unassigned +
    // 'x' as an empty text joined with 'x'.
    if (!a)
        a = EmptyOf(b->Kind);
    if (!b)
        b = EmptyOf(a->Kind);
    bool text = a->Kind == TVariantObject::String || b->Kind == TVariantObject::String;
    switch (iOp) {
    case TVariantOp::Add:
        if (a->Kind == TVariantObject::String && b->Kind == TVariantObject::String) {
            // Variant texts count against the script's memory too, checked before they are joined.
            CheckScriptMemory(a->S.size() + b->S.size());
            return MakeVariant(TVariantObject::String, 0, 0, a->S + b->S);
        }
        [[fallthrough]];
    case TVariantOp::Sub:
    case TVariantOp::Mul: {
        // Booleans count here too, so True + 5 is -1 + 5 = 4. With a string operand the result is
        // a Float even for whole numbers: '5' + 1 gives 6 as a double.
        if (!text && IntegerLike(a) && IntegerLike(b)) {
            int64_t x = IntegerOf(a, iInt64), y = IntegerOf(b, iInt64), r;
            bool overflow = iOp == TVariantOp::Add   ? __builtin_add_overflow(x, y, &r)
                            : iOp == TVariantOp::Sub ? __builtin_sub_overflow(x, y, &r)
                                                     : __builtin_mul_overflow(x, y, &r);
            // On overflow r holds a wrapped value and is dropped; the operation is done again in
            // doubles, so 9223372036854775807 + 1 gives a Float of about 9.22e18.
            if (!overflow)
                return MakeVariant(TVariantObject::Integer, r, 0, {});
        }
        double x = VariantToFloat(a), y = VariantToFloat(b);
        double r = iOp == TVariantOp::Add ? x + y : iOp == TVariantOp::Sub ? x - y : x * y;
        return MakeVariant(TVariantObject::Float, 0, r, {});
    }
    // The result is a Float even when the division comes out even: 6 / 3 gives 2 as a double.
    case TVariantOp::Divide: {
        double x = VariantToFloat(a), y = VariantToFloat(b);
        // Division by zero raises instead of giving an infinity or NaN. 0 / 0 and NaN / 0 are
        // invalid operations; any other dividend is a division by zero.
        if (y == 0) {
            if (x == 0 || std::isnan(x))
                ThrowScript(StandardClasses().EInvalidOp, "Invalid floating point operation");
            ThrowScript(StandardClasses().EZeroDivide, "Floating point division by zero");
        }
        return MakeVariant(TVariantObject::Float, 0, x / y, {});
    }
    default: break;
    }
    bool logic = iOp == TVariantOp::And || iOp == TVariantOp::Or || iOp == TVariantOp::Xor;
    // Two Booleans, or a Boolean and a string, give a Boolean. Other mixes go on to the bitwise
    // code: True and 6 is -1 and 6, which gives the integer 6.
    if (logic && BooleanPair(a, b)) {
        bool x = VariantToBoolean(a), y = VariantToBoolean(b);
        bool r = iOp == TVariantOp::And ? x && y : iOp == TVariantOp::Or ? x || y : x != y;
        return MakeVariant(TVariantObject::Boolean, r, 0, {});
    }
    // Floats and numeric strings are rounded to integers here, halves to even: 7.5 div 2 is worked
    // out as 8 div 2.
    int64_t x = IntegerOf(a, iInt64), y = IntegerOf(b, iInt64);
    uint64_t ux = uint64_t(x);
    int64_t r = 0;
    switch (iOp) {
    case TVariantOp::IntDiv:
    case TVariantOp::Mod: r = IntDivide(x, y, iOp == TVariantOp::Mod); break;
    case TVariantOp::And: r = x & y; break;
    case TVariantOp::Or: r = x | y; break;
    case TVariantOp::Xor: r = x ^ y; break;
    // The count is taken modulo 64, since a C++ shift by 64 or more is undefined: shl 65 shifts by
    // one. Shifting the unsigned copy keeps the sign bit out of it.
    case TVariantOp::Shl: r = int64_t(ux << (uint64_t(y) & 63)); break;
    // Shr, the one operator left, because Add, Sub, Mul and Divide have returned above. It fills
    // with zeros, so -1 shr 1 is 9223372036854775807.
    default: r = int64_t(ux >> (uint64_t(y) & 63)); break;
    }
    return MakeVariant(TVariantObject::Integer, r, 0, {});
}

// <0, 0 or >0 as a is below, equal to or above b.
int VariantCompare(const TVariantObject* a, const TVariantObject* b, const TType* iInt64)
{
    auto rank = [](const TVariantObject* v) { return !v ? 1 : v->Kind == TVariantObject::Null ? 0 : 2; };
    if (rank(a) < 2 || rank(b) < 2)
        return rank(a) - rank(b);
    auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    // Two strings compare byte by byte as texts, so '10' is below '9'. A string and a number
    // compare as numbers further down, where '10' is above 9.
    if (a->Kind == TVariantObject::String && b->Kind == TVariantObject::String)
        return order(a->S.compare(b->S), 0);
    // As a pair, False is below True. Against a number, True counts as -1 and is below 0.
    if (BooleanPair(a, b))
        return order(VariantToBoolean(a), VariantToBoolean(b));
    // Kept apart from the doubles below so that large integers compare exactly: 9007199254740993
    // and 9007199254740992 would be equal as doubles.
    if (IntegerLike(a) && IntegerLike(b))
        return order(IntegerOf(a, iInt64), IntegerOf(b, iInt64));
    auto number = [](const TVariantObject* v) { return v->Kind == TVariantObject::Boolean ? -double(v->I) : VariantToFloat(v); };
    double x = number(a), y = number(b);
    if (std::isnan(x) || std::isnan(y))
        return 2; // unordered: only <> holds
    return order(x, y);
}

// Evaluates both operands, left first, and leaves the rest to VariantOperation. There is no short
// cut for "and" and "or": the right side runs even when the left one decides the result.
struct TVariantBinary : TExpr {
    TVariantOp Op;
    TExprPtr A, B;
    const TType* Int64;
    void V(TFrame& f, TCell& oCell) override
    {
        TCell a, b;
        A->V(f, a);
        B->V(f, b);
        oCell.R = VariantOperation(Op, VariantOf(a), VariantOf(b), Int64);
    }
};

template <TCompareOp Op>
struct TVariantCompare : TExpr {
    TExprPtr A, B;
    const TType* Int64;
    int64_t I(TFrame& f) override
    {
        TCell a, b;
        A->V(f, a);
        B->V(f, b);
        int order = VariantCompare(VariantOf(a), VariantOf(b), Int64);
        if (order == 2)
            return Op == TCompareOp::Ne;
        return Compare<Op>(order, 0);
    }
};

// -v and not v of a Variant.
struct TVariantUnary : TExpr {
    bool Not;
    TExprPtr A;
    const TType* Int64;
    void V(TFrame& f, TCell& oCell) override
    {
        TCell value;
        A->V(f, value);
        const TVariantObject* v = VariantOf(value);
        // Null and Unassigned pass through unchanged, sharing the object, which is allowed because
        // Variant objects are not changed once made.
        if (!v || v->Kind == TVariantObject::Null) {
            oCell.R = value.R;
            return;
        }
        if (Not && v->Kind == TVariantObject::Boolean) {
            oCell.R = MakeVariant(TVariantObject::Boolean, !v->I, 0, {});
            return;
        }
        if (Not) {
            // Bitwise for anything but a Boolean: not 5 is -6, and a Float or numeric string is
            // rounded to an integer first.
            oCell.R = MakeVariant(TVariantObject::Integer, ~IntegerOf(v, Int64), 0, {});
            return;
        }
        int64_t negated;
        // The lowest Int64 has no positive counterpart, so its negation overflows and goes on as a
        // Float. -True is 0 - (-1) = 1. Strings and Floats also take the Float way.
        if (IntegerLike(v) && !__builtin_sub_overflow(int64_t(0), IntegerOf(v, Int64), &negated))
            oCell.R = MakeVariant(TVariantObject::Integer, negated, 0, {});
        else
            oCell.R = MakeVariant(TVariantObject::Float, 0, -(v->Kind == TVariantObject::Boolean ? -double(v->I) : VariantToFloat(v)), {});
    }
};

// Builds a conversion node around iExpr and takes ownership of it. T must keep its operand in a
// member called A.
template <class T>
TExprPtr Wrap(TExprPtr iExpr, TType* iType, const TScriptPos& iPos)
{
    auto node = std::make_unique<T>();
    node->Type = iType;
    node->Pos = iPos;
    node->A = std::move(iExpr);
    return node;
}

// The kinds that can pass into or out of a Variant. ConvertSpecial asks this for both directions,
// so a kind added here needs a case in TToVariant and in TFromVariant.
bool Scalar(TTypeKind iKind)
{
    return iKind == TTypeKind::Integer || iKind == TTypeKind::Float || iKind == TTypeKind::Boolean || iKind == TTypeKind::Char ||
           iKind == TTypeKind::String || iKind == TTypeKind::WideString;
}

} // namespace

// Adds the conversion node for the pairs of types that involve Variants or WideStrings. With
// oConverted false the same expression comes back and the pair is left to the caller. Unsuitable
// pairs are reported at compile time; whether a Variant's value fits is known only when the node
// runs.
TExprPtr TVariantCompiler::ConvertSpecial(TExprPtr iExpr, TType* iTarget, const TScriptPos& iPos, bool& oConverted)
{
    TType* from = iExpr->Type;
    oConverted = from != iTarget;
    // This has to come before the Variant test, which would refuse a procedural type. Only a
    // function without parameters can be called this way, and its result goes through Convert
    // again, as it may need a conversion of its own.
    if (from->Kind == TTypeKind::Procedure && iTarget->Kind != TTypeKind::Procedure && from->Signature.Result &&
        from->Signature.Params.empty()) {
        // A function value where its result is wanted: the call.
        TAst call(TAstKind::Name, iPos);
        return fCompiler.Convert(fCompiler.ProcCall(std::move(iExpr), call), iTarget, iPos);
    }
    if (iTarget->Kind == TTypeKind::Variant && from->Kind != TTypeKind::Variant) {
        if (!Scalar(from->Kind))
            fCompiler.Fail(iPos, "Incompatible types: got '" + from->Describe() + "' expected 'Variant'");
        return Wrap<TToVariant>(std::move(iExpr), iTarget, iPos);
    }
    if (from->Kind == TTypeKind::Variant && iTarget->Kind != TTypeKind::Variant) {
        if (!Scalar(iTarget->Kind))
            fCompiler.Fail(iPos, "Incompatible types: got 'Variant' expected '" + iTarget->Describe() + "'");
        return Wrap<TFromVariant>(std::move(iExpr), iTarget, iPos);
    }
    if (iTarget->Kind == TTypeKind::WideString && from->Kind != TTypeKind::WideString) {
        if (from->Kind != TTypeKind::String && from->Kind != TTypeKind::Char)
            fCompiler.Fail(iPos, "Incompatible types: got '" + from->Describe() + "' expected 'WideString'");
        return Wrap<TToWide>(std::move(iExpr), iTarget, iPos);
    }
    // An 8-bit Char into a string is not taken here: it falls through with oConverted false.
    if (iTarget->Kind == TTypeKind::String && (from->Kind == TTypeKind::WideString || (from->Kind == TTypeKind::Char && from->Bits == 16)))
        return Wrap<TFromWide>(std::move(iExpr), iTarget, iPos);
    oConverted = false;
    return iExpr;
}

// Builds the node for a binary operator in one of three ways: two Variants decide at run time by
// what they hold, a single Variant is converted to suit the other operand, and anything else is
// done as WideStrings.
TExprPtr TVariantCompiler::SpecialBinary(const TAst& iExpr, TExprPtr a, TExprPtr b)
{
    const std::string& op = iExpr.Name;
    TTypeKind ka = a->Type->Kind, kb = b->Type->Kind;
    if (ka == TTypeKind::Variant && kb == TTypeKind::Variant) {
        static const std::pair<const char*, TVariantOp> kOps[] = {
            {"+", TVariantOp::Add}, {"-", TVariantOp::Sub}, {"*", TVariantOp::Mul}, {"/", TVariantOp::Divide},
            {"div", TVariantOp::IntDiv}, {"mod", TVariantOp::Mod}, {"and", TVariantOp::And}, {"or", TVariantOp::Or},
            {"xor", TVariantOp::Xor}, {"shl", TVariantOp::Shl}, {"shr", TVariantOp::Shr},
        };
        for (const auto& [name, variantOp] : kOps)
            if (op == name) {
                auto node = std::make_unique<TVariantBinary>();
                node->Type = fCompiler.Types().Variant;
                node->Pos = iExpr.Pos;
                node->Op = variantOp;
                node->A = std::move(a);
                node->B = std::move(b);
                node->Int64 = fCompiler.Types().Int64;
                return node;
            }
        // The lambda moves both operands into its node, so it can run once at most; each use below
        // returns straight away.
        auto compare = [&]<TCompareOp Op>() -> TExprPtr {
            auto node = std::make_unique<TVariantCompare<Op>>();
            node->Type = fCompiler.Types().Boolean;
            node->Pos = iExpr.Pos;
            node->A = std::move(a);
            node->B = std::move(b);
            node->Int64 = fCompiler.Types().Int64;
            return node;
        };
        if (op == "=") return compare.template operator()<TCompareOp::Eq>();
        if (op == "<>") return compare.template operator()<TCompareOp::Ne>();
        if (op == "<") return compare.template operator()<TCompareOp::Lt>();
        if (op == ">") return compare.template operator()<TCompareOp::Gt>();
        if (op == "<=") return compare.template operator()<TCompareOp::Le>();
        if (op == ">=") return compare.template operator()<TCompareOp::Ge>();
        fCompiler.Fail(iExpr.Pos, "Operator '" + op + "' not applicable to Variants");
    }
    if (ka == TTypeKind::Variant || kb == TTypeKind::Variant) {
        // The Variant takes the type of the other operand; integers in full,
        // so that a Variant's Int64 is not cut to the other operand's width.
        auto typeFor = [&](const TType* iOther) {
            // A Char asks for a string, so that a Variant holding 'ab' can be compared with 'a';
            // converted to Char it would raise, not being one byte long.
            return iOther->Kind == TTypeKind::Char ? fCompiler.Types().String : iOther->Kind == TTypeKind::Integer ? fCompiler.Types().Int64 : const_cast<TType*>(iOther);
        };
        if (ka == TTypeKind::Variant)
            a = fCompiler.Convert(std::move(a), typeFor(b->Type), iExpr.Pos);
        else
            b = fCompiler.Convert(std::move(b), typeFor(a->Type), iExpr.Pos);
        // Neither operand is a Variant any more, so the ordinary operator rules apply. A Null
        // raises EVariantError in the conversion here, whereas between two Variants it would give
        // Null.
        return fCompiler.BinaryOf(iExpr, std::move(a), std::move(b));
    }
    // WideString with string or characters: the operation is on UTF-16.
    a = fCompiler.Convert(std::move(a), fCompiler.Types().WideString, iExpr.Kids[0]->Pos);
    b = fCompiler.Convert(std::move(b), fCompiler.Types().WideString, iExpr.Kids[1]->Pos);
    // Joining gives a WideString and the comparisons a Boolean. Like the lambda above, it moves
    // the operands and can be used once.
    auto make = [&]<class T>() -> TExprPtr {
        auto node = std::make_unique<T>();
        node->Type = std::is_same_v<T, TWideConcat> ? fCompiler.Types().WideString : fCompiler.Types().Boolean;
        node->Pos = iExpr.Pos;
        node->A = std::move(a);
        node->B = std::move(b);
        return node;
    };
    if (op == "+") return make.template operator()<TWideConcat>();
    if (op == "=") return make.template operator()<TWideCompare<TCompareOp::Eq>>();
    if (op == "<>") return make.template operator()<TWideCompare<TCompareOp::Ne>>();
    if (op == "<") return make.template operator()<TWideCompare<TCompareOp::Lt>>();
    if (op == ">") return make.template operator()<TWideCompare<TCompareOp::Gt>>();
    if (op == "<=") return make.template operator()<TWideCompare<TCompareOp::Le>>();
    if (op == ">=") return make.template operator()<TWideCompare<TCompareOp::Ge>>();
    fCompiler.Fail(iExpr.Pos, "Operator '" + op + "' not applicable to WideStrings");
}

// Handles a sign or "not" before a Variant; null means that the operand is of another type. A plus
// sign gives back the operand as it is, without checking that it holds a number.
TExprPtr TVariantCompiler::SpecialUnary(const TAst& iExpr, TExprPtr iOperand)
{
    if (iOperand->Type->Kind != TTypeKind::Variant || iExpr.Name == "+")
        return iOperand->Type->Kind == TTypeKind::Variant ? std::move(iOperand) : nullptr;
    auto node = std::make_unique<TVariantUnary>();
    node->Type = fCompiler.Types().Variant;
    node->Pos = iExpr.Pos;
    // Any operator other than "not" that gets this far is treated as negation.
    node->Not = iExpr.Name == "not";
    node->A = std::move(iOperand);
    node->Int64 = fCompiler.Types().Int64;
    return node;
}

// Builds the node for indexing a WideString. iBase must be of that type, since TWideIndex reads
// its cell unchecked. The index is converted to Int64 so that the range check sees its full value.
TExprPtr TVariantCompiler::WideIndex(TExprPtr iBase, const TAst& iIndex)
{
    auto node = std::make_unique<TWideIndex>();
    node->Type = fCompiler.Types().WideChar;
    node->Pos = iIndex.Pos;
    node->Base = std::move(iBase);
    node->Index = fCompiler.Convert(fCompiler.Expr(iIndex), fCompiler.Types().Int64, iIndex.Pos);
    return node;
}

// Counts UTF-16 units, the same measure that indexing uses, so a character outside the basic plane
// counts as 2. An empty cell gives 0.
int64_t WideLength(const TCell& iCell)
{
    return int64_t(CellWide(iCell).size());
}

// Unpacks a Variant into a plain cell and returns the tag telling which part of it is set. For
// Unassigned the tag is String and oValue is left alone, so the caller must pass an empty cell to
// get an empty string. Null has no counterpart and raises.
TConstArg::TKind ConstArgOfVariant(const TCell& iVariant, TCell& oValue)
{
    const TVariantObject* value = VariantOf(iVariant);
    if (!value)
        return TConstArg::String;
    switch (value->Kind) {
    case TVariantObject::Integer: oValue.I = value->I; return TConstArg::Integer;
    case TVariantObject::Boolean: oValue.I = value->I; return TConstArg::Boolean;
    case TVariantObject::Float: oValue.D = value->D; return TConstArg::Float;
    case TVariantObject::String: SetCellString(oValue, value->S); return TConstArg::String;
    case TVariantObject::Null: break;
    }
    CannotConvert(value, "array of const");
}

// The index is not checked, and the argument must be a WideString. The reference is borrowed from
// the argument's cell, or is the shared empty text.
const std::u16string& TNativeArgs::WideStr(size_t i) const
{
    return CellWide(*fArgs[i]);
}

TVariantRef TVariantLibrary::Null()
{
    return TVariantRef(new TVariantObject); // a new value is Null
}

// Unassigned is the absence of an object, so nothing is allocated.
TVariantRef TVariantLibrary::Unassigned()
{
    return {};
}

// Tests for an object of kind Null; an Unassigned Variant gives False here and True in VarIsEmpty.
bool TVariantLibrary::VarIsNull(const TVariantRef& V)
{
    return V && V->Kind == TVariantObject::Null;
}

bool TVariantLibrary::VarIsEmpty(const TVariantRef& V)
{
    return !V;
}

// Unlike a plain conversion to string, this turns Null into an empty text instead of raising.
std::string TVariantLibrary::VarToStr(const TVariantRef& V)
{
    return VarIsNull(V) ? std::string() : VariantToString(V.Get());
}

} // namespace korvandi

namespace korvandi {

// The type code of the value: varInteger for whole numbers an Integer holds, varInt64 for others.
int64_t TVariantLibrary::VarType(const TVariantRef& V)
{
    if (!V)
        return 0x0000; // varEmpty
    switch (V->Kind) {
    case TVariantObject::Null: return 0x0001;
    // The object does not record which integer type the value came from, so the code follows from
    // its size: 2147483647 gives 0x0003 and 2147483648 gives 0x0014.
    case TVariantObject::Integer: return V->I >= INT32_MIN && V->I <= INT32_MAX ? 0x0003 : 0x0014;
    case TVariantObject::Float: return 0x0005;
    case TVariantObject::String: return 0x0100;
    case TVariantObject::Boolean: return 0x000B;
    }
    return 0x0000;
}

} // namespace korvandi
