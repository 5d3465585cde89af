// The database server over loopback, with signed requests through libcurl on
// kept connections, on a local music database of 30,000 items in one folder.
// Targets: GET /database/item/N within 5 ms; the folder's item list (30,000
// elements) complete within 300 ms; a signature check within 20 us; 8
// concurrent clients of 1,000 item requests each without an error.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/instance/korvandi_instance.h"
#include "database/korvandi_db_lite.h"
#include "database/net/db_server.h"
#include "support/music_database.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;

// Runs a database server and its clients in one process and measures whole HTTP round trips, plus
// the signature check by itself. All benchmarks share one rig, built on the first call of Bench(),
// which holds the instance, the filled database and the listening server. SignedGet signs the
// path, sends the request and collects the answer through Collect. Each benchmark calls Bench()
// before its timed loop, so that filling the database is not measured.
constexpr int kItems = 30000;
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "12345678";

struct TDBServerBench {
    TDBServerBench() {
        // The configuration folder is made before the instance is created on the same path.
        std::filesystem::create_directory(Folder.Path() + kConfigFolderName);
        Instance = TKorvandiInstance::Create(Folder.Path());
        Database = CreateObject<TKorvandiDBLite>(Instance);
        CreateMusicDatabaseFile(Folder.File("music.db"));
        Database->SetFilename(Folder.File("music.db"));
        Database->SetDatabaseID(kMusicDatabaseID);
        Instance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(Database.Get())));
        Database->SetActiveSync();
        TRef<ISQLStatement> sql = Database->GetConnection()->CreateStatement();
        sql->Execute("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music/')");
        sql->Execute("INSERT INTO folders (idx, name) VALUES (1, 'All')");
        // One transaction around the 90,000 inserts (three per item). Without it SQLite would
        // commit each statement on its own, which is far slower.
        sql->Execute("BEGIN");
        for (int i = 1; i <= kItems; ++i) {
            const std::string id = std::to_string(i);
            sql->Execute("INSERT INTO items (idx, title, artists, xmltype, type, duration) VALUES (" + id +
                         ", 'Title " + id + "', 'Artist " + std::to_string(i % 997) + "', 'File', 'Music', 181.25)");
            sql->Execute("INSERT INTO item_filenames (item, storage, filename) VALUES (" + id + ", 1, 'song" + id +
                         ".mp3')");
            sql->Execute("INSERT INTO item_folders (item, folder) VALUES (" + id + ", 1)");
        }
        sql->Execute("COMMIT");
        // The storage row was inserted after the database became active, so the storages are
        // updated once it is committed.
        Database->UpdateStorages();
        IConfiguration& config = *Instance->GetConfig();
        // The server's settings are written before the server is created: this database is enabled
        // under its unique ID, and one client is entered with the name and password SignedGet
        // uses.
        config.WriteOnOff(kDBServerCategory, kEnabledConnectionsSection, Database->GetUniqueID(), true);
        config.WriteString(kDBServerCategory, "Client0", "Type", "DBServerClient");
        config.WriteString(kDBServerCategory, "Client0", kDBServerUserKey, kUser);
        config.WritePassword(kDBServerCategory, "Client0", kDBServerPasswordKey, kPassword);
        Server = CreateObject<TDBServer>(Instance);
        // Port 0 lets the system pick a free port, so the requests must ask the server for the
        // real one.
        Server->SetListenAddress("127.0.0.1", 0);
        Server->Start();
    }
    // Stops the server while the database and the instance still exist, then releases the
    // database, and the instance last.
    ~TDBServerBench() {
        Server->Stop();
        Server.Reset();
        Database.Reset();
        Instance->Finalize();
        TInstanceData::Release(std::move(Instance));
    }

    TTempFolder Folder;
    TRef<TKorvandiInstance> Instance;
    TRef<TKorvandiDBLite> Database;
    TRef<TDBServer> Server;
};

TDBServerBench& Bench() {
    // Built once, even if several threads make the first call, and kept until the process ends,
    // since nothing deletes it.
    static TDBServerBench* bench = new TDBServerBench;
    return *bench;
}

