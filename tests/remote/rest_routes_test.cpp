/*
 * Drives the REST routes for commands, status and playlist content over HTTP against the playout
 * engine of EngineTest. A test prepares the engine, then calls StartRemote(), since URL() needs
 * the port the active server listens on; Get() and Post() then send requests with the admin
 * account. Commands posted to /execute come back through an observer queue on the instance's
 * remote controller and are read with Commands(). Playlist documents are compared with golden
 * files whose placeholders Expected() fills from the live engine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base/date_time_format.h"
#include "playout/engine_fixture.h"
#include "remote/rest/rest_routes.h"
#include "remote/rest/rest_server.h"
#include "rest_fixture.h"

namespace korvandi::test {
namespace {

// A file that can't be opened yields an empty string, so a missing golden document shows up as a
// mismatch against empty text, not as an error of its own.
std::string Golden(const std::string& iName) {
    std::ifstream file(std::string(KORVANDI_REMOTE_TESTS) + "/golden/" + iName);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The routes on the engine of the playout tests: a playlist of four items
// (one played, one loaded, one excluded, one waiting) at 12:00 on the clock.
class RESTRoutesTest : public EngineTest {
protected:
    // Registers the three plug-ins before StartRemote() creates the remote, and hangs a queue on
    // the remote controller that records the commands it is told to execute.
    RESTRoutesTest() {
        IFactory& factory = *fInstance->GetFactory();
        for (const TClassInfo* info : {&TExecuteCommandRESTPlugin::ClassInfo, &TGeneralReadRESTPlugin::ClassInfo,
                                       &TPlaylistReadRESTPlugin::ClassInfo})
            factory.RegisterClass(IRESTPlugin::IID, info->GetFactoryClass(), 0);
        fExecuted = Dispatcher().CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                // Other messages of the controller are dropped here; the first datum of an execute
                // message is the command text.
                if (m->GetMessageType() != kMsgExecute) return;
                std::lock_guard lock(fCommandsLock);
                fCommands.push_back(m->GetData(0).AsString());
            },
            true);
        fInstance->fRemote->AddObserver(fExecuted);
    }
    // The server stops first, so no request can post new commands; then the queue runs empty, the
    // observer is removed, and after a second run to idle the queue is deleted. The handler uses
    // this object, so the queue must be gone before the members are.
    ~RESTRoutesTest() override {
        if (fRemote) {
            fRemote->SetActive(false);
            fRemote.Reset();
        }
        RunUntilIdle();
        fInstance->fRemote->RemoveObserver(fExecuted);
        RunUntilIdle();
        Dispatcher().DeleteQueue(fExecuted);
    }
    void StartRemote() {
        fRemote = CreateObject<TRESTRemote>(Instance());
        fRemote->SetBindAddress("127.0.0.1");
        // Port 0 lets the system pick a free port, so tests don't collide; GetListeningPort()
        // tells which one it became.
        fRemote->SetPort(0);
        fRemote->GetUsers()->Add("admin=" + RESTPasswordHash("admin", "secret"));
        fRemote->SetActive(true);
        ASSERT_TRUE(fRemote->GetActive());
    }
    // Runs to idle after the reply, so messages the request caused are delivered before the test
    // looks at their effects.
    THttpReply Get(const std::string& iPath, std::vector<std::string> iHeaders = {}) {
        THttpReply reply = HttpRequest("GET", URL(iPath), {}, std::move(iHeaders), "admin:secret");
        RunUntilIdle();
        return reply;
    }
    THttpReply Post(const std::string& iPath, const std::string& iBody) {
        THttpReply reply = HttpRequest("POST", URL(iPath), iBody, {"Content-Type: application/x-www-form-urlencoded"},
                                       "admin:secret");
        RunUntilIdle();
        return reply;
    }
    std::string URL(const std::string& iPath) {
        return "http://127.0.0.1:" + std::to_string(fRemote->GetListeningPort()) + iPath;
    }
    // Returns a copy and keeps the list, so expectations grow through a test: the commands of
    // earlier posts are still expected in front of the new ones.
    std::vector<std::string> Commands() {
        RunUntilIdle();
        std::lock_guard lock(fCommandsLock);
        return fCommands;
    }
    // The playlist of the golden documents.
    void FillPlaylist() {
        ManualPlayers();
        // One played item stays in the list.
        Config().WriteInteger(ccMain, "Playlist0", "MaxHistoryCount", 1);
        Engine();
        TRef<IPlaybackControl> control = Control();
        fItems = {Named("Played", 3), Named("Loaded \xC3\xA9t\xC3\xA9", 4), Named("Excluded", 5), Named("Waiting", 6)};
        fItems[1]->GetArtists()->Add("Art & <Co>");
        fItems[2]->SetTiming(timExcluded);
        {
            // The inner scope closes the bracket before the run to idle, so the additions are
            // settled when the states are set below.
            TUpdateBracket bracket(*control);
            for (const TRef<TToneItem>& item : fItems)
                control->Add(item);
        }
        RunUntilIdle();
        TRef<IPlaylistItemMetadata> played = Supports<IPlaylistItemMetadata>(control->GetMetadata(0));
        played->SetState(pisHistory);
        // Times are in days: 10.0 / 86400 is ten seconds, so with the clock at 12:00:00 the played
        // item started at 11:59:50.
        played->SetStartTime(sttReal, fClock.Now() - 10.0 / 86400);
        control->SetBaseTime(fClock.Now());
        control->GetPlayer(1)->Open(fItems[1], nullptr);
        RunUntilIdle();
    }
    // The golden text with the items' ids filled in, and the list's version:
    // how many recalculations the filling took depends on how the list's
    // message thread met its bursts of changes.
    std::string Expected(const std::string& iName) {
        std::string text = Golden(iName);
        // Searches from the start again after a replacement, which ends because no value contains
        // its own key. The closing brace belongs to the key, so {ID1} does not match the start of
        // {ID10}.
        auto fill = [&](const std::string& iKey, const std::string& iValue) {
            for (size_t at = text.find(iKey); at != std::string::npos; at = text.find(iKey))
                text.replace(at, iKey.size(), iValue);
        };
        // Ids appear as 16 upper-case hex digits with leading zeros: 255 becomes 00000000000000FF.
        for (size_t i = 0; i < fItems.size(); ++i)
            fill("{ID" + std::to_string(i) + "}",
                 fmt::format("{:016X}", static_cast<uint64_t>(fItems[i]->GetObjectID())));
        fill("{Version}", std::to_string(Control()->GetUpdateState()));
        return text;
    }

    TRef<TRESTRemote> fRemote;
    std::vector<TRef<TToneItem>> fItems;
    TMessageHandle fExecuted = 0;
    std::mutex fCommandsLock;
    std::vector<std::string> fCommands;
};

TEST_F(RESTRoutesTest, ExecuteHandsTheCommandToTheControllerAndAnswersOk) {
    StartRemote();
    const THttpReply reply = Post("/execute", "command=PLAYER%201-1%20START");
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "ok");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"PLAYER 1-1 START"}));

    // Split at ";" by the controller, in order.
    EXPECT_EQ(Post("/execute", "command=A%201;B%202").Body, "ok");
    // Without the field: ok and nothing to do; with an extension or as GET: nobody's route.
    EXPECT_EQ(Post("/execute", "other=1").Body, "ok");
    EXPECT_EQ(Post("/execute.json", "command=C").Status, 404);
    EXPECT_EQ(Get("/execute?command=D").Status, 404);
    // C and D are absent: the requests that got 404 handed nothing to the controller.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"PLAYER 1-1 START", "A 1", "B 2"}));
}

// As `curl -X POST ".../execute?command=..."` and `curl -F command=...` send it.
TEST_F(RESTRoutesTest, ExecuteRunsACommandPostedWithoutBodyOrAsAMultipartForm) {
    StartRemote();
    const THttpReply bare = HttpPostWithoutBody(URL("/execute?command=PLAYER%201-1%20START"), "admin:secret");
    EXPECT_EQ(bare.Status, 200);
    EXPECT_EQ(bare.Body, "ok");
    const THttpReply form = HttpPostMultipart(URL("/execute"), {{"command", "PLAYER 1-2 START"}}, "admin:secret");
    EXPECT_EQ(form.Status, 200);
    EXPECT_EQ(form.Body, "ok");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"PLAYER 1-1 START", "PLAYER 1-2 START"}));
}

TEST_F(RESTRoutesTest, OnAirAnswersTheInstancesSwitch) {
    StartRemote();
    THttpReply reply = Get("/status/onair");
    EXPECT_EQ(reply.Body, "0");
    EXPECT_EQ(reply.Headers["Content-Type"], "text/plain");
}

TEST_F(RESTRoutesTest, PlaylistContentInJSONAndXMLMatchesTheGoldenDocuments) {
    FillPlaylist();
    StartRemote();
    THttpReply json = Get("/playlist/0/content", {"Accept: application/json"});
    EXPECT_EQ(json.Status, 200);
    EXPECT_EQ(json.Headers["Content-Type"], "application/json");
    EXPECT_EQ(json.Body, Expected("playlist.json"));

    // The extension beats the Accept header: the header asks for JSON, yet .xml decides.
    THttpReply xml = Get("/playlist/0/content.xml", {"Accept: application/json"});
    EXPECT_EQ(xml.Headers["Content-Type"], "application/xml");
    EXPECT_EQ(xml.Body, Expected("playlist.xml"));
    // Without a usable Accept header: XML.
    EXPECT_EQ(Get("/playlist/0/content", {"Accept: */*"}).Body, xml.Body);
    EXPECT_EQ(Get("/playlist/0/content.json").Body, json.Body);
}

