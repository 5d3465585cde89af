/*
 * Evaluates script expressions that build, index or compare arrays, sets and strings, and turns
 * C++ exceptions into script ones. Evaluators write their result to a cell given by the caller;
 * new arrays and sets are filled under a local TObjectRef and moved there last, so an error
 * halfway leaves the cell as it was. A null reference stands for an empty array or set. RethrowAt
 * converts native errors through ScriptClassOfNative, which searches the entries
 * MapNativeException has added.
 */
#include "script/script_statements.h"

#include <mutex>
#include <shared_mutex>

namespace korvandi {

namespace {

struct TNativeExceptionMap {
    std::shared_mutex Mutex;
    std::vector<std::pair<TNativeExceptionTest, const TScriptClass*>> Entries;
};

TNativeExceptionMap& NativeExceptions()
{
    static TNativeExceptionMap map;
    return map;
}

} // namespace

// Keeps the address of iClass, so the class must outlive the map. Adding the same pair twice has
// no effect.
void MapNativeException(TNativeExceptionTest iTest, const TScriptClass& iClass)
{
    TNativeExceptionMap& map = NativeExceptions();
    std::unique_lock lock(map.Mutex);
    for (const auto& [test, cls] : map.Entries)
        if (test == iTest && cls == &iClass)
            return;
    map.Entries.emplace_back(iTest, &iClass);
}

// Along one line of descent the most derived matching class wins, whatever the order of
// registration, because a later match replaces best only if its class inherits from it. Between
// unrelated classes the earlier entry stays. The tests run under the shared lock, so a test must
// not call MapNativeException.
const TScriptClass& ScriptClassOfNative(const std::exception& iError)
{
    TNativeExceptionMap& map = NativeExceptions();
    const TScriptClass* best = nullptr;
    std::shared_lock lock(map.Mutex);
    for (const auto& [test, cls] : map.Entries)
        if ((!best || cls->InheritsFrom(best)) && test(iError))
            best = cls;
    return best ? *best : StandardClasses().Exception;
}

void ThrowNative(const std::exception& iError)
{
    ThrowScript(ScriptClassOfNative(iError), iError.what());
}

const TStandardClasses& StandardClasses()
{
    static const TStandardClasses classes;
    return classes;
}

void ThrowScript(const TScriptClass& iClass, std::string iMessage)
{
    throw TScriptThrow{TObjectRef(new TExceptionObject(&iClass, std::move(iMessage))), {}, false};
}

// Frees a deep tree without recursing from fence to fence, which could exhaust the native stack.
// The outermost fence on the thread publishes its list; a fence destroyed meanwhile queues its
// child there and returns, and the loop then frees that child from the shallow level.
TDepthFence::~TDepthFence()
{
    // The trees below the fences met while the outermost one goes.
    thread_local std::vector<TExprPtr>* tPending = nullptr;
    if (tPending) {
        tPending->push_back(std::move(A));
        return;
    }
    std::vector<TExprPtr> pending;
    tPending = &pending;
    A.reset();
    while (!pending.empty()) {
        // Taken out of the list before it is freed, because freeing may push more trees and
        // reallocate the vector.
        TExprPtr below = std::move(pending.back());
        pending.pop_back();
        below.reset();
    }
    tPending = nullptr;
}

void ScriptOutOfMemory()
{
    ThrowScript(StandardClasses().EOutOfMemory, "Out of memory");
}

void RethrowAt(const TStmt& iStmt)
{
    RethrowAt(iStmt.Pos);
}

// Must run inside a catch handler: the bare throw needs a current exception, and without one the
// program terminates. Exceptions that match none of the four handlers pass on unchanged.
void RethrowAt(const TScriptPos& iPos)
{
    try {
        throw;
    } catch (TScriptThrow& error) {
        PositionAt(error, iPos);
        throw;
    } catch (TScriptAbort& abort) {
        PositionAt(abort, iPos);
        throw;
    } catch (const std::bad_alloc&) {
        throw TScriptThrow{TObjectRef(new TExceptionObject(&StandardClasses().EOutOfMemory, "Out of memory")), iPos, true};
    } catch (const std::exception& error) {
        // A failure of native code becomes a script exception at the calling statement.
        throw TScriptThrow{TObjectRef(new TExceptionObject(&ScriptClassOfNative(error), error.what())), iPos, true};
    }
}

// Finds the cell for an index: with Offset 5, index 7 gives cell 2; without Index, Offset is
// itself the cell number. A base that is no variable is evaluated into ioTemp, which must
// therefore outlive the returned pointer.
TCell* TElement::Locate(TFrame& f, TObjectRef* oKeep, TCell& ioTemp)
{
    int64_t index = Index ? Index->I(f) - Offset : Offset;
    TCell* base;
    if (Base->IsLValue()) {
        base = Base->Addr(f, oKeep);
    } else {
        Base->V(f, ioTemp);
        base = &ioTemp;
    }
    if (!base->R)
        ThrowScript(StandardClasses().ERangeError, "Range check error"); // an empty dynamic array
    auto* aggregate = static_cast<TAggregateObject*>(base->R.Get());
    if (index < 0 || uint64_t(index) >= aggregate->Cells.size())
        ThrowScript(StandardClasses().ERangeError, "Range check error");
    // Holds the object that owns the cell, so that the pointer stays valid if the variable is
    // given another array meanwhile.
    if (oKeep)
        *oKeep = base->R;
    return &aggregate->Cells[size_t(index)];
}

// Flag added to the kind number in a const array's kind cell; ConstArrayOf masks it off again, so
// kinds must stay below 0x100.
constexpr int64_t kWideInteger = 0x100;

// Item i occupies two cells, its kind at 2i and its value at 2i + 1, the layout ConstArrayOf reads
// back.
void TConstArrayBuilder::V(TFrame& f, TCell& oCell)
{
    auto* array = new TAggregateObject(Items.size() * 2);
    TObjectRef keep(array);
    for (size_t i = 0; i < Items.size(); ++i) {
        TExpr& item = *Items[i].second;
        if (item.Type->Kind == TTypeKind::Variant) {
            TCell variant;
            item.V(f, variant);
            array->Cells[2 * i].I = ConstArgOfVariant(variant, array->Cells[2 * i + 1]);
            continue;
        }
        // The kind's cell carries kWideInteger for items of 64-bit integer types.
        array->Cells[2 * i].I = Items[i].first | (Items[i].first == TConstArg::Integer && item.Type->Bits == 64 ? kWideInteger : 0);
        item.V(f, array->Cells[2 * i + 1]);
    }
    oCell.R = std::move(keep);
}

void TArrayBuilder::V(TFrame& f, TCell& oCell)
{
    if (Items.empty()) {
        oCell.R.Reset();
        return;
    }
    auto* array = new TAggregateObject(Items.size());
    TObjectRef keep(array);
    for (size_t i = 0; i < Items.size(); ++i)
        StoreValue(f, *Items[i], Type->Element, array->Cells[i]);
    oCell.R = std::move(keep);
}

std::vector<TConstArg> TNativeArgs::ConstArray(size_t i) const
{
    return ConstArrayOf(*fArgs[i]);
}

std::vector<TConstArg> ConstArrayOf(const TCell& iCell)
{
    std::vector<TConstArg> values;
    if (!iCell.R)
        return values;
    const auto& cells = static_cast<const TAggregateObject*>(iCell.R.Get())->Cells;
    for (size_t k = 0; k + 1 < cells.size(); k += 2) {
        TConstArg value;
        value.Kind = TConstArg::TKind(cells[k].I & ~kWideInteger);
        value.Wide = (cells[k].I & kWideInteger) != 0;
        const TCell& cell = cells[k + 1];
        if (value.Kind == TConstArg::Float)
            value.D = cell.D;
        else if (value.Kind == TConstArg::String)
            value.S = CellString(cell);
        else
            value.I = cell.I;
        if (value.Kind == TConstArg::Char)
            value.S = std::string(1, char(cell.I));
        values.push_back(std::move(value));
    }
    return values;
}

void TStringConcat::V(TFrame& f, TCell& oCell)
{
    std::string text;
    TCell part;
    for (TExprPtr& expr : Parts) {
        expr->V(f, part);
        // A large text has to fit beside what the script holds before it grows;
        // the result is charged when it is made.
        const std::string& piece = CellString(part);
        if (text.size() + piece.size() > kUncheckedText)
            CheckScriptMemory(text.size() + piece.size());
        text += piece;
    }
    SetCellString(oCell, std::move(text));
}

void TSetBinary::V(TFrame& f, TCell& oCell)
{
    TCell a, b;
    A->V(f, a);
    B->V(f, b);
    auto* result = new TSetObject;
    TObjectRef keep(result);
    std::bitset<256> left = a.R ? static_cast<TSetObject*>(a.R.Get())->Bits : std::bitset<256>();
    std::bitset<256> right = b.R ? static_cast<TSetObject*>(b.R.Get())->Bits : std::bitset<256>();
    result->Bits = Op == TSetOp::Union ? (left | right) : Op == TSetOp::Difference ? (left & ~right) : (left & right);
    oCell.R = std::move(keep);
}

int64_t TSetCompare::I(TFrame& f)
{
    TCell a, b;
    A->V(f, a);
    B->V(f, b);
    std::bitset<256> left = a.R ? static_cast<TSetObject*>(a.R.Get())->Bits : std::bitset<256>();
    std::bitset<256> right = b.R ? static_cast<TSetObject*>(b.R.Get())->Bits : std::bitset<256>();
    switch (Op) {
    case TCompareOp::Eq: return left == right;
    case TCompareOp::Ne: return left != right;
    // Subset test: no bit of left lies outside right, so [1] <= [1, 2] holds. The default case is
    // the mirror image.
    case TCompareOp::Le: return (left & ~right).none();
    default: return (right & ~left).none();
    }
}

int64_t TSetIn::I(TFrame& f)
{
    int64_t bit = Element->I(f) - Base;
    TCell set;
    Set->V(f, set);
    // An element outside the 256 bits is simply not a member: with Base 10, element 5 gives bit -5
    // and the result 0, where TSetConstructor would raise.
    if (bit < 0 || bit > 255 || !set.R)
        return 0;
    return static_cast<TSetObject*>(set.R.Get())->Bits.test(size_t(bit));
}

void TSetConstructor::V(TFrame& f, TCell& oCell)
{
    auto* result = new TSetObject;
    TObjectRef keep(result);
    for (auto& [low, high] : Ranges) {
        int64_t from = low->I(f) - Base;
        int64_t to = high ? high->I(f) - Base : from;
        // The check keeps the loop within bits 0 to 255. A reversed range such as 5..3 passes and
        // adds nothing.
        if (from < 0 || to > 255)
            ThrowScript(StandardClasses().ERangeError, "Range check error");
        for (int64_t bit = from; bit <= to; ++bit)
            result->Bits.set(size_t(bit));
    }
    oCell.R = std::move(keep);
}

int64_t TStringIndex::I(TFrame& f)
{
    TCell text;
    Base->V(f, text);
    int64_t index = Index->I(f);
    const std::string& s = CellString(text);
    // Strings count from 1: in 'abc' index 3 reads s[2], while 0 and 4 raise.
    if (index < 1 || uint64_t(index) > s.size())
        ThrowScript(StandardClasses().ERangeError, "Range check error");
    return uint8_t(s[size_t(index - 1)]);
}

// Makes the exception object as a value; nothing is thrown here.
void TCreateException::V(TFrame& f, TCell& oCell)
{
    TCell message;
    if (Message)
        Message->V(f, message);
    oCell.R = TObjectRef(new TExceptionObject(Class, CellString(message)));
}

} // namespace korvandi
