#pragma once

// The stored hour playlists of one week, station and playlist category: for
// every hour slot how many rows its playlist has and how long it runs
// (a row's own duration, else its item's), measured against the category's
// target duration; and the deletion of one slot, one day or the whole week.
//
// Weekdays are 1 (Monday) to 7 (Sunday), hours 0 to 23; the week starts on
// Monday 00:00.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/variant.h"
#include "database/sql_connection.h"

namespace korvandi {

class IKorvandiDB;

inline constexpr const char* kDeletePlaylistQuestion = "Delete playlist for %s?";
inline constexpr const char* kDeleteDayQuestion = "Delete all playlists for %s?";
inline constexpr const char* kDeleteWeekQuestion = "Delete all playlists for the current week?";
inline constexpr const char* kWeekCaption = "Week %d/%d";

struct TPlaylistWeekCell {
    int Count = 0;
    // Seconds.
    double Duration = 0;
};

// The ISO weekday of a date: 1 = Monday ... 7 = Sunday.
int ISOWeekday(TDateTime iValue);
// Monday 00:00 of the week that holds the value.
TDateTime WeekStartOf(TDateTime iValue);
// The ISO week number of a Monday and the year that week belongs to.
void ISOWeekAndYear(TDateTime iMonday, int& oWeek, int& oYear);
// "h:nn:ss" of whole seconds (no leading zero of the hours).
std::string FormatPlaylistDuration(double iSeconds);

class TPlaylistWeekGrid {
public:
    explicit TPlaylistWeekGrid(IKorvandiDB& iDatabase);

    // Reads the categories, clamps iCategory to them, prepares the week query
    // and the range delete for the connection's station, and loads the week
    // that holds iSlot, which becomes the selected slot.
    void Open(TDateTime iSlot, int iCategory);

    const std::vector<std::string>& Categories() const { return fCategories; }
    int Category() const { return fCategory; }
    // Another category (clamped); the shown week is loaded again.
    void SetCategory(int iCategory);
    // The category's target duration in seconds.
    uint32_t TargetDuration() const;

    TDateTime WeekStart() const { return fWeekStart; }
    // Moves the shown week by whole weeks; the selected slot stays.
    void MoveWeek(int iWeeks);
    void LoadWeek(TDateTime iWeekStart);

    const TPlaylistWeekCell& Cell(int iWeekday, int iHour) const;
    // Whether the slot's playlist is shorter than the category's target.
    bool IsShort(int iWeekday, int iHour) const;
    // "Week %d/%d" with the ISO week and year of the shown week.
    std::string WeekCaption() const;
    // The date of a weekday column, "ddd ddddd".
    std::string DayCaption(int iWeekday) const;

    TDateTime SelectedSlot() const { return fSlot; }
    // The slot of a cell of the shown week.
    void SelectCell(int iWeekday, int iHour);

    // Delete entries are offered above the studio level.
    bool CanDelete() const;
    std::string DeleteSlotQuestion() const;
    std::string DeleteDayQuestion() const;
    // The selected slot's hour, the selected slot's day, the shown week; each
    // loads the shown week again.
    void DeleteSlot();
    void DeleteDay();
    void DeleteWeek();
    // Deletes the playlists of slots iFrom <= slot < iTo of the category in
    // a transaction inside the update bracket; a failure is rolled back and
    // raised again, the counts stay as they were.
    void DeleteRange(TDateTime iFrom, TDateTime iTo);

private:
    IKorvandiDB& fDatabase;
    std::vector<std::string> fCategories;
    std::vector<uint32_t> fTargets;
    int fCategory = 0;
    TDateTime fWeekStart = 0;
    TDateTime fSlot = 0;
    std::array<std::array<TPlaylistWeekCell, 24>, 7> fCells{};
    TRef<ISQLPreparedStatement> fWeekQuery;
    TRef<ISQLPreparedStatement> fRangeDelete;
};

} // namespace korvandi
