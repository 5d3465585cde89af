#pragma once

// Creating an object by its class id from a list of registered classes.

#include <iterator>
#include <string_view>
#include <utility>

namespace korvandi {

inline constexpr std::string_view kUnknownClass = "Unknown class: {}";

// Raises Exception with kUnknownClass and the id.
[[noreturn]] void RaiseUnknownClass(std::string_view iClassID);

// Tests the classes in list order; the first whose GetClassID() equals iClassID
// exactly (letter case matters) is passed to iCreate, whose result is returned.
// Raises "Unknown class: %s" when none matches. iClasses is any range of
// pointers or references to classes (for example the factory's class list).
template <class TClassList, class TCreate>
auto CreateObjectByClassID(const TClassList& iClasses, std::string_view iClassID, TCreate&& iCreate)
    -> decltype(iCreate(*std::begin(iClasses))) {
    for (const auto& entry : iClasses)
        if (entry->GetClassID() == iClassID) return std::forward<TCreate>(iCreate)(entry);
    RaiseUnknownClass(iClassID);
}

} // namespace korvandi
