#pragma once

// TKorvandiDB: the program's own music database, a connection over the SQL
// layer on the schema of version 18 (resources/sql_schema_*.sql). Its back
// ends (the local SQLite file in korvandi_db_lite.h) supply connecting,
// transactions and new row numbers; the checks made on every connect, the
// storages and their locations, the stations, folders, playlist categories
// and the settings kept in the database are here.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/enum_set.h"
#include "core/base/errors.h"
#include "core/base/string_list.h"
#include "database/db_options.h"
#include "database/db_template.h"
#include "database/sql_database.h"

namespace korvandi {

inline constexpr int kSchemaVersion = 18;
inline constexpr const char* kUniqueIDPrefix = "KorvandiDB:";
inline constexpr const char* kDatabaseIDKey = "DatabaseID";
inline constexpr const char* kStationKey = "Station";
inline constexpr int kMaxPlaylistCategory = 64;
// Texts shown and logged (translated; "%s" and "%d" filled after translation).
inline constexpr const char* kKorvandiDBCaption = "Database";
inline constexpr const char* kNoSchemaVersion = "Unable to retrieve schema version";
inline constexpr const char* kSchemaTooOld =
    "Invalid schema version (found %s, need %d). Please upgrade your database.";
inline constexpr const char* kSchemaTooNew =
    "Invalid schema version (found %s, need %d). Please upgrade the Korvandi software on this computer.";
inline constexpr const char* kNoDatabaseID = "Unable to retrieve database ID.";
inline constexpr const char* kDatabaseIDMismatch = "Database ID does not match. Expected: %s. Found: %s";
inline constexpr const char* kInvalidStation = "Invalid station ID: %d. Please check configuration.";
inline constexpr const char* kUnsorted = "Unsorted";
inline constexpr const char* kCategoryName = "Category %d";
inline constexpr const char* kFoldersNode = "Folders";
inline constexpr const char* kArtistsNode = "Artists";
inline constexpr const char* kTypesNode = "Types";
inline constexpr const char* kAttributesNode = "Attributes";
// The browse tree's own node kinds: the items in no folder, and an artist.
inline constexpr TDatabaseTreeNodeType ntUnsorted = ntCustom + 31;
inline constexpr TDatabaseTreeNodeType ntArtist = ntCustom + 3;

// Change flags of the music database.
inline constexpr uint32_t cdDBStation = 0x1;
inline constexpr uint32_t cdDBStorages = 0x2;
inline constexpr uint32_t cdDBAll = 0xFFFFFFFF;

enum TDBUserLevel : uint8_t { ulReadOnly, ulStudio, ulDJ, ulFolderManager, ulManager, ulAdmin };

// soAddItem: an item that is not in this database yet may become a new row.
enum TDBSaveOption : uint8_t { soAddItem };
template <> inline constexpr int EnumCount<TDBSaveOption> = soAddItem + 1;
using TDBSaveOptions = TSet<TDBSaveOption, 8>;

inline constexpr const char* kInvalidItemID = "Invalid item ID: %s";
inline constexpr const char* kInvalidTemplateID = "Invalid ID: %d";
inline constexpr const char* kInvalidItem = "Invalid item.";
inline constexpr const char* kInvalidFilename = "Invalid filename: %s";
inline constexpr const char* kDeleteInvalidDatabase = "DeleteItem: Invalid database";
inline constexpr const char* kItemContainsItself = "Item %s contains itself";
inline constexpr const char* kErrorWritingLogEntry = "Error writing log entry into database %s: %s";
inline constexpr const char* kItemNoLongerStored =
    "Item %s is no longer in the database: the changes were not saved.";
inline constexpr const char* kStorageMissingOnLoad =
    "Storage %d of item %s does not exist: the item keeps its relative file name %s";
inline constexpr const char* kStorageMissingOnDelete =
    "Storage %d of item %d does not exist: its file %s is not named for deletion";
// The stored form of a storage's location: "$STORAGE\" and its number and "\".
inline constexpr const char* kStoragePrefixFormat = "$STORAGE%s%s%s";

// An item that cannot be read or stored.
class EInvalidItem : public EMessage {
public:
    using EMessage::EMessage;
};
// A local file that lies in no storage; the message is the file name.
class EStorageNotFound : public EMessage {
public:
    using EMessage::EMessage;
};

class IKorvandiDB : public virtual ISQLDatabase {
public:
    static constexpr TGUID IID = GUID("{2F5F4478-F760-4F14-BA8F-B7820D588A8F}");
    virtual std::string GetDatabaseID() = 0;
    virtual void SetDatabaseID(const std::string& iValue) = 0;
    virtual uint32_t GetStation() = 0;
    virtual void SetStation(uint32_t iValue) = 0;
    virtual TDBOptions GetOptions() = 0;
    virtual void SetOptions(TDBOptions iValue) = 0;
    virtual TDBUserLevel GetUserLevel() = 0;
    // Entries "number=name", in order of number.
    virtual TRef<IStrings> GetStations() = 0;
    // Entries "number=name", in order of name.
    virtual TRef<IStrings> GetStorages() = 0;
    // The location of the storage with this number, ending with "/"; empty when there is none.
    virtual std::string GetStorageLocation(int iIndex) = 0;
    // Entries "number=name" depth first in name order, data the depth; with
    // iIncludeUnsorted a last entry "0=Unsorted".
    virtual TRef<IStrings> GetFolders(bool iIncludeUnsorted) = 0;
    // The new folder's number; iParent 0 makes a top-level folder.
    virtual int CreateFolder(int iParent, const std::string& iName) = 0;
    // An insert whose new row number ExecuteInsertStatement gives.
    virtual TRef<ISQLPreparedStatement> PrepareInsertStatement(const std::string& iFieldName,
                                                               const std::string& iSQL) = 0;
    virtual int ExecuteInsertStatement(const TRef<ISQLPreparedStatement>& iStatement) = 0;
    // Transactions nest: the outermost level is the connection's own
    // transaction, each inner level a savepoint within it. An inner commit
    // keeps its changes for the outer level to commit; an inner rollback
    // undoes only what was done since its begin, and leaves the outer
    // transaction usable (also on a server that aborts a transaction on the
    // first failed statement). Called inside the connection's update bracket.
    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    // Reloads the storages.
    virtual void UpdateStorages() = 0;
    // The item with this row number, or with this external id.
    virtual TRef<IPlaylistItem> CreatePlaylistItemEx(const std::string& iID, bool iExternal) = 0;
    // Stores the item in its row, or in a new one (soAddItem), then put in
    // folder iDefaultFolder when above 0.
    virtual void SavePlaylistItemEx(const TRef<IPlaylistItem>& iItem, TDBSaveOptions iOptions,
                                    int iDefaultFolder) = 0;
    virtual void DeleteItem(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void DeleteItemByID(int iID) = 0;
    // Deletes the items with every row that refers to them; oFilenames gets
    // the full names of their files.
    virtual void DeleteItemsByID(const std::vector<int>& iIDs, TRef<IStrings>& oFilenames) = 0;
    // The hour playlist of any station.
    virtual TRef<IPlaylist> GetPlaylistEx(TDateTime iSlot, uint32_t iStation, int iCategory) = 0;
    // Replaces the hour playlist of this connection's station; iSlot is stored as given.
    virtual void SavePlaylist(TDateTime iSlot, int iCategory, const TRef<IPlaylist>& iPlaylist) = 0;
    // A new empty hour template.
    virtual TRef<IDBTemplate> CreateTemplate() = 0;
    // The stored template; "Invalid ID: %d" when there is none.
    virtual TRef<IDBTemplate> LoadTemplate(int iID) = 0;
    // Stores the template in row iID, or in a new row when iID is 0; the row's
    // number, which the template takes as its id.
    virtual int SaveTemplate(int iID, const TRef<IDBTemplate>& iTemplate) = 0;
    // The playlist of the current hour built from the template, its optional
    // slots filled up to iTargetDuration seconds.
    virtual TRef<IPlaylist> GeneratePlaylist(int iTemplateID, TTimeValue iTargetDuration) = 0;
    virtual std::string GetConfigValue(const std::string& iName, const std::string& iDefault) = 0;
    virtual void SetConfigValue(const std::string& iName, const std::string& iValue) = 0;
};

class TKorvandiDB : public TBaseZeosDatabase, public virtual IKorvandiDB {
public:
    std::string GetUniqueID() override;
    TDatabaseCapabilities GetCapabilities() override;
    TRef<IStrings> GetPlaylistCategories() override;

