// The database server and its client end to end on loopback: signed
// requests and what is refused, the authorization request turned into an
// account, the client's browse tree, items, hour playlists and searches, a
// file played through its signed URL, and servers that stop, stall or drop
// the line.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <thread>

#include "core/base/http_client_settings.h"
#include "core/object/base_list.h"
#include "database/net/db_client_database.h"
#include "db_net_fixture.h"
#include "support/loopback_http.h"
#include "support/noting_tree.h"
#include "support/raw_http_client.h"
#include "support/sanitizer_time.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class DBServerTest : public DBNetFixture {
protected:
    DBServerTest() { StartServer(); }
};

TEST_F(DBServerTest, OnlyARequestSignedForItsPathByAnEnabledAccountIsServed) {
    httplib::Client anonymous("127.0.0.1", fPort);
    httplib::Result unsigned_ = anonymous.Get("/database/list");
    ASSERT_TRUE(unsigned_);
    EXPECT_EQ(unsigned_->status, 401);
    EXPECT_EQ(unsigned_->get_header_value("WWW-Authenticate"),
              fmt::format("Basic realm=\"{} at port {}\"", fInstance->GetProductName(), fPort));
    EXPECT_EQ(Get("/database/list")->status, 200);
    // Signed for another path, with another password, by an unknown user.
    EXPECT_EQ(Get("/database/attributes", "/database/artists")->status, 401);
    EXPECT_EQ(Get("/database/list", "", "87654321")->status, 401);
    EXPECT_EQ(Get("/database/list", "", kClientPassword, "Studio2")->status, 401);
    // A second account of the same name is never looked at.
    TRef<TDBServerClient> second = CreateObject<TDBServerClient>(fInstance);
    second->SetUser(kClientUser);
    second->SetPassword("55555555");
    fServer->GetClients()->Add(TRef<IInterface>(static_cast<IDBServerClient*>(second.Get())));
    EXPECT_EQ(Get("/database/list", "", "55555555")->status, 401);
    // A disabled account is refused.
    TRef<IConfigObject> first = Supports<IConfigObject>(fServer->GetClients()->GetListItem(0));
    first->SetEnabled(false);
    EXPECT_EQ(Get("/database/list")->status, 401);
    first->SetEnabled(true);
    EXPECT_EQ(Get("/database/list")->status, 200);
    // The request lines of signed requests are logged.
    RunUntilIdle();
    EXPECT_TRUE(Logged("127.0.0.1 (studio2): /database/list"));
}

TEST_F(DBServerTest, AnAuthorizationRequestBecomesAnAccountWhoseSignaturesPass) {
    httplib::Client anonymous("127.0.0.1", fPort);
    httplib::Result first = anonymous.Get("/authrequest?User=bob");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "ok");
    RunUntilIdle();
    ProcessMainThreadMessages();
    EXPECT_EQ(fServer->GetPendingRequest().User, "bob");
    EXPECT_TRUE(Logged("New authorization request from bob ()"));
    // A later request replaces it; the client sends its fields as a form.
    SendDBServerAuthorizationRequest("127.0.0.1", std::to_string(fPort), "carol & co", "Studio B", "");
    RunUntilIdle();
    ProcessMainThreadMessages();
    EXPECT_EQ(fServer->GetPendingRequest().User, "carol & co");
    EXPECT_EQ(fServer->GetPendingRequest().Name, "Studio B");
    TRef<IDBServerClient> account = fServer->AcceptPendingRequest();
    ASSERT_TRUE(account);
    EXPECT_EQ(fServer->GetPendingRequest().User, "");
    EXPECT_EQ(account->GetUser(), "carol & co");
    EXPECT_EQ(account->GetDescription(), "Studio B");
    EXPECT_EQ(account->GetCaption(), "carol & co (Studio B)");
    EXPECT_EQ(account->GetPassword().size(), 8u);
    EXPECT_GE(std::stoi(account->GetPassword()), 10000000);
    EXPECT_EQ(Get("/database/list", "", account->GetPassword(), "carol & co")->status, 200);
    EXPECT_THROW(SendDBServerAuthorizationRequest("127.0.0.1", std::to_string(fPort), "", "x", ""), EMessage);
    // The accounts and the choice of connections are written when the server stops.
    fServer->Stop();
    TRef<IConfiguration> config = fInstance->GetConfig();
    EXPECT_EQ(config->ReadString(kDBServerCategory, "Client1", kDBServerUserKey, ""), "carol & co");
    EXPECT_EQ(config->ReadPassword(kDBServerCategory, "Client1", kDBServerPasswordKey, ""), account->GetPassword());
    EXPECT_TRUE(config->ReadOnOff(kDBServerCategory, kEnabledConnectionsSection, fDatabase->GetUniqueID(), false));
}

