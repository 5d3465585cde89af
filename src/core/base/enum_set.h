#pragma once

// Sets of a closed enumeration as bit masks: bit i stands for the value with
// ordinal i. Files, configuration and scripts store the mask, so a set is
// exactly as wide as its enumeration needs (8, 16 or 32 bits).

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace korvandi {

// The number of values of an enumeration; every enumeration that has a set or
// texts specialises it next to its declaration.
template <class E> inline constexpr int EnumCount = 0;

// The narrowest mask width that holds iCount values.
constexpr int SetBitsFor(int iCount) {
    return iCount <= 8 ? 8 : iCount <= 16 ? 16 : 32;
}

template <class E, int Bits> class TSet {
    static_assert(std::is_enum_v<E>);
    static_assert(EnumCount<E> > 0, "EnumCount is not specialised for this enumeration");
    static_assert(Bits == SetBitsFor(EnumCount<E>), "a set is as wide as its enumeration needs");

public:
    using TMask = std::conditional_t<Bits == 8, uint8_t, std::conditional_t<Bits == 16, uint16_t, uint32_t>>;
    using TValue = E;

    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> iValues) {
        for (E value : iValues)
            Include(value);
    }
    static constexpr TSet FromMask(TMask iMask) {
        TSet result;
        result.fMask = iMask & AllMask();
        return result;
    }
    // Every value of the enumeration.
    static constexpr TSet All() { return FromMask(AllMask()); }

    constexpr TMask Mask() const { return fMask; }
    constexpr bool Empty() const { return fMask == 0; }
    constexpr bool Contains(E iValue) const { return (fMask & Bit(iValue)) != 0; }
    constexpr TSet& Include(E iValue) {
        fMask = static_cast<TMask>(fMask | Bit(iValue));
        return *this;
    }
    constexpr TSet& Exclude(E iValue) {
        fMask = static_cast<TMask>(fMask & ~Bit(iValue));
        return *this;
    }

    constexpr TSet& operator|=(TSet iOther) { return *this = *this | iOther; }
    constexpr TSet& operator&=(TSet iOther) { return *this = *this & iOther; }
    constexpr TSet& operator-=(TSet iOther) { return *this = *this - iOther; }
    friend constexpr TSet operator|(TSet a, TSet b) {
        return FromMask(static_cast<TMask>(a.fMask | b.fMask));
    }
    friend constexpr TSet operator&(TSet a, TSet b) {
        return FromMask(static_cast<TMask>(a.fMask & b.fMask));
    }
    friend constexpr TSet operator-(TSet a, TSet b) {
        return FromMask(static_cast<TMask>(a.fMask & ~b.fMask));
    }
    friend constexpr bool operator==(TSet a, TSet b) = default;

private:
    static constexpr TMask Bit(E iValue) {
        const auto ordinal = static_cast<unsigned>(iValue);
        return ordinal < static_cast<unsigned>(EnumCount<E>) ? static_cast<TMask>(TMask{1} << ordinal)
                                                             : TMask{0};
    }
    static constexpr TMask AllMask() {
        return EnumCount<E> == Bits ? static_cast<TMask>(~TMask{0})
                                    : static_cast<TMask>((uint64_t{1} << EnumCount<E>)-1);
    }

    TMask fMask = 0;
};

} // namespace korvandi
