/*
 * Keeps texts with data values in one vector and finds, sorts, splits and joins them. Reading by
 * index goes through Entry, which checks the range, and every new entry goes in through Add or
 * Insert. While fSorted is set, Find locates entries by binary search, so the vector must stay in
 * the order of CompareTextIgnoreCase; operations that would place a text at a chosen index then
 * throw. SetText and SetCommaText clear the list and refill it through Add, so a sorted list stays
 * sorted and drops repeated texts. Loading and saving files build on SetText and Text.
 */
#include "core/base/string_list.h"

#include "core/base/regular_file.h"
#include "core/base/text.h"
#include "platform/exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace korvandi {

namespace {

// FormatIndexError replaces the "%d" by hand, so the text must contain it: without it find gives
// npos and replace throws std::out_of_range.
const char* const kListIndexOutOfBounds = "List index out of bounds (%d)";
const char* const kSortedListError = "Operation not allowed on sorted list";

// The result points into iEntry and lives no longer than its text. "a=b=c" gives "a"; both "=x"
// and "x" give an empty name.
std::string_view NamePart(std::string_view iEntry) {
    const size_t pos = iEntry.find('=');
    return pos == std::string_view::npos ? std::string_view() : iEntry.substr(0, pos);
}

std::string FormatIndexError(int iIndex) {
    std::string text = kListIndexOutOfBounds;
    text.replace(text.find("%d"), 2, std::to_string(iIndex));
    return text;
}

} // namespace

// The range check for the whole class: SetItem and Delete call it only for the exception, before
// they touch fEntries.
const TStringList::TEntry& TStringList::Entry(int iIndex) const {
    if (iIndex < 0 || iIndex >= Count()) throw EStringListError(FormatIndexError(iIndex));
    return fEntries[iIndex];
}

// oIndex is set even when the result is false, and may then equal Count(). With "a" and "c" in the
// list, "B" gives index 1 and false, and inserting at 1 keeps the order.
bool TStringList::Find(std::string_view iValue, int& oIndex) const {
    auto it =
        std::lower_bound(fEntries.begin(), fEntries.end(), iValue, [](const TEntry& e, std::string_view v) {
            return CompareTextIgnoreCase(e.Text, v) < 0;
        });
    oIndex = static_cast<int>(it - fEntries.begin());
    return it != fEntries.end() && SameText(it->Text, iValue);
}

// Replaces the text only; the entry keeps its data value.
void TStringList::SetItem(int iIndex, const std::string& iValue) {
    if (fSorted) throw EStringListError(kSortedListError);
    Entry(iIndex);
    fEntries[iIndex].Text = iValue;
}

int TStringList::Add(const std::string& iValue, uint32_t iData) {
    if (!fSorted) {
        fEntries.push_back({iValue, iData});
        return Count() - 1;
    }
    int index;
    if (Find(iValue, index)) return -1;
    fEntries.insert(fEntries.begin() + index, {iValue, iData});
    return index;
}

void TStringList::Insert(int iIndex, const std::string& iValue, uint32_t iData) {
    if (fSorted) throw EStringListError(kSortedListError);
    // Count() itself is allowed here, unlike in Entry: inserting there appends.
    if (iIndex < 0 || iIndex > Count()) throw EStringListError(FormatIndexError(iIndex));
    fEntries.insert(fEntries.begin() + iIndex, {iValue, iData});
}

void TStringList::Delete(int iIndex) {
    Entry(iIndex);
    fEntries.erase(fEntries.begin() + iIndex);
}

// A linear search even in a sorted list; the first match wins.
int TStringList::IndexOf(std::string_view iValue) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(fEntries[i].Text, iValue)) return i;
    return -1;
}

int TStringList::IndexOfName(std::string_view iName) const {
    for (int i = 0; i < Count(); ++i) {
        // Without this an empty iName would match entries that have no "=" at all; now it finds
        // only ones such as "=x".
        if (fEntries[i].Text.find('=') == std::string::npos) continue;
        if (SameText(NamePart(fEntries[i].Text), iName)) return i;
    }
    return -1;
}

std::string TStringList::Name(int iIndex) const {
    return std::string(NamePart(Item(iIndex)));
}

std::string TStringList::ValueFromIndex(int iIndex) const {
    const std::string& text = Item(iIndex);
    const size_t pos = text.find('=');
    // Only the first "=" divides, so "a=b=c" has the value "b=c".
    return pos == std::string::npos ? std::string() : text.substr(pos + 1);
}