TEST_F(RESTRoutesTest, AnEmptyPlaylistAndAnIndexOutOfRange) {
    Engine();
    StartRemote();
    THttpReply json = Get("/playlist/0/content.json");
    EXPECT_EQ(nlohmann::json::parse(json.Body),
              nlohmann::json::parse(R"({"Version": )" + std::to_string(Control()->GetUpdateState()) +
                                    R"(, "Items": []})"));
    EXPECT_EQ(Get("/playlist/0/content.xml").Body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Playlist Version=\"" +
                  std::to_string(Control()->GetUpdateState()) + "\" />\n");
    // Index 7 names no playlist and the twenty-digit index doesn't fit 64 bits; the route matches
    // but fails, hence 500. The x below is no number, matches no route and gets 404.
    for (const char* path : {"/playlist/7/content", "/playlist/99999999999999999999/content.json"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(path).Status, 500);
    }
    EXPECT_EQ(Get("/playlist/x/content").Status, 404);
}

TEST_F(RESTRoutesTest, TextThatIsNoUTF8IsReplacedNotRefused) {
    Engine();
    // FF can't occur in UTF-8, and C3 opens a two-byte sequence that the blank after it breaks
    // off, so the reply has two replacement characters and keeps the blank.
    Control()->Add(Named("Bad \xFF\xC3 end"));
    RunUntilIdle();
    StartRemote();
    const THttpReply reply = Get("/playlist/0/content.json");
    EXPECT_EQ(reply.Status, 200);
    EXPECT_NE(reply.Body.find("\"Title\": \"Bad \\ufffd\\ufffd end\""), std::string::npos) << reply.Body;
}

