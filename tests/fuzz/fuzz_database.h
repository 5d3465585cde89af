#pragma once

// The music database of a fuzz run: a real database file in the run's folder,
// with the playlist item and cue point classes registered, connected once.

#include <initializer_list>
#include <string>

#include "database/korvandi_db_lite.h"
#include "fuzz_support.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/playlist_item_classes.h"
#include "support/music_database.h"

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

} // namespace korvandi::test
