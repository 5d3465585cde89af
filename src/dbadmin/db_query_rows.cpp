/*
 * Turns result rows into plain row objects, gives their cells as text and computes sort orders as
 * lists of row indexes, so the rows themselves never move. A column number selects the behaviour
 * in each of these steps; one outside the known columns yields an empty text, or an order that
 * leaves the rows as they were read. The item list's three text columns sort on keys built once
 * per row, while its other columns and the storage list go through the pairwise compare functions.
 * Both ways keep equal rows in row order, ascending as well as descending.
 */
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

// Needs only operator< and gives 0 when neither side is smaller. A subtraction could overflow for
// int, and for doubles it would lose differences below 1 when cut to an int.
template <class T> int Compare(const T& iA, const T& iB) {
    return iA < iB ? -1 : iB < iA ? 1 : 0;
}

} // namespace

std::string LoadingTitle() {
    return _("Loading...");
}

// Result columns count from 1, so the numbers here must follow the order of the statement's SELECT
// list.
TDBItemCacheObject ItemRowFromResult(ISQLResultSet& iRow) {
    TDBItemCacheObject row;
    row.ID = iRow.GetInt(1);
    row.ExternalID = iRow.GetString(2);
    row.Title = iRow.GetString(3);
    row.Artists = iRow.GetString(4);
    row.ItemType = StrToPlaylistItemType(iRow.GetString(5), pitUnknown);
    row.Duration = iRow.GetFloat(6);
    row.Colored = !iRow.IsNull(7);
    // A colour text that raises must not end the whole load: LoadQueryRows passes exceptions on,
    // and the rows read so far would be lost. The row then stays coloured, with colour 0.
    if (row.Colored) {
        try {
            row.Color = StrToColorSafe(iRow.GetString(7), 0);
        } catch (const Exception&) {
            row.Color = 0;
        }
    }
    // 0 stands for NULL from here on: ItemCellText shows it as an empty cell, and CompareItemRows
    // treats it as the earliest date.
    row.LastScheduled = iRow.IsNull(8) ? 0 : iRow.GetTimestamp(8);
    row.NextScheduled = iRow.IsNull(9) ? 0 : iRow.GetTimestamp(9);
    return row;
}

TDBStorageCacheObject StorageRowFromResult(ISQLResultSet& iRow) {
    // The values fill the struct by position. The last two are both int, so swapping them would
    // compile and exchange the item count with the storage number.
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
    // Sorts by the enum's value and not by the display name in the cell, so the column need not
    // look alphabetical.
    case icType:
        return Compare(static_cast<int>(iA.ItemType), static_cast<int>(iB.ItemType));
    case icDuration:
        return Compare(iA.Duration, iB.Duration);
    case icLastScheduled:
        // The sides are swapped to put later dates first: with 0 in iA and 45000 in iB the result
        // is 1, so an ascending sort moves rows without a date to the end.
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
std::vector<int> SortedOrder(const std::vector<TRow>& iRows, int iColumn, bool iAscending,
                             TCompare&& iCompare) {
    std::vector<int> order(iRows.size());
    std::iota(order.begin(), order.end(), 0);
    // Both directions use a strict test, since the sort requires false for equal rows. Values 5,
    // 3, 5 give 1, 0, 2 ascending and 0, 2, 1 descending; reversing the ascending order instead
    // would give 2, 0, 1 and flip the ties.
    std::stable_sort(order.begin(), order.end(), [&](int iA, int iB) {
        const int result = iCompare(iRows[iA], iRows[iB], iColumn);
        return iAscending ? result < 0 : result > 0;
    });
    return order;
}

// The order of keys, ties in row order.
template <class TKey> std::vector<int> OrderOfKeys(const std::vector<TKey>& iKeys, bool iAscending) {
    std::vector<int> order(iKeys.size());
    std::iota(order.begin(), order.end(), 0);
    // The row number as last criterion leaves no two entries equal, so the plain sort gives the
    // same order as a stable one. It is compared the same way in both directions.
    std::sort(order.begin(), order.end(), [&](int iA, int iB) {
        const TKey& a = iKeys[static_cast<size_t>(iA)];
        const TKey& b = iKeys[static_cast<size_t>(iB)];
        const int result = a.compare(b);
        if (result != 0) return iAscending ? result < 0 : result > 0;
        return iA < iB;
    });
    return order;
}

// Text columns sort on keys made once per row, not once per comparison:
// bytes when every key fits them (short, and in the common case), else
// code points.
template <class TRow, class TText>
std::vector<int> SortedByText(const std::vector<TRow>& iRows, bool iAscending, TText&& iText) {
    std::vector<std::u32string> keys;
    keys.reserve(iRows.size());
    bool bytes = true;
    for (const TRow& row : iRows) {
        keys.push_back(NaturalSortKey(iText(row)));
        // One code point above 0xFF in a single key keeps all keys wide, because they share one
        // vector type. After that only the check is skipped; the remaining keys are still built.
        if (bytes)
            for (const char32_t c : keys.back())
                if (c > 0xFF) {
                    bytes = false;
                    break;
                }
    }
    if (!bytes) return OrderOfKeys(keys, iAscending);
    // Bytes compare unsigned, as the code points did.
    std::vector<std::basic_string<unsigned char>> narrow;
    // Nothing is lost in narrowing, as each element was found to be at most 0xFF. Unsigned matters
    // from 0x80 on: 0xE9 is 233 and sorts after 0x7A (122), but as a signed byte it would be -23
    // and sort before it.
    narrow.reserve(keys.size());
    for (const std::u32string& key : keys)
        narrow.emplace_back(key.begin(), key.end());
    // Releases the wide keys before the sort; clear alone would keep the vector's own storage.
    keys.clear();
    keys.shrink_to_fit();
    return OrderOfKeys(narrow, iAscending);
}

} // namespace

// The text columns bypass CompareItemRows, so the order of the sort keys has to agree with
// NaturalCompareUTF8 for both to rank rows alike.
std::vector<int> SortedItemOrder(const std::vector<TDBItemCacheObject>& iRows, int iColumn, bool iAscending) {
    switch (iColumn) {
    case icExternalID:
        // The explicit reference return type matters: without it the lambda would return a copy of
        // the string for each row.
        return SortedByText(iRows, iAscending, [](const TDBItemCacheObject& iRow) -> const std::string& {
            return iRow.ExternalID;
        });
    case icTitle:
        return SortedByText(iRows, iAscending,
                            [](const TDBItemCacheObject& iRow) -> const std::string& { return iRow.Title; });
    case icArtist:
        return SortedByText(iRows, iAscending, [](const TDBItemCacheObject& iRow) -> const std::string& {
            return iRow.Artists;
        });
    default:
        return SortedOrder(iRows, iColumn, iAscending, &CompareItemRows);
    }
}

std::vector<int> SortedStorageOrder(const std::vector<TDBStorageCacheObject>& iRows, int iColumn,
                                    bool iAscending) {
    return SortedOrder(iRows, iColumn, iAscending, &CompareStorageRows);
}

} // namespace korvandi
