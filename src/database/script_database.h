#pragma once

// TScriptDatabase ("Script"): a database connection whose operations are
// routines of a script the user writes. Each operation calls the script's
// routine of the same name (CreatePlaylistItem, SearchItems, GetPlaylist ...);
// CreatePlaylistItem and SavePlaylistItem must exist, the others may be left
// out and then answer as an empty database does.
//
// The script is compiled and its main block run at the first operation that
// needs a routine, and kept until the object goes; changing the file name
// reconnects but keeps the script compiled from the old file. Every
// operation runs inside the connection's update bracket, so the script's
// routines run one at a time and the host's lock is only ever taken under
// the connection's lock (docs/threads.md).
//
// A routine declared with other parameter or result types than its operation
// passes is not called: a warning naming it goes to the system log once, and
// the operation treats it as missing.

#include <memory>
#include <set>
#include <string>

#include "database/base_database.h"
#include "script/host/script_host.h"

namespace korvandi {

inline constexpr const char* kScriptDatabaseClassID = "Script";
inline constexpr const char* kScriptDatabaseDescription = "Script";
inline constexpr const char* kScriptDatabaseFilenameKey = "Filename";
inline constexpr const char* kScriptDatabaseUniqueIDPrefix = "script:";
// Translated; "%s" filled after translation.
inline constexpr const char* kErrorCompilingDatabaseScript = "Error compiling database script %s: %s";
inline constexpr const char* kMissingScriptRoutine = "Missing function or procedure: %s";
// The routine, the script file, then the declaration the operation needs.
inline constexpr const char* kScriptRoutineWrongDeclaration =
    "Routine %s of database script %s is not called: it must be declared as %s";
// The routine, then what it returned.
inline constexpr const char* kScriptRoutineReturnedNoItem = "Database script routine %s returned no item for \"%s\"";
inline constexpr const char* kScriptRoutineReturnedForeign =
    "Database script routine %s returned an object that is not a playlist item";

class IScriptDatabase : public virtual IDatabase {
public:
    static constexpr TGUID IID = GUID("{20CF6B57-2C31-440D-8873-9D5CA94E7D3B}");
    virtual std::string GetFilename() = 0;
    virtual void SetFilename(const std::string& iValue) = 0;
};

class TScriptDatabase final : public TBaseDatabase, public virtual IScriptDatabase {
public:
    static const TClassInfo ClassInfo;
    explicit TScriptDatabase(const TCreateArgs& iArgs);
    ~TScriptDatabase() override;

    std::string GetFilename() override { return GetStringLocked(fFilename); }
    void SetFilename(const std::string& iValue) override {
        SetStringChanged(fFilename, iValue, cdDBConnectionDetails);
    }
    std::string GetUniqueID() override;
    TDatabaseCapabilities GetCapabilities() override;

    // A routine the database calls (its name, kinds and declaration).
    struct TRoutineShape;

protected:
    bool CheckConnection() override;
    void DoConnect() override;
    void DoDisconnect() override;
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int iCategory) override;
    TRef<IPlaylist> DoGetPlaylistByID(const std::string& iID) override;
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;
    void DoExecuteSQL(const std::string& iSQL) override;
    TRef<IPlaylistItem> DoReverseLookup(const std::string& iFilename) override;
    void DoIdle() override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;

private:
    // The script's routine for the operation, compiling the script first when
    // there is none yet; empty when the script has none (or, for an optional
    // routine, when the script does not compile). Inside the bracket.
    TScriptProc Routine(const TRoutineShape& iShape);
    // The item a routine returned, tagged with this database; null for nil.
    TRef<IPlaylistItem> ItemOf(const TNativeRef& iValue, const char* iRoutine);
    // Every item of the playlist tagged with this database.
    void TagItems(IPlaylist& iPlaylist);

    std::string fFilename;
    std::unique_ptr<TKorvandiScript> fScript;
    // The routines whose wrong declaration was logged.
    std::set<std::string> fWarned;
};

} // namespace korvandi
