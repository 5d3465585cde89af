/*
 * Holds the main window's decisions as functions over plain values and connections. At login,
 * LoginCandidates gathers the usable connections, ConnectsWithoutLogin tells whether the login
 * step can be skipped, and ConnectCandidate opens the chosen one. Afterwards the search statement,
 * the enabled commands and the display texts are worked out from what the caller passes in, with
 * no state kept here.
 */
#include "dbadmin/db_main_commands.h"

#include <cmath>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/instance/database_list.h"
#include "database/korvandi_db_pro.h"

namespace korvandi {

std::vector<TRef<IKorvandiDB>> LoginCandidates(IDatabaseList& iDatabases) {
    std::vector<TRef<IKorvandiDB>> result;
    for (int i = 0; i < iDatabases.GetCount(); ++i) {
        const TRef<IDatabase> database = iDatabases.GetItem(i);
        // Empty entries, disabled databases and those without the music database interface are
        // left out; the rest keep the list's order.
        if (!database || !database->GetEnabled()) continue;
        if (TRef<IKorvandiDB> music = Supports<IKorvandiDB>(database)) result.push_back(music);
    }
    return result;
}

bool IsServerConnection(IKorvandiDB& iDB) {
    return Supports<IKorvandiDBPro>(TRef<IInterface>(static_cast<IInterface*>(&iDB))) != nullptr;
}

bool ConnectsWithoutLogin(const std::vector<TRef<IKorvandiDB>>& iCandidates) {
    // With none or several candidates there is nothing definite to connect to; the test also
    // guards front() below.
    if (iCandidates.size() != 1) return false;
    const TRef<IKorvandiDBPro> server = Supports<IKorvandiDBPro>(iCandidates.front());
    return !server || !server->GetManagementLogin();
}

// The user name and password reach only a server connection; any other kind ignores them and is
// simply activated.
void ConnectCandidate(IKorvandiDB& iDB, const std::string& iUser, const std::string& iPassword) {
    if (const TRef<IKorvandiDBPro> server =
            Supports<IKorvandiDBPro>(TRef<IInterface>(static_cast<IInterface*>(&iDB))))
        server->ConnectWithLogin(iUser, iPassword);
    else
        iDB.SetActiveSync();
}

// The station and slot conditions sit in the joins, not in WHERE, so items never scheduled still
// appear, with null slots. Joining playlist twice multiplies rows: 3 earlier and 2 later slots
// give 6, which GROUP BY folds back into one row per item. A slot exactly at the given time counts
// as both last and next.
std::string SearchItemsStatementText(bool iILike) {
    const char* like = iILike ? "ILIKE" : "LIKE";
    return fmt::format(
        "SELECT i.idx, i.externalid, i.title, i.artists, i.type, i.duration, i.color,   "
        "MAX(p1.slot), MIN(p2.slot) FROM items i LEFT JOIN playlist p1 ON p1.item=i.idx AND "
        "p1.station=? AND p1.slot <= ? LEFT JOIN playlist p2 ON p2.item=i.idx AND p2.station=? "
        "AND p2.slot >= ? WHERE i.title {0} ? OR i.artists {0} ? GROUP BY i.idx, i.externalid, "
        "i.title, i.artists, i.type, i.duration, i.color",
        like);
}

TRef<ISQLPreparedStatement> PrepareSearchItems(IKorvandiDB& iDB, const std::string& iText, TDateTime iNow,
                                               bool iILike) {
    // Stands outside the try block, so a failing BeginRead is not answered with an EndRead. The
    // bracket covers preparing and binding only; the caller runs the statement after it has ended.
    iDB.BeginRead();
    try {
        TRef<ISQLPreparedStatement> statement =
            iDB.GetConnection()->PrepareStatement(SearchItemsStatementText(iILike));
        const auto station = static_cast<int64_t>(iDB.GetStation());
        // Empty text gives "%%", which matches every title that is not null.
        const std::string pattern = "%" + iText + "%";
        statement->SetInt(1, station);
        statement->SetTimestamp(2, iNow);
        statement->SetInt(3, station);
        statement->SetTimestamp(4, iNow);
        statement->SetString(5, pattern);
        statement->SetString(6, pattern);
        iDB.EndRead();
        return statement;
    } catch (...) {
        iDB.EndRead();
        throw;
    }
}

TDBMainCommands EnabledCommands(const TDBMainState& iState) {
    TDBMainCommands result;
    // Nothing is enabled while disconnected, so a plain true further down means "whenever
    // connected".
    if (!iState.Connected) return result;
    const auto allow = [&result](TDBMainCommand iCommand, bool iWhen) {
        if (iWhen) result.Include(iCommand);
    };
    // These comparisons rely on the user levels being numbered in order of rising rights.
    const bool folderManager = iState.Level >= ulFolderManager;
    const bool manager = iState.Level >= ulManager;
    const bool dj = iState.Level >= ulDJ;
    const bool onFolder = iState.CurrentNode == ntFolder;
    allow(mcNewFolder, folderManager && (onFolder || iState.CurrentNode == ntFolderRoot));
    allow(mcDeleteItem, folderManager && iState.ItemListFocused && iState.ItemListHasFocusedRow);
    // Goes by what the tree shows; DeleteBrowserFolder checks the database itself for sub-folders.
    allow(mcDeleteFolder, folderManager && iState.BrowserFocused && iState.BrowserHasFocusedNode &&
                              onFolder && !iState.FocusedNodeHasChildren);
    allow(mcNewItem, manager && (onFolder || iState.CurrentNode == ntUnsorted));
    allow(mcSynchronize, manager);
    allow(mcPrevious, true);
    allow(mcNext, true);
    allow(mcGoTo, true);
    allow(mcSave, dj && iState.SlotModified);
    allow(mcClear, dj && !iState.CurrentPlaylistEmpty);
    allow(mcInsert, dj);
    allow(mcImport, dj);
    allow(mcGenerate, dj);
    allow(mcExport, true);
    // Needs a focused row in whichever list has the focus; a row in the other list does not count.
    allow(mcListenStart, (iState.ItemListFocused && iState.ItemListHasFocusedRow) ||
                             (iState.PlaylistViewFocused && iState.PlaylistViewHasFocusedRow));
    allow(mcExportView, iState.BrowserHasFocusedNode);
    allow(mcExportSelection, iState.ItemListHasSelection);
    allow(mcLibraryViews, true);
    return result;
}

namespace {

std::string Duration(double iSeconds) {
    return FormatTimeValue("hh:nn:ss", false, iSeconds);
}

} // namespace

std::string LibraryStatusText(int iRows, int iSelected, double iSelectedDuration) {
    if (iSelected <= 0) return fmt::sprintf(_("%d items"), iRows);
    return fmt::sprintf(_("%d items selected, %s"), iSelected, Duration(iSelectedDuration));
}

std::string PlaylistStatusText(int iItems, double iTotal, int iSelected, double iSelectedDuration) {
    // The numbers are filled in after translation, so a translated text must keep the placeholders
    // in this order.
    if (iSelected <= 0) return fmt::sprintf(_("%d items, total %s"), iItems, Duration(iTotal));
    return fmt::sprintf(_("%d items selected, %s, total %s"), iSelected, Duration(iSelectedDuration),
                        Duration(iTotal));
}

std::string MainWindowCaption(const std::string& iConnectionCaption, int iStationCount,
                              const std::string& iStationName) {
    // The station name appears only when there are at least two stations to tell apart.
    if (iStationCount < 2) return fmt::sprintf(_("KorvandiDB - %s"), iConnectionCaption);
    return fmt::sprintf(_("KorvandiDB - %s - %s"), iConnectionCaption, iStationName);
}

// Slots in the hour after midnight collapse to the start of the day: 45000.02 (about 00:28)
// becomes 45000, since a fraction below 1/24 rounds down. 45000.5 has hour 12 and is returned
// unchanged.
TDateTime NormalizedSlot(TDateTime iSlot) {
    const TDateTimeParts parts = DecodeDateTime(iSlot);
    if (parts.Hour == 0) return std::round(iSlot);
    return iSlot;
}

} // namespace korvandi