// An absent name and an entry such as "a=" both give an empty text; IndexOfName tells them apart.
std::string TStringList::Value(std::string_view iName) const {
    const int index = IndexOfName(iName);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

// A new entry gets data value 0, while a changed one keeps its data. The changed entry also takes
// the spelling of iName, since the name is matched without letter case.
void TStringList::SetValue(const std::string& iName, const std::string& iValue) {
    const int index = IndexOfName(iName);
    if (iValue.empty()) {
        if (index >= 0) Delete(index);
    } else if (index < 0) {
        Add(iName + "=" + iValue);
    } else if (fSorted) {
        // A sorted list keeps its order: the entry moves to its new place.
        const uint32_t data = fEntries[index].Data;
        // The data value has to be read before this, because afterwards index refers to another
        // entry or to none.
        Delete(index);
        Add(iName + "=" + iValue, data);
    } else {
        fEntries[index].Text = iName + "=" + iValue;
    }
}

// The comparison must be the one Find uses. Entries that compare equal keep their relative order
// and are not removed: only Add drops repeats. Switching sorting off leaves the entries where they
// are.
void TStringList::SetSorted(bool iValue) {
    if (iValue && !fSorted)
        std::stable_sort(fEntries.begin(), fEntries.end(), [](const TEntry& a, const TEntry& b) {
            return CompareTextIgnoreCase(a.Text, b.Text) < 0;
        });
    fSorted = iValue;
}

std::string TStringList::Text() const {
    std::string result;
    for (const auto& entry : fEntries) {
        result += entry.Text;
        result += "\r\n";
    }
    return result;
}

// "a\r\n\nb" gives "a", an empty entry and "b". A line break at the very end adds no further
// entry, so the result of Text reads back with the same count in an unsorted list.
void TStringList::SetText(std::string_view iValue) {
    Clear();
    size_t pos = 0;
    while (pos < iValue.size()) {
        size_t end = iValue.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = iValue.size();
        Add(std::string(iValue.substr(pos, end - pos)));
        pos = end;
        // Both tests run in this order so that CR LF passes as one break, while LF CR counts as
        // two.
        if (pos < iValue.size() && iValue[pos] == '\r') ++pos;
        if (pos < iValue.size() && iValue[pos] == '\n') ++pos;
    }
}

// Joins the texts with commas and leaves out the data values. The entries "a b" and c"d become "a
// b","c""d": a quote inside is doubled, and SetCommaText undoes that.
std::string TStringList::CommaText() const {
    // One empty entry is written quoted: as nothing it would read back as no entry.
    if (Count() == 1 && fEntries[0].Text.empty()) return "\"\"";
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) result += ',';
        const std::string& text = fEntries[i].Text;
        const bool quote = std::any_of(text.begin(), text.end(), [](char c) {
            // The cast matters where char is signed: bytes of 0x80 and above would be negative and
            // count as blanks.
            return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
        });
        if (!quote) {
            result += text;
            continue;
        }
        result += '"';
        for (char c : text) {
            if (c == '"') result += '"';
            result += c;
        }
        result += '"';
    }
    return result;
}

void TStringList::SetCommaText(std::string_view iValue) {
    Clear();
    // Every control character separates outside quotes, NUL included: an
    // entry that holds one is written quoted, and a NUL outside quotes would
    // otherwise end no entry and never be passed.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t p = 0;
    const size_t n = iValue.size();
    while (p < n && isBlank(iValue[p]))
        ++p;
    // At the start of each round p stands on a character that is not blank. Blanks separate as
    // commas do, so "a b,c" gives three entries, and a comma met here yields an empty one.
    while (p < n) {
        std::string item;
        if (iValue[p] == '"') {
            ++p;
            // Blanks and commas are plain text in here. A missing closing quote lets the item run
            // to the end of the input.
            while (p < n) {
                if (iValue[p] == '"') {
                    if (p + 1 < n && iValue[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += iValue[p++];
            }
        } else {
            const size_t start = p;
            while (p < n && static_cast<unsigned char>(iValue[p]) > ' ' && iValue[p] != ',')
                ++p;
            item.assign(iValue.substr(start, p - start));
        }
        Add(item);
        while (p < n && isBlank(iValue[p]))
            ++p;
        if (p < n && iValue[p] == ',') {
            // A comma as the last character stands before one more, empty entry: "a," gives "a"
            // and an empty text. The loop would end without adding it.
            if (p + 1 == n) Add(std::string());
            ++p;
            while (p < n && isBlank(iValue[p]))
                ++p;
        }
    }
}

void TStringList::LoadFromFile(const std::string& iFileName) {
    std::string content;
    try {
        // Reading comes before SetText, so a file that cannot be read leaves the list as it was.
        content = ReadRegularFile(iFileName);
    } catch (const EOSError& e) {
        throw EStringListError(e.Message());
    }
    // Removes a UTF-8 byte order mark, which would otherwise become part of the first entry.
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    SetText(TextFileBytesToUTF8(content));
}

void TStringList::SaveToFile(const std::string& iFileName) const {
    // Binary mode writes the CR LF of Text unchanged; "e" keeps the handle from being inherited by
    // programs started with exec.
    std::FILE* file = std::fopen(iFileName.c_str(), "wbe");
    if (!file) throw EStringListError("Cannot create file \"" + iFileName + "\". " + std::strerror(errno));
    const std::string text = Text();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Saved at once because fclose may overwrite errno.
    const int error = errno;
    // fclose runs in either case and writes out what is still buffered, so a full disk may show
    // only here.
    if (std::fclose(file) != 0 || !written)
        throw EStringListError("Cannot write file \"" + iFileName + "\". " + std::strerror(written ? errno : error));
}

} // namespace korvandi
