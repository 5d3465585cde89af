#pragma once

// A database connection as the rest of the system sees it: the own music
// database and every foreign library read as a database implement IDatabase.
// Database classes are registered with the factory under IDatabase's GUID.
// Items taken from a database carry the connection's unique id in their
// Database field and their id in it in DatabaseID.

#include <cstdint>
#include <string>

#include "core/base/enums_system.h"
#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/config/config_object.h"

namespace korvandi {

class IPlaylist;
class IPlaylistItem;
class IStrings;

// Sent by a database at the end of an update bracket with changes (data: the flags).
inline constexpr const char* kMsgDatabaseChange = "DATABASE_CHANGE";
inline constexpr const char* kMsgDatabaseConnected = "DATABASE_CONNECTED";
inline constexpr const char* kMsgDatabaseDisconnected = "DATABASE_DISCONNECTED";
// Sent by a search handler when its search has finished.
inline constexpr const char* kMsgSearchDone = "SEARCH_DONE";

// Change flags of databases (besides cdCOGeneral and cdCORestartCritical).
inline constexpr uint32_t cdDBConnectionDetails = 0x10004;
inline constexpr uint32_t cdDBState = 0x20000;
inline constexpr uint32_t cdDBOther = 0x40000;

// The kinds of browse-tree nodes; a database may use its own from ntCustom up.
using TDatabaseTreeNodeType = uint8_t;
inline constexpr TDatabaseTreeNodeType ntRoot = 0;
inline constexpr TDatabaseTreeNodeType ntItem = 1;
inline constexpr TDatabaseTreeNodeType ntPlaylistRoot = 2;
inline constexpr TDatabaseTreeNodeType ntPlaylist = 3;
inline constexpr TDatabaseTreeNodeType ntText = 4;
inline constexpr TDatabaseTreeNodeType ntFolderRoot = 5;
inline constexpr TDatabaseTreeNodeType ntArtistRoot = 6;
inline constexpr TDatabaseTreeNodeType ntFolder = 7;
inline constexpr TDatabaseTreeNodeType ntAttributeRoot = 8;
inline constexpr TDatabaseTreeNodeType ntAttribute = 9;
inline constexpr TDatabaseTreeNodeType ntAttributeValue = 10;
inline constexpr TDatabaseTreeNodeType ntTypeRoot = 11;
inline constexpr TDatabaseTreeNodeType ntType = 12;
inline constexpr TDatabaseTreeNodeType ntCustom = 128;

// The handle of a running search; observers get "SEARCH_DONE" when an
// asynchronous one has finished. A handler that is not active at once never sends it.
class IDatabaseSearchHandler : public virtual IObservable {
public:
    static constexpr TGUID IID = GUID("{93AD1E85-B42F-45A4-A1E4-BCE1F2AB4203}");
    virtual bool IsActive() = 0;
};

class IDatabase;

// What a browse-tree node carries.
struct TDatabaseNodeData {
    TRef<IDatabase> Database;
    TDatabaseTreeNodeType NodeType = ntRoot;
    std::string Caption;
    double Duration = 0;
    bool ExpectChildren = false;
    std::string Data;
};

// A browser tree that databases fill; the tree asks a database to fill a node
// of its own when the node is expanded (ntRoot and empty data for its root).
class IDatabaseTree : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{7C1D2B9E-5A4F-4E63-8D2B-0F3A6E1C9B57}");
    virtual void AddNode(uint32_t iParent, const TRef<IDatabase>& iDatabase, TDatabaseTreeNodeType iNodeType,
                         const std::string& iCaption, bool iExpectChildren, double iDuration,
                         const std::string& iData) = 0;
    virtual TDatabaseNodeData GetDataOfNode(uint32_t iNode) = 0;
};

// A configured database connection; SetActive(true) connects in the background.
// Data operations raise "Not connected." unless the connection is connected.
class IDatabase : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{66386898-74FF-40C7-AC37-95C3034B9214}");
    // Connects on the caller's thread; nothing when already active. Raises
    // when the database is not enabled or the connection fails.
    virtual void SetActiveSync() = 0;
    virtual TDatabaseState GetState() = 0;
    // The message of the last failed synchronous connect.
    virtual std::string GetErrorMessage() = 0;
    // The class id.
    virtual std::string GetID() = 0;
    // The identity of this connection's data, as items carry it.
    virtual std::string GetUniqueID() = 0;
    virtual TRef<IDatabaseSearchHandler> SearchItems(const std::string& iSearchString,
                                                     const TRef<IPlaylist>& iResultPlaylist) = 0;
    // The item with this id; raises when there is none.
    virtual TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) = 0;
    virtual void SavePlaylistItem(const TRef<IPlaylistItem>& iItem) = 0;
    // The playlist of the hour that holds iSlot for the playlist category (0
    // is the master playlist): always a list, an empty one when the hour has none.
    virtual TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int iCategory) = 0;
    // The hour of the local system clock, and the hour after it.
    virtual TRef<IPlaylist> GetCurrentPlaylist(int iCategory) = 0;
    virtual TRef<IPlaylist> GetNextPlaylist(int iCategory) = 0;
    virtual TRef<IPlaylist> GetPlaylistByID(const std::string& iID) = 0;
    virtual void ExecuteSQL(const std::string& iSQL) = 0;
    // Holds dcReverseLookup when the database can find an item by file name.
    virtual TDatabaseCapabilities GetCapabilities() = 0;
    virtual void FillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                  const TDatabaseNodeData& iParentData) = 0;
    virtual std::string GetCustomCaption() = 0;
    // The database's item for the file, or null; never raises.
    virtual TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) = 0;
    // Entry n is category n (0 the master playlist); its data the target duration in seconds.
    virtual TRef<IStrings> GetPlaylistCategories() = 0;
    virtual void SetCustomCaption(const std::string& iValue) = 0;
};

} // namespace korvandi
