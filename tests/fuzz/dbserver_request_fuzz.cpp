// The database server's handling of a request, without the network: the
// method, path, Authorization header and parameters come from the input, one
// per line; an Authorization line "sign" is replaced by a valid signature of
// the path, so the routes behind the check are reached too. The routes run on
// a real music database file with a folder, items and an hour playlist.
// Every request gets an answer, never a crash: 200, 401, 404 or 500.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/value_conversions.h"
#include "database/net/database_net_library.h"
#include "database/net/db_server.h"
#include "fuzz_database.h"

using namespace korvandi;

namespace {

constexpr const char* kUser = "fuzz";
constexpr const char* kPassword = "12345678";

TDBServer& Server() {
    static TDBServer* server = [] {
        RegisterDatabaseNetLibrary();
        test::TDatabaseListInstance* instance = MakeRef<test::TDatabaseListInstance>().Detach();
        const TRef<IInstanceData> self(instance);
        instance->Databases = CreateObject<TDatabaseList>(self);
        TRef<TKorvandiDBLite> database = CreateObject<TKorvandiDBLite>(self);
        test::CreateMusicDatabaseFile(test::RunFolder() + "served.db");
        database->SetFilename(test::RunFolder() + "served.db");
        database->SetDatabaseID(test::kMusicDatabaseID);
        instance->Databases->Add(TRef<IInterface>(static_cast<IDatabase*>(database.Get())));
        database->SetActiveSync();
        TRef<ISQLStatement> statement = database->GetConnection()->CreateStatement();
        for (const char* sql :
             {"INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/')",
              "INSERT INTO folders (idx, name, parent) VALUES (1, 'Rock', NULL), (2, 'Classic', 1)",
              "INSERT INTO items (idx, title, artists, xmltype, type, duration) VALUES "
              "(1, 'Song', 'A/B', 'File', 'Music', 180.5), (2, 'Radio', '', 'Stream', 'Unknown', 0), "
              "(3, 'Box', '', 'Container', 'Container', 0)",
              "INSERT INTO item_containercontent (item, pos, subitem) VALUES (3, 0, 1)",
              "INSERT INTO item_filenames (item, storage, filename) VALUES (1, 1, 'song.mp3')",
              "INSERT INTO item_folders (item, folder) VALUES (1, 1)",
              "INSERT INTO item_artists (item, artist) VALUES (1, 'A/B')",
              "INSERT INTO item_attributes (item, name, value) VALUES (1, 'Mood', 'calm')",
              "INSERT INTO playlist (station, category, slot, pos, item) VALUES "
              "(1, 0, '2026-12-12 10:00:00.000', 0, 1), (1, 0, '2026-12-12 10:00:00.000', 1, 3)"}) {
            try {
                statement->Execute(sql);
            } catch (const std::exception&) {
                // A column this schema names otherwise: that row is left out.
            }
        }
        database->UpdateStorages();
        database.Detach();
        TDBServer* made = CreateObject<TDBServer>(self).Detach();
        TRef<TDBServerClient> account = CreateObject<TDBServerClient>(self);
        account->SetUser(kUser);
        account->SetPassword(kPassword);
        made->GetClients()->Add(TRef<IInterface>(static_cast<IDBServerClient*>(account.Get())));
        return made;
    }();
    return *server;
}

std::string_view NextLine(std::string_view& ioRest) {
    const size_t end = ioRest.find('\n');
    const std::string_view line = ioRest.substr(0, end);
    ioRest = end == std::string_view::npos ? std::string_view() : ioRest.substr(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    std::string_view rest(reinterpret_cast<const char*>(iData), iSize);
    THTTPRequest request;
    request.Method = NextLine(rest);
    request.Path = NextLine(rest);
    const std::string_view authorization = NextLine(rest);
    request.Authorization = authorization == "sign"
                                ? "Basic " + EncodeBase64(std::string(kUser) + ":" +
                                                              DBServerSignature(kPassword, request.Path))
                                : std::string(authorization);
    for (std::string_view line = NextLine(rest); !line.empty() || !rest.empty(); line = NextLine(rest)) {
        const size_t equals = line.find('=');
        request.Parameters.emplace_back(line.substr(0, equals),
                                        equals == std::string_view::npos ? "" : line.substr(equals + 1));
    }
    request.Address = "127.0.0.1";
    const THTTPAnswer answer = Server().HandleRequest(request);
    if (answer.Status != 200 && answer.Status != 401 && answer.Status != 404 && answer.Status != 500)
        test::Fail("unexpected status " + std::to_string(answer.Status), request.Path);
    return 0;
}
