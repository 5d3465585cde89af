#pragma once

// The executable tree the checker builds: every name already resolved to a
// slot, every operation chosen for its operand types, so that running a
// script does no look-up. Expressions evaluate as integers (I), doubles (D)
// or cells (V); variables also give their cell's address (Addr).

#include <cmath>
#include <functional>
#include <typeinfo>
#include <memory>
#include <vector>

#include "script/script_runtime.h"
#include "script/script_stack.h"
#include "script/script_types.h"

namespace korvandi {

struct TExpr {
    TType* Type = nullptr;
    TScriptPos Pos;
    virtual ~TExpr() = default;
    virtual int64_t I(TFrame& f)
    {
        TCell cell;
        V(f, cell);
        return cell.I;
    }
    virtual double D(TFrame& f)
    {
        if (Type->Kind == TTypeKind::Float) {
            TCell cell;
            V(f, cell);
            return cell.D;
        }
        return double(I(f));
    }
    virtual void V(TFrame& f, TCell& oCell)
    {
        if (Type->Kind == TTypeKind::Float)
            oCell.D = D(f);
        else
            oCell.I = I(f);
    }
    // The cell of a variable; oKeep holds the object the cell lives in, if any.
    virtual TCell* Addr(TFrame& f, TObjectRef* oKeep) { return nullptr; }
    virtual bool IsLValue() const { return false; }
};

using TExprPtr = std::unique_ptr<TExpr>;

// A mark in a deep expression tree (a long chain of operators), every kEvery
// operators down: evaluating it checks the native stack as a call does, so a
// deep expression in a deep recursion ends with "Stack overflow", and
// destroying it hands the tree below to the outermost fence's loop, so no
// destruction recurses deeper than kEvery levels.
struct TDepthFence : TExpr {
    static constexpr size_t kEvery = 256;
    TExprPtr A;
    ~TDepthFence() override;
    int64_t I(TFrame& f) override
    {
        Check();
        return A->I(f);
    }
    double D(TFrame& f) override
    {
        Check();
        return A->D(f);
    }
    void V(TFrame& f, TCell& oCell) override
    {
        Check();
        A->V(f, oCell);
    }
    static void Check()
    {
        if (ScriptStackExhausted()) [[unlikely]]
            ThrowScript(StandardClasses().EStackOverflow, "Stack overflow");
    }
};

// Goto leaves each statement up to the statement list that holds its label
// (TRuntime::GotoLabel). Loops end on Exit and Goto, the flows after Continue.
enum class TFlow { Next, Break, Continue, Exit, Goto };

struct TStmt {
    TScriptPos Pos;
    virtual ~TStmt() = default;
    virtual TFlow Exec(TFrame& f) = 0;
};

using TStmtPtr = std::unique_ptr<TStmt>;

// Gives the failure in flight the statement's position unless it has one, and rethrows it.
[[noreturn]] void RethrowAt(const TStmt& iStmt);
// The same with a position of a part of a statement.
[[noreturn]] void RethrowAt(const TScriptPos& iPos);

// Runs a statement; a failure without a position gets this statement's.
// The script's own failures are caught by type, so that one passing through
// many nested calls (a deep recursion's overflow) is rethrown once per level.
// A script error or abort that has no position yet takes the statement's.
template <class E> inline void PositionAt(E& ioError, const TScriptPos& iPos)
{
    if (!ioError.Positioned) {
        ioError.Pos = iPos;
        ioError.Positioned = true;
    }
}
template <class E> inline void PositionAt(E& ioError, const TStmt& iStmt)
{
    PositionAt(ioError, iStmt.Pos);
}

inline TFlow RunStatement(TStmt& iStmt, TFrame& f)
{
    try {
        return iStmt.Exec(f);
    } catch (TScriptThrow& error) {
        PositionAt(error, iStmt);
        throw;
    } catch (TScriptAbort& abort) {
        PositionAt(abort, iStmt);
        throw;
    } catch (...) {
        RethrowAt(iStmt);
    }
}

// --- Values and variables -----------------------------------------------------

struct TIntConst : TExpr {
    int64_t Value;
    explicit TIntConst(int64_t iValue = 0) : Value(iValue) {}
    int64_t I(TFrame&) override { return Value; }
};

struct TFloatConst : TExpr {
    double Value;
    explicit TFloatConst(double iValue = 0) : Value(iValue) {}
    double D(TFrame&) override { return Value; }
};

// A string, set or other managed constant.
struct TCellConst : TExpr {
    TCell Value;
    void V(TFrame&, TCell& oCell) override { oCell = Value; }
};

// A variable in a slot of the routine's frame (TLocal) or of the globals (TGlobal).
template <bool IsGlobal>
struct TSlotVariable : TExpr {
    size_t Slot;
    explicit TSlotVariable(size_t iSlot) : Slot(iSlot) {}
    static TCell& Cell(TFrame& f, size_t iSlot) { return IsGlobal ? f.G[iSlot] : f.L[iSlot]; }
    int64_t I(TFrame& f) override { return Cell(f, Slot).I; }
    double D(TFrame& f) override { return Type->Kind == TTypeKind::Float ? Cell(f, Slot).D : double(Cell(f, Slot).I); }
    void V(TFrame& f, TCell& oCell) override { oCell = Cell(f, Slot); }
    TCell* Addr(TFrame& f, TObjectRef*) override { return &Cell(f, Slot); }
    bool IsLValue() const override { return true; }
};

using TLocal = TSlotVariable<false>;
using TGlobal = TSlotVariable<true>;

// How an integer operator or store reads an operand: a local's or a global's
// cell, or a constant, in place; any other operand through its node. Reading
// in place spares the call of a node for the commonest operands (n - 1, i < n).
struct TIntOperand {
    enum TKind : uint8_t { Node, Local, Global, Const };
    TKind Kind = Node;
    int64_t Value = 0; // the slot, or the constant
    void Bind(const TExpr& iExpr)
    {
        if (typeid(iExpr) == typeid(TLocal)) {
            Kind = Local;
            Value = int64_t(static_cast<const TLocal&>(iExpr).Slot);
        } else if (typeid(iExpr) == typeid(TGlobal)) {
            Kind = Global;
            Value = int64_t(static_cast<const TGlobal&>(iExpr).Slot);
        } else if (typeid(iExpr) == typeid(TIntConst)) {
            Kind = Const;
            Value = static_cast<const TIntConst&>(iExpr).Value;
        } else {
            Kind = Node;
        }
    }
    int64_t Get(TExpr& iExpr, TFrame& f) const
    {
        switch (Kind) {
        case Local: return f.L[Value].I;
        case Global: return f.G[Value].I;
        case Const: return Value;
        default: return iExpr.I(f);
        }
    }
};

// A var, out or const-by-reference parameter: the slot holds the caller's cell.
struct TRefParam : TExpr {
    size_t Slot;
    explicit TRefParam(size_t iSlot) : Slot(iSlot) {}
    int64_t I(TFrame& f) override { return f.L[Slot].P->I; }
    double D(TFrame& f) override { return Type->Kind == TTypeKind::Float ? f.L[Slot].P->D : double(f.L[Slot].P->I); }
    void V(TFrame& f, TCell& oCell) override { oCell = *f.L[Slot].P; }
    TCell* Addr(TFrame& f, TObjectRef*) override { return f.L[Slot].P; }
    bool IsLValue() const override { return true; }
};

// An element of a static or dynamic array, or a field of a record.
struct TElement : TExpr {
    TExprPtr Base;
    TExprPtr Index; // null for a record field
    int64_t Offset; // static arrays: the low bound; records: the field index
    bool Dynamic = false;
    // The element's cell. The index is evaluated first, so that no script code
    // runs between finding the container and using the cell. A base that is no
    // variable is evaluated into ioTemp, which holds its object; oKeep, when
    // given, receives the object the cell lives in.
    TCell* Locate(TFrame& f, TObjectRef* oKeep, TCell& ioTemp);
    int64_t I(TFrame& f) override
    {
        TCell temp;
        return Locate(f, nullptr, temp)->I;
    }
    double D(TFrame& f) override
    {
        TCell temp;
        TCell* cell = Locate(f, nullptr, temp);
        return Type->Kind == TTypeKind::Float ? cell->D : double(cell->I);
    }
    void V(TFrame& f, TCell& oCell) override
    {
        TCell temp;
        oCell = *Locate(f, nullptr, temp);
    }
    TCell* Addr(TFrame& f, TObjectRef* oKeep) override
    {
        TCell temp;
        return Locate(f, oKeep, temp);
    }
    bool IsLValue() const override { return Base->IsLValue(); }
};

// --- Conversions and operators ----------------------------------------------------

struct TIntToFloat : TExpr {
    TExprPtr A;
    double D(TFrame& f) override { return double(A->I(f)); }
};

struct TCharToString : TExpr {
    TExprPtr A;
    void V(TFrame& f, TCell& oCell) override { SetCellString(oCell, std::string(1, char(A->I(f)))); }
};

// Stores into an integer of a narrower width wrap, as the dialect's integers do.
struct TWrapInt : TExpr {
    TExprPtr A;
    int64_t I(TFrame& f) override { return WrapInteger(Type, A->I(f)); }
};

// Integer(x), Char(x), Boolean(x), TEnum(x) of an ordinal.
struct TOrdinalCast : TExpr {
    TExprPtr A;
    int64_t I(TFrame& f) override
    {
        int64_t value = A->I(f);
        switch (Type->Kind) {
        case TTypeKind::Integer: return WrapInteger(Type, value);
        case TTypeKind::Char: return value & 0xFF;
        case TTypeKind::Boolean: return value != 0;
        default: return value;
        }
    }
};

// a div b or a mod b; division by zero raises, the lowest value div -1 wraps.
inline int64_t IntDivide(int64_t a, int64_t b, bool iModulo)
{
    if (b == 0)
        ThrowScript(StandardClasses().EDivByZero, "Division by zero");
    if (b == -1)
        return iModulo ? 0 : int64_t(0 - uint64_t(a));
    return iModulo ? a % b : a / b;
}

enum class TIntOp { Add, Sub, Mul, Div, Mod, And, Or, Xor, Shl, Shr };
enum class TCompareOp { Eq, Ne, Lt, Gt, Le, Ge };

// Integer arithmetic in 32 or 64 bits, wrapping.
template <TIntOp Op, bool Wide>
struct TIntBinary : TExpr {
    TExprPtr A, B;
    TIntOperand OA, OB; // how A and B are read (BindOperands)
    void BindOperands()
    {
        OA.Bind(*A);
        OB.Bind(*B);
    }
    int64_t I(TFrame& f) override
    {
        int64_t a = OA.Get(*A, f);
        int64_t b = OB.Get(*B, f);
        uint64_t ua = uint64_t(a), ub = uint64_t(b);
        int64_t r;
        if constexpr (Op == TIntOp::Add) r = int64_t(ua + ub);
        else if constexpr (Op == TIntOp::Sub) r = int64_t(ua - ub);
        else if constexpr (Op == TIntOp::Mul) r = int64_t(ua * ub);
        else if constexpr (Op == TIntOp::Div || Op == TIntOp::Mod) r = IntDivide(a, b, Op == TIntOp::Mod);
        else if constexpr (Op == TIntOp::And) r = a & b;
        else if constexpr (Op == TIntOp::Or) r = a | b;
        else if constexpr (Op == TIntOp::Xor) r = a ^ b;
        else if constexpr (Op == TIntOp::Shl) r = int64_t(ua << (ub & (Wide ? 63 : 31)));
        else r = Wide ? int64_t(ua >> (ub & 63)) : int64_t(uint32_t(ua) >> (ub & 31));
        if constexpr (!Wide)
            r = int64_t(int32_t(r));
        return r;
    }
};

template <TCompareOp Op>
inline bool Compare(auto a, auto b)
{
    if constexpr (Op == TCompareOp::Eq) return a == b;
    else if constexpr (Op == TCompareOp::Ne) return a != b;
    else if constexpr (Op == TCompareOp::Lt) return a < b;
    else if constexpr (Op == TCompareOp::Gt) return a > b;
    else if constexpr (Op == TCompareOp::Le) return a <= b;
    else return a >= b;
}

// An integer (ordinal) comparison. A statement that tests one (TIf) asks
// Test without the call of the node.
struct TIntCompareBase : TExpr {
    TExprPtr A, B;
    TIntOperand OA, OB; // how A and B are read (BindOperands)
    TCompareOp CompareOp;
    explicit TIntCompareBase(TCompareOp iOp) : CompareOp(iOp) {}
    void BindOperands()
    {
        OA.Bind(*A);
        OB.Bind(*B);
    }
    bool Test(TFrame& f)
    {
        // The right operand first, as comparisons have always evaluated them.
        int64_t b = OB.Get(*B, f);
        int64_t a = OA.Get(*A, f);
        switch (CompareOp) {
        case TCompareOp::Eq: return a == b;
        case TCompareOp::Ne: return a != b;
        case TCompareOp::Lt: return a < b;
        case TCompareOp::Gt: return a > b;
        case TCompareOp::Le: return a <= b;
        default: return a >= b;
        }
    }
};

template <TCompareOp Op>
struct TIntCompare : TIntCompareBase {
    TIntCompare() : TIntCompareBase(Op) {}
    int64_t I(TFrame& f) override
    {
        int64_t b = OB.Get(*B, f);
        return Compare<Op>(OA.Get(*A, f), b);
    }
};

template <TCompareOp Op>
struct TFloatCompare : TExpr {
    TExprPtr A, B;
    int64_t I(TFrame& f) override { return Compare<Op>(A->D(f), B->D(f)); }
};

template <TCompareOp Op>
struct TStringCompare : TExpr {
    TExprPtr A, B;
    int64_t I(TFrame& f) override
    {
        TCell a, b;
        A->V(f, a);
        B->V(f, b);
        return Compare<Op>(CellString(a).compare(CellString(b)), 0);
    }
};

enum class TFloatOp { Add, Sub, Mul, Div };

template <TFloatOp Op>
struct TFloatBinary : TExpr {
    TExprPtr A, B;
    double D(TFrame& f) override
    {
        double a = A->D(f), b = B->D(f);
        if constexpr (Op == TFloatOp::Add) return a + b;
        else if constexpr (Op == TFloatOp::Sub) return a - b;
        else if constexpr (Op == TFloatOp::Mul) return a * b;
        else {
            if (b == 0) {
                if (a == 0 || std::isnan(a))
                    ThrowScript(StandardClasses().EInvalidOp, "Invalid floating point operation");
                ThrowScript(StandardClasses().EZeroDivide, "Floating point division by zero");
            }
            return a / b;
        }
    }
};

struct TIntNegate : TExpr {
    TExprPtr A;
    int64_t I(TFrame& f) override { return WrapInteger(Type, int64_t(0 - uint64_t(A->I(f)))); }
};

struct TFloatNegate : TExpr {
    TExprPtr A;
    double D(TFrame& f) override { return -A->D(f); }
};

// not of a Boolean; "not" of an integer is TIntNot.
struct TBoolNot : TExpr {
    TExprPtr A;
    int64_t I(TFrame& f) override { return !A->I(f); }
};

struct TIntNot : TExpr {
    TExprPtr A;
    int64_t I(TFrame& f) override { return WrapInteger(Type, ~A->I(f)); }
};

// and/or of Booleans, short-circuit as the dialect evaluates them.
template <bool IsAnd>
struct TBoolLogic : TExpr {
    TExprPtr A, B;
    int64_t I(TFrame& f) override
    {
        if constexpr (IsAnd)
            return A->I(f) && B->I(f);
        else
            return A->I(f) || B->I(f);
    }
};

struct TStringConcat : TExpr {
    std::vector<TExprPtr> Parts;
    void V(TFrame& f, TCell& oCell) override;
};

enum class TSetOp { Union, Difference, Intersection };

struct TSetBinary : TExpr {
    TSetOp Op;
    TExprPtr A, B;
    void V(TFrame& f, TCell& oCell) override;
};

struct TSetCompare : TExpr {
    TCompareOp Op; // Eq, Ne, Le (subset), Ge (superset)
    TExprPtr A, B;
    int64_t I(TFrame& f) override;
};

struct TSetIn : TExpr {
    TExprPtr Element, Set;
    int64_t Base; // the ordinal of bit 0
    int64_t I(TFrame& f) override;
};

struct TSetConstructor : TExpr {
    std::vector<std::pair<TExprPtr, TExprPtr>> Ranges; // single elements have no second
    int64_t Base;
    void V(TFrame& f, TCell& oCell) override;
};

// s[i] of a string: the byte at 1-based index i, checked.
struct TStringIndex : TExpr {
    TExprPtr Base, Index;
    int64_t I(TFrame& f) override;
};

// --- Calls ----------------------------------------------------------------------

struct TRoutine;
class TNativeArgs;

struct TNative {
    std::string Name;
    TSignature Signature;
    std::function<void(TNativeArgs&)> Call;
};

struct TRoutine {
    std::string Name;
    TSignature Signature;
    TScriptPos Pos;
    std::vector<TType*> SlotTypes; // slot 0: the result (functions), then parameters, then locals
    std::vector<size_t> InitSlots; // locals whose type needs an initial object
    TStmtPtr Body;
    bool Defined = false;
    bool External = false;
    // Every slot is a scalar (integer family, Boolean, Char, enumeration,
    // floating point) and every parameter is passed by value: the frame never
    // holds an object, so its calls pass and release plain words (TScriptCall).
    bool Plain = false;
    std::string ExternalName;
};

// Whether the compiled routine's frame holds scalars only (TRoutine::Plain).
bool PlainFrame(const TRoutine& iRoutine);

// A call of a compiled routine: a new frame on the cell stack.
struct TScriptCall : TExpr {
    TRoutine* Routine;
    std::vector<TExprPtr> Args;
    // How the arguments are read into a plain frame (bound once Args are made).
    std::vector<TIntOperand> ArgReads;
    void BindArguments()
    {
        ArgReads.resize(Args.size());
        for (size_t i = 0; i < Args.size(); ++i)
            ArgReads[i].Bind(*Args[i]);
    }
    void V(TFrame& f, TCell& oCell) override;
    int64_t I(TFrame& f) override;
    double D(TFrame& f) override;

private:
    // The call of a routine with a plain frame: its result's word (0 for a procedure).
    int64_t RunPlain(TFrame& f);
};

// One value of an "array of const" argument.
struct TConstArg {
    enum TKind { Integer, Float, String, Char, Boolean } Kind = Integer;
    // An Integer item of a 64-bit type (its bits are shown whole by %x and %u).
    bool Wide = false;
    int64_t I = 0;
    double D = 0;
    std::string S;
};

// [a, b, c] given for an "array of const" parameter: pairs of cells, the kind and the value.
// A Variant item takes the kind of the value it holds when the array is made.
struct TConstArrayBuilder : TExpr {
    std::vector<std::pair<TConstArg::TKind, TExprPtr>> Items;
    void V(TFrame& f, TCell& oCell) override;
};

// The values of an "array of const" argument's cell.
std::vector<TConstArg> ConstArrayOf(const TCell& iCell);

// The kind and value of an "array of const" item for a Variant's value;
// Unassigned is an empty string, Null cannot be passed.
TConstArg::TKind ConstArgOfVariant(const TCell& iVariant, TCell& oValue);

// [a, b, c] given for an "array of T" parameter: a new array of the items.
struct TArrayBuilder : TExpr {
    std::vector<TExprPtr> Items;
    void V(TFrame& f, TCell& oCell) override;
};

// Evaluates a value of the type into a cell, as assignment stores it: the
// integer family wraps to its width, Single rounds, aggregates are copied.
void StoreValue(TFrame& f, TExpr& iValue, const TType* iType, TCell& ioCell);

// A procedural value as native code receives it: calls the script routine
// on the run time of its script, on the script's thread (a host that calls
// back from another thread first takes the host's lock). Failures of the
// routine pass on as the script's exceptions.
class TScriptProcedure {
public:
    TScriptProcedure() = default;
    TScriptProcedure(const TRoutine* iRoutine, TRuntime* iRuntime) : fRoutine(iRoutine), fRuntime(iRuntime) {}
    explicit operator bool() const { return fRoutine != nullptr; }
    const TRoutine* Routine() const { return fRoutine; }
    // One cell per parameter of the routine's type; var and out parameters
    // change their cell. A function's result goes to oResult.
    void Call(std::vector<TCell>& ioArgs, TCell* oResult = nullptr) const;

private:
    const TRoutine* fRoutine = nullptr;
    TRuntime* fRuntime = nullptr;
};

class TNativeArgs {
public:
    TNativeArgs(TCell** iArgs, size_t iCount, TCell* iResult, const TSignature& iSignature, TRuntime* iRuntime = nullptr)
        : fArgs(iArgs), fCount(iCount), fResult(iResult), fSignature(iSignature), fRuntime(iRuntime) {}
    size_t Count() const { return fCount; }
    // The run time of the calling run; null for a call from outside a run.
    TRuntime* Runtime() const { return fRuntime; }
    int64_t Int(size_t i) const { return fArgs[i]->I; }
    double Float(size_t i) const { return fArgs[i]->D; }
    bool Bool(size_t i) const { return fArgs[i]->I != 0; }
    const std::string& Str(size_t i) const { return CellString(*fArgs[i]); }
    std::vector<TConstArg> ConstArray(size_t i) const;
    TCell& Cell(size_t i) { return *fArgs[i]; }
    const TType* ArgType(size_t i) const { return fSignature.Params[i].Type; }
    void SetInt(size_t i, int64_t v) { fArgs[i]->I = WrapInteger(ArgType(i), v); }
    void SetFloat(size_t i, double v) { fArgs[i]->D = v; }
    void SetStr(size_t i, std::string v) { SetCellString(*fArgs[i], std::move(v)); }
    void ResultInt(int64_t v) { fResult->I = WrapInteger(fSignature.Result, v); }
    void ResultFloat(double v) { fResult->D = v; }
    void ResultBool(bool v) { fResult->I = v; }
    void ResultStr(std::string v) { SetCellString(*fResult, std::move(v)); }
    TCell& Result() { return *fResult; }
    const TType* ResultType() const { return fSignature.Result; }

