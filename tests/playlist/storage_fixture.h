#pragma once

// A bench for the playlist filters: an instance with a configuration store,
// a database list, the system's item kinds and filters, and the test
// container kinds (support/test_containers.h).

#include <gtest/gtest.h>

#include <map>

#include "core/config/ini_file_configuration.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/database_list.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/playlist.h"
#include "support/fake_database.h"
#include "support/idle.h"
#include "support/null_instance.h"
#include "support/temp_folder.h"
#include "support/test_containers.h"

namespace korvandi::test {

// A database with a unique id that makes dummy items titled after the id
// asked for, and fails for the id "missing".
class TTestDatabase final : public TFakeDatabaseBase {
public:
    static const TClassInfo ClassInfo;
    explicit TTestDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetUniqueID() override { return id; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) override;
    std::string id;
};
inline const TClassInfo TTestDatabase::ClassInfo = TClassInfo::Of<TTestDatabase>("TTestDatabase");
inline TRef<IPlaylistItem> TTestDatabase::CreatePlaylistItem(const std::string& iID) {
    if (iID == "missing") throw Exception("No item " + iID);
    auto item = CreateObject<TDummyPlaylistItem>(GetInstance());
    item->SetTitle(id + ":" + iID);
    return item;
}

class TStorageInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IDatabaseList> GetDatabases() override { return databases; }
    TRef<IDatabaseList> databases;

private:
    TTempFolder fConfigFolder;
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
    TRef<IConfiguration> fConfig = MakeRef<TIniFileConfiguration>(fConfigFolder.Path());
};

class StorageFixture : public testing::Test {
protected:
    StorageFixture() {
        IFactory& factory = *fInstance->GetFactory();
        RegisterPlaylistItemClasses(factory);
        RegisterFilePlaylistItemClass(factory);
        RegisterPlaylistFilters(factory);
    }
    ~StorageFixture() override {
        if (fInstance->databases) fInstance->databases->Clear();
        fInstance->databases.Reset();
        // Objects let go of on the dispatcher's thread let go of the instance there.
        RunUntilIdle();
    }

    void AddDatabase(const std::string& iID) {
        if (!fInstance->databases) fInstance->databases = CreateObject<TDatabaseList>(fInstance);
        TRef<TTestDatabase> database = CreateObject<TTestDatabase>(fInstance);
        database->id = iID;
        fInstance->databases->Add(TRef<IInterface>(static_cast<IDatabase*>(database.Get())));
    }

    TRef<IPlaylist> NewList() { return fInstance->GetFactory()->CreatePlaylist(); }
    TRef<IPlaylist> Load(const std::string& iPath) {
        TRef<IPlaylist> list = NewList();
        list->LoadFromFile(iPath);
        RunUntilIdle();
        return list;
    }

    TRef<TStorageInstance> fInstance = MakeRef<TStorageInstance>();
    TTempFolder fFolder;
};

} // namespace korvandi::test
