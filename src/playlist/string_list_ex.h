#pragma once

// TStringListEx: a plain string list that reports its changes. Every change
// fires OnChanging before and OnChange after it, unless an update bracket is
// open; the bracket fires OnChanging when it opens and OnChange when it closes.
// OnBeginUpdate and OnEndUpdate tell when the outermost bracket opens and
// closes. Not thread-safe: its owner locks it.
//
// The list is changed only through this class, so no change can pass the
// events; read it as a plain list with Strings().

#include <functional>
#include <string>
#include <string_view>

#include "core/base/string_list.h"

namespace korvandi {

class TStringListEx : private TStringList {
public:
    using TNotifyEvent = std::function<void(TStringListEx&)>;

    TStringListEx() = default;
    TStringListEx(const TStringListEx&) = delete;
    TStringListEx& operator=(const TStringListEx&) = delete;

    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;
    // After the list's own bookkeeping for the outermost bracket.
    TNotifyEvent OnBeginUpdate;
    TNotifyEvent OnEndUpdate;

    const TStringList& Strings() const { return *this; }

    using TStringList::CommaText;
    using TStringList::Count;
    using TStringList::Data;
    using TStringList::Entries;
    using TStringList::IndexOf;
    using TStringList::IndexOfName;
    using TStringList::Item;
    using TStringList::Name;
    using TStringList::SaveToFile;
    using TStringList::Sorted;
    using TStringList::Text;
    using TStringList::Value;
    using TStringList::ValueFromIndex;

    void SetItem(int iIndex, const std::string& iValue);
    int Add(const std::string& iValue, uint32_t iData = 0);
    void Insert(int iIndex, const std::string& iValue, uint32_t iData = 0);
    void Delete(int iIndex);
    void Clear();
    void SetValue(const std::string& iName, const std::string& iValue);
    void SetSorted(bool iValue);
    void SetText(std::string_view iValue);
    void SetCommaText(std::string_view iValue);
    void LoadFromFile(const std::string& iFileName);

    void BeginUpdate();
    void EndUpdate();

private:
    void Changing();
    void Changed();
    template <class F> auto Change(F&& iOperation);

    int fUpdateCount = 0;
};

} // namespace korvandi