// libcurl may call this several times for one answer, so it appends. iBody must be the std::string
// set as CURLOPT_WRITEDATA. Returning less than the bytes received would make libcurl abort the
// transfer.
size_t Collect(char* iData, size_t iSize, size_t iCount, void* iBody) {
    static_cast<std::string*>(iBody)->append(iData, iSize * iCount);
    return iSize * iCount;
}

// One signed GET on the handle (kept connection); the status, 0 on a failed transfer.
long SignedGet(CURL* iCurl, const std::string& iPath, std::string& oBody) {
    // Collect only appends, so the text of the previous answer has to go first.
    oBody.clear();
    const std::string url = "http://127.0.0.1:" + std::to_string(Bench().Server->GetListeningPort()) + iPath;
    // The signature takes the password's place in the basic authentication. It covers the path
    // alone, so the path signed must be exactly the one requested.
    const std::string credentials = std::string(kUser) + ":" + DBServerSignature(kPassword, iPath);
    curl_easy_setopt(iCurl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals, which matters when several threads make requests at once.
    curl_easy_setopt(iCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(iCurl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(iCurl, CURLOPT_USERPWD, credentials.c_str());
    curl_easy_setopt(iCurl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(iCurl, CURLOPT_WRITEDATA, &oBody);
    if (curl_easy_perform(iCurl) != CURLE_OK) return 0;
    long code = 0;
    curl_easy_getinfo(iCurl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

void BM_DBServerItem(benchmark::State& state) {
    Bench();
    CURL* curl = curl_easy_init();
    std::string body;
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Walks the items in scattered order without repeating one within the 500 requests: 1,
        // 7920, 15839, 23758, 1677 and so on. The 1 is added because the item numbers start at 1.
        if (SignedGet(curl, "/database/item/" + std::to_string(1 + (n++ * 7919) % kItems), body) != 200)
            state.SkipWithError("item request failed");
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    curl_easy_cleanup(curl);
    std::sort(samples.begin(), samples.end());
    // With 500 samples these are the sorted entries 250 and 495. The fixed iteration count below
    // keeps the sample large enough for both.
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[samples.size() * 99 / 100];
}
BENCHMARK(BM_DBServerItem)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_DBServerFolderList(benchmark::State& state) {
    Bench();
    CURL* curl = curl_easy_init();
    std::string body;
    for (auto _ : state)
        if (SignedGet(curl, "/database/folder/1/items", body) != 200) state.SkipWithError("folder request failed");
    curl_easy_cleanup(curl);
    // The size of the last answer only, as each request clears the body first.
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_DBServerFolderList)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DBServerSignatureCheck(benchmark::State& state) {
    TDBServerClientList& clients = *Bench().Server->GetClients();
    const std::string path = "/database/" + std::string(kMusicDatabaseID) + "/item/12345";
    // Signed once outside the loop, so only the check is timed. No request is sent; the path
    // serves merely as the signed text.
    const std::string signature = DBServerSignature(kPassword, path);
    for (auto _ : state)
        benchmark::DoNotOptimize(clients.Verify(kUser, signature, path));
}
BENCHMARK(BM_DBServerSignatureCheck)->Unit(benchmark::kMicrosecond);

void BM_DBServerConcurrentClients(benchmark::State& state) {
    Bench();
    constexpr int kClients = 8;
    constexpr int kRequests = 1000;
    for (auto _ : state) {
        // Shared by all the client threads, hence atomic.
        std::atomic<int> failures{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                // One handle per thread: a libcurl easy handle must not be used by two threads at
                // once, and each keeps its own connection. The client number is captured by value
                // because the loop changes it while threads start. Client 0 asks for items 1 to
                // 1000, client 7 for 7001 to 8000, so no two clients ask for the same item.
                CURL* curl = curl_easy_init();
                std::string body;
                for (int i = 0; i < kRequests; ++i)
                    if (SignedGet(curl, "/database/item/" + std::to_string(1 + (c * kRequests + i) % kItems), body) !=
                        200)
                        ++failures;
                curl_easy_cleanup(curl);
            });
        // The threads use the counter by reference, so all must be joined before it is read or
        // goes out of scope.
        for (std::thread& client : clients)
            client.join();
        state.counters["failures"] = failures.load();
        if (failures > 0) state.SkipWithError("requests failed");
    }
}
BENCHMARK(BM_DBServerConcurrentClients)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