TEST_F(RESTRoutesTest, APausedItemShowsItsCalculatedTime) {
    ManualPlayers();
    Engine();
    TRef<IPlaybackControl> control = Control();
    TRef<TToneItem> item = Named("Paused", 4);
    control->Add(item);
    RunUntilIdle();
    control->GetPlayer(0)->Open(item, nullptr);
    RunUntilIdle();
    control->GetPlayer(0)->Start();
    Run(500);
    control->GetPlayer(0)->Pause();
    RunUntilIdle();
    TRef<IActivePlaylist> playlist = Supports<IActivePlaylist>(control);
    // Both values are read inside one read bracket, so the plug-in's text and the calculated start
    // time come from the same state of the playlist.
    playlist->BeginRead();
    const TPlaybackInfo info = TBaseRESTPlugin::GetPlaybackInfo(*playlist, 0);
    const TDateTime calculated = playlist->GetStartTime(0, sttCalculated);
    playlist->EndRead();
    EXPECT_EQ(info.State, pbsPaused);
    EXPECT_EQ(info.StateText, "paused");
    EXPECT_EQ(info.PlayerIndex, 0);
    EXPECT_EQ(info.TimeText, FormatDateTime("hh:nn:ss", calculated, InvariantFormatSettings()));
}

} // namespace
} // namespace korvandi::test
