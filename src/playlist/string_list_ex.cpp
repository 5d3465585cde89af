/*
 * Wraps each changing call of a plain string list in a pair of notifications and mutes them while
 * an update bracket is open. The mutators hand the base-class operation as a lambda to one
 * template, which calls Changing, the operation and Changed; a nesting counter decides whether
 * those two fire. Each BeginUpdate needs its EndUpdate, since a count left above zero keeps later
 * changes silent.
 */
#include "playlist/string_list_ex.h"

#include <type_traits>

namespace korvandi {

void TStringListEx::Changing() {
    if (fUpdateCount == 0 && OnChanging) OnChanging(*this);
}

void TStringListEx::Changed() {
    if (fUpdateCount == 0 && OnChange) OnChange(*this);
}

// A void result cannot be kept in a variable while Changed runs, hence the two branches; the int
// of Add takes the second.
template <class F> auto TStringListEx::Change(F&& iOperation) {
    Changing();
    if constexpr (std::is_void_v<decltype(iOperation())>) {
        iOperation();
        Changed();
    } else {
        auto result = iOperation();
        Changed();
        return result;
    }
}

void TStringListEx::SetItem(int iIndex, const std::string& iValue) {
    Change([&] { TStringList::SetItem(iIndex, iValue); });
}

int TStringListEx::Add(const std::string& iValue, uint32_t iData) {
    return Change([&] { return TStringList::Add(iValue, iData); });
}

void TStringListEx::Insert(int iIndex, const std::string& iValue, uint32_t iData) {
    Change([&] { TStringList::Insert(iIndex, iValue, iData); });
}

void TStringListEx::Delete(int iIndex) {
    Change([&] { TStringList::Delete(iIndex); });
}

void TStringListEx::Clear() {
    Change([&] { TStringList::Clear(); });
}

void TStringListEx::SetValue(const std::string& iName, const std::string& iValue) {
    Change([&] { TStringList::SetValue(iName, iValue); });
}

void TStringListEx::SetSorted(bool iValue) {
    Change([&] { TStringList::SetSorted(iValue); });
}

void TStringListEx::SetText(std::string_view iValue) {
    Change([&] { TStringList::SetText(iValue); });
}

void TStringListEx::SetCommaText(std::string_view iValue) {
    Change([&] { TStringList::SetCommaText(iValue); });
}

void TStringListEx::LoadFromFile(const std::string& iFileName) {
    Change([&] { TStringList::LoadFromFile(iFileName); });
}

void TStringListEx::BeginUpdate() {
    // Fired before the count rises, because Changing is silent once it is above zero.
    if (fUpdateCount == 0) Changing();
    if (++fUpdateCount == 1 && OnBeginUpdate) OnBeginUpdate(*this);
}

void TStringListEx::EndUpdate() {
    // An unbalanced close must not leave the list silent for good.
    if (fUpdateCount == 0) return;
    // Two nested brackets take the count through 1, 2, 1, 0, and only the last step notifies. It
    // must reach 0 before Changed is called, or OnChange would be muted.
    if (--fUpdateCount > 0) return;
    Changed();
    if (OnEndUpdate) OnEndUpdate(*this);
}

} // namespace korvandi
