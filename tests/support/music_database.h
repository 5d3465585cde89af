#pragma once

// A music database on a real SQLite file for tests that need the database
// behind an action or a view: the file made from the compiled-in schema, a
// local connection to it, and hour playlists stored through that connection.

#include <string>
#include <vector>

#include "core/object/factory.h"
#include "database/database_resources.h"
#include "database/korvandi_db_lite.h"
#include "database/sql_connection.h"
#include "playlist/items/command_playlist_item.h"

namespace korvandi::test {

inline constexpr const char* kMusicDatabaseID = "00112233445566778899AABBCCDDEEFF";

// A database file of the current schema with its id.
inline void CreateMusicDatabaseFile(const std::string& iFile) {
    TRef<ISQLConnection> connection = SQLConnect("zdbc:sqlite-3:" + iFile);
    TRef<ISQLStatement> statement = connection->CreateStatement();
    statement->Execute(std::string(*FindDatabaseResource(kSchemaLiteResource)));
    statement->Execute("INSERT INTO config (name, value) VALUES ('schemaversion', '18')");
    statement->Execute(std::string("INSERT INTO config (name, value) VALUES ('dbid', '") + kMusicDatabaseID +
                       "')");
}

// A connected local connection to a new file.
inline TRef<TKorvandiDBLite> ConnectMusicDatabase(const TRef<IInstanceData>& iInstance,
                                                  const std::string& iFile) {
    CreateMusicDatabaseFile(iFile);
    TRef<TKorvandiDBLite> database = CreateObject<TKorvandiDBLite>(iInstance);
    database->SetFilename(iFile);
    database->SetDatabaseID(kMusicDatabaseID);
    database->SetActiveSync();
    return database;
}

// Stores an hour playlist of dummy items with the titles given.
inline void StoreHour(IKorvandiDB& iDatabase, const TRef<IInstanceData>& iInstance, TDateTime iSlot,
                      int iCategory, const std::vector<std::string>& iTitles) {
    TRef<IPlaylist> list = iInstance->GetFactory()->CreatePlaylist();
    for (const std::string& title : iTitles) {
        TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(iInstance);
        item->SetTitle(title);
        list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
    }
    iDatabase.SavePlaylist(iSlot, iCategory, list);
}

} // namespace korvandi::test
