// The database client's reading of a server's answers: a loopback server
// answers every request with the input, and the client makes of it an item,
// an hour playlist, a search result and the nodes of every kind of browse
// node. Hostile, huge or wrong documents end as the client's error or as an
// empty result, never a crash.

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/object/factory.h"
#include "database/net/database_net_library.h"
#include "database/net/db_client_database.h"
#include "fuzz_database.h"
#include "support/loopback_http.h"
#include "support/noting_tree.h"

using namespace korvandi;

namespace {

std::mutex gAnswerLock;
std::string gAnswer;

struct TRun {
    httplib::Server Server;
    std::thread Thread;
    TRef<IInstanceData> Instance;
    TRef<TDBClientDatabase> Client;
};

TRun& Run() {
    static TRun* run = [] {
        RegisterDatabaseNetLibrary();
        TRun* made = new TRun;
        made->Server.Get(".*", [](const httplib::Request&, httplib::Response& oResponse) {
            std::lock_guard lock(gAnswerLock);
            oResponse.set_content(gAnswer, "application/xml");
        });
        const int port = test::ListenOnLoopback(made->Server, made->Thread);
        made->Instance = TRef<IInstanceData>(MakeRef<test::TDatabaseListInstance>().Detach());
        made->Client = CreateObject<TDBClientDatabase>(made->Instance);
        made->Client->SetHost("127.0.0.1");
        made->Client->SetPort(static_cast<uint16_t>(port));
        made->Client->SetUser("fuzz");
        made->Client->SetPassword("12345678");
        made->Client->SetDatabaseID("00112233445566778899AABBCCDDEEFF");
        made->Client->SetActiveSync();
        return made;
    }();
    return *run;
}

template <class F> void Try(F&& iCall) {
    try {
        iCall();
    } catch (const std::exception&) {
        // The client's error, or the factory's for a document that is no item.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    TRun& run = Run();
    {
        std::lock_guard lock(gAnswerLock);
        gAnswer.assign(reinterpret_cast<const char*>(iData), iSize);
    }
    IDatabase& client = *run.Client;
    Try([&] { client.CreatePlaylistItem("1"); });
    Try([&] { client.GetPlaylist(46368.5, 0); });
    Try([&] { client.SearchItems("x", run.Instance->GetFactory()->CreatePlaylist()); });
    for (const TDatabaseTreeNodeType type :
         {ntFolderRoot, ntFolder, ntArtistRoot, ntArtist, ntType, ntAttributeRoot, ntAttribute, ntAttributeValue}) {
        TRef<test::TNotingTree> tree = MakeRef<test::TNotingTree>();
        TDatabaseNodeData parent;
        parent.NodeType = type;
        parent.Caption = "c";
        parent.Data = "1";
        Try([&] { client.FillDatabaseTree(TRef<IDatabaseTree>(tree), 1, parent); });
    }
    return 0;
}
