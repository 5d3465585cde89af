#pragma once

// What the music database keeps about one item beyond its own properties, as
// the item properties dialog's "Database" page shows and edits it: the
// folders the item is in, its play history at the connection's station and
// the hours of the week in which the playlist generator may schedule it
// there. Every statement runs inside the connection's update bracket.

#include <string>
#include <vector>

#include "core/base/value_conversions.h"
#include "database/korvandi_db.h"
#include "platform/clock.h"

namespace korvandi {

// One play of the item.
struct TDBItemPlay {
    TDateTime StartTime = 0;
    std::string Studio;
};

// The columns the play history sorts by.
enum TDBItemPlayColumn : int { ipcStartTime, ipcStudio };

// The numbers of the folders the item is in.
std::vector<int> LoadItemFolders(IKorvandiDB& iDB, int iItem);
// The item's plays at the connection's station, oldest first.
std::vector<TDBItemPlay> LoadItemPlays(IKorvandiDB& iDB, int iItem);
// Orders the plays by the column: times as numbers, studios by their bytes
// (letter case counts); equal keys keep their order.
void SortItemPlays(std::vector<TDBItemPlay>& ioPlays, TDBItemPlayColumn iColumn, bool iAscending);
// The hours the item may be scheduled in at the connection's station; every
// hour a missing row or a short string does not cover is allowed.
TWeekHours LoadItemRestrictions(IKorvandiDB& iDB, int iItem);
// Whether every hour of the week is allowed.
bool AllHoursAllowed(const TWeekHours& iHours);

// What SaveItemPageData writes: only the parts given.
struct TDBItemPageChanges {
    // The folders in the order the page lists them.
    const std::vector<int>* Folders = nullptr;
    const TWeekHours* Restrictions = nullptr;
};

// Writes the changed parts in one transaction: the item's folder rows are
// replaced, and its restriction row at the connection's station is removed
// and, unless every hour is allowed, written again. Rolled back and raised
// again on a failure.
void SaveItemPageData(IKorvandiDB& iDB, int iItem, const TDBItemPageChanges& iChanges);

} // namespace korvandi
