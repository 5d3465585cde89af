/*
 * Tests a streaming encoder from end to end against a real icecast2 process on loopback. The
 * fixture starts the server on a random port and then the encoder; a test adds connections,
 * connects the encoder and polls with WaitFor, since connecting, titles and listener counts come
 * about in the background. Results are read from several sides: the connection's own state, the
 * server's admin stats and request log, the system log, the encoder program's arguments and, in
 * one test, the decoded audio a listener received. Stopping and starting the server on the same
 * port, a silent socket in its place and an empty PATH bring about the failures.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "audio/sound/decoder.h"
#include "icecast_server.h"
#include "logging/http_play_log.h"
#include "playlist/items/playlist_item.h"
#include "streaming/cast_stream.h"
#include "streaming/shoutcast_connection.h"
#include "streaming_fixture.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

// Collects the system log's texts of every category.
class TAllLog {
public:
    // The hook captures this, so the object must stay where it is while the hook is installed.
    // Create it before connecting, or the first messages go to the former hook, which is kept here
    // for the destructor to put back.
    TAllLog() {
        fOld = ExchangeSystemLogProc([this](TLogCategory, const std::string& iText) { Add(iText); });
    }
    ~TAllLog() { ExchangeSystemLogProc(fOld); }
    // The lock keeps the list whole when a text is logged on one thread while the test reads the
    // list on another.
    void Add(const std::string& iText) {
        std::lock_guard lock(fMutex);
        fTexts.push_back(iText);
    }
    // Matches the start of a text only: rfind with position 0 looks nowhere else. "Encoder
    // connecting to " thus finds a message whatever address follows, but not one with other words
    // before it.
    bool Has(const std::string& iStart) {
        std::lock_guard lock(fMutex);
        for (const std::string& text : fTexts)
            if (text.rfind(iStart, 0) == 0) return true;
        return false;
    }
    std::string All() {
        std::lock_guard lock(fMutex);
        std::string all;
        for (const std::string& text : fTexts)
            all += text + "\n";
        return all;
    }
    // Texts are added and not removed, so the count can only grow. Tests wait for "at least n"
    // because a retry may log one more between two polls.
    int Count(const std::string& iStart) {
        std::lock_guard lock(fMutex);
        int n = 0;
        for (const std::string& text : fTexts)
            n += text.rfind(iStart, 0) == 0 ? 1 : 0;
        return n;
    }

private:
    std::mutex fMutex;
    std::vector<std::string> fTexts;
    TSystemLogProc fOld;
};

// The words a running encoder program was started with, after its name.
std::vector<std::string> ProgramArguments(pid_t iPid) {
    // The kernel separates the words with NUL bytes, so a word may itself contain spaces or be
    // empty and still come back as one word. For a process that is gone the file cannot be read
    // and the result is an empty list, which fails the comparison in the test.
    std::ifstream file("/proc/" + std::to_string(iPid) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(file, word, '\0');)
        words.push_back(word);
    // Drops the program's name, so that the expected lists hold arguments only. The check matters
    // because erasing from an empty vector is undefined.
    if (!words.empty()) words.erase(words.begin());
    return words;
}

// A playlist item with nothing of its own but its class info, so that tests can create one by
// CreateObject and give it a title, an artist and an item type.
class TTitleItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
const TClassInfo TTitleItem::ClassInfo = PlaylistItemClassInfo<TTitleItem>("TTitleItem", "Song", "Song");

// The encoder programs are the installed lame and oggenc.
class IcecastSource : public StreamingTest {
protected:
    // 44100 is also the rate expected in the encoders' command lines and used to compute the test
    // tones; change them together.
    IcecastSource() : StreamingTest(false, 44100) {}
    void SetUp() override {
        if (!TIcecastServer::Available()) GTEST_SKIP() << "icecast2 is not installed";
        // The server's config names another user to change to, and that user must be able to pass
        // through the temporary folder to reach the config and the log folder.
        chmod(fFolder.Path().c_str(), 0755);
        fOldPath = getenv("PATH") ? getenv("PATH") : "";
        bool started = false;
        // A server that has not run yet gets a single try in Start(), so a port that is taken
        // costs one round and the next round draws another. Assigning the new server destroys the
        // one before, whose destructor kills what is left of its process.
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            fPort = RandomPort();
            fServer = std::make_unique<TIcecastServer>(fFolder.Path() + "icecast", fPort);
            started = fServer->Start();
        }
        ASSERT_TRUE(started) << fServer->Failure();
        StartEncoder();
    }
    void TearDown() override {
        // TearDown also runs after SetUp has skipped or failed, when there may be no encoder yet.
        if (fEncoder) fEncoder->Disconnect();
        setenv("PATH", fOldPath.c_str(), 1);
    }
    // Adds an MP3 connection to the encoder's list, with short delays so that retries fit into a
    // test. The mount is given without its slash, and port 0 stands for the fixture's server. It
    // may be called before or after the encoder is connected: the refusal test adds its second
    // source while the first is already streaming.
    TRef<TIcecastEncoderConnection> AddIcecast(const std::string& iMount, const std::string& iPassword,
                                               int iPort = 0) {
        TRef<TIcecastEncoderConnection> connection = CreateObject<TIcecastEncoderConnection>(Instance());
        connection->BeginUpdate();
        connection->SetHostname("127.0.0.1");
        connection->SetPort(iPort ? iPort : fPort);
        connection->SetMount(iMount);
        connection->SetPassword(iPassword);
        connection->SetConnectDelay(1);
        connection->SetReconnectDelay(1);
        connection->SetTitle("Korvandi Test");
        connection->EndUpdate();
        fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
        return connection;
    }
    // The name needs its leading slash here, unlike in AddIcecast. The closing quote is part of
    // the search, so "/live" does not match a mount "/live2". A request that throws counts as not
    // listed, which lets tests poll this while the server is down or coming back.
    bool MountListed(const std::string& iMount) {
        try {
            return fServer->AdminGet("/admin/stats").find("mount=\"" + iMount + "\"") != std::string::npos;
        } catch (const std::exception&) {
            return false;
        }
    }

    // A port below the ephemeral range, where client connections of this and
    // other processes take theirs; a port someone holds is passed over.
    static int RandomPort() {
        // One generator for the whole process, so each call goes on in the same sequence instead
        // of starting again. Process id and clock in the seed make test processes running side by
        // side draw different ports.
        static std::mt19937 random(
            static_cast<unsigned>(getpid()) ^
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        // Gives 10000 to 29999. The Shoutcast port is the next one, at most 30000, and so also
        // stays below Linux's default ephemeral range, which begins at 32768.
        return 10000 + static_cast<int>(random() % 20000);
    }
    int fPort = 0;
    std::string fOldPath;
    std::unique_ptr<TIcecastServer> fServer;
};

TEST_F(IcecastSource, AnMP3SourceConnectsStreamsAndCarriesTitlesAndListenerCounts) {
    TAllLog log;
    TRef<TIcecastEncoderConnection> connection = AddIcecast("live", TIcecastServer::kSourcePassword);
    EXPECT_EQ(connection->GetServerAddress(), "127.0.0.1:" + std::to_string(fPort) + "/live");
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected; })) << log.All();
    EXPECT_TRUE(log.Has("Encoder connecting to 127.0.0.1:" + std::to_string(fPort) + "/live"));
    EXPECT_TRUE(log.Has("Encoder established connection to 127.0.0.1:" + std::to_string(fPort) + "/live"));
    // The connected state is the client's view; the stats show that the server has taken the
    // source too.
    ASSERT_TRUE(WaitFor([&] { return MountListed("/live"); }));
    std::shared_ptr<TCastStream> cast = connection->GetCastStream();
    ASSERT_TRUE(cast);
    // At 128 kbit/s a second of MP3 is 128000 / 8 = 16000 bytes, so this waits for about one
    // second of encoded sound and shows that the program is running before its arguments are read.
    ASSERT_TRUE(WaitFor([&] { return cast->SentBytes() > 16000; }));

    // The program got the command line as its words.
    EXPECT_EQ(ProgramArguments(cast->ChildPid()),
              (std::vector<std::string>{"-m", "s", "-r", "-s", "44100", "-b", "128", "-"}));

    // A title sent at once is in the server's stats within a second.
    const auto start = std::chrono::steady_clock::now();
    fEncoder->GetConnections()->SetStreamTitle("Artist - Song & More", true);
    // The stats are XML, so the ampersand of the title comes back as an entity. The wait is longer
    // than the one second allowed below, so a title that is merely late is told apart from one
    // that never came.
    EXPECT_TRUE(WaitFor(
        [&] {
            return fServer->AdminGet("/admin/stats").find("<title>Artist - Song &amp; More</title>") !=
                   std::string::npos;
        },
        3));
    EXPECT_LT(std::chrono::steady_clock::now() - start, ScaledLimit(std::chrono::seconds(1)));

    // A title with a delay arrives after it.
    connection->SetTitleUpdateDelay(1);
    const auto delayed = std::chrono::steady_clock::now();
    fEncoder->GetConnections()->SetStreamTitle("Later", false);
    ASSERT_TRUE(WaitFor(
        [&] { return fServer->AdminGet("/admin/stats").find("<title>Later</title>") != std::string::npos; }));
    // The 50 ms below the full second leave room for timer rounding; a title sent without its
    // delay would still arrive far too early.
    EXPECT_GE(std::chrono::steady_clock::now() - delayed, std::chrono::milliseconds(950));

    // The listener count comes from the server's client list.
    EXPECT_EQ(connection->GetListeners(), 0);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<uint16_t>(fPort));
    ASSERT_EQ(connect(listener, reinterpret_cast<sockaddr*>(&server), sizeof(server)), 0);
    // A bare request is enough to become a listener. The reply is not read: the open connection is
    // what the server counts, until the close below.
    const std::string request = "GET /live HTTP/1.0\r\n\r\n";
    ASSERT_EQ(send(listener, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    EXPECT_TRUE(WaitFor([&] { return connection->GetListeners() == 1 && fEncoder->GetListeners() == 1; }));
    close(listener);

    fEncoder->Disconnect();
    EXPECT_EQ(connection->GetState(), ecsDisconnected);
    EXPECT_TRUE(log.Has("Encoder disconnected from 127.0.0.1:" + std::to_string(fPort) + "/live"));
    // Signal 0 only asks whether the process exists. One that has ended but was not waited for
    // still exists, so this also checks that the child was reaped. A pid of 0 or -1 would address
    // a group of processes and succeed, hence the second condition, which lets such a value count
    // as gone.
    EXPECT_EQ(kill(cast->ChildPid(), 0) == 0 && cast->ChildPid() > 0, false);
    EXPECT_TRUE(WaitFor([&] { return !MountListed("/live"); }));
}

// A libcurl listener on the mount for 60 s of wall time decodes 60 s of the
// tone, within 1 %, with no silence inside and no jump in its phase: nothing
// was lost or dropped on the way.
TEST_F(IcecastSource, AListenerDecodesTheToneForAMinuteWithoutAGap) {
    // 44100 / 441 is exactly 100 samples per period, which makes the phase check below simple. The
    // tone lasts 75 s to cover the 60 s of listening and the connecting before it.
    constexpr int kRate = 44100;
    constexpr double kHertz = 441.0;
    auto tone = PlayInRegion(0, 75 * kRate, [](TFrames i, int) {
        return 0.5f *
               static_cast<float>(std::sin(2 * 3.14159265358979 * kHertz * static_cast<double>(i) / kRate));
    });
    TRef<TIcecastEncoderConnection> connection = AddIcecast("tone", TIcecastServer::kSourcePassword);
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected && MountListed("/tone"); }));

    struct TListener {
        std::string fReceived;
        std::chrono::steady_clock::time_point fFirst;
        std::chrono::steady_clock::time_point fLast;
    } listener;
    CURL* curl = curl_easy_init();
    ASSERT_TRUE(curl);
    const std::string url = "http://127.0.0.1:" + std::to_string(fPort) + "/tone";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // A ceiling for a stream that stalls. Running into it gives another result than the write
    // error expected below, so the test fails instead of hanging.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 90L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &listener);
    // Keeps the body until 60 s after its first byte, then ends the transfer.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* iData, size_t, size_t iSize, void* iListener) -> size_t {
            // The plus sign before the lambda turns it into a plain function pointer;
            // curl_easy_setopt takes variable arguments and would not convert it. For the same
            // reason the lambda captures nothing and gets its listener through the write data.
            auto& l = *static_cast<TListener*>(iListener);
            l.fLast = std::chrono::steady_clock::now();
            if (l.fReceived.empty()) l.fFirst = l.fLast;
            l.fReceived.append(iData, iSize);
            // Returning less than the size received makes libcurl abort the transfer. This is how
            // the test ends an endless stream, and why CURLE_WRITE_ERROR is the expected result.
            return l.fLast - l.fFirst >= std::chrono::seconds(60) ? 0 : iSize;
        });
    EXPECT_EQ(curl_easy_perform(curl), CURLE_WRITE_ERROR);
    curl_easy_cleanup(curl);
    // Measured from the first to the last block received, so the time for connecting does not
    // count. For 60 s the decoded length may differ by 0.6 s.
    const double wall = std::chrono::duration<double>(listener.fLast - listener.fFirst).count();
    EXPECT_EQ(connection->GetState(), ecsConnected);

    const std::string file = fFolder.Path() + "heard.mp3";
    std::ofstream(file, std::ios::binary) << listener.fReceived;
    std::unique_ptr<TDecoder> decoder = TDecoder::OpenFile(file);
    ASSERT_EQ(decoder->Format().SampleRate, kRate);
    std::vector<float> left;
    // Room for 4096 frames of two samples each. Read counts in frames, so the left sample of frame
    // i is at 2 * i.
    std::vector<float> block(4096 * 2);
    for (int got; (got = decoder->Read(block.data(), 4096)) > 0;)
        for (int i = 0; i < got; ++i)
            left.push_back(block[2 * i]);
    const double heard = static_cast<double>(left.size()) / kRate;
    EXPECT_NEAR(heard, wall, wall * 0.01) << "decoded " << heard << " s in " << wall << " s";

    // After the first second (the encoder's start) and before the last
    // frame's end: no 10 ms of silence, and every period of the tone, from
    // one rising zero crossing to the next, as long as the tone's.
    const size_t from = kRate;
    const size_t to = left.size() - kRate / 10;
    ASSERT_GT(to, from + 50 * kRate);
    size_t quiet = 0;
    size_t longest = 0;
    double previous = -1;
    // Starts beyond any real period, so a recording without two rising crossings fails the check
    // at the end.
    double shortest = 1e9;
    double widest = 0;
    for (size_t i = from; i < to; ++i) {
        // Counts samples in a row that are nearly zero. The tone itself moves 0.063 rad per sample
        // and is below 0.01 for only about 0.04 rad around a crossing, so it gives runs of one at
        // most, far from the 441 samples that make 10 ms.
        quiet = std::fabs(left[i]) < 0.01f ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
        if (left[i - 1] < 0 && left[i] >= 0) {
            // Places the crossing between two samples by a straight line. With -0.01 at i - 1 and
            // 0.03 at i it is -0.01 / -0.04 = 0.25 of a sample after i - 1. The condition above
            // makes the two values differ, so the divisor is not zero.
            const double crossing = static_cast<double>(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            if (previous >= 0) {
                shortest = std::min(shortest, crossing - previous);
                widest = std::max(widest, crossing - previous);
            }
            previous = crossing;
        }
    }
    EXPECT_LT(longest, static_cast<size_t>(kRate / 100));
    // Periods must be 100 samples, give or take one. A lost MP3 frame of 1152 samples would move
    // the phase by 52 samples (1152 = 11 * 100 + 52) and show up as one period far off.
    EXPECT_NEAR(shortest, kRate / kHertz, 1.0);
    EXPECT_NEAR(widest, kRate / kHertz, 1.0);
}

// A Shoutcast source (ICY) on the server's Shoutcast port, with its title
// through the Shoutcast admin page.
TEST_F(IcecastSource, AShoutcastSourceStreamsOverICY) {
    TAllLog log;
    TRef<TShoutcastEncoderConnection> connection = CreateObject<TShoutcastEncoderConnection>(Instance());
    connection->BeginUpdate();
    connection->SetHostname("127.0.0.1");
    // The connection gets the server's main port, although the source itself is taken on the port
    // after it.
    connection->SetPort(fPort);
    connection->SetPassword(TIcecastServer::kSourcePassword);
    connection->SetConnectDelay(1);
    connection->SetCountListeners(false);
    connection->SetTitle("Shoutcast Test");
    connection->EndUpdate();
    fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected && MountListed("/sc"); }))
        << log.All();
    std::shared_ptr<TCastStream> cast = connection->GetCastStream();
    ASSERT_TRUE(cast);
    ASSERT_TRUE(WaitFor([&] { return cast->SentBytes() > 16000; }));
    fEncoder->GetConnections()->SetStreamTitle("ICY title", true);
    EXPECT_TRUE(WaitFor([&] {
        return fServer->AdminGet("/admin/stats").find("<title>ICY title</title>") != std::string::npos;
    })) << log.All();
}

TEST_F(IcecastSource, AnOggVorbisSourceConnectsAndStreams) {
    TAllLog log;
    // Vorbis makes pages of silence too slowly for the server's source
    // time-out: the stream carries a tone.
    auto tone = PlayInRegion(0, 30 * 44100, [](TFrames i, int) {
        return 0.5f *
               static_cast<float>(std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(i) / 44100));
    });
    TRef<TIcecastEncoderConnection> connection = AddIcecast("ogg", TIcecastServer::kSourcePassword);
    // Format and mode are changed after the connection joined the list but before Connect, so the
    // first program started is already oggenc with a mono stream.
    connection->SetAudioFormat(sfOggVorbis);
    connection->SetMode(amMono);
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected; })) << log.All();
    ASSERT_TRUE(WaitFor([&] {
        // libshout announces Ogg as audio/ogg; the downmix made it mono.
        const std::string stats = fServer->AdminGet("/admin/stats");
        return stats.find("<server_type>audio/ogg</server_type>") != std::string::npos &&
               stats.find("<audio_channels>1</audio_channels>") != std::string::npos;
    })) << log.All();
    std::shared_ptr<TCastStream> cast = connection->GetCastStream();
    ASSERT_TRUE(cast);
    ASSERT_TRUE(WaitFor([&] { return cast->SentBytes() > 8000; }));
    // The words differ in meaning from lame's: oggenc's -m is a minimum bit rate, not a channel
    // mode, and mono is made by --downmix.
    EXPECT_EQ(ProgramArguments(cast->ChildPid()),
              (std::vector<std::string>{"-r", "-R", "44100", "-b", "128", "-m", "16", "--downmix", "-"}));
    // Icecast takes the admin title update for an Ogg mount as well.
    fEncoder->GetConnections()->SetStreamTitle("Ogg title", true);
    EXPECT_TRUE(WaitFor([&] {
        return fServer->AdminGet("/admin/stats").find("<title>Ogg title</title>") != std::string::npos;
    }));
    EXPECT_FALSE(log.Has("Error sending stream title to "));
}

TEST_F(IcecastSource, AWrongPasswordAndASecondSourceOnOneMountAreRefusedAndRetried) {
    TAllLog log;
    TRef<TIcecastEncoderConnection> wrong = AddIcecast("wrong", "nope");
    TRef<TIcecastEncoderConnection> first = AddIcecast("shared", TIcecastServer::kSourcePassword);
    fEncoder->Connect(true);
    // The first source must hold the mount before the second is added; otherwise either of them
    // could be the one refused.
    ASSERT_TRUE(WaitFor([&] { return first->GetState() == ecsConnected; }));
    TRef<TIcecastEncoderConnection> second = AddIcecast("shared", TIcecastServer::kSourcePassword);
    const std::string prefix = "Error connecting to streaming server 127.0.0.1:" + std::to_string(fPort);
    // Two errors for the wrong password show that it was tried again. The colon and space after
    // the mount end the address within the prefix.
    ASSERT_TRUE(
        WaitFor([&] { return log.Count(prefix + "/shared: ") >= 1 && log.Count(prefix + "/wrong: ") >= 2; }));
    EXPECT_EQ(wrong->GetState(), ecsConnecting);
    EXPECT_EQ(second->GetState(), ecsConnecting);
    EXPECT_EQ(first->GetState(), ecsConnected);
    // The server refuses both alike; the log says which is which.
    EXPECT_TRUE(log.Has(prefix + "/shared: Login failed: the mount point is in use by another source"))
        << log.All();
    EXPECT_TRUE(log.Has(prefix + "/wrong: Login failed: wrong user or password")) << log.All();
}

// The server's log of requests: the admin requests (listener counts, titles)
// carry their credentials from the first, so none is refused.
TEST_F(IcecastSource, AdminRequestsCarryTheirCredentialsAtOnce) {
    TRef<TIcecastEncoderConnection> connection = AddIcecast("auth", TIcecastServer::kSourcePassword);
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected && MountListed("/auth"); }));
    fEncoder->GetConnections()->SetStreamTitle("Auth title", true);
    ASSERT_TRUE(WaitFor([&] { return connection->SentTitles() >= 2; }));
    // Waits for both kinds of request to be in the log, so that the loop below has a line of each
    // to look at.
    ASSERT_TRUE(WaitFor([&] {
        return fServer->AccessLog().find("/admin/listclients") != std::string::npos &&
               fServer->AccessLog().find("/admin/metadata") != std::string::npos;
    }));
    // (libshout's own handshake asks for the challenge first: not ours.)
    const std::string log = fServer->AccessLog();
    std::istringstream lines(log);
    int admin = 0;
    for (std::string line; std::getline(lines, line);) {
        // This also takes in the stats requests the fixture makes through AdminGet, not only those
        // of the connection.
        if (line.find("\"GET /admin/") == std::string::npos) continue;
        ++admin;
        // The status follows directly after the quoted request, so a reply that is 401 bytes long
        // is not mistaken for a refusal.
        EXPECT_EQ(line.find("\" 401 "), std::string::npos) << line;
    }
    EXPECT_GE(admin, 2) << log;
}

// Empty stream details go out empty, not as the streaming library's own
// name, home page and genre; over HTTP (Icecast) and ICY (Shoutcast) alike.
TEST_F(IcecastSource, EmptyNameURLAndGenreGoOutEmpty) {
    TRef<TIcecastEncoderConnection> icecast = AddIcecast("plain", TIcecastServer::kSourcePassword);
    // Takes back the title AddIcecast has set; the Shoutcast connection below is not given one at
    // all.
    icecast->SetTitle("");
    TRef<TShoutcastEncoderConnection> shoutcast = CreateObject<TShoutcastEncoderConnection>(Instance());
    shoutcast->SetHostname("127.0.0.1");
    shoutcast->SetPort(fPort);
    shoutcast->SetPassword(TIcecastServer::kSourcePassword);
    shoutcast->SetConnectDelay(1);
    shoutcast->SetCountListeners(false);
    fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(shoutcast.Get())));
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return MountListed("/plain") && MountListed("/sc"); }));
    // One snapshot serves for both sources, since both mounts are listed by now.
    const std::string stats = fServer->AdminGet("/admin/stats");
    EXPECT_EQ(stats.find("no name"), std::string::npos) << stats;
    EXPECT_EQ(stats.find("www.icecast.org"), std::string::npos) << stats;
    EXPECT_EQ(stats.find("<genre>icecast</genre>"), std::string::npos) << stats;
}

// The current title is what a new connection starts with: after the server
// came back, an Ogg mount and a Shoutcast mount carry it again, without a
// new item.
TEST_F(IcecastSource, AfterAReconnectionTheMountsCarryTheCurrentTitleAgain) {
    TAllLog log;
    auto tone = PlayInRegion(0, 60 * 44100, [](TFrames i, int) {
        return 0.5f *
               static_cast<float>(std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(i) / 44100));
    });
    TRef<TIcecastEncoderConnection> ogg = AddIcecast("ogg", TIcecastServer::kSourcePassword);
    ogg->SetAudioFormat(sfOggVorbis);
    TRef<TShoutcastEncoderConnection> shoutcast = CreateObject<TShoutcastEncoderConnection>(Instance());
    shoutcast->SetHostname("127.0.0.1");
    shoutcast->SetPort(fPort);
    shoutcast->SetPassword(TIcecastServer::kSourcePassword);
    shoutcast->SetConnectDelay(1);
    shoutcast->SetReconnectDelay(1);
    shoutcast->SetCountListeners(false);
    fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(shoutcast.Get())));
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] {
        return ogg->GetState() == ecsConnected && shoutcast->GetState() == ecsConnected;
    })) << log.All();
    TRef<TTitleItem> item = CreateObject<TTitleItem>(Instance());
    item->SetTitle("Before");
    item->GetArtists()->Add("Artist");
    item->SetItemType(pitMusic);
    fEncoder->GetConnections()->ItemStarted(TRef<IPlaylistItem>(item), 0);
    const auto titled = [&](const std::string& iMount) {
        // The title element that follows the mount's opening tag.
        const std::string stats = fServer->AdminGet("/admin/stats");
        const size_t at = stats.find("mount=\"" + iMount + "\"");
        const size_t end = stats.find("</source>", at);
        // Searches only up to the end of the mount's own source element, so the other mount's
        // title does not count. The test for npos must come first: substr throws when its start
        // lies beyond the text.
        return at != std::string::npos &&
               stats.substr(at, end - at).find("<title>Artist - Before</title>") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor([&] { return titled("/ogg") && titled("/sc"); }))
        << log.All();

    fServer->Stop();
    // Both connections must have noticed the loss before the server returns, so that the titles
    // seen afterwards come from new connections.
    ASSERT_TRUE(WaitFor([&] { return log.Count("Lost encoder connection: error code ") >= 2; }));
    ASSERT_TRUE(fServer->Start()) << fServer->Failure();
    EXPECT_TRUE(WaitFor([&] { return titled("/ogg") && titled("/sc"); }, 20)) << log.All();
}

TEST_F(IcecastSource, AServerKilledAndRestartedIsReconnected) {
    TAllLog log;
    TRef<TIcecastEncoderConnection> connection = AddIcecast("live", TIcecastServer::kSourcePassword);
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected; }));
    fServer->Stop();
    ASSERT_TRUE(WaitFor([&] { return log.Has("Lost encoder connection: error code "); }));
    // One loss is to be logged once, not again with each failed retry.
    EXPECT_TRUE(log.Has("Lost encoder connection: error code ") &&
                log.Count("Lost encoder connection: error code ") == 1);
    ASSERT_TRUE(fServer->Start()) << fServer->Failure();
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected && MountListed("/live"); }, 20));
}

TEST_F(IcecastSource, DisconnectDuringASlowConnectKeepsNoStream) {
    // A server that takes the connection and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads which one it was, for the
    // connection to use.
    address.sin_port = 0;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    socklen_t length = sizeof(address);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    TAllLog log;
    TRef<TIcecastEncoderConnection> connection =
        AddIcecast("slow", TIcecastServer::kSourcePassword, ntohs(address.sin_port));
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return log.Has("Encoder connecting to "); }));
    // The connection reached the server: the handshake waits for its answer.
    pollfd pending{silent, POLLIN, 0};
    // A listening socket becomes readable when a connection is waiting to be accepted. Disconnect
    // must come after this, or it would not meet a handshake in progress.
    ASSERT_EQ(poll(&pending, 1, ScaledPollLimit(10000)), 1);
    const int accepted = accept(silent, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    fEncoder->Disconnect();
    EXPECT_EQ(connection->GetState(), ecsDisconnected);
    // The handshake cut short closes its connection (after what it had sent).
    char sent[512];
    // Reads away what the client had sent until recv gives 0 for a closed connection or -1 for a
    // reset one.
    for (pollfd closed{accepted, POLLIN, 0}; poll(&closed, 1, ScaledPollLimit(10000)) == 1;)
        if (recv(accepted, sent, sizeof sent, 0) <= 0) break;
    // Checked again now that the handshake has ended, since its late result must not change the
    // state or leave a stream behind.
    EXPECT_EQ(connection->GetState(), ecsDisconnected);
    EXPECT_FALSE(connection->GetCastStream());
    close(accepted);
    close(silent);
}

TEST_F(IcecastSource, AMissingEncoderProgramIsReportedAndTriedAgain) {
    TAllLog log;
    // A PATH on which no encoder program is found.
    const std::string empty = fFolder.Path() + "empty";
    std::filesystem::create_directories(empty);
    // Changes the PATH of the whole test process, which is where the encoder program is looked up;
    // TearDown puts the old one back.
    setenv("PATH", empty.c_str(), 1);
    TRef<TIcecastEncoderConnection> connection = AddIcecast("none", TIcecastServer::kSourcePassword);
    fEncoder->Connect(true);
    // The two spaces before the last dash are the place of the encoder options, which are empty
    // here.
    const std::string text =
        "Error starting encoding process \"lame -m s -r -s 44100 -b 128  -\": No such file or directory";
    ASSERT_TRUE(WaitFor([&] { return log.Count(text) >= 2; })) << log.All();
    EXPECT_EQ(connection->GetState(), ecsConnecting);
    EXPECT_FALSE(MountListed("/none"));
}

TEST_F(IcecastSource, EncoderOptionsReachTheProgramAsPlainWords) {
    TRef<TIcecastEncoderConnection> connection = AddIcecast("opts", TIcecastServer::kSourcePassword);
    // The quotes hold words with spaces together and are removed. Semicolon, dollar sign and
    // brackets mean something to a shell and must arrive unchanged.
    connection->SetEncoderOptions("--tt \"A; B\" --ta \"$(touch " + fFolder.Path() + "pwned)\" --tc ;");
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected; }));
    std::shared_ptr<TCastStream> cast = connection->GetCastStream();
    ASSERT_TRUE(cast);
    EXPECT_EQ(ProgramArguments(cast->ChildPid()),
              (std::vector<std::string>{"-m", "s", "-r", "-s", "44100", "-b", "128", "--tt", "A; B", "--ta",
                                        "$(touch " + fFolder.Path() + "pwned)", "--tc", ";", "-"}));
    // Had a shell expanded the options, touch would have created this file.
    EXPECT_FALSE(std::filesystem::exists(fFolder.Path() + "pwned"));
}

// The stream-title play log sets the title of a stream it does not make.
TEST_F(IcecastSource, TheIcecast2PlayLogSetsTheTitleOfARunningMount) {
    TAllLog log;
    TRef<TIcecastEncoderConnection> connection = AddIcecast("outside", TIcecastServer::kSourcePassword);
    fEncoder->Connect(true);
    ASSERT_TRUE(WaitFor([&] { return connection->GetState() == ecsConnected && MountListed("/outside"); }));
    TRef<TIcecast2LogInterface> title = CreateObject<TIcecast2LogInterface>(Instance());
    title->SetActive(true);
    title->SetURL("http://127.0.0.1:" + std::to_string(fPort));
    title->SetUser("admin");
    title->SetPassword("adminpw");
    title->SetMount("outside");
    title->SetLogFormat("%a - %b");
    TRef<TTitleItem> item = CreateObject<TTitleItem>(Instance());
    item->SetTitle("Song & More");
    item->GetArtists()->Add("Artist");
    item->SetItemType(pitMusic);
    // The item goes to the play log alone and not to the encoder's connections, so the title in
    // the stats can only come from the play log's own request.
    title->StartLog(item, 0, "id");
    EXPECT_TRUE(WaitFor([&] {
        return fServer->AdminGet("/admin/stats").find("<title>Artist - Song &amp; More</title>") !=
               std::string::npos;
    })) << log.All();
    EXPECT_FALSE(log.Has("HTTP call failed"));
}

// Needs no server and so runs without the fixture. Two spaces in a row give no empty word, and a
// quoted part stays one word without its quotes.
TEST(EncoderCommandLines, ByKindFormatAndMode) {
    EXPECT_EQ(SplitCommandLine("lame -m s  \"a b\" -"),
              (std::vector<std::string>{"lame", "-m", "s", "a b", "-"}));
}

} // namespace
} // namespace korvandi::test
