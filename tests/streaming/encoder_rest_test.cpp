#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "audio/tools/file_encoder_settings.h"
#include "icecast_server.h"
#include "remote/rest/encoder_rest_plugin.h"
#include "remote/rest/rest_server.h"
#include "remote/rest_fixture.h"
#include "streaming/aircheck_connection.h"
#include "streaming/shoutcast_connection.h"
#include "streaming/streaming_module.h"
#include "streaming_fixture.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

// A connection that is connected at once with a fixed audience and keeps the
// titles it was given.
class TAudienceConnection final : public TBaseEncoderConnection {
public:
    static const TClassInfo ClassInfo;
    explicit TAudienceConnection(const TCreateArgs& iArgs) : TBaseEncoderConnection(iArgs) {}
    // Only records the title and whether it was to go out at once; nothing is sent or delayed. The
    // lock is there because the title may arrive on another thread than the one that reads the
    // list.
    void SetStreamTitle(const std::string& iTitle, bool iImmediately) override {
        std::lock_guard lock(fMutex);
        fTitles.push_back(iTitle + (iImmediately ? " (now)" : " (delayed)"));
    }
    // Returns a copy made under the lock, so the caller can compare it while more titles come in.
    std::vector<std::string> Titles() {
        std::lock_guard lock(fMutex);
        return fTitles;
    }
    // Has to be set before the encoder connects, since DoConnect reports it once.
    int32_t fAudience = 0;

protected:
    // Needs no server: it goes straight to connected and then reports the audience.
    void DoConnect() override {
        SetState(ecsConnected);
        SetListeners(fAudience);
    }

private:
    std::mutex fMutex;
    std::vector<std::string> fTitles;
};
const TClassInfo TAudienceConnection::ClassInfo = TClassInfo::Of<TAudienceConnection>("AudienceConnection")
                                                      .Description("Audience")
                                                      .Queue(TQueueKind::qkDefault);

// The encoder of a real streaming module, with an aircheck first and two
// connections of 5 and 7 listeners, behind a REST server on a loopback port.
class EncoderREST : public StreamingTest {
protected:
    void SetUp() override {
        StartModule();
        // The list must hold the streaming module before the plug-in is registered: an instance
        // without that module gets no plug-in.
        fInstance->fModules = MakeRef<TModuleList>();
        fStreaming = CreateObject<TBassStreamingModule>(Instance());
        fInstance->fModules->Add(TRef<IModule>(fStreaming.Get()));
        fStreaming->Initialize();
        // What the program's assembly runs once its modules are made.
        RegisterEncoderRESTPlugin(*fInstance);
        TRef<IBassStreamingEncoder> encoder = fStreaming->GetEncoder();
        fConnections = encoder->GetConnections();

        // Added first, so the aircheck is connection 0 in the routes and the two streams are 1 and
        // 2.
        fAircheck = CreateObject<TAircheckEncoderConnection>(Instance());
        fAircheck->SetDirectory(fFolder.Path() + "air");
        fAircheck->SetFilenameFormat("Air");
        fAircheck->GetEncoderSettings()->SetAudioFormat(effWAV32);
        fConnections->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(fAircheck.Get())));
        for (int32_t audience : {5, 7}) {
            TRef<TAudienceConnection> connection = CreateObject<TAudienceConnection>(Instance());
            connection->fAudience = audience;
            connection->SetCustomCaption("Stream " + std::to_string(audience));
            fConnections->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
            fStreams.push_back(connection);
        }
        RunUntilIdle();

        fRemote = CreateObject<TRESTRemote>(Instance());
        fRemote->SetBindAddress("127.0.0.1");
        // Port 0 lets the system choose a free port. The real number is known only once the server
        // is active, so URLs are built from GetListeningPort.
        fRemote->SetPort(0);
        fRemote->SetAnonymousAccess(true);
        fRemote->SetActive(true);
        ASSERT_NE(fRemote->GetListeningPort(), 0);
        ASSERT_GE(fRemote->GetEnabledPlugins()->IndexOf("Encoder"), 0);
    }
    // The server stops first, so that no request can reach the encoder while it is taken apart.
    // The references to connections go next, then the module is finalized, and its own reference
    // is released last.
    void TearDown() override {
        fRemote->SetActive(false);
        fRemote.Reset();
        fStreams.clear();
        fAircheck.Reset();
        fConnections.Reset();
        RunUntilIdle();
        fStreaming->Finalize();
        fInstance->fModules = nullptr;
        fStreaming.Reset();
    }
    // Lets the threads come to rest after the reply, so that a test's next step starts from a
    // settled state.
    THttpReply Get(const std::string& iPath) {
        THttpReply reply = HttpRequest("GET", URL(iPath));
        RunUntilIdle();
        return reply;
    }
    std::string URL(const std::string& iPath) {
        return "http://127.0.0.1:" + std::to_string(fRemote->GetListeningPort()) + iPath;
    }
    void Connect() {
        fStreaming->GetEncoder()->Connect(true);
        RunUntilIdle();
    }

    TRef<TBassStreamingModule> fStreaming;
    TRef<IEncoderConnectionList> fConnections;
    TRef<TAircheckEncoderConnection> fAircheck;
    // The index here is one less than the number in the routes: fStreams[1] is connection 2.
    std::vector<TRef<TAudienceConnection>> fStreams;
    TRef<TRESTRemote> fRemote;
};