    std::string GetDatabaseID() override { return GetStringLocked(fDatabaseID); }
    void SetDatabaseID(const std::string& iValue) override { SetStringChanged(fDatabaseID, iValue, cdDBAll); }
    uint32_t GetStation() override { return GetCardinalLocked(fStation); }
    void SetStation(uint32_t iValue) override { SetCardinalChanged(fStation, iValue, cdDBStation); }
    TDBOptions GetOptions() override { return GetSetLocked(fOptions); }
    void SetOptions(TDBOptions iValue) override { SetChanged(fOptions, iValue, cdDBOther); }
    TDBUserLevel GetUserLevel() override { return GetLocked(fUserLevel); }
    TRef<IStrings> GetStations() override;
    TRef<IStrings> GetStorages() override;
    std::string GetStorageLocation(int iIndex) override;
    TRef<IStrings> GetFolders(bool iIncludeUnsorted) override;
    int CreateFolder(int iParent, const std::string& iName) override;
    void UpdateStorages() override;
    void BeginTransaction() final;
    void CommitTransaction() final;
    void RollbackTransaction() final;
    std::string GetConfigValue(const std::string& iName, const std::string& iDefault) override;
    void SetConfigValue(const std::string& iName, const std::string& iValue) override;

    // The number of the storage whose location begins the file name (the
    // storages in name order, the first match wins, letter case counts), with
    // the rest of the name in oRelative; -1 when none.
    int FindStorageOfFile(const std::string& iFilename, std::string& oRelative);

