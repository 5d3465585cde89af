/*
 * Exercises the Shoutcast and Icecast connections without sending a stream: listener counts
 * fetched from a loopback HTTP server, the parser of such pages, and the titles, addresses and
 * command lines a connection derives from its settings. The listener test runs in real time
 * because the server answers on its own thread; it swaps the page the server hands out and waits
 * for the connection to notice. The other tests need no server: they call the parser or the
 * getters directly, or announce items through the encoder's connection list and read the current
 * title back.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/base/system_log.h"
#include "streaming/shoutcast_connection.h"
#include "streaming_fixture.h"
#include "support/loopback_http.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

// A Shoutcast server's admin page on loopback: the listener XML for the user
// "admin" with the source password, 401 otherwise. Real time, as the server is.
class ShoutcastListeners : public StreamingTest {
protected:
    // False keeps the virtual clock out, and 44100 replaces the fixture's 1000 Hz for the devices
    // and the encoder.
    ShoutcastListeners() : StreamingTest(false, 44100) {}
    void SetUp() override {
        // The handler runs on a server thread and uses the fixture's members, so the server has to
        // be stopped and its thread joined before the fixture goes.
        fServer.Get("/admin.cgi", [this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            // "admin:secret" in base64.
            if (iRequest.get_header_value("Authorization") != "Basic YWRtaW46c2VjcmV0" ||
                iRequest.get_param_value("mode") != "viewxml") {
                oResponse.status = 401;
                // A client that sends its credentials only when asked needs this challenge beside
                // the 401 to try again.
                oResponse.set_header("WWW-Authenticate", "Basic realm=\"Shoutcast\"");
                return;
            }
            std::lock_guard lock(fPageMutex);
            oResponse.set_content(fPage, "text/xml");
        });
        // The port is known only once the server listens, so this comes before AddShoutcast, which
        // copies it into the connection.
        fPort = ListenOnLoopback(fServer, fThread);
        StartEncoder();
    }
    void TearDown() override {
        // Disconnects while the server can still answer. Stopping the server then ends the
        // listening thread; without that the join would not return.
        if (fEncoder) fEncoder->Disconnect();
        fServer.stop();
        fThread.join();
    }
    TRef<TShoutcastEncoderConnection> AddShoutcast() {
        TRef<TShoutcastEncoderConnection> connection = CreateObject<TShoutcastEncoderConnection>(Instance());
        // The settings are made as one update and before the connection joins the encoder's list,
        // so the encoder does not meet it half configured. The password has to match the
        // handler's, or each fetch ends in a 401 and the count of 7 is never seen.
        connection->BeginUpdate();
        connection->SetHostname("127.0.0.1");
        connection->SetPort(fPort);
        connection->SetPassword("secret");
        connection->SetNoStreaming(true);
        connection->SetConnectDelay(1);
        connection->EndUpdate();
        fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
        return connection;
    }

    void SetPage(std::string iPage) {
        std::lock_guard lock(fPageMutex);
        fPage = std::move(iPage);
    }

    httplib::Server fServer;
    std::thread fThread;
    int fPort = 0;
    std::mutex fPageMutex;
    std::string fPage = "<SHOUTCASTSERVER><currentlisteners>7</currentlisteners></SHOUTCASTSERVER>";
};

TEST_F(ShoutcastListeners, NoStreamingConnectsAtOnceAndCountsTheServersListeners) {
    TLogCapture errors;
    TRef<TShoutcastEncoderConnection> connection = AddShoutcast();
    EXPECT_EQ(connection->GetCaption(), "Shoutcast - 127.0.0.1:" + std::to_string(fPort));
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected; }));
    EXPECT_FALSE(connection->GetCastStream());
    ASSERT_TRUE(WaitFor([&] { return connection->GetListeners() == 7; }));
    // A page without the element: no listeners and a warning that quotes
    // only the page's start; the stream stays.
    std::mutex warningsMutex;
    std::vector<std::string> warnings;
    const TSystemLogProc old = ExchangeSystemLogProc([&](TLogCategory, const std::string& iText) {
        std::lock_guard lock(warningsMutex);
        if (iText.rfind("Error fetching listener data", 0) == 0) warnings.push_back(iText);
    });
    // The expected quote of 200 characters is the opening tag of 17 and 183 of the 100,000 x's,
    // followed by three dots.
    const std::string page = "<SHOUTCASTSERVER>" + std::string(100'000, 'x') + "</SHOUTCASTSERVER>";
    SetPage(page);
    // The count's fall and the warning may come in either order, so the wait ends only when both
    // are there.
    const bool warned = WaitFor([&] {
        std::lock_guard lock(warningsMutex);
        return connection->GetListeners() == 0 && !warnings.empty();
    });
    // The old procedure goes back before the assertion: a failed ASSERT leaves the function at
    // once, and the lambda refers to locals that end with it.
    ExchangeSystemLogProc(old);
    ASSERT_TRUE(warned);
    EXPECT_EQ(warnings[0], "Error fetching listener data for 127.0.0.1:" + std::to_string(fPort) +
                               ": Cannot find CURRENTLISTENERS node in XML: " + page.substr(0, 200) + "...");
    EXPECT_EQ(connection->GetState(), ecsConnected);
    // A good page after the bad one shows that a failed fetch does not end the polling.
    SetPage("<SHOUTCASTSERVER><CURRENTLISTENERS>3</CURRENTLISTENERS></SHOUTCASTSERVER>");
    ASSERT_TRUE(WaitFor([&] { return connection->GetListeners() == 3; }));
    // The server still reports 3, so the fall to 0 can come only from the setting.
    connection->SetCountListeners(false);
    ASSERT_TRUE(WaitFor([&] { return connection->GetListeners() == 0; }));
    EXPECT_TRUE(errors.fEntries.Items().empty());
}

TEST(ListenerPages, TheCountIsTheFirstPairOfTagsHoldingOnlyDigits) {
    // Tag names match in any case but only as a whole. A pair that holds anything but digits is
    // passed over and the search goes on: in the third case the space rules out the first pair,
    // and the second gives 6. Leading zeros do not count towards the size, so a million of them
    // before a 3 still make 3.
    const struct {
        std::string fPage;
        std::optional<int32_t> fCount;
    } cases[] = {
        {"<SHOUTCASTSERVER><CURRENTLISTENERS>12</CURRENTLISTENERS></SHOUTCASTSERVER>", 12},
        {"<currentlisteners>0</CurrentListeners>", 0},
        {"<CURRENTLISTENERS> 5</CURRENTLISTENERS><CURRENTLISTENERS>6</CURRENTLISTENERS>", 6},
        {"<CURRENTLISTENERS>5x</CURRENTLISTENERS>", std::nullopt},
        {"<CURRENTLISTENERS>-5</CURRENTLISTENERS>", std::nullopt},
        {"<CURRENTLISTENERS></CURRENTLISTENERS>", std::nullopt},
        {"<CURRENTLISTENERSX>5</CURRENTLISTENERSX>", std::nullopt},
        {"<CURRENTLISTENERS>5</CURRENTLISTENERS", std::nullopt},
        {"<CURRENTLISTENERS>5", std::nullopt},
        {"<CURRENTLISTENERS", std::nullopt},
        {"", std::nullopt},
        {"<CURRENTLISTENERS>2147483647</CURRENTLISTENERS>", INT32_MAX},
        // A count past int32_t is no count, however many digits it has.
        {"<CURRENTLISTENERS>2147483648</CURRENTLISTENERS>", std::nullopt},
        {"<CURRENTLISTENERS>" + std::string(1'000'000, '9') + "</CURRENTLISTENERS>", std::nullopt},
        {"<CURRENTLISTENERS>" + std::string(1'000'000, '0') + "3</CURRENTLISTENERS>", 3},
    };
    // The cut keeps the million-digit pages out of a failure's message.
    for (const auto& c : cases)
        EXPECT_EQ(ParseListenerCount(c.fPage, "CURRENTLISTENERS"), c.fCount) << c.fPage.substr(0, 80);
    EXPECT_EQ(ParseListenerCount("<source><Listeners>4</Listeners></source>", "Listeners"), 4);
}

// Titles from item starts, on the virtual clock: which items make one.
class StreamTitles : public StreamingTest {};

TEST_F(StreamTitles, ItemStartsOfTheCarriedRegionsPassTheFilters) {
    // The second region gets index 1, beside "Common" at 0. The connection is given no regions
    // here, so the test relies on its default.
    fInstance->fRegions.Add("Studio B");
    StartEncoder();
    TRef<TShoutcastEncoderConnection> connection = CreateObject<TShoutcastEncoderConnection>(Instance());
    fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
    // Announces a new item and returns the title right after. Each item has a title of its own, so
    // one that is filtered out shows as the former title left standing.
    const auto start = [&](const std::string& iTitle, TRegion iRegion, TPlaylistItemType iType,
                           TPlaylistItemOptions iOptions) {
        TRef<IPlaylistItem> item = CreateObject<TTestItem>(Instance());
        item->SetTitle(iTitle);
        item->GetArtists()->Add("Band");
        item->SetItemType(iType);
        item->SetOptions(iOptions);
        fEncoder->GetConnections()->ItemStarted(item, iRegion);
        return connection->GetCurrentTitle();
    };
    EXPECT_EQ(start("One", 0, pitMusic, {}), "Band - One");
    EXPECT_EQ(start("Two", 1, pitMusic, {}), "Band - One") << "region 1 is not carried";
    EXPECT_EQ(start("Rain", 0, pitWeather, {}), "Band - One") << "weather is not in the default types";
    EXPECT_EQ(start("Hidden", 0, pitMusic, {pioNoLogging}), "Band - One");
    // Being off air does not hold a title back by itself; it takes goNoLoggingOffAir as well, set
    // below.
    fInstance->fOnAir = false;
    EXPECT_EQ(start("Off air", 0, pitMusic, {}), "Band - Off air");
    fInstance->fOptions = {goNoLoggingOffAir};
    EXPECT_EQ(start("Quiet", 0, pitMusic, {}), "Band - Off air");
    // An empty format clears the title instead of leaving the last one. The instance goes back on
    // air first, as the option is still set and would filter the item out.
    connection->SetLogFormat("");
    fInstance->fOnAir = true;
    EXPECT_EQ(start("Empty", 0, pitMusic, {}), "");
}

TEST_F(StreamTitles, CommandLinesAddressesAndTitleURLsByKindFormatAndMode) {
    TRef<TShoutcastEncoderConnection> shoutcast = CreateObject<TShoutcastEncoderConnection>(Instance());
    shoutcast->SetHostname("radio.local");
    shoutcast->SetPassword("p&w");
    shoutcast->SetMode(amMono);
    shoutcast->SetBitrate(999);
    // The bitrate of 999 reaches the command line unchanged. With no encoder options set, their
    // empty place leaves two spaces before the final dash.
    EXPECT_EQ(shoutcast->GetEncoderCommandLine(44100), "lame -m m -a -r -s 44100 -b 999  -");
    EXPECT_EQ(shoutcast->GetServerAddress(), "radio.local:8000");
    // An unescaped ampersand in the password or the title would end its parameter, hence %26 for
    // both.
    EXPECT_EQ(shoutcast->GetTitleURL("A & B"),
              "http://radio.local:8000/admin.cgi?mode=updinfo&pass=p%26w&song=A%20%26%20B");

    TRef<TIcecastEncoderConnection> icecast = CreateObject<TIcecastEncoderConnection>(Instance());
    icecast->SetHostname("radio.local");
    // The mount is given without a slash; the address and the title URL put one in front, which
    // the URL's query carries as %2F.
    icecast->SetMount("live");
    EXPECT_EQ(icecast->GetServerAddress(), "radio.local:8000/live");
    EXPECT_EQ(icecast->GetContentType(), "audio/mpeg");
    EXPECT_EQ(icecast->GetEncoderCommandLine(48000), "lame -m s -r -s 48000 -b 128  -");
    icecast->SetAudioFormat(sfOggVorbis);
    icecast->SetMode(amMono);
    icecast->SetEncoderOptions("-q 5");
    EXPECT_EQ(icecast->GetContentType(), "application/ogg");
    // The same mono mode that gives lame "-m m -a" gives oggenc "--downmix", and the options stand
    // just before the dash.
    EXPECT_EQ(icecast->GetEncoderCommandLine(48000), "oggenc -r -R 48000 -b 128 -m 16 --downmix -q 5 -");
    EXPECT_EQ(icecast->GetTitleURL("Hi"),
              "http://radio.local:8000/admin/metadata?mount=%2Flive&mode=updinfo&song=Hi");
    icecast->SetMount("");
    EXPECT_EQ(icecast->GetServerAddress(), "radio.local:8000/");
}

} // namespace
} // namespace korvandi::test