TEST_F(EncoderREST, ConnectedEncoderSumsTheListenersAndSummarisesEachConnection) {
    Connect();
    EXPECT_EQ(Get("/encoder/connected").Body, "1");
    const THttpReply listeners = Get("/encoder/listeners");
    // 0 for the aircheck, 5 and 7 for the streams.
    EXPECT_EQ(listeners.Body, "12");
    // Only the media type is compared, as parameters such as a character set may follow it.
    EXPECT_EQ(listeners.Headers.at("Content-Type").substr(0, 10), "text/plain");

    const THttpReply summary = Get("/encoder/summary");
    EXPECT_EQ(summary.Status, 200);
    EXPECT_EQ(summary.Headers.at("Content-Type").substr(0, 16), "application/json");
    const nlohmann::ordered_json expected =
        nlohmann::ordered_json::parse(R"({
        "Connections": [
            {"Name": ")" + fAircheck->GetCaption() +
                                      R"(", "Enabled": true, "Connected": true, "Listeners": 0},
            {"Name": "Stream 5", "Enabled": true, "Connected": true, "Listeners": 5},
            {"Name": "Stream 7", "Enabled": true, "Connected": true, "Listeners": 7}],
        "Connected": true, "Listeners": 12})");
    EXPECT_EQ(nlohmann::ordered_json::parse(summary.Body), expected);
    // The aircheck recording counts as connected without listeners.
    EXPECT_EQ(nlohmann::ordered_json::parse(Get("/encoder/connection/0/summary").Body),
              expected["Connections"][0]);
}

TEST_F(EncoderREST, ConnectionRoutesAnswerPerNumberAndMatchOnlyAtTheStart) {
    // Disabled before connecting, so the encoder passes over it: it stays unconnected and reports
    // 0 listeners in place of its 7.
    fStreams[1]->SetEnabled(false);
    Connect();
    const std::pair<const char*, const char*> cases[] = {
        {"/encoder/connection/1/name", "Stream 5"},
        {"/encoder/connection/1/enabled", "1"},
        {"/encoder/connection/1/connected", "1"},
        {"/encoder/connection/1/listeners", "5"},
        {"/encoder/connection/2/enabled", "0"},
        {"/encoder/connection/2/connected", "0"},
        {"/encoder/connection/2/listeners", "0"},
        // A suffix after the last word still matches.
        {"/encoder/connection/1/listeners/more", "5"},
        {"/encoder/connection/1/names", "Stream 5"},
    };
    for (const auto& [path, body] : cases) {
        const THttpReply reply = Get(path);
        EXPECT_EQ(reply.Status, 200) << path;
        EXPECT_EQ(reply.Body, body) << path;
    }
    // Paths that match no route go on to the server's "not found".
    for (const char* path : {"/encoder/connection/1/volume", "/encoder/connection/x/name",
                             "/xencoder/summary", "/encoder/connection//name"})
        EXPECT_EQ(Get(path).Status, 404) << path;
}

