/*
 * Holds one tagged value: fKind says which union member is live, and copying, moving, releasing
 * and reading all go by it. Texts and arrays sit in counted heap blocks, while interfaces are
 * counted through their own _AddRef and _Release. A copy takes a reference through AddRefPayload,
 * a move hands the reference over and leaves its source empty, and ReleasePayload gives it back.
 * The As... accessors convert numbers among themselves and end in CannotConvert for a kind they
 * cannot serve.
 */
#include "core/base/variant.h"

#include <cmath>
#include <utility>

namespace korvandi {

// The count starts at 1, so the variant that allocates a block already owns its reference and must
// not add another.
struct TVariant::TStringBlock {
    std::atomic<int32_t> Refs{1};
    std::string Text;
};

struct TVariant::TArrayBlock {
    std::atomic<int32_t> Refs{1};
    TVariantArray Items;
};

namespace {

// Relaxed increments and acquire-release decrements, as for any shared count:
// the thread that frees a block sees all earlier uses of it.
template <class Block> void AddRefBlock(Block* iBlock) {
    iBlock->Refs.fetch_add(1, std::memory_order_relaxed);
}
template <class Block> void ReleaseBlock(Block* iBlock) {
    if (iBlock->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete iBlock;
}

const char* KindName(TVariant::TKind iKind) {
    switch (iKind) {
    case TVariant::TKind::vkEmpty:
        return "Empty";
    case TVariant::TKind::vkNull:
        return "Null";
    case TVariant::TKind::vkBoolean:
        return "Boolean";
    case TVariant::TKind::vkInteger:
        return "Int64";
    case TVariant::TKind::vkDouble:
        return "Double";
    case TVariant::TKind::vkDateTime:
        return "Date";
    case TVariant::TKind::vkString:
        return "String";
    case TVariant::TKind::vkInterface:
        return "Unknown";
    case TVariant::TKind::vkArray:
        return "Array";
    }
    return "?";
}

} // namespace

TVariant::TVariant(std::string_view iValue) : fKind(TKind::vkString) {
    fValue.String = new TStringBlock;
    fValue.String->Text.assign(iValue);
}

TVariant::TVariant(IInterface* iValue) : fKind(TKind::vkInterface) {
    fValue.Interface = iValue;
    // A null interface still makes a vkInterface variant, so every later use of the pointer has to
    // test it first.
    if (iValue) iValue->_AddRef();
}

TVariant TVariant::Null() {
    TVariant result;
    result.fKind = TKind::vkNull;
    return result;
}

TVariant TVariant::DateTime(TDateTime iValue) {
    // TDateTime is a plain double, so this picks the double constructor and only the tag has to
    // change afterwards.
    TVariant result(iValue);
    result.fKind = TKind::vkDateTime;
    return result;
}

TVariant TVariant::Array(TVariantArray iItems) {
    TVariant result;
    result.fValue.Array = new TArrayBlock;
    result.fValue.Array->Items = std::move(iItems);
    // The tag is set last: if the allocation throws, result is still empty and its destructor
    // releases nothing.
    result.fKind = TKind::vkArray;
    return result;
}

TVariant::TVariant(const TVariant& iOther)
    : fValue(iOther.fValue), fKind(iOther.fKind), fWidth(iOther.fWidth) {
    // The bits and the tag are copied by now, so the count raised is that of the block or
    // interface both variants share.
    AddRefPayload();
}

// No count changes here. Emptying the source's tag is what stops its destructor from releasing the
// payload this variant took over.
TVariant::TVariant(TVariant&& iOther) noexcept
    : fValue(iOther.fValue), fKind(std::exchange(iOther.fKind, TKind::vkEmpty)), fWidth(iOther.fWidth) {}

TVariant& TVariant::operator=(const TVariant& iOther) {
    // The copy holds its own reference before the old payload is released. That keeps v =
    // v.AsArray()[0] working, where releasing the array first could destroy the element being
    // assigned.
    TVariant copy(iOther);
    return *this = std::move(copy);
}

TVariant& TVariant::operator=(TVariant&& iOther) noexcept {
    // Moving a variant onto itself would release the payload and then go on using it.
    if (this != &iOther) {
        ReleasePayload();
        fValue = iOther.fValue;
        fKind = std::exchange(iOther.fKind, TKind::vkEmpty);
        fWidth = iOther.fWidth;
    }
    return *this;
}

void TVariant::AddRefPayload() {
    switch (fKind) {
    case TKind::vkString:
        AddRefBlock(fValue.String);
        break;
    case TKind::vkArray:
        AddRefBlock(fValue.Array);
        break;
    case TKind::vkInterface:
        if (fValue.Interface) fValue.Interface->_AddRef();
        break;
    default:
        break;
    }
}

void TVariant::ReleasePayload() {
    switch (fKind) {
    case TKind::vkString:
        ReleaseBlock(fValue.String);
        break;
    case TKind::vkArray:
        ReleaseBlock(fValue.Array);
        break;
    case TKind::vkInterface:
        if (fValue.Interface) fValue.Interface->_Release();
        break;
    default:
        break;
    }
    // With the tag back at empty, a second call finds nothing to release.
    fKind = TKind::vkEmpty;
}

void TVariant::CannotConvert(const char* iTo) const {
    // Calling AsString on an integer gives "Could not convert variant of type (Int64) into type
    // (String)".
    throw EVariantError(std::string("Could not convert variant of type (") + KindName(fKind) +
                        ") into type (" + iTo + ")");
}

bool TVariant::AsBoolean() const {
    switch (fKind) {
    case TKind::vkBoolean:
        return fValue.Boolean;
    case TKind::vkInteger:
        return fValue.Integer != 0;
    case TKind::vkDouble:
    case TKind::vkDateTime:
        // Nothing is rounded first, so 0.5 is true here although AsInteger makes it 0.
        return fValue.Double != 0;
    default:
        CannotConvert("Boolean");
    }
}

int64_t TVariant::AsInteger() const {
    switch (fKind) {
    case TKind::vkBoolean:
        return fValue.Boolean ? 1 : 0;
    case TKind::vkInteger:
        return fValue.Integer;
    case TKind::vkDouble:
    case TKind::vkDateTime:
        // The cast is undefined outside the int64 range. The limit lies just under 2^63, about
        // 9.223e18, and NaN and infinities are refused by isfinite.
        if (!std::isfinite(fValue.Double) || std::fabs(fValue.Double) >= 9.2e18) CannotConvert("Int64");
        // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        return static_cast<int64_t>(std::nearbyint(fValue.Double));
    default:
        CannotConvert("Int64");
    }
}

double TVariant::AsDouble() const {
    switch (fKind) {
    case TKind::vkBoolean:
        return fValue.Boolean ? 1 : 0;
    case TKind::vkInteger:
        // Integers beyond 2^53 may lose their last digits: 9007199254740993 becomes
        // 9007199254740992.
        return static_cast<double>(fValue.Integer);
    case TKind::vkDouble:
    case TKind::vkDateTime:
        return fValue.Double;
    default:
        CannotConvert("Double");
    }
}

const std::string& TVariant::AsString() const {
    if (fKind != TKind::vkString) CannotConvert("String");
    // The reference points into the shared block, so it is valid only while some variant still
    // holds that block.
    return fValue.String->Text;
}

TRef<IInterface> TVariant::AsInterface() const {
    if (fKind == TKind::vkEmpty || fKind == TKind::vkNull) return nullptr;
    if (fKind != TKind::vkInterface) CannotConvert("Unknown");
    return TRef<IInterface>(fValue.Interface);
}

const TVariantArray& TVariant::AsArray() const {
    if (fKind != TKind::vkArray) CannotConvert("Array");
    return fValue.Array->Items;
}

bool operator==(const TVariant& a, const TVariant& b) {
    // Kinds are not converted for comparison: integer 1 and double 1.0 differ, and so do a double
    // and a date holding the same number.
    if (a.fKind != b.fKind) return false;
    switch (a.fKind) {
    case TVariant::TKind::vkEmpty:
    case TVariant::TKind::vkNull:
        return true;
    case TVariant::TKind::vkBoolean:
        return a.fValue.Boolean == b.fValue.Boolean;
    case TVariant::TKind::vkInteger:
        return a.fValue.Integer == b.fValue.Integer;
    case TVariant::TKind::vkDouble:
    case TVariant::TKind::vkDateTime:
        return a.fValue.Double == b.fValue.Double;
    case TVariant::TKind::vkString:
        return a.fValue.String->Text == b.fValue.String->Text;
    case TVariant::TKind::vkInterface:
        // Interfaces are equal by identity, so two distinct objects differ whatever they contain.
        return a.fValue.Interface == b.fValue.Interface;
    case TVariant::TKind::vkArray:
        // The vectors compare size and then elements, which comes back to this operator for nested
        // arrays.
        return a.fValue.Array->Items == b.fValue.Array->Items;
    }
    return false;
}

} // namespace korvandi