// Guessing signatures: the first failure of a burst is logged, and once more
// when the address's signed requests begin to wait their turn; no request is
// logged before its signature passed, and requests without credentials are
// neither logged nor slowed.
TEST_F(DBServerTest, ForgedSignaturesAreThrottledPerAddressAndLoggedOncePerBurst) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kRESTFreeLoginFailures + 2; ++i)
        EXPECT_EQ(Get("/database/list", "", "00000000")->status, 401);
    // The seventh waited a second for its turn.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    httplib::Client anonymous("127.0.0.1", fPort);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(anonymous.Get("/database/list")->status, 401);
    RunUntilIdle();
    std::vector<std::string> lines;
    for (const std::string& line : fLog.Items())
        if (line.find("127.0.0.1") != std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "KorvandiDB Internet Server: failed login of \"studio2\" from 127.0.0.1",
                         fmt::sprintf(kDBServerLoginsThrottled, kRESTFreeLoginFailures, "127.0.0.1"),
                     }));
}

// An authorization request needs no credentials, so it has the bounds of a
// request before login: its body must come whole within the head's time,
// and an address that sends many waits its turn for each further one.
TEST_F(DBServerTest, AuthorizationRequestsAreBoundedInTimeAndPerAddress) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(fPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string head = "POST /authrequest HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n\r\nUser=";
    ASSERT_EQ(send(socket, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    // A byte every 200 ms keeps each read alive; the whole body's time runs out.
    const auto started = std::chrono::steady_clock::now();
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - started < ScaledLimit(std::chrono::seconds(20))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        closed = send(socket, "a", 1, MSG_NOSIGNAL) != 1;
    }
    const auto held = std::chrono::steady_clock::now() - started;
    close(socket);
    EXPECT_TRUE(closed);
    EXPECT_LT(held, ScaledLimit(std::chrono::seconds(8)));

    // The trickled one counted; the free ones go at once, then each waits.
    httplib::Client anonymous("127.0.0.1", fPort);
    const auto burst = std::chrono::steady_clock::now();
    for (int i = 0; i < kRESTFreeLoginFailures + 1; ++i)
        EXPECT_EQ(anonymous.Get("/authrequest?User=u" + std::to_string(i))->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - burst, std::chrono::seconds(1));
}

class DBClientTest : public DBNetFixture {
protected:
    DBClientTest() {
        FillLibrary();
        StartServer();
        fClient = CreateObject<TDBClientDatabase>(fInstance);
        fClient->SetHost("127.0.0.1");
        fClient->SetPort(fPort);
        fClient->SetUser(kClientUser);
        fClient->SetPassword(kClientPassword);
        fClient->SetActiveSync();
    }
    ~DBClientTest() override {
        fClient->SetActive(false);
        fClient.Reset();
    }
    std::vector<std::string> Fill(TDatabaseTreeNodeType iType, const std::string& iCaption,
                                  const std::string& iData) {
        TRef<TNotingTree> tree = MakeRef<TNotingTree>();
        TDatabaseNodeData parent;
        parent.NodeType = iType;
        parent.Caption = iCaption;
        parent.Data = iData;
        fClient->FillDatabaseTree(TRef<IDatabaseTree>(tree), 1, parent);
        return tree->Nodes;
    }
    static std::vector<std::string> Titles(const TRef<IPlaylist>& iList) {
        std::vector<std::string> titles;
        for (int i = 0; i < iList->GetCount(); ++i)
            titles.push_back(iList->GetItem(i)->GetTitle());
        return titles;
    }
    // The message of the failure of iCall, "" when it does not fail.
    template <class F> static std::string Failure(F&& iCall) {
        try {
            iCall();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    TRef<TDBClientDatabase> fClient;
};

using Texts = std::vector<std::string>;

TEST_F(DBClientTest, TheBrowseTreeIsFilledFromTheServer) {
    EXPECT_EQ(Fill(ntRoot, "", ""), (Texts{"5:Folders||0+", "6:Artists||0+", "11:Types||0+", "8:Attributes||0+"}));
    EXPECT_EQ(Fill(ntFolderRoot, "Folders", ""), (Texts{"7:Rock|1|0+", "7:Unsorted|0|0+"}));
    EXPECT_EQ(Fill(ntFolder, "Rock", "1"), (Texts{"7:Classic|2|0+", "1:Song One - Alpha|1|180"}));
    EXPECT_EQ(Fill(ntFolder, "Unsorted", "0"), (Texts{"1:Another - AC/DC|2|180", "1:Radio - |3|180"}));
    EXPECT_EQ(Fill(ntArtistRoot, "Artists", ""), (Texts{"131:AC/DC||0+", "131:Alpha||0+"}));
    // Under an artist the title alone.
    EXPECT_EQ(Fill(ntArtist, "AC/DC", ""), (Texts{"1:Another|2|180"}));
    EXPECT_EQ(Fill(ntAttributeRoot, "Attributes", ""), (Texts{"9:Mood||0+"}));
    EXPECT_EQ(Fill(ntAttribute, "Mood", ""), (Texts{"10:calm|Mood|0+"}));
    EXPECT_EQ(Fill(ntAttributeValue, "calm", "Mood"), (Texts{"1:Song One - Alpha|1|180"}));
    EXPECT_EQ(Fill(ntType, "Jingle", "Jingle"), (Texts{"1:Another - AC/DC|2|180"}));
    EXPECT_EQ(Fill(ntText, "", ""), Texts{});
    // The types need no server.
    fServer->Stop();
    const Texts types = Fill(ntTypeRoot, "Types", "");
    ASSERT_EQ(types.size(), 28u);
    EXPECT_EQ(types[0], "12:Music|Music|0+");
}

TEST_F(DBClientTest, AnItemPlaysThroughItsSignedURLWithItsBytesIntact) {
    TRef<IPlaylistItem> item = fClient->CreatePlaylistItem("1");
    EXPECT_EQ(item->GetTitle(), "Song One");
    EXPECT_EQ(item->GetDatabase(), fClient->GetUniqueID());
    EXPECT_EQ(item->GetDatabaseID(), "1");
    const std::string url = Supports<IFilePlaylistItem>(item)->GetFilename();
    EXPECT_EQ(url, fmt::format("http://studio2:{}@127.0.0.1:{}/database/file/1",
                               DBServerSignature(kClientPassword, "/database/file/1"), fPort));
    TIdHTTPEx http;
    EXPECT_TRUE(http.Get(url) == fAudio);
    // Each path has its own signature.
    const std::string other = Supports<IFilePlaylistItem>(fClient->CreatePlaylistItem("2"))->GetFilename();
    EXPECT_EQ(other, fmt::format("http://studio2:{}@127.0.0.1:{}/database/file/2",
                                 DBServerSignature(kClientPassword, "/database/file/2"), fPort));
    // With the database id, references of any id are resolved against it.
    fClient->SetDatabaseID(kTestDatabaseID);
    EXPECT_EQ(Supports<IFilePlaylistItem>(fClient->CreatePlaylistItem("1"))->GetFilename(),
              fClient->RequestURL("/file/1"));
    EXPECT_TRUE(http.Get(fClient->RequestURL("/file/1")) == fAudio);
    EXPECT_EQ(fClient->GetUniqueID(), fmt::format("DBClient:127.0.0.1:{}:{}", fPort, kTestDatabaseID));
}

TEST_F(DBClientTest, HourPlaylistsComeForTheMasterCategoryOnly) {
    EXPECT_EQ(Titles(fClient->GetPlaylist(kHour + 0.5 / 24, 0)), (Texts{"Song One", "Another"}));
    // Category 1 has its own hour on the server, which the route cannot give:
    // it stays empty rather than showing the master playlist.
    EXPECT_EQ(Titles(fClient->GetPlaylist(kHour, 1)), Texts{});
    RunUntilIdle();
    EXPECT_TRUE(Logged(fmt::sprintf(kDBClientMasterOnly, fClient->GetCaption(), 1)));
    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    TRef<IDatabaseSearchHandler> search = fClient->SearchItems("Song One", found);
    EXPECT_FALSE(search->IsActive());
    ASSERT_EQ(Titles(found), Texts{"Song One"});
    EXPECT_EQ(Supports<IFilePlaylistItem>(found->GetItem(0))->GetFilename(), fClient->RequestURL("/file/1"));
}

// Connections of the station's own address that send part of a head and no
// more fill the address's share; each the server closes comes back at once.
// The station's signed requests are served all the same.
TEST_F(DBClientTest, IdleConnectionsOfItsAddressKeepNoneOfTheStationsRequestsOut) {
    TIdleClients idle(fPort, kHTTPMaxConnectionsPerAddress, "GET /database/list HTTP/1.1\r\n");
    const Texts rock{"7:Classic|2|0+", "1:Song One - Alpha|1|180"};
    int served = 0;
    std::string failure;
    for (int i = 0; i < 120; ++i) {
        Texts rows;
        const std::string failed = Failure([&] { rows = Fill(ntFolder, "Rock", "1"); });
        if (failed.empty() && rows == rock) ++served;
        if (!failed.empty()) failure = failed;
    }
    EXPECT_EQ(served, 120) << failure;
}

TEST_F(DBClientTest, RequestPathsAreSignedUnencodedAndSentEncoded) {
    const struct {
        std::string Path;
        std::string Sent;
    } kCases[] = {
        {"/database/search/a b", "/database/search/a%20b"},
        {"/database/search/100%?#x", "/database/search/100%25%3F%23x"},
        {"/database/search/Caf\xC3\xA9", "/database/search/Caf%C3%A9"},
        {"/database/search/a\tb\x7F", "/database/search/a%09b%7F"},
        {"/database/artist/AC/DC/items", "/database/artist/AC/DC/items"},
    };
    for (const auto& [path, sent] : kCases)
        EXPECT_EQ(EncodeDBRequestPath(path), sent) << path;
    EXPECT_EQ(fClient->RequestPath("/item/5"), "/database/item/5");
    fClient->SetHost("h");
    fClient->SetPort(9301);
    EXPECT_EQ(fClient->GetUniqueID(), "DBClient:h:9301:");
}

TEST_F(DBClientTest, TextsWithBlanksAndOddCharactersReachTheServerAsTyped) {
    TRef<IPlaylistItem> odd = NewItem("File", "100% sure? #1 caf\xC3\xA9");
    Supports<IFilePlaylistItem>(odd)->SetFilename(fData.Path() + "audio/odd.mp3");
    odd->GetArtists()->Add("Me & You");
    Add(odd);
    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    fClient->SearchItems("100% sure? #1 caf\xC3\xA9", found);
    EXPECT_EQ(Titles(found), Texts{"100% sure? #1 caf\xC3\xA9"});
    EXPECT_EQ(Fill(ntArtist, "Me & You", ""), Texts{"1:100% sure? #1 caf\xC3\xA9|4|180"});
}

TEST_F(DBClientTest, ServersThatRefuseStopStallOrDropFailWithTheClientsMessage) {
    const std::string prefix = "Error loading data from KorvandiDB server: ";
    fClient->SetPassword("wrong");
    EXPECT_EQ(Failure([&] { fClient->CreatePlaylistItem("1"); }).rfind(prefix, 0), 0u);
    fClient->SetPassword(kClientPassword);
    // An answer that is no XML.
    {
        httplib::Server server;
        server.Get(".*", [](const httplib::Request&, httplib::Response& oResponse) {
            oResponse.set_content("<Items><Item", "application/xml");
        });
        std::thread thread;
        fClient->SetPort(static_cast<uint16_t>(ListenOnLoopback(server, thread)));
        const std::string failure = Failure([&] { Fill(ntFolderRoot, "", ""); });
        server.stop();
        thread.join();
        EXPECT_EQ(failure.rfind(prefix + "XML Error", 0), 0u) << failure;
    }
    // A server that sends part of its answer and drops the line.
    {
        httplib::Server server;
        server.Get(".*", [](const httplib::Request&, httplib::Response& oResponse) {
            oResponse.set_content_provider(1000, "application/xml",
                                           [](size_t, size_t, httplib::DataSink& ioSink) {
                                               ioSink.write("<Items>", 7);
                                               return false;
                                           });
        });
        std::thread thread;
        fClient->SetPort(static_cast<uint16_t>(ListenOnLoopback(server, thread)));
        const std::string failure = Failure([&] { fClient->CreatePlaylistItem("1"); });
        server.stop();
        thread.join();
        EXPECT_EQ(failure.rfind(prefix, 0), 0u) << failure;
    }
    // A server that takes the request and never answers: the read time-out ends it.
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 4), 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        fClient->SetPort(ntohs(address.sin_port));
        fClient->SetReadTimeout(300);
        const auto start = std::chrono::steady_clock::now();
        const std::string failure = Failure([&] { fClient->GetPlaylist(kHour, 0); });
        const auto waited = std::chrono::steady_clock::now() - start;
        close(listener);
        EXPECT_EQ(failure.rfind(prefix, 0), 0u) << failure;
        EXPECT_LT(waited, ScaledLimit(std::chrono::seconds(5)));
    }
    // A server that is gone.
    fServer->Stop();
    fClient->SetPort(fPort);
    EXPECT_EQ(Failure([&] { fClient->SearchItems("x", fInstance->GetFactory()->CreatePlaylist()); }).rfind(prefix, 0),
              0u);
    EXPECT_EQ(fClient->GetState(), dsConnected);
}

} // namespace