TEST_F(EncoderREST, NumbersPastTheListEndInTheServersError) {
    for (const char* path :
         {"/encoder/connection/3/name", "/encoder/connection/99999999999999999999/summary"}) {
        const THttpReply reply = Get(path);
        EXPECT_EQ(reply.Status, 500) << path;
        // The list's own error text comes through in the body of the reply.
        EXPECT_NE(reply.Body.find("List index out of bounds"), std::string::npos) << reply.Body;
    }
}

TEST_F(EncoderREST, DisconnectedEncoderShowsNothingConnected) {
    Connect();
    fStreaming->GetEncoder()->Disconnect();
    RunUntilIdle();
    EXPECT_EQ(Get("/encoder/connected").Body, "0");
    EXPECT_EQ(Get("/encoder/listeners").Body, "0");
    const nlohmann::ordered_json summary = nlohmann::ordered_json::parse(Get("/encoder/summary").Body);
    EXPECT_EQ(summary["Connected"], false);
    EXPECT_EQ(summary["Listeners"], 0);
    // Disconnected connections stay in the summary; only their values change.
    ASSERT_EQ(summary["Connections"].size(), 3u);
    for (const auto& connection : summary["Connections"]) {
        EXPECT_EQ(connection["Connected"], false);
        EXPECT_EQ(connection["Listeners"], 0);
    }
}

TEST_F(EncoderREST, StreamTitleGoesToEveryConnectionAndAnswersOkEvenWhenNoneIsConnected) {
    // The longest title a form body carries to the server.
    const std::string huge(8000, 'x');
    // Only the value "1" means at once: a missing field, "0" and even "true" all give a delayed
    // title. The %20 in the first body arrives as a space.
    for (const auto& [body, title] : std::vector<std::pair<std::string, std::string>>{
             {"title=Artist%20-%20Song&immediately=1", "Artist - Song (now)"},
             {"title=Later&immediately=0", "Later (delayed)"},
             {"title=Missing", "Missing (delayed)"},
             {"title=Yes&immediately=true", "Yes (delayed)"},
             {"title=" + huge + "&immediately=1", huge + " (now)"}}) {
        const THttpReply reply = HttpRequest("POST", URL("/encoder/streamtitle"), body,
                                             {"Content-Type: application/x-www-form-urlencoded"});
        RunUntilIdle();
        EXPECT_EQ(reply.Status, 200);
        EXPECT_EQ(reply.Body, "ok");
    }
    // Connect is not called in this test, yet both streams must have each title, in the order of
    // the posts.
    for (const TRef<TAudienceConnection>& stream : fStreams)
        EXPECT_EQ(stream->Titles(),
                  (std::vector<std::string>{"Artist - Song (now)", "Later (delayed)", "Missing (delayed)",
                                            "Yes (delayed)", huge + " (now)"}));
    // A form beyond the server's limit is refused before any plug-in sees it.
    const std::string tooLong = "title=" + std::string(kRESTMaxBodyLength, 'y');
    EXPECT_EQ(HttpRequest("POST", URL("/encoder/streamtitle"), tooLong,
                          {"Content-Type: application/x-www-form-urlencoded"})
                  .Status,
              413);
    RunUntilIdle();
    // Still the five titles from before: the refused form left no trace in the connection.
    EXPECT_EQ(fStreams[0]->Titles().size(), 5u);
    // Other POST paths are not the plug-in's.
    EXPECT_EQ(HttpRequest("POST", URL("/encoder/summary"), "title=x").Status, 404);
}