    TRef<IPlaylistItem> CreatePlaylistItemEx(const std::string& iID, bool iExternal) override;
    void SavePlaylistItemEx(const TRef<IPlaylistItem>& iItem, TDBSaveOptions iOptions,
                            int iDefaultFolder) override;
    void DeleteItem(const TRef<IPlaylistItem>& iItem) override;
    void DeleteItemByID(int iID) override;
    void DeleteItemsByID(const std::vector<int>& iIDs, TRef<IStrings>& oFilenames) override;
    TRef<IPlaylist> GetPlaylistEx(TDateTime iSlot, uint32_t iStation, int iCategory) override;
    void SavePlaylist(TDateTime iSlot, int iCategory, const TRef<IPlaylist>& iPlaylist) override;
    TRef<IDBTemplate> CreateTemplate() override;
    TRef<IDBTemplate> LoadTemplate(int iID) override;
    int SaveTemplate(int iID, const TRef<IDBTemplate>& iTemplate) override;
    TRef<IPlaylist> GeneratePlaylist(int iTemplateID, TTimeValue iTargetDuration) override;

protected:
    using TBaseZeosDatabase::TBaseZeosDatabase;

    virtual std::string DoGetStorageLocation(int iIndex);
    // The outermost level of a transaction in the back end's dialect.
    virtual void DoBeginTransaction() = 0;
    virtual void DoCommitTransaction() = 0;
    virtual void DoRollbackTransaction() = 0;
    // An inner level: a savepoint of this name, set, released (its changes
    // stay in the outer transaction) or rolled back to and released. The
    // defaults are the standard statements.
    virtual void DoSetSavepoint(const std::string& iName);
    virtual void DoReleaseSavepoint(const std::string& iName);
    virtual void DoRollbackToSavepoint(const std::string& iName);
    virtual void DoSetConfigValue(const std::string& iName, const std::string& iValue) = 0;
    // The search query: (idx, title, artists, duration) of the items whose
    // title or artists match the two patterns bound.
    virtual std::string SearchItemsSQL();
    // A temporary one-column table of ids; its name.
    virtual std::string CreateIDTable();

    // Observes the instance's logger for the play history.
    void AfterConstruction() override;
    void BeforeDestruction() override;
    // Writes the play history of this database's items.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    TRef<IPlaylistItem> DoReverseLookup(const std::string& iFilename) override;
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int iCategory) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;
    void DoDisconnect() override;

    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;
    // Runs the statement as an update inside a transaction; the commit follows
    // also when it fails.
    void DoExecuteSQL(const std::string& iSQL) override;

