/*
 * Answers database calls from constants and the instance's factory, keeping no state of its own.
 * Reading calls give fixed or empty results, while searching, saving, running SQL and creating an
 * item by ID throw, so a test that strays into them fails with an exception. The playlist calls
 * need an instance whose GetFactory returns a usable factory.
 */
#pragma once

// The base of the tests' stand-in databases: a configuration object that
// answers every IDatabase operation as a database without data would (no
// items, empty playlists, no search, no tree), so a stand-in overrides only
// what its test looks at.

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/config/config_object.h"
#include "core/contracts/database_contracts.h"
#include "core/object/factory.h"

namespace korvandi::test {

class TFakeDatabaseBase : public TConfigObject, public virtual IDatabase {
public:
    void SetActiveSync() override {}
    TDatabaseState GetState() override { return dsConnected; }
    std::string GetErrorMessage() override { return {}; }
    std::string GetID() override { return GetObjectClassID(); }
    // Same value as GetID, so two objects of one class share their unique ID; override it where a
    // test must tell them apart.
    std::string GetUniqueID() override { return GetObjectClassID(); }
    TRef<IDatabaseSearchHandler> SearchItems(const std::string&, const TRef<IPlaylist>&) override {
        throw Exception("not implemented");
    }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) override {
        throw Exception("No item " + iID);
    }
    void SavePlaylistItem(const TRef<IPlaylistItem>&) override { throw Exception("not implemented"); }
    TRef<IPlaylist> GetPlaylist(TDateTime, int) override {
        return GetInstance()->GetFactory()->CreatePlaylist();
    }
    // Goes through the virtual GetPlaylist, so overriding that one changes this call and
    // GetNextPlaylist too, but not GetPlaylistByID.
    TRef<IPlaylist> GetCurrentPlaylist(int iCategory) override { return GetPlaylist(Now(), iCategory); }
    TRef<IPlaylist> GetNextPlaylist(int iCategory) override {
        // Times count in days, so 1.0 / 24 is one hour: asked at 10:30, it requests the playlist
        // for 11:30.
        return GetPlaylist(Now() + 1.0 / 24, iCategory);
    }
    TRef<IPlaylist> GetPlaylistByID(const std::string&) override {
        return GetInstance()->GetFactory()->CreatePlaylist();
    }
    void ExecuteSQL(const std::string&) override { throw Exception("not implemented"); }
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    void FillDatabaseTree(const TRef<IDatabaseTree>&, uint32_t, const TDatabaseNodeData&) override {}
    std::string GetCustomCaption() override { return {}; }
    // An unknown item is a null result here, whereas CreatePlaylistItem throws for one.
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }
    TRef<IStrings> GetPlaylistCategories() override {
        TRef<IStrings> list = TStringsAdapter::CreateEmpty();
        list->AddObject("Master Playlist", 3600);
        return list;
    }
    void SetCustomCaption(const std::string&) override {}

protected:
    explicit TFakeDatabaseBase(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}
};

} // namespace korvandi::test