TEST_F(EncoderREST, ThePlugInIsRegisteredOnlyWithTheStreamingModule) {
    // An instance with no streaming module, so registering the plug-in for it must have no effect.
    TRef<TFakeInstance> bare = TFakeInstance::Create();
    RegisterEncoderRESTPlugin(*bare);
    EXPECT_TRUE(bare->GetFactory()->GetClasses(IRESTPlugin::IID).empty());
    // Counted rather than just found, so that a plug-in registered twice would fail too.
    int found = 0;
    for (const TRef<IFactoryClass>& plugin : fInstance->GetFactory()->GetClasses(IRESTPlugin::IID))
        if (plugin->GetClassID() == "Encoder") {
            ++found;
            EXPECT_EQ(plugin->GetClassDescription(), "Encoder status");
        }
    EXPECT_EQ(found, 1);
}

// The routes against a real Icecast server with one MP3 source connection.
class EncoderRESTOnIcecast : public StreamingTest {
protected:
    // These tests wait with WaitFor for things to happen and do not step fClock, as the Icecast
    // server runs in real time.
    EncoderRESTOnIcecast() : StreamingTest(false, 44100) {}
    void SetUp() override {
        // A skip leaves SetUp here, but TearDown still runs, which is why that has to cope with
        // members that were never set.
        if (!TIcecastServer::Available()) GTEST_SKIP() << "icecast2 is not installed";
        // Lets other accounts enter and read the folder, in case the server does not run under the
        // test's own.
        chmod(fFolder.Path().c_str(), 0755);
        // The process number and the clock together give test runs going on at the same time
        // different ports to try.
        std::mt19937 random(
            static_cast<unsigned>(getpid()) ^
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        bool started = false;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            // Gives 10000 to 29999, below the range from 32768 that Linux by default uses for
            // outgoing connections. A port on which the server fails to start costs one of five
            // attempts.
            fPort = 10000 + static_cast<int>(random() % 20000);
            fServer = std::make_unique<TIcecastServer>(fFolder.Path() + "icecast", fPort);
            started = fServer->Start();
        }
        // The loop runs at least once, so fServer is set here even when each start has failed.
        ASSERT_TRUE(started) << fServer->Failure();
        StartModule();
        fInstance->fModules = MakeRef<TModuleList>();
        fStreaming = CreateObject<TBassStreamingModule>(Instance());
        fInstance->fModules->Add(TRef<IModule>(fStreaming.Get()));
        fStreaming->Initialize();
        RegisterEncoderRESTPlugin(*fInstance);

        fConnection = CreateObject<TIcecastEncoderConnection>(Instance());
        fConnection->BeginUpdate();
        fConnection->SetHostname("127.0.0.1");
        fConnection->SetPort(fPort);
        fConnection->SetMount("live");
        fConnection->SetPassword(TIcecastServer::kSourcePassword);
        fConnection->SetConnectDelay(1);
        fConnection->SetReconnectDelay(1);
        fConnection->EndUpdate();
        fStreaming->GetEncoder()->GetConnections()->Add(
            TRef<IInterface>(static_cast<IEncoderConnection*>(fConnection.Get())));

        fRemote = CreateObject<TRESTRemote>(Instance());
        fRemote->SetBindAddress("127.0.0.1");
        fRemote->SetPort(0);
        fRemote->SetAnonymousAccess(true);
        fRemote->SetActive(true);
        ASSERT_NE(fRemote->GetListeningPort(), 0);
    }
    void TearDown() override {
        // After a skipped or failed SetUp the remote or the module may be missing, hence the
        // checks here and below.
        if (fRemote) fRemote->SetActive(false);
        fRemote.Reset();
        if (fStreaming) {
            // Ends the stream to the server before the connection and the module are released.
            fStreaming->GetEncoder()->Disconnect();
            fConnection.Reset();
            fStreaming->Finalize();
            fInstance->fModules = nullptr;
            fStreaming.Reset();
        }
    }
    std::string Get(const std::string& iPath) {
        return HttpRequest("GET", "http://127.0.0.1:" + std::to_string(fRemote->GetListeningPort()) + iPath)
            .Body;
    }
    int PostTitle(const std::string& iBody) {
        return static_cast<int>(
            HttpRequest("POST",
                        "http://127.0.0.1:" + std::to_string(fRemote->GetListeningPort()) +
                            "/encoder/streamtitle",
                        iBody, {"Content-Type: application/x-www-form-urlencoded"})
                .Status);
    }
    // Looks for the title in the server's statistics as raw text, so it must contain nothing that
    // XML would escape.
    bool ServerTitle(const std::string& iTitle) {
        try {
            return fServer->AdminGet("/admin/stats").find("<title>" + iTitle + "</title>") !=
                   std::string::npos;
        } catch (const std::exception&) {
            // A failed request counts as "not there yet", so that WaitFor asks again instead of
            // the test ending with an exception.
            return false;
        }
    }

