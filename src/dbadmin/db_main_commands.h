#pragma once

// What the database program's main window decides without a window: which
// connections it offers at start and whether it asks for a login, the
// library search statement, which commands the connected user may run in the
// window's current state, and the status bar's text.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/enum_set.h"
#include "core/contracts/database_contracts.h"
#include "database/korvandi_db.h"

namespace korvandi {

class IDatabaseList;

// --- start -----------------------------------------------------------------

inline constexpr const char* kNoKorvandiDBConnections = "No KorvandiDB connections found.";
inline constexpr const char* kConnectionFailed = "Connection to database failed: %s";
inline constexpr const char* kInvalidBackendClass = "Invalid KorvandiDB backend class.";

// Every enabled database of the list that is a music database, in list order.
std::vector<TRef<IKorvandiDB>> LoginCandidates(IDatabaseList& iDatabases);
// Whether the program connects the only candidate at once: a local connection,
// or a server connection whose management software requires no login.
bool ConnectsWithoutLogin(const std::vector<TRef<IKorvandiDB>>& iCandidates);
// A server connection (the login form asks for user and password).
bool IsServerConnection(IKorvandiDB& iDB);
// Connects the candidate: a server connection with the login, any other
// synchronously. Raises with the connection's message when it fails.
void ConnectCandidate(IKorvandiDB& iDB, const std::string& iUser, const std::string& iPassword);

// --- the library search -------------------------------------------------------

// The search statement: items whose title or artists match, with the
// station's latest slot up to now and earliest slot from now on. iILike uses
// PostgreSQL's case-insensitive ILIKE in place of LIKE.
std::string SearchItemsStatementText(bool iILike);
// Prepares the search inside the connection's read bracket, bound to the
// connection's station, the time iNow and "%" + text + "%" (the text is not
// escaped: "%" and "_" typed by the user act as wildcards).
TRef<ISQLPreparedStatement> PrepareSearchItems(IKorvandiDB& iDB, const std::string& iText, TDateTime iNow,
                                               bool iILike);

// --- command rights -------------------------------------------------------

enum TDBMainCommand : uint8_t {
    mcNewFolder,
    mcDeleteItem,
    mcDeleteFolder,
    mcNewItem,
    mcSynchronize,
    mcPrevious,
    mcNext,
    mcGoTo,
    mcSave,
    mcClear,
    mcInsert,
    mcImport,
    mcGenerate,
    mcExport,
    mcListenStart,
    mcExportView,
    mcExportSelection,
    mcLibraryViews
};
template <> inline constexpr int EnumCount<TDBMainCommand> = mcLibraryViews + 1;
using TDBMainCommands = TSet<TDBMainCommand, 32>;

// What the rights of the commands depend on.
struct TDBMainState {
    bool Connected = false;
    TDBUserLevel Level = ulReadOnly;
    // The kind of the browser's current node (ntRoot when there is none)
    // and whether it is focused and has child nodes in the tree.
    TDatabaseTreeNodeType CurrentNode = ntRoot;
    bool BrowserFocused = false;
    bool BrowserHasFocusedNode = false;
    bool FocusedNodeHasChildren = false;
    bool ItemListFocused = false;
    bool ItemListHasFocusedRow = false;
    bool ItemListHasSelection = false;
    bool PlaylistViewFocused = false;
    bool PlaylistViewHasFocusedRow = false;
    bool SlotModified = false;
    bool CurrentPlaylistEmpty = true;
};

// The commands enabled in this state; those not named here are always enabled.
TDBMainCommands EnabledCommands(const TDBMainState& iState);

// --- status text ----------------------------------------------------------

// The status bar's text: on the library side ("%d items", or "%d items
// selected, %s" with the selected duration) or on the playlist side ("%d
// items, total %s", or "%d items selected, %s, total %s").
std::string LibraryStatusText(int iRows, int iSelected, double iSelectedDuration);
std::string PlaylistStatusText(int iItems, double iTotal, int iSelected, double iSelectedDuration);

// The window's caption: "KorvandiDB - %s", with two or more stations
// "KorvandiDB - %s - %s" and the current station's name.
std::string MainWindowCaption(const std::string& iConnectionCaption, int iStationCount,
                              const std::string& iStationName);

// The slot the window goes to: iSlot, and at hour 0 rounded to the nearest
// whole day (removes rounding errors around midnight).
TDateTime NormalizedSlot(TDateTime iSlot);

} // namespace korvandi
