#include "dbadmin/db_query_rows.h"

#include <algorithm>
#include <numeric>

#include "core/base/date_time_format.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"

namespace korvandi {

namespace {

// One code point at ioPos (0 past the end), moving on.
char32_t Next(std::string_view iText, size_t& ioPos) {
    if (ioPos >= iText.size()) {
        ++ioPos;
        return 0;
    }
    const auto byte = static_cast<unsigned char>(iText[ioPos]);
    if (byte < 0x80) {
        ++ioPos;
        return byte;
    }
    return NextCodePoint(iText, ioPos);
}

char32_t Peek(std::string_view iText, size_t iPos) {
    return iPos < iText.size() ? static_cast<unsigned char>(iText[iPos]) : 0;
}

bool IsDigit(char32_t iChar) {
    return iChar >= '0' && iChar <= '9';
}

char32_t Upper(char32_t iChar) {
    if (iChar < 0x80) return (iChar >= 'a' && iChar <= 'z') ? iChar - 32 : iChar;
    return FoldCase(iChar);
}

// Digit runs starting at iA and iB (the first digit already read at iA - 1
// and iB - 1), compared by value: the longer run is larger, equal lengths
// compare at their first difference. Moves both positions past the runs.
int CompareRightAligned(std::string_view iA, size_t& ioA, std::string_view iB, size_t& ioB) {
    size_t endA = ioA - 1, endB = ioB - 1;
    while (IsDigit(Peek(iA, endA)))
        ++endA;
    while (IsDigit(Peek(iB, endB)))
        ++endB;
    const size_t lengthA = endA - (ioA - 1), lengthB = endB - (ioB - 1);
    int result = 0;
    if (lengthA != lengthB) {
        result = lengthA < lengthB ? -1 : 1;
    } else {
        const int compared = iA.substr(ioA - 1, lengthA).compare(iB.substr(ioB - 1, lengthB));
        result = compared < 0 ? -1 : compared > 0 ? 1 : 0;
    }
    ioA = endA;
    ioB = endB;
    return result;
}

// Digit runs compared digit by digit (one of them starts with a zero): the
// first difference decides, a run that ends first is smaller.
int CompareLeftAligned(std::string_view iA, size_t& ioA, std::string_view iB, size_t& ioB) {
    size_t a = ioA - 1, b = ioB - 1;
    for (;;) {
        const bool digitA = IsDigit(Peek(iA, a)), digitB = IsDigit(Peek(iB, b));
        if (!digitA || !digitB) {
            ioA = a;
            ioB = b;
            if (digitA == digitB) return 0;
            return digitA ? 1 : -1;
        }
        if (iA[a] != iB[b]) {
            const int result = iA[a] < iB[b] ? -1 : 1;
            ioA = a;
            ioB = b;
            return result;
        }
        ++a;
        ++b;
    }
}

template <class T> int Compare(const T& iA, const T& iB) {
    return iA < iB ? -1 : iB < iA ? 1 : 0;
}

} // namespace

int NaturalCompareUTF8(std::string_view iA, std::string_view iB) {
    size_t posA = 0, posB = 0;
    for (;;) {
        char32_t a = Next(iA, posA);
        char32_t b = Next(iB, posB);
        while (a >= 1 && a <= 32)
            a = Next(iA, posA);
        while (b >= 1 && b <= 32)
            b = Next(iB, posB);
        if (IsDigit(a) && IsDigit(b)) {
            const int result = (a == '0' || b == '0') ? CompareLeftAligned(iA, posA, iB, posB)
                                                      : CompareRightAligned(iA, posA, iB, posB);
            if (result != 0) return result;
            continue;
        }
        if (a == 0 && b == 0) return 0;
        a = Upper(a);
        b = Upper(b);
        if (a < b) return -1;
        if (a > b) return 1;
    }
}

std::string LoadingTitle() {
    return _("Loading...");
}

TDBItemCacheObject ItemRowFromResult(ISQLResultSet& iRow) {
    TDBItemCacheObject row;
    row.ID = iRow.GetInt(1);
    row.ExternalID = iRow.GetString(2);
    row.Title = iRow.GetString(3);
    row.Artists = iRow.GetString(4);
    row.ItemType = StrToPlaylistItemType(iRow.GetString(5), pitUnknown);
    row.Duration = iRow.GetFloat(6);
    row.Colored = !iRow.IsNull(7);
    if (row.Colored) {
        try {
            row.Color = StrToColorSafe(iRow.GetString(7), 0);
        } catch (const Exception&) {
            row.Color = 0;
        }
    }
    row.LastScheduled = iRow.IsNull(8) ? 0 : iRow.GetTimestamp(8);
    row.NextScheduled = iRow.IsNull(9) ? 0 : iRow.GetTimestamp(9);
    return row;
}

TDBStorageCacheObject StorageRowFromResult(ISQLResultSet& iRow) {
    return {iRow.GetString(1), iRow.GetString(2), iRow.GetString(3), iRow.GetInt(4), iRow.GetInt(5)};
}

std::string ItemCellText(const TDBItemCacheObject& iRow, int iColumn) {
    switch (iColumn) {
    case icID:
        return std::to_string(iRow.ID);
    case icExternalID:
        return iRow.ExternalID;
    case icTitle:
        return iRow.Title;
    case icArtist:
        return iRow.Artists;
    case icType:
        return PlaylistItemTypeToDisplayName(iRow.ItemType);
    case icDuration:
        return iRow.Duration == 0 ? std::string() : FormatTimeValue("hh:nn:ss", false, iRow.Duration);
    case icLastScheduled:
        return iRow.LastScheduled == 0 ? std::string() : FormatDateTime("ddddd t", iRow.LastScheduled);
    case icNextScheduled:
        return iRow.NextScheduled == 0 ? std::string() : FormatDateTime("ddddd t", iRow.NextScheduled);
    default:
        return {};
    }
}

std::string StorageCellText(const TDBStorageCacheObject& iRow, int iColumn) {
    switch (iColumn) {
    case scName:
        return iRow.Name;
    case scDescription:
        return iRow.Description;
    case scDefaultLocation:
        return iRow.DefaultLocation;
    case scItems:
        return std::to_string(iRow.ItemCount);
    default:
        return {};
    }
}

int CompareItemRows(const TDBItemCacheObject& iA, const TDBItemCacheObject& iB, int iColumn) {
    switch (iColumn) {
    case icID:
        return Compare(iA.ID, iB.ID);
    case icExternalID:
        return NaturalCompareUTF8(iA.ExternalID, iB.ExternalID);
    case icTitle:
        return NaturalCompareUTF8(iA.Title, iB.Title);
    case icArtist:
        return NaturalCompareUTF8(iA.Artists, iB.Artists);
    case icType:
        return Compare(static_cast<int>(iA.ItemType), static_cast<int>(iB.ItemType));
    case icDuration:
        return Compare(iA.Duration, iB.Duration);
    case icLastScheduled:
        return Compare(iB.LastScheduled, iA.LastScheduled);
    case icNextScheduled:
        return Compare(iB.NextScheduled, iA.NextScheduled);
    default:
        return 0;
    }
}

int CompareStorageRows(const TDBStorageCacheObject& iA, const TDBStorageCacheObject& iB, int iColumn) {
    switch (iColumn) {
    case scName:
        return NaturalCompareUTF8(iA.Name, iB.Name);
    case scDescription:
        return NaturalCompareUTF8(iA.Description, iB.Description);
    case scDefaultLocation:
        return NaturalCompareUTF8(iA.DefaultLocation, iB.DefaultLocation);
    case scItems:
        return Compare(iA.ItemCount, iB.ItemCount);
    default:
        return 0;
    }
}

namespace {

template <class TRow, class TCompare>
std::vector<int> SortedOrder(const std::vector<TRow>& iRows, int iColumn, bool iAscending, TCompare&& iCompare) {
    std::vector<int> order(iRows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int iA, int iB) {
        const int result = iCompare(iRows[iA], iRows[iB], iColumn);
        return iAscending ? result < 0 : result > 0;
    });
    return order;
}

} // namespace

std::vector<int> SortedItemOrder(const std::vector<TDBItemCacheObject>& iRows, int iColumn, bool iAscending) {
    return SortedOrder(iRows, iColumn, iAscending, &CompareItemRows);
}

std::vector<int> SortedStorageOrder(const std::vector<TDBStorageCacheObject>& iRows, int iColumn,
                                    bool iAscending) {
    return SortedOrder(iRows, iColumn, iAscending, &CompareStorageRows);
}

} // namespace korvandi
