#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/instance/log_interface.h"
#include "core/instance/logger.h"
#include "logging/http_play_log.h"
#include "logging/play_log.h"
#include "platform/clock.h"
#include "playlist/items/playlist_item.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/loopback_http.h"
#include "support/services_instance.h"
#include "support/temp_folder.h"
#include "support/test_recorder.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

class TLogItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
const TClassInfo TLogItem::ClassInfo = PlaylistItemClassInfo<TLogItem>("TLogItem", "Song", "Song");

// Records the entries that pass the base's filter.
class TRecordingLogInterface final : public TBaseLogInterface {
public:
    static const TClassInfo ClassInfo;
    explicit TRecordingLogInterface(const TCreateArgs& iArgs) : TBaseLogInterface(iArgs) {}
    std::vector<std::string> fCalls;

protected:
    void DoStartLog(const TRef<IPlaylistItem>&, TRegion iRegion, const std::string& iUniqueID) override {
        fCalls.push_back("start " + iUniqueID + " " + std::to_string(iRegion));
    }
    void DoStopLog(const TRef<IPlaylistItem>&, TRegion iRegion, const std::string& iUniqueID,
                   TTimeValue iDuration) override {
        fCalls.push_back("stop " + iUniqueID + " " + std::to_string(iRegion) + " " +
                         std::to_string(static_cast<int>(iDuration)));
    }
};
const TClassInfo TRecordingLogInterface::ClassInfo =
    TClassInfo::Of<TRecordingLogInterface>("TRecordingLogInterface");

