#pragma once

// TBaseDatabase: the base of every database connection. It owns the
// connection's state machine and its connect thread, which every 5 seconds
// connects a connection that is connecting, checks a connected one (a loss
// reconnects in the same cycle) and gives the back end its idle call, all
// inside the connection's update bracket. The public data operations wrap the
// back end's Do operations in the bracket and require the connected state.
//
// Also here: the search handler that finishes at once, and the one that loads
// the rows of an SQL query into a result playlist on a thread of its own.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/simple_thread.h"
#include "core/config/config_object.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "database/sql_connection.h"

namespace korvandi {

inline constexpr const char* kCustomCaptionKey = "CustomCaption";
inline constexpr const char* kDatabaseTypeDescription = "Database";
inline constexpr const char* kMasterPlaylist = "Master Playlist";
inline constexpr uint32_t kDefaultTargetDuration = 3600;
// Texts shown and logged (translated; "%s" filled after translation).
inline constexpr const char* kNotConnected = "Not connected.";
inline constexpr const char* kNotImplemented = "not implemented";
inline constexpr const char* kConnectionDisabled =
    "Cannot connect to database because connection is disabled.";
inline constexpr const char* kConnectingTo = "Connecting to %s";
inline constexpr const char* kConnectedTo = "Connected to %s";
inline constexpr const char* kErrorConnectingTo = "Error connecting to %s: %s";
inline constexpr const char* kLostConnectionTo = "Lost connection to %s: %s";
inline constexpr const char* kConnectionLost = "connection lost";
inline constexpr const char* kErrorSearchingDatabase = "Error searching database %s: %s";
// The file name, the database, then the error's text.
inline constexpr const char* kErrorLookingUpFile = "Error looking up %s in %s: %s";

class TBaseDatabase : public TConfigObject, public virtual IDatabase {
public:
    // The time between two cycles of the connect thread, in milliseconds.
    static constexpr uint64_t kConnectCycleMs = 5000;

    void SetActiveSync() override;
    TDatabaseState GetState() override { return GetLocked(fState); }
    std::string GetErrorMessage() override { return GetStringLocked(fErrorMessage); }
    std::string GetID() override { return GetObjectClassID(); }
    TRef<IDatabaseSearchHandler> SearchItems(const std::string& iSearchString,
                                             const TRef<IPlaylist>& iResultPlaylist) override;
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) override;
    void SavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int iCategory) override;
    TRef<IPlaylist> GetCurrentPlaylist(int iCategory) override;
    TRef<IPlaylist> GetNextPlaylist(int iCategory) override;
    TRef<IPlaylist> GetPlaylistByID(const std::string& iID) override;
    void ExecuteSQL(const std::string& iSQL) override;
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    void FillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                          const TDatabaseNodeData& iParentData) override;
    std::string GetCustomCaption() override { return GetStringLocked(fCustomCaption); }
    TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) override;
    TRef<IStrings> GetPlaylistCategories() override;
    void SetCustomCaption(const std::string& iValue) override {
        SetStringChanged(fCustomCaption, iValue, cdCOGeneral);
    }

protected:
    explicit TBaseDatabase(const TCreateArgs& iArgs);
    ~TBaseDatabase() override;
    // Starts the connect thread, named after the unique id.
    void AfterConstruction() override;
    // Ends the connect thread while the object is whole.
    void BeforeDestruction() override;

    // Whether the live connection is fine; false counts as a lost connection.
    virtual bool CheckConnection() { return true; }
    virtual void DoConnect() = 0;
    virtual void DoDisconnect() = 0;
    virtual TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID);
    virtual TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int iCategory);
    virtual TRef<IPlaylist> DoGetPlaylistByID(const std::string& iID);
    virtual TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                                       const TRef<IPlaylist>& iResultPlaylist);
    virtual void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem);
    virtual void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                    const TDatabaseNodeData& iParentData) {}
    virtual void DoExecuteSQL(const std::string& iSQL);
    // Raises "Not connected." unless connected.
    virtual void CheckConnected();
    virtual TRef<IPlaylistItem> DoReverseLookup(const std::string& iFilename) { return nullptr; }
    // Called every cycle of the connect thread while connected.
    virtual void DoIdle() {}

    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoActivate() override;
    void DoDeactivate() override;
    std::string DoGetCaption() override;

    // Inside a bracket: stores the state and makes cdDBState the only pending change.
    void SetState(TDatabaseState iValue);
    // Inside a bracket: the text GetErrorMessage gives.
    void SetErrorMessage(const std::string& iValue) { fErrorMessage = iValue; }
    // The caption for log lines, read without failing.
    std::string CaptionForLog();
    // Runs one cycle of the connect thread (the thread's loop calls it).
    void ConnectCycle();

private:
    void ConnectThreadExecute();

    std::string fCustomCaption;
    std::string fErrorMessage;
    // The cause of the last reverse lookup that failed, logged once: a lookup
    // that fails for the same cause again is not logged until one succeeds.
    std::string fLookupError;
    TDatabaseState fState = dsDisconnected;
    std::unique_ptr<TSimpleThread> fConnectThread;
};

// The handler of a search that is over when it is returned.
class TSyncDatabaseSearchHandler final : public TUpdateObject, public IDatabaseSearchHandler {
public:
    static const TClassInfo ClassInfo;
    explicit TSyncDatabaseSearchHandler(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    bool IsActive() override { return false; }
};

// Loads the items of a query's rows (the first column is the item id) into
// the result playlist, first in batches of 10 and then in batches as large as
// what it delivered so far, on a thread of its own at the lowest priority;
// sends "SEARCH_DONE" when done, also after an error.
class TSQLDatabaseSearchHandler final : public TUpdateObject, public IDatabaseSearchHandler {
public:
    static const TClassInfo ClassInfo;
    static constexpr int kBatchSize = 10;
    // The most ids a page loader gets at once.
    static constexpr int kMaxPageSize = 1000;
    // Loads the items of a page of ids at once, in the order of the ids; an
    // id whose item is gone has no entry.
    using TPageLoader = std::function<std::vector<TRef<IPlaylistItem>>(const std::vector<std::string>& iIDs)>;
    explicit TSQLDatabaseSearchHandler(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    ~TSQLDatabaseSearchHandler() override;
    // Starts the search; a handler is started once. Without a page loader
    // each hit is loaded on its own through the database.
    void Start(TRef<ISQLResultSet> iResultSet, TRef<IDatabase> iDatabase, TRef<IPlaylist> iResultPlaylist,
               TPageLoader iPageLoader = {});
    bool IsActive() override { return fActive.load() != 0; }

protected:
    void BeforeDestruction() override;

private:
    void ThreadExecute();

    TRef<ISQLResultSet> fResultSet;
    TRef<IDatabase> fDatabase;
    TRef<IPlaylist> fResultPlaylist;
    TPageLoader fPageLoader;
    std::unique_ptr<TSimpleThread> fThread;
    std::atomic<uint8_t> fActive{0};
};

} // namespace korvandi
