#pragma once

// Run-time values. Every variable, parameter and temporary is a cell: a
// scalar (integer family, Char, Boolean, enumeration and Double in the union)
// and, for managed types, a counted reference to a heap object: strings
// (shared until written, then copied), sets, arrays and records (static
// arrays and records copied on assignment, dynamic arrays shared) and
// exception objects. A host runs on one thread at a time, so the counts are
// plain integers.

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvandi {

// The memory of the script that runs on this thread: the bytes its strings
// and arrays hold and the most they may hold. A run sets it for its thread
// (TScriptMemoryScope); without one nothing is counted. Every string and
// array object is charged when it is made or grows and credited when it
// goes, so that a script that asks for more than its bound gets the
// script's "Out of memory" error before the memory is taken.
struct TScriptMemory {
    size_t Limit = size_t(1) << 30;
    size_t Used = 0;
};

inline constinit thread_local TScriptMemory* tScriptMemory = nullptr;

// Raises the script's "Out of memory" (EOutOfMemory).
[[noreturn]] void ScriptOutOfMemory();

// Whether iBytes more fit the running script's bound.
inline bool ScriptMemoryFits(size_t iBytes)
{
    TScriptMemory* memory = tScriptMemory;
    return !memory || iBytes <= memory->Limit - std::min(memory->Used, memory->Limit);
}

// Raises "Out of memory" when iBytes more do not fit the running script's bound.
inline void CheckScriptMemory(size_t iBytes)
{
    if (!ScriptMemoryFits(iBytes)) [[unlikely]]
        ScriptOutOfMemory();
}

// Temporary texts up to this size are built without asking: what they make is charged when it is kept.
inline constexpr size_t kUncheckedText = size_t(1) << 20;

// Charges iBytes to the running script (raising when they do not fit); the
// bytes charged, to be credited when the object goes.
inline size_t ChargeScriptMemory(size_t iBytes)
{
    TScriptMemory* memory = tScriptMemory;
    if (!memory)
        return 0;
    if (iBytes > memory->Limit - std::min(memory->Used, memory->Limit)) [[unlikely]]
        ScriptOutOfMemory();
    memory->Used += iBytes;
    return iBytes;
}

inline void CreditScriptMemory(size_t iBytes)
{
    if (TScriptMemory* memory = tScriptMemory)
        memory->Used -= std::min(memory->Used, iBytes);
}

// Makes iMemory the running script's memory on this thread while it lives.
class TScriptMemoryScope {
public:
    explicit TScriptMemoryScope(TScriptMemory* iMemory) : fOuter(tScriptMemory) { tScriptMemory = iMemory; }
    ~TScriptMemoryScope() { tScriptMemory = fOuter; }
    TScriptMemoryScope(const TScriptMemoryScope&) = delete;
    TScriptMemoryScope& operator=(const TScriptMemoryScope&) = delete;

private:
    TScriptMemory* fOuter;
};

struct TScriptObject {
    int Refs = 0;
    virtual ~TScriptObject() = default;
};

template <class T>
class TScriptRef {
public:
    TScriptRef() = default;
    explicit TScriptRef(T* iObject) : fObject(iObject) { Retain(); }
    TScriptRef(const TScriptRef& iOther) : fObject(iOther.fObject) { Retain(); }
    TScriptRef(TScriptRef&& iOther) noexcept : fObject(std::exchange(iOther.fObject, nullptr)) {}
    ~TScriptRef() { Release(); }
    TScriptRef& operator=(const TScriptRef& iOther)
    {
        T* old = fObject;
        fObject = iOther.fObject;
        Retain();
        if (old && --old->Refs == 0)
            delete old;
        return *this;
    }
    TScriptRef& operator=(TScriptRef&& iOther) noexcept
    {
        if (this != &iOther) {
            Release();
            fObject = std::exchange(iOther.fObject, nullptr);
        }
        return *this;
    }
    T* Get() const { return fObject; }
    T* operator->() const { return fObject; }
    explicit operator bool() const { return fObject != nullptr; }
    void Reset()
    {
        Release();
        fObject = nullptr;
    }
    bool Shared() const { return fObject && fObject->Refs > 1; }

private:
    void Retain()
    {
        if (fObject)
            ++fObject->Refs;
    }
    void Release()
    {
        if (fObject && --fObject->Refs == 0)
            delete fObject;
    }
    T* fObject = nullptr;
};

using TObjectRef = TScriptRef<TScriptObject>;

class TScriptMethodTable;
struct TRoutine;

struct TCell {
    union {
        int64_t I = 0;
        double D;
        TCell* P;                    // the referenced cell of a var parameter
        const TScriptMethodTable* M; // interfaces: the methods of the object in R
        const TRoutine* Routine;     // procedural values: the routine, null for nil
    };
    TObjectRef R;
};

// Strings and arrays are charged to the running script (TScriptMemory).
// Short texts live inside the string itself and are not charged, which keeps
// the work of small strings as it was.
struct TStringObject : TScriptObject {
    std::string S;
    size_t Charged;
    explicit TStringObject(std::string iText) : S(std::move(iText)), Charged(HeapBytes(S) ? ChargeScriptMemory(S.capacity()) : 0) {}
    ~TStringObject() override
    {
        if (Charged)
            CreditScriptMemory(Charged);
    }
    // Charges the growth of S since it was last charged.
    void Recharge()
    {
        if (HeapBytes(S) > Charged)
            Charged += ChargeScriptMemory(S.capacity() - Charged);
    }
    // The bytes the text takes outside the string object: none while it fits inside.
    static size_t HeapBytes(const std::string& iText)
    {
        // Not constexpr: clang cannot evaluate libstdc++'s string constructor at compile time.
        const size_t kInline = std::string().capacity();
        return iText.capacity() > kInline ? iText.capacity() : 0;
    }
};

struct TAggregateObject : TScriptObject {
    size_t Charged;
    std::vector<TCell> Cells;
    // The cells are charged before they are made.
    explicit TAggregateObject(size_t iCount)
        : Charged(ChargeScriptMemory(iCount > SIZE_MAX / sizeof(TCell) ? SIZE_MAX : iCount * sizeof(TCell))), Cells(iCount) {}
    ~TAggregateObject() override { CreditScriptMemory(Charged); }
};

struct TSetObject : TScriptObject {
    std::bitset<256> Bits;
};

struct TScriptClass {
    std::string Name;
    const TScriptClass* Parent = nullptr;
    bool InheritsFrom(const TScriptClass* iClass) const
    {
        for (const TScriptClass* c = this; c; c = c->Parent)
            if (c == iClass)
                return true;
        return false;
    }
};

struct TExceptionObject : TScriptObject {
    const TScriptClass* Class;
    std::string Message;
    // Raised by RaiseException: its TIFException value and parameter; -1 for the exceptions of classes.
    int Type = -1;
    std::string Param;
    TExceptionObject(const TScriptClass* iClass, std::string iMessage) : Class(iClass), Message(std::move(iMessage)) {}
};

// A native object that scripts hold through interfaces. An interface cell
// keeps the object in R (so the reference counts keep it alive) and the
// method table of the interface it is held as in P.
class TNativeObject : public TScriptObject {
public:
    // The methods of the interface with this GUID (upper case, in braces), or
    // null when the object does not implement it. IUnknown is answered by the
    // run time: every native object has it.
    virtual const TScriptMethodTable* FindInterface(const std::string& iGuid) const = 0;
};

using TNativeRef = TScriptRef<TNativeObject>;

// A WideString's UTF-16 text; an empty WideString is a cell without an object.
struct TWideStringObject : TScriptObject {
    std::u16string S;
    size_t Charged;
    explicit TWideStringObject(std::u16string iText) : S(std::move(iText)), Charged(ChargeScriptMemory(2 * S.capacity())) {}
    ~TWideStringObject() override { CreditScriptMemory(Charged); }
};

// The value of a Variant: a type tag and the value of that type. A Variant
// cell without an object is Unassigned. Variant objects are never changed
// after they are made, so cells share them.
struct TVariantObject : TScriptObject {
    enum TKind { Null, Integer, Float, String, Boolean } Kind = Null;
    int64_t I = 0;
    double D = 0;
    std::string S;
};

using TVariantRef = TScriptRef<TVariantObject>;

// String cells: an empty string is a cell without an object.
inline const std::string& CellString(const TCell& iCell)
{
    static const std::string kEmpty;
    return iCell.R ? static_cast<TStringObject*>(iCell.R.Get())->S : kEmpty;
}

inline void SetCellString(TCell& ioCell, std::string iText)
{
    if (iText.empty())
        ioCell.R.Reset();
    else
        ioCell.R = TObjectRef(new TStringObject(std::move(iText)));
}

// The string of the cell, made unique to it so that it may be written.
std::string& MutableCellString(TCell& ioCell);

} // namespace korvandi
