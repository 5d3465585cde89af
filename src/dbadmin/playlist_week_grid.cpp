#include "dbadmin/playlist_week_grid.h"

#include <algorithm>
#include <cmath>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "database/korvandi_db.h"

namespace korvandi {

namespace {

const TPlaylistWeekCell kNoCell;

} // namespace

int ISOWeekday(TDateTime iValue) {
    // DayOfWeek counts 1 = Sunday ... 7 = Saturday.
    return (DecodeDateTime(iValue).DayOfWeek + 5) % 7 + 1;
}

TDateTime WeekStartOf(TDateTime iValue) {
    const TDateTime day = std::floor(iValue + 1e-9);
    return day - (ISOWeekday(day) - 1);
}

void ISOWeekAndYear(TDateTime iMonday, int& oWeek, int& oYear) {
    oWeek = ISOWeek(iMonday);
    // The week belongs to the year of its Thursday.
    oYear = DecodeDateTime(WeekStartOf(iMonday) + 3).Year;
}

std::string FormatPlaylistDuration(double iSeconds) {
    const int64_t total = std::llround(std::max(0.0, iSeconds));
    return fmt::format("{}:{:02}:{:02}", total / 3600, (total / 60) % 60, total % 60);
}

TPlaylistWeekGrid::TPlaylistWeekGrid(IKorvandiDB& iDatabase) : fDatabase(iDatabase) {}

void TPlaylistWeekGrid::Open(TDateTime iSlot, int iCategory) {
    fCategories.clear();
    fTargets.clear();
    TRef<IStrings> list = fDatabase.GetPlaylistCategories();
    for (int i = 0; i < list->GetCount(); ++i) {
        fCategories.push_back(list->GetItem(i));
        fTargets.push_back(list->GetData(i));
    }
    fCategory = std::clamp(iCategory, 0, std::max(0, static_cast<int>(fCategories.size()) - 1));
    {
        TUpdateBracket bracket(fDatabase);
        TRef<ISQLConnection> connection = fDatabase.GetConnection();
        const uint32_t station = fDatabase.GetStation();
        fWeekQuery = connection->PrepareStatement(
            "SELECT p.slot, COUNT(p.pos), SUM(COALESCE(p.duration, i.duration)) FROM playlist p LEFT JOIN items "
            "i ON i.idx=p.item WHERE p.station=? AND p.category=? AND p.slot >= ? AND p.slot < ? GROUP BY p.slot");
        fWeekQuery->SetInt(1, station);
        fRangeDelete =
            connection->PrepareStatement("DELETE FROM playlist WHERE station=? AND category=? AND slot >= ? AND slot < ?");
        fRangeDelete->SetInt(1, station);
    }
    fSlot = TruncToHour(iSlot);
    LoadWeek(WeekStartOf(iSlot));
}

void TPlaylistWeekGrid::SetCategory(int iCategory) {
    fCategory = std::clamp(iCategory, 0, std::max(0, static_cast<int>(fCategories.size()) - 1));
    LoadWeek(fWeekStart);
}

uint32_t TPlaylistWeekGrid::TargetDuration() const {
    return size_t(fCategory) < fTargets.size() ? fTargets[size_t(fCategory)] : 0;
}

void TPlaylistWeekGrid::MoveWeek(int iWeeks) {
    LoadWeek(fWeekStart + 7.0 * iWeeks);
}

void TPlaylistWeekGrid::LoadWeek(TDateTime iWeekStart) {
    std::array<std::array<TPlaylistWeekCell, 24>, 7> cells{};
    {
        TUpdateBracket bracket(fDatabase);
        fWeekQuery->SetInt(2, fCategory);
        fWeekQuery->SetTimestamp(3, iWeekStart);
        fWeekQuery->SetTimestamp(4, iWeekStart + 7);
        TRef<ISQLResultSet> rows = fWeekQuery->ExecuteQuery();
        while (rows->Next()) {
            const TDateTime slot = rows->GetTimestamp(1);
            const TDateTimeParts parts = DecodeDateTime(slot);
            TPlaylistWeekCell& cell = cells[size_t(ISOWeekday(slot) - 1)][size_t(parts.Hour)];
            cell.Count = rows->GetInt(2);
            cell.Duration = rows->IsNull(3) ? 0 : rows->GetFloat(3);
        }
    }
    fCells = cells;
    fWeekStart = iWeekStart;
}

const TPlaylistWeekCell& TPlaylistWeekGrid::Cell(int iWeekday, int iHour) const {
    if (iWeekday < 1 || iWeekday > 7 || iHour < 0 || iHour > 23) return kNoCell;
    return fCells[size_t(iWeekday - 1)][size_t(iHour)];
}

bool TPlaylistWeekGrid::IsShort(int iWeekday, int iHour) const {
    // Durations are compared in whole seconds, as they are shown.
    return static_cast<double>(TargetDuration()) > std::round(Cell(iWeekday, iHour).Duration);
}

std::string TPlaylistWeekGrid::WeekCaption() const {
    int week = 0;
    int year = 0;
    ISOWeekAndYear(fWeekStart, week, year);
    return fmt::sprintf(_(kWeekCaption), week, year);
}

std::string TPlaylistWeekGrid::DayCaption(int iWeekday) const {
    return FormatDateTime("ddd ddddd", fWeekStart + (iWeekday - 1));
}

void TPlaylistWeekGrid::SelectCell(int iWeekday, int iHour) {
    fSlot = fWeekStart + (std::clamp(iWeekday, 1, 7) - 1) + std::clamp(iHour, 0, 23) / 24.0;
}

bool TPlaylistWeekGrid::CanDelete() const {
    return fDatabase.GetUserLevel() > ulStudio;
}

std::string TPlaylistWeekGrid::DeleteSlotQuestion() const {
    return fmt::sprintf(_(kDeletePlaylistQuestion), FormatDateTime("dddd ddddd hh:00", fSlot));
}

std::string TPlaylistWeekGrid::DeleteDayQuestion() const {
    return fmt::sprintf(_(kDeleteDayQuestion), FormatDateTime("dddd ddddd", fSlot));
}

void TPlaylistWeekGrid::DeleteSlot() {
    const TDateTime from = TruncToHour(fSlot);
    DeleteRange(from, from + 1.0 / 24);
}

void TPlaylistWeekGrid::DeleteDay() {
    const TDateTime from = std::floor(fSlot + 1e-9);
    DeleteRange(from, from + 1);
}

void TPlaylistWeekGrid::DeleteWeek() {
    DeleteRange(fWeekStart, fWeekStart + 7);
}

void TPlaylistWeekGrid::DeleteRange(TDateTime iFrom, TDateTime iTo) {
    {
        TUpdateBracket bracket(fDatabase);
        fDatabase.BeginTransaction();
        try {
            fRangeDelete->SetInt(2, fCategory);
            fRangeDelete->SetTimestamp(3, iFrom);
            fRangeDelete->SetTimestamp(4, iTo);
            fRangeDelete->ExecuteUpdate();
            fDatabase.CommitTransaction();
        } catch (...) {
            fDatabase.RollbackTransaction();
            throw;
        }
    }
    LoadWeek(fWeekStart);
}

} // namespace korvandi