    // Interface parameters: the object (null for nil). Storing an object into
    // an interface result asks it for that interface; an object without it is
    // the script's error "Interface not supported".
    TNativeObject* Object(size_t i) const;
    void ResultObject(TNativeRef iObject);
    // Procedural parameters.
    TScriptProcedure Procedure(size_t i) const;
    // WideString parameters, as UTF-16.
    const std::u16string& WideStr(size_t i) const;
    // Variant parameters and results (null: Unassigned).
    const TVariantObject* Var(size_t i) const { return static_cast<const TVariantObject*>(fArgs[i]->R.Get()); }

private:
    TCell** fArgs;
    size_t fCount;
    TCell* fResult;
    const TSignature& fSignature;
    TRuntime* fRuntime;
};

// Passes one argument into its parameter cell; oKeep holds what a var parameter's cell lives in.
void PassArgument(TFrame& f, const TParamInfo& iParam, TExpr& iArg, TCell& oCell, TObjectRef& oKeep);

// Evaluates the arguments of a native call into cells and calls iInvoke with them.
template <class TInvoke>
void CallNative(TFrame& f, const TSignature& iSignature, std::vector<TExprPtr>& iArgs, TCell& oCell, TInvoke&& iInvoke)
{
    constexpr size_t kInline = 8;
    TCell inlineCells[kInline];
    TCell* inlinePointers[kInline];
    std::vector<TCell> heapCells;
    std::vector<TCell*> heapPointers;
    TCell* cells = inlineCells;
    TCell** pointers = inlinePointers;
    if (iArgs.size() > kInline) {
        heapCells.resize(iArgs.size());
        heapPointers.resize(iArgs.size());
        cells = heapCells.data();
        pointers = heapPointers.data();
    }
    for (size_t i = 0; i < iArgs.size(); ++i) {
        TObjectRef keep;
        PassArgument(f, iSignature.Params[i], *iArgs[i], cells[i], keep);
        bool byReference = iSignature.Params[i].Mode == TParamMode::Var || iSignature.Params[i].Mode == TParamMode::Out;
        pointers[i] = byReference ? cells[i].P : &cells[i];
    }
    f.RT->CheckCancel();
    f.RT->CheckTime();
    TNativeArgs args(pointers, iArgs.size(), &oCell, iSignature, f.RT);
    iInvoke(args);
}

// The checks and the stack space of a call: a cancelled run or a stack too
// deep fails here, before the frame exists; otherwise the frame's cells and
// one more level of depth, both given back by the caller's frame guard.
[[gnu::always_inline]] inline TCell* EnterFrame(TRuntime& rt, size_t iCount, TStackMark& oMark)
{
    rt.CheckCancel();
    if (ScriptStackExhausted() || rt.Depth >= rt.Limits.MaxCallDepth) [[unlikely]]
        ThrowScript(StandardClasses().EStackOverflow, "Stack overflow");
    TCell* locals = rt.Push(iCount, oMark);
    if (!locals) [[unlikely]]
        ThrowScript(StandardClasses().EStackOverflow, "Stack overflow");
    ++rt.Depth;
    return locals;
}

// Runs a compiled routine in a new frame on the cell stack; iBind fills the
// parameter cells (after the result's) before the body runs.
template <class TBind>
[[gnu::always_inline]] inline void RunRoutine(TRuntime& rt, const TRoutine& iRoutine, TBind&& iBind, TCell& oCell)
{
    // Releases the frame's cells and the depth it took, also when the call fails.
    struct TFrameGuard {
        TRuntime& RT;
        TCell* Cells;
        size_t Count;
        TStackMark Mark;
        ~TFrameGuard()
        {
            for (size_t i = 0; i < Count; ++i) {
                Cells[i].R.Reset();
                Cells[i].I = 0;
            }
            RT.Pop(Mark);
            --RT.Depth;
        }
    };
    if (iRoutine.External)
        ThrowScript(StandardClasses().Exception, "Cannot call external routine '" + iRoutine.Name + "': library functions are not loaded");
    size_t count = iRoutine.SlotTypes.size();
    TStackMark mark;
    TCell* locals = EnterFrame(rt, count, mark);
    TFrameGuard guard{rt, locals, count, mark};
    iBind(locals + (iRoutine.Signature.Result ? 1 : 0));
    for (size_t slot : iRoutine.InitSlots)
        InitCell(iRoutine.SlotTypes[slot], locals[slot]);
    TFrame frame(locals, &rt);
    RunStatement(*iRoutine.Body, frame);
    if (iRoutine.Signature.Result) {
        oCell.I = locals[0].I;
        oCell.R = std::move(locals[0].R);
    }
}

struct TNativeCall : TExpr {
    const TNative* Native;
    std::vector<TExprPtr> Args;
    void V(TFrame& f, TCell& oCell) override;
};

// A built-in operation of the checker (Length, Inc, Ord ...) as a lambda over its operands.
struct TIntrinsic : TExpr {
    std::vector<TExprPtr> Args;
    std::function<void(TFrame&, std::vector<TExprPtr>&, TCell&)> Run;
    void V(TFrame& f, TCell& oCell) override { Run(f, Args, oCell); }
};

// Creating an exception object: Exception.Create(message).
struct TCreateException : TExpr {
    const TScriptClass* Class;
    TExprPtr Message;
    void V(TFrame& f, TCell& oCell) override;
};

} // namespace korvandi
