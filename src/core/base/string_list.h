#pragma once

// An ordered list of texts, each with an unsigned 32-bit data value: the
// string list behind IStrings. Not thread-safe; TStringsAdapter adds the lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace korvandi {

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

class TStringList {
public:
    struct TEntry {
        std::string Text;
        uint32_t Data = 0;
        friend bool operator==(const TEntry&, const TEntry&) = default;
    };

    int Count() const { return static_cast<int>(fEntries.size()); }
    const std::string& Item(int iIndex) const { return Entry(iIndex).Text; }
    uint32_t Data(int iIndex) const { return Entry(iIndex).Data; }
    const std::vector<TEntry>& Entries() const { return fEntries; }

    void SetItem(int iIndex, const std::string& iValue);
    // Appends (or, sorted, inserts in order); answers the index, or -1 when a
    // sorted list already holds the text and ignored it.
    int Add(const std::string& iValue, uint32_t iData = 0);
    void Insert(int iIndex, const std::string& iValue, uint32_t iData = 0);
    void Delete(int iIndex);
    void Clear() { fEntries.clear(); }

    // Letter case ignored; -1 when absent.
    int IndexOf(std::string_view iValue) const;
    int IndexOfName(std::string_view iName) const;
    // The parts around the first "="; an entry without "=" has an empty name.
    std::string Name(int iIndex) const;
    std::string ValueFromIndex(int iIndex) const;
    std::string Value(std::string_view iName) const;
    // An empty value removes the entry.
    void SetValue(const std::string& iName, const std::string& iValue);

    // Sorted lists keep ascending order (letter case ignored) and ignore
    // texts they already hold.
    bool Sorted() const { return fSorted; }
    void SetSorted(bool iValue);

    // Every entry followed by CR LF; setting splits at CR LF, CR or LF.
    std::string Text() const;
    void SetText(std::string_view iValue);
    std::string CommaText() const;
    void SetCommaText(std::string_view iValue);

    // Text files are UTF-8; a file that is not valid UTF-8 is read as Windows-1252.
    void LoadFromFile(const std::string& iFileName);
    void SaveToFile(const std::string& iFileName) const;

private:
    const TEntry& Entry(int iIndex) const;
    // Binary search of a sorted list: the index of iValue or where it belongs.
    bool Find(std::string_view iValue, int& oIndex) const;

    std::vector<TEntry> fEntries;
    bool fSorted = false;
};

} // namespace korvandi