    // The checks every back end runs at the end of its DoConnect: schema
    // version, database id, storages, stations, the configured station.
    void CheckDatabase();
    void LoadStations();
    // Runs iProc inside a transaction: commits after it, rolls back and
    // raises again when it fails.
    template <class TProc> auto InTransaction(TProc&& iProc) {
        BeginTransaction();
        try {
            if constexpr (std::is_void_v<decltype(iProc())>) {
                iProc();
                CommitTransaction();
            } else {
                auto result = iProc();
                CommitTransaction();
                return result;
            }
        } catch (...) {
            RollbackTransaction();
            throw;
        }
    }

    TDBUserLevel fUserLevel = ulAdmin;

private:
    struct TStoredRow;
    // A statement kept for the connection's life (dropped on disconnect).
    TRef<ISQLPreparedStatement> Prepared(const std::string& iSQL);
    TRef<IPlaylistItem> LoadItem(const std::string& iID, bool iExternal);
    struct TItemRow;
    struct TItemSides;
    // The item of a row of the items query. Without iSides its artists,
    // attributes and cue data are queried for it alone.
    TRef<IPlaylistItem> BuildItem(const TItemRow& iRow, const TItemSides* iSides);
    // The items of these ids with one statement per table, in the order of
    // the ids; an id without an item has no entry.
    std::vector<TRef<IPlaylistItem>> LoadItemPage(const std::vector<std::string>& iIDs);
    struct TItemSnapshot;
    // What SaveItem writes for the item, read from it; the caller holds the item's lock.
    TItemSnapshot SnapshotItem(const TRef<IPlaylistItem>& iItem, bool iNew);
    void SaveItem(const TRef<IPlaylistItem>& iItem, TDBSaveOptions iOptions, int iDefaultFolder);
    // The item of a class id with its defaults.
    TRef<IPlaylistItem> CreateItemOfClass(const std::string& iClassID);
    void LoadCueData(const TRef<IPlaylistItem>& iItem, int64_t iRow);
    void ApplyCueData(const TRef<IPlaylistItem>& iItem,
                      const std::vector<std::pair<std::string, float>>& iMarkers,
                      const std::vector<std::pair<std::string, std::string>>& iPoints);
    TRef<IPlaylist> LoadStoredPlaylist(const std::vector<TStoredRow>& iRows);
    std::vector<TStoredRow> ReadStoredRows(const TRef<ISQLResultSet>& iRows);
    // A stored relative name under the location of its storage; nothing when
    // the storage is gone, where the relative name alone would read as a path
    // from the root.
    static std::optional<std::string> PathInStorage(const std::string& iLocation,
                                                    const std::string& iRelative);
    // "$STORAGE\n\" to location (iToStored false), or the other way round.
    TRef<IStrings> StoragePrefixes(bool iToStored);
    TRef<IPlaylist> LoadHourPlaylist(uint32_t iStation, int iCategory, TDateTime iSlot);
    void WriteHistory(const TRef<IBaseMessage>& iMessage);
    // Item nodes of a query's rows (idx, title, artists, duration), captioned
    // "artists - title" or, without iWithArtists, the title.
    void AddItemNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent, const std::string& iSQL,
                      const std::vector<std::string>& iParams, bool iWithArtists);

    // The name of the savepoint of the inner level iDepth (2 and above).
    static std::string SavepointName(int iDepth);

    std::map<std::string, TRef<ISQLPreparedStatement>> fStatements;
    // The levels of the open transaction on the connection (0: none).
    int fTransactionDepth = 0;
    // The rows being loaded, outermost first: a container whose stored
    // content holds itself, at any depth, would never end.
    std::vector<int64_t> fLoading;
    std::string fDatabaseID;
    uint32_t fStation = 1;
    TDBOptions fOptions{dboDatabaseButtonInPlayoutWindow};
    TStringList fStorageNames;
    TStringList fStorageLocations;
    TStringList fStations;
};

} // namespace korvandi