    int fPort = 0;
    std::unique_ptr<TIcecastServer> fServer;
    TRef<TBassStreamingModule> fStreaming;
    TRef<TIcecastEncoderConnection> fConnection;
    TRef<TRESTRemote> fRemote;
};

TEST_F(EncoderRESTOnIcecast, TitlesGoOutAtOnceOrAfterTheDelayAndListenersAreCounted) {
    fStreaming->GetEncoder()->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return fConnection->GetState() == ecsConnected; }));
    EXPECT_EQ(Get("/encoder/connected"), "1");
    EXPECT_EQ(Get("/encoder/connection/0/connected"), "1");
    // The encoder's own connection to the server is a source and does not count as a listener.
    EXPECT_EQ(Get("/encoder/listeners"), "0");

    // "immediately" passes over the connection's delay.
    fConnection->SetTitleUpdateDelay(20);
    // Taken before the request, so the time measured includes the post itself.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PostTitle("title=Artist%20-%20Song&immediately=1"), 200);
    EXPECT_TRUE(WaitFor([&] { return ServerTitle("Artist - Song"); }, 3));
    EXPECT_LT(std::chrono::steady_clock::now() - start, ScaledLimit(std::chrono::seconds(2)));

    // Without it the title waits for the delay.
    fConnection->SetTitleUpdateDelay(1);
    const auto delayed = std::chrono::steady_clock::now();
    EXPECT_EQ(PostTitle("title=Later&immediately=0"), 200);
    ASSERT_TRUE(WaitFor([&] { return ServerTitle("Later"); }));
    // The delay is one second; 50 ms are allowed for the difference between the clocks and timers
    // involved.
    EXPECT_GE(std::chrono::steady_clock::now() - delayed, std::chrono::milliseconds(950));

    // A listener on the mount shows in the counts.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<uint16_t>(fPort));
    ASSERT_EQ(connect(listener, reinterpret_cast<sockaddr*>(&server), sizeof(server)), 0);
    // The mount was set as "live" without a slash, and listeners find it under "/live".
    const std::string request = "GET /live HTTP/1.0\r\n\r\n";
    ASSERT_EQ(send(listener, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // The count has to come back from the server first, so it is polled. Once it has shown up, the
    // summary can be read a single time.
    EXPECT_TRUE(WaitFor([&] { return Get("/encoder/listeners") == "1"; }));
    EXPECT_EQ(nlohmann::ordered_json::parse(Get("/encoder/summary"))["Connections"][0]["Listeners"], 1);
    close(listener);
}

} // namespace
} // namespace korvandi::test
