#pragma once

// The music database of a fuzz run: a real database file in the run's folder,
// with the playlist item and cue point classes registered, connected once.

#include <initializer_list>
#include <string>

#include "core/instance/database_list.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "database/korvandi_db_lite.h"
#include "fuzz_support.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/playlist_item_classes.h"
#include "support/music_database.h"
#include "support/null_instance.h"

namespace korvandi::test {

// The connection of the run, made on the first call, which runs iFill (SQL
// statements) on the new file before the storages are read.
inline TKorvandiDBLite& FuzzDatabase(std::initializer_list<const char*> iFill) {
    static TKorvandiDBLite* database = [&] {
        TFakeInstance& instance = OneInstance([](TFakeInstance& iInstance) {
            RegisterPlaylistItemClasses(*iInstance.GetFactory());
            RegisterCueDataItemClasses(*iInstance.GetFactory());
        });
        TRef<TKorvandiDBLite> made = ConnectMusicDatabase(TRef<IInstanceData>(&instance), RunFolder() + "music.db");
        TRef<ISQLStatement> statement = made->GetConnection()->CreateStatement();
        for (const char* sql : iFill)
            statement->Execute(sql);
        made->UpdateStorages();
        return made.Detach();
    }();
    return *database;
}

// An instance with a dispatcher, a factory with the item classes, and a
// database list, for the database server and client of a run.
class TDatabaseListInstance final : public TNullInstanceData {
public:
    TDatabaseListInstance() {
        RegisterPlaylistItemClasses(fFactory);
        RegisterCueDataItemClasses(fFactory);
    }
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IDatabaseList> GetDatabases() override { return Databases; }
    TRef<IDatabaseList> Databases;

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

} // namespace korvandi::test
