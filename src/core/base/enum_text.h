#pragma once

// Texts of the closed enumerations. Every value has a name text, written to
// documents, configuration and commands and never translated, and most have an
// English display text that goes through the translation catalogue before the
// user sees it. Each enumeration has one table (enums_*.cpp); the functions here
// serve all of them.

#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/enum_set.h"

namespace korvandi {

struct TEnumValueText {
    const char* Name;
    // English display text and catalogue key; nullptr when the value has none.
    const char* Display = nullptr;
    // Above 0: Display is a format with one %d, filled with this number.
    int Number = 0;
    // Shown as is in every language (the player command words).
    bool Fixed = false;
};

// Display text of an option or feature ordinal outside its list.
inline constexpr const char* kUnknownOptionText = "???";

struct TEnumTypeInfo {
    std::span<const TEnumValueText> Values;
    // Display text of an ordinal outside the list ("???" for the option sets).
    const char* UnknownDisplay = "";
};

// Which comparison a name lookup uses: single values are parsed exactly,
// members of a stored comma list without regard to letter case.
enum class TNameMatch : uint8_t { Exact, IgnoreCase };

namespace detail {
std::string NameText(const TEnumTypeInfo& iInfo, unsigned iOrdinal);
std::string DisplayText(const TEnumTypeInfo& iInfo, unsigned iOrdinal);
int FindNameText(const TEnumTypeInfo& iInfo, std::string_view iText, TNameMatch iMatch);
} // namespace detail

// Every enumeration with texts declares `const TEnumTypeInfo& EnumTypeInfo(E)`
// beside itself; the templates below find it by the argument's type.

template <class E> std::string EnumToStr(E iValue) {
    return detail::NameText(EnumTypeInfo(E{}), static_cast<unsigned>(iValue));
}

template <class E>
std::optional<E> FindEnumByName(std::string_view iText, TNameMatch iMatch = TNameMatch::Exact) {
    const int ordinal = detail::FindNameText(EnumTypeInfo(E{}), iText, iMatch);
    if (ordinal < 0) return std::nullopt;
    return static_cast<E>(ordinal);
}

// The value whose name text equals iText exactly (letter case counts), else iDefault.
template <class E> E StrToEnum(std::string_view iText, E iDefault) {
    return FindEnumByName<E>(iText).value_or(iDefault);
}

// The translated display text; for an ordinal outside the list "???" for the
// option and feature sets, "" for the others.
template <class E> std::string EnumToDisplayName(E iValue) {
    return detail::DisplayText(EnumTypeInfo(E{}), static_cast<unsigned>(iValue));
}

// Defines the EnumTypeInfo of an enumeration over its table (in a .cpp); the
// table must list every value. The optional third argument is the display text
// of ordinals outside the list.
#define KORVANDI_ENUM_TEXTS(Type, Table, ...)                                                                \
    static_assert(std::size(Table) == EnumCount<Type>, "the table of " #Type " must list every value");      \
    const TEnumTypeInfo& EnumTypeInfo(Type) {                                                                \
        static constexpr TEnumTypeInfo info{Table __VA_OPT__(, ) __VA_ARGS__};                               \
        return info;                                                                                         \
    }

} // namespace korvandi