std::string ReadFile(const std::string& iName) {
    std::ifstream file(iName, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class PlayLogTest : public testing::Test {
protected:
    PlayLogTest() { SetClock(&fClock); }
    ~PlayLogTest() override {
        fItem.Reset();
        fInstance->Finalize();
        RunUntilIdle();
        SetClock(nullptr);
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    TRef<IPlaylistItem> Item(const std::string& iTitle, TPlaylistItemType iType = pitMusic,
                             const std::string& iArtists = "Artist") {
        TRef<TLogItem> item = CreateObject<TLogItem>(Instance());
        item->SetTitle(iTitle);
        item->SetItemType(iType);
        item->GetArtists()->SetText(iArtists);
        return item;
    }
    template <class T> TRef<T> Make() {
        TRef<T> result = CreateObject<T>(Instance());
        result->SetActive(true);
        return result;
    }

    TVirtualClock fClock{1000, 46000.5};
    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TTempFolder fFolder;
    TRef<IPlaylistItem> fItem;
};

// ---- the base's filter and keys ----------------------------------------------

TEST_F(PlayLogTest, TheFilterPassesOnlyEnabledActiveBackEndsTheirTypesAndRegions) {
    struct TCase {
        const char* Name;
        TPlaylistItemTypes Types;
        TRegions Regions;
        bool Enabled, Active;
        TPlaylistItemType Type;
        TRegion Region;
        bool Logged;
    };
    const TPlaylistItemTypes music = TPlaylistItemTypes{pitMusic};
    const TCase cases[] = {
        {"defaults, music in region 0", kDefaultLogItemTypes, {0}, true, true, pitMusic, 0, true},
        {"defaults, weather", kDefaultLogItemTypes, {0}, true, true, pitWeather, 0, false},
        {"defaults, region 1", kDefaultLogItemTypes, {0}, true, true, pitMusic, 1, false},
        {"region 2 only, region 0", kDefaultLogItemTypes, {2}, true, true, pitMusic, 0, false},
        {"region 2 only, region 2", kDefaultLogItemTypes, {2}, true, true, pitMusic, 2, true},
        {"music only, jingle", music, {0}, true, true, pitJingle, 0, false},
        {"music only, music", music, {0}, true, true, pitMusic, 0, true},
        {"disabled", kDefaultLogItemTypes, {0}, false, true, pitMusic, 0, false},
        {"inactive", kDefaultLogItemTypes, {0}, true, false, pitMusic, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<TRecordingLogInterface> log = CreateObject<TRecordingLogInterface>(Instance());
        log->SetIncludeItemTypes(c.Types);
        log->SetRegions(c.Regions);
        log->SetEnabled(c.Enabled);
        log->SetActive(c.Active);
        const TRef<IPlaylistItem> item = Item("Song", c.Type);
        log->StartLog(item, c.Region, "id");
        log->StopLog(item, c.Region, "id", 12);
        const std::string region = std::to_string(c.Region);
        std::vector<std::string> expected;
        if (c.Logged) expected = {"start id " + region, "stop id " + region + " 12"};
        EXPECT_EQ(log->fCalls, expected);
    }
}

TEST_F(PlayLogTest, ItemTypesAndRegionsLoadLeniently) {
    IConfiguration& config = fInstance->Config();
    config.WriteString("logging", "LogInterface0", "IncludeItemTypes", "music, JINGLE,Nonsense");
    config.WriteString("logging", "LogInterface0", "Regions", "1,3-4");
    config.WriteString("logging", "LogInterface1", "Regions", "x-;");
    TRef<TRecordingLogInterface> log = CreateObject<TRecordingLogInterface>(Instance());
    log->LoadConfig("logging", "LogInterface0");
    EXPECT_EQ(log->GetIncludeItemTypes(), (TPlaylistItemTypes{pitMusic, pitJingle}));
    EXPECT_EQ(log->GetRegions(), (TRegions{1, 3, 4}));
    log->SaveConfig("logging", "LogInterface2");
    EXPECT_EQ(config.ReadString("logging", "LogInterface2", "IncludeItemTypes", "-"), "Music,Jingle");
    EXPECT_EQ(config.ReadString("logging", "LogInterface2", "Regions", "-"), "1, 3-4");

    TRef<TRecordingLogInterface> other = CreateObject<TRecordingLogInterface>(Instance());
    other->LoadConfig("logging", "LogInterface1");
    EXPECT_EQ(other->GetIncludeItemTypes(), kDefaultLogItemTypes);
    EXPECT_EQ(other->GetRegions(), TRegions{0});
    other->SaveConfig("logging", "LogInterface3");
    EXPECT_EQ(config.ReadString("logging", "LogInterface3", "IncludeItemTypes", "-"), "-");
    EXPECT_EQ(config.ReadString("logging", "LogInterface3", "Regions", "-"), "-");
}

// ---- file -------------------------------------------------------------------

TEST_F(PlayLogTest, TheFileBackEndWritesCRLFLinesIntoOneFilePerDay) {
    TRef<TFileLogInterface> log = Make<TFileLogInterface>();
    log->SetFilename(fFolder.Path() + "%Y-%M-%D.log");
    log->SetStartFormat("start%t%b%t%a%t%e%t%g");
    log->SetStopFormat("stop%t%b%t%e%t%g");
    EXPECT_EQ(log->GetCaption(), "Log file (" + fFolder.Path() + "%Y-%M-%D.log)");
    const TRef<IPlaylistItem> song = Item("Song \"Q\"");
    log->StartLog(song, 0, "u1");
    log->StopLog(song, 0, "u1", 12);
    fClock.SetNow(46001.5);
    log->StartLog(song, 0, "u2");
    // 46000 is 2025-12-09.
    EXPECT_EQ(ReadFile(fFolder.Path() + "2025-12-09.log"),
              "start\tSong \"Q\"\tArtist\t0\tu1\r\nstop\tSong \"Q\"\t12\tu1\r\n");
    EXPECT_EQ(ReadFile(fFolder.Path() + "2025-12-10.log"), "start\tSong \"Q\"\tArtist\t0\tu2\r\n");
}

TEST_F(PlayLogTest, TheFileBackEndOverwritesAndWritesOnlyTheLinesItHasAFormatFor) {
    TRef<TFileLogInterface> log = Make<TFileLogInterface>();
    log->SetFilename(fFolder.Path() + "now.txt");
    log->SetOverwrite(true);
    log->SetStopFormat("%b");
    for (const char* title : {"One", "Two", "Three"}) {
        log->StartLog(Item(title), 0, "id");
        log->StopLog(Item(title), 0, "id", 1);
    }
    EXPECT_EQ(ReadFile(fFolder.Path() + "now.txt"), "Three\r\n");
}

TEST_F(PlayLogTest, AFileInAMissingFolderIsALoggingErrorAndNoFile) {
    TRef<TLogInterfaceList> list = CreateObject<TLogInterfaceList>(Instance());
    std::vector<std::string> errors;
    list->SetOnError([&](const std::string& iText) { errors.push_back(iText); });
    TRef<TFileLogInterface> broken = Make<TFileLogInterface>();
    broken->SetFilename(fFolder.Path() + "missing/%Y.log");
    broken->SetStartFormat("%b");
    TRef<TFileLogInterface> good = Make<TFileLogInterface>();
    good->SetFilename(fFolder.Path() + "good.log");
    good->SetStartFormat("%b");
    list->Add(TRef<IInterface>(static_cast<ILogInterface*>(broken.Get())));
    list->Add(TRef<IInterface>(static_cast<ILogInterface*>(good.Get())));
    list->SetActive(true);
    list->StartLog(Item("Song"), 0, "id");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Logging error (Log file (" + fFolder.Path() + "missing/%Y.log)): " +
                             fFolder.Path() + "missing/2025.log: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(fFolder.Path() + "missing"));
    EXPECT_EQ(ReadFile(fFolder.Path() + "good.log"), "Song\r\n");
}

// ---- HTTP ---------------------------------------------------------------------

// A web server on loopback that keeps every request as
// "METHOD target|authorization|content type|body".
class HTTPPlayLogTest : public PlayLogTest {
protected:
    void SetUp() override {
        const auto keep = [this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            // The agent first: a test that has waited for a request finds its agent.
            fAgents.Add(iRequest.get_header_value("User-Agent"));
            fRequests.Add(iRequest.method + " " + iRequest.target + "|" +
                          iRequest.get_header_value("Authorization") + "|" +
                          iRequest.get_header_value("Content-Type") + "|" + iRequest.body);
            oResponse.status = iRequest.path == "/missing" ? 404 : 200;
        };
        fServer.Get(".*", keep);
        fServer.Post(".*", keep);
        fPort = ListenOnLoopback(fServer, fThread);
    }
    void TearDown() override { StopServer(); }
    // Stops the server once and waits for its thread: a second stop while the
    // listening thread is still on its way out would find no socket.
    void StopServer() {
        if (!fThread.joinable()) return;
        fServer.stop();
        fThread.join();
    }
    std::string Base() { return "http://127.0.0.1:" + std::to_string(fPort); }
    // Waits until the lane sent all it was given.
    static bool Drained(THTTPRequestLane& iLane) {
        return WaitFor([&] { return iLane.Pool().Pending() == 0; });
    }

    httplib::Server fServer;
    std::thread fThread;
    int fPort = 0;
    TRecorder<> fRequests;
    TRecorder<> fAgents;
};

TEST_F(HTTPPlayLogTest, GETSendsTheEncodedParametersAsItsQueryWithTheCredentials) {
    TRef<THTTPGetLogInterface> log = Make<THTTPGetLogInterface>();
    log->SetBaseURL(Base() + "/log?dropped=1");
    log->SetUser("user");
    log->SetPassword("p:w@");
    log->SetOnStop(true);
    log->GetParameters()->SetValue("title", "%b");
    log->GetParameters()->SetValue("artist", "%a");
    log->GetParameters()->SetValue("id", "%g");
    EXPECT_EQ(log->GetCaption(), "HTTP GET - " + Base() + "/log?dropped=1");
    const TRef<IPlaylistItem> song = Item("A & B+C/D");
    log->StartLog(song, 0, "{ID-1}");
    log->StopLog(song, 0, "{ID-1}", 7);
    ASSERT_TRUE(fRequests.WaitForCount(2));
    // "user:p:w@" in base64.
    const std::string request =
        "GET /log?title=A%20%26%20B%2BC%2FD&artist=Artist&id={ID-1}|Basic dXNlcjpwOndA||";
    EXPECT_EQ(fRequests.Items(), (std::vector<std::string>{request, request}));
}

TEST_F(HTTPPlayLogTest, GETURLsByEncodingCredentialsAndParameters) {
    TRef<THTTPGetLogInterface> log = Make<THTTPGetLogInterface>();
    const TRef<IPlaylistItem> song = Item("Song");
    struct TCase {
        std::string Title, Encoded;
    };
    log->SetBaseURL("http://host:80/a/b.php#top");
    log->GetParameters()->SetValue("t", "%b");
    for (const TCase& c : {TCase{" ", "%20"}, TCase{"&", "%26"}, TCase{"+", "%2B"}, TCase{"#", "%23"},
                           TCase{"%", "%25"}, TCase{"\xC3\xA4", "%C3%A4"}, TCase{"a-b_c.d", "a-b_c.d"}}) {
        song->SetTitle(c.Title);
        EXPECT_EQ(log->RequestURL(song, 0, ""), "http://host/a/b.php?t=" + c.Encoded + "#top") << c.Title;
    }
    log->SetUser("user");
    EXPECT_EQ(log->RequestURL(song, 0, ""), "http://user@host/a/b.php?t=a-b_c.d#top");
    log->GetParameters()->Clear();
    log->SetBaseURL("http://host:8080/x?q=1");
    EXPECT_EQ(log->RequestURL(song, 0, ""), "http://user@host:8080/x");
    log->SetBaseURL("not a url");
    EXPECT_THROW(log->RequestURL(song, 0, ""), Exception);
}

TEST_F(HTTPPlayLogTest, POSTSendsAFormBodyKeepsTheQueryAndReportsOnlyMissingAnswers) {
    TLogCapture errors;
    TRef<THTTPPostLogInterface> log = Make<THTTPPostLogInterface>();
    log->SetBaseURL(Base() + "/post?key=1");
    log->SetOnStart(false);
    log->SetOnStop(true);
    log->GetParameters()->SetValue("title", "%b");
    log->GetParameters()->SetValue("seconds", "%e");
    log->StartLog(Item("A B"), 0, "id");
    log->StopLog(Item("A B"), 0, "id", 12);
    ASSERT_TRUE(fRequests.WaitForCount(1));
    EXPECT_EQ(fRequests.Items(),
              (std::vector<std::string>{
                  "POST /post?key=1||application/x-www-form-urlencoded|title=A%20B&seconds=12"}));
    EXPECT_EQ(fAgents.Items(), (std::vector<std::string>{"Fake/0.0.0.0"}));

    // An error status is an answer; an empty list an empty body.
    log->GetParameters()->Clear();
    log->SetBaseURL(Base() + "/missing");
    log->StopLog(Item("A B"), 0, "id", 1);
    ASSERT_TRUE(fRequests.WaitForCount(2));
    EXPECT_EQ(fRequests.Items()[1], "POST /missing||application/x-www-form-urlencoded|");
    // Nobody listens on the port of a server that stopped.
    // The password stays out of the log.
    const std::string gone = "http://user:***@127.0.0.1:" + std::to_string(fPort) + "/post";
    StopServer();
    log->SetBaseURL(Base() + "/post");
    log->SetUser("user");
    log->SetPassword("secret");
    log->StopLog(Item("A B"), 0, "id", 1);
    ASSERT_TRUE(Drained(log->Lane()));
    ASSERT_EQ(errors.fEntries.Count(), 1u);
    EXPECT_EQ(errors.fEntries.Items()[0].rfind("HTTP POST call to " + gone + " failed: HTTP Error 7: ", 0),
              0u)
        << errors.fEntries.Items()[0];
}

TEST_F(HTTPPlayLogTest, AGETThatFailsIsOneErrorLine) {
    TLogCapture errors;
    TRef<THTTPGetLogInterface> log = Make<THTTPGetLogInterface>();
    log->SetBaseURL(Base() + "/missing");
    log->StartLog(Item("Song"), 0, "id");
    ASSERT_TRUE(fRequests.WaitForCount(1));
    ASSERT_TRUE(Drained(log->Lane()));
    EXPECT_EQ(errors.fEntries.Items(), (std::vector<std::string>{"HTTP call failed: HTTP/1.1 404"}));
}

TEST_F(HTTPPlayLogTest, ParametersLoadByNameAndSaveInOrder) {
    IConfiguration& config = fInstance->Config();
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"a", "1"}, {"gone", "x"}, {"b", "2"}, {"a", "3"}, {"gone", ""}, {"", "never"}, {"c", "4"}};
    for (size_t n = 0; n < keys.size(); ++n) {
        config.WriteString("logging", "LogInterface0", "Param" + std::to_string(n), keys[n].first);
        config.WriteString("logging", "LogInterface0", "Value" + std::to_string(n), keys[n].second);
    }
    config.WritePassword("logging", "LogInterface0", "Password", "secret");
    TRef<THTTPGetLogInterface> log = Make<THTTPGetLogInterface>();
    log->LoadConfig("logging", "LogInterface0");
    const TRef<IStrings> parameters = log->GetParameters();
    ASSERT_EQ(parameters->GetCount(), 2);
    EXPECT_EQ(parameters->GetItem(0), "a=3");
    EXPECT_EQ(parameters->GetItem(1), "b=2");
    EXPECT_EQ(log->GetPassword(), "secret");
    EXPECT_TRUE(log->GetOnStart());
    EXPECT_FALSE(log->GetOnStop());
    log->SaveConfig("logging", "LogInterface1");
    EXPECT_EQ(config.ReadString("logging", "LogInterface1", "Param1", ""), "b");
    EXPECT_EQ(config.ReadString("logging", "LogInterface1", "Value1", ""), "2");
    EXPECT_EQ(config.ReadString("logging", "LogInterface1", "Param2", "-"), "-");
}

TEST_F(HTTPPlayLogTest, OneBackEndsRequestsArriveInTheirOrder) {
    TRef<THTTPGetLogInterface> log = Make<THTTPGetLogInterface>();
    log->SetBaseURL(Base() + "/order");
    log->GetParameters()->SetValue("n", "%b");
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        log->StartLog(Item(std::to_string(i)), 0, "id");
        expected.push_back("GET /order?n=" + std::to_string(i) + "|||");
    }
    ASSERT_TRUE(fRequests.WaitForCount(30));
    EXPECT_EQ(fRequests.Items(), expected);
}

// ---- stream titles --------------------------------------------------------------

TEST_F(HTTPPlayLogTest, ShoutcastAndIcecast2SetTheTitleThroughTheirAdminPages) {
    TRef<TShoutcastLogInterface> shoutcast = Make<TShoutcastLogInterface>();
    shoutcast->SetURL(Base());
    shoutcast->SetPassword("pa ss&");
    shoutcast->SetLogFormat("%a - %b");
    TRef<TIcecast2LogInterface> icecast = Make<TIcecast2LogInterface>();
    icecast->SetURL(Base());
    icecast->SetUser("admin");
    icecast->SetPassword("hack");
    icecast->SetMount("live");
    icecast->SetLogFormat("%b");
    EXPECT_EQ(icecast->GetCaption(), "Icecast2 - " + Base());

    shoutcast->StartLog(Item("Song"), 0, "id");
    ASSERT_TRUE(fRequests.WaitForCount(1));
    icecast->StartLog(Item("Song"), 0, "id");
    ASSERT_TRUE(fRequests.WaitForCount(2));
    icecast->SetMount("/live");
    icecast->SetUser("");
    icecast->SetLogFormat("");
    icecast->StartLog(Item("Song"), 0, "id");
    // A stop entry sends nothing.
    icecast->StopLog(Item("Song"), 0, "id", 3);
    ASSERT_TRUE(fRequests.WaitForCount(3));
    ASSERT_TRUE(Drained(icecast->Lane()));
    EXPECT_EQ(fRequests.Items(),
              (std::vector<std::string>{
                  "GET /admin.cgi?mode=updinfo&pass=pa%20ss%26&song=Artist%20-%20Song|||",
                  // "admin:hack" in base64.
                  "GET /admin/metadata?mode=updinfo&mount=%2Flive&song=Song|Basic YWRtaW46aGFjaw==||",
                  "GET /admin/metadata?mode=updinfo&mount=%2Flive&song=|||"}));
}

TEST_F(HTTPPlayLogTest, ADelayedTitleGoesOutWhenItsDelayIsOver) {
    TRef<TShoutcastLogInterface> log = Make<TShoutcastLogInterface>();
    log->SetURL(Base());
    log->SetLogFormat("%b");
    log->SetTitleUpdateDelay(10);
    const uint64_t start = fClock.Ticks();
    const uint64_t before = log->Lane().Pool().Done();
    log->StartLog(Item("First"), 0, "id");
    fClock.AdvanceTo(start + 3000);
    log->StartLog(Item("Second"), 0, "id");
    fClock.AdvanceTo(start + 9999);
    EXPECT_EQ(log->Lane().Pool().Done() + log->Lane().Pool().Pending(), before);
    EXPECT_EQ(fRequests.Count(), 0u);
    fClock.AdvanceTo(start + 10000);
    ASSERT_TRUE(fRequests.WaitForCount(1));
    fClock.AdvanceTo(start + 12999);
    ASSERT_TRUE(Drained(log->Lane()));
    EXPECT_EQ(fRequests.Count(), 1u);
    fClock.AdvanceTo(start + 13000);
    ASSERT_TRUE(fRequests.WaitForCount(2));
    EXPECT_EQ(fRequests.Items(),
              (std::vector<std::string>{"GET /admin.cgi?mode=updinfo&pass=&song=First|||",
                                        "GET /admin.cgi?mode=updinfo&pass=&song=Second|||"}));
}

// A server that takes connections and never answers holds each request for
// the time-out; a pool that ends waits for at most one time-out, not for
// every request still queued.
TEST(HTTPRequestPool, EndingWaitsForAtMostOneTimeOut) {
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 16), 0);
    socklen_t length = sizeof(address);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    TLogCapture errors;
    const auto start = std::chrono::steady_clock::now();
    {
        THTTPRequestPool pool;
        pool.SetTimeout(1000);
        const THTTPRequestPool::TLaneID lane = pool.OpenLane();
        for (int i = 0; i < 5; ++i) {
            TAsyncHTTPRequest request;
            request.URL =
                "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/" + std::to_string(i);
            pool.Submit(lane, request);
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    close(silent);
    // The first request ran into the time-out; what was queued behind it
    // had only the rest of that time-out, or was dropped.
    EXPECT_LT(elapsed, ScaledLimit(std::chrono::milliseconds(2500)));
    ASSERT_GE(errors.fEntries.Count(), 1u);
    for (const std::string& text : errors.fEntries.Items())
        EXPECT_EQ(text.rfind("HTTP call failed: ", 0), 0u) << text;
}

} // namespace
} // namespace korvandi::test
