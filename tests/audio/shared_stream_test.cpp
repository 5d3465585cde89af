// Shared internet streams and the sources that play them, against a loopback
// radio started by the test: one connection per URL however many players use
// it, reconnection after drops and stalls, conversion of a stream that comes
// back in another format, and the end of a stream item that stays away too
// long.

#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "audio/bass_http_shared_stream.h"
#include "audio/bass_url_source.h"
#include "audio/sound/push_stream.h"
#include "bass_fixture.h"
#include "core/base/system_log.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "playlist/items/stream_playlist_item.h"
#include "stream_fixture.h"
#include "support/silent_listener.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr int kRate = 44100;

// One connection's answer: MP3 bytes with a song title in their ICY metadata,
// then either a dropped connection or one held open without further data; or
// a refusal (503).
struct TAnswer {
    std::string Bytes;
    std::string Title = "First Song";
    bool Drop = false;
    bool Refuse = false;
    // The title of the second half of the bytes; empty: the same.
    std::string Next{};
};

TAnswer Refused() {
    TAnswer answer;
    answer.Refuse = true;
    return answer;
}

// Answers every path, each connection with the next answer of its plan (the
// last one repeats). Connections can be held before their answer.
class TRadioServer {
public:
    TRadioServer() {
        // Held connections keep their thread until the server stops.
        fServer.new_task_queue = [] { return new httplib::ThreadPool(64); };
        fServer.Get(".*", [this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            Answer(iRequest, oResponse);
        });
        fPort = fServer.bind_to_any_port("127.0.0.1");
        fThread = std::thread([this] { fServer.listen_after_bind(); });
    }
    ~TRadioServer() {
        {
            std::lock_guard lock(fMutex);
            fStopping = true;
            fOpen = true;
        }
        fWake.notify_all();
        fServer.stop();
        fThread.join();
    }

    std::string Url(const std::string& iPath = "/live.mp3") const {
        return "http://127.0.0.1:" + std::to_string(fPort) + iPath;
    }
    void Plan(std::vector<TAnswer> iPlan) {
        std::lock_guard lock(fMutex);
        fPlan.assign(iPlan.begin(), iPlan.end());
    }
    void Hold() {
        std::lock_guard lock(fMutex);
        fOpen = false;
    }
    void Open() {
        std::lock_guard lock(fMutex);
        fOpen = true;
        fWake.notify_all();
    }
    int Connections() {
        std::lock_guard lock(fMutex);
        return fConnections;
    }
    // Of the last request.
    std::string UserAgent() {
        std::lock_guard lock(fMutex);
        return fUserAgent;
    }
    bool WaitForConnections(int iCount) {
        std::unique_lock lock(fMutex);
        return fWake.wait_for(lock, std::chrono::seconds(10), [&] { return fConnections >= iCount; });
    }

private:
    void Answer(const httplib::Request& iRequest, httplib::Response& oResponse) {
        TAnswer answer;
        {
            std::unique_lock lock(fMutex);
            ++fConnections;
            fUserAgent = iRequest.get_header_value("User-Agent");
            fWake.notify_all();
            fWake.wait(lock, [this] { return fOpen; });
            answer = fPlan.front();
            if (fPlan.size() > 1) fPlan.pop_front();
        }
        if (answer.Refuse) {
            oResponse.status = 503;
            return;
        }
        oResponse.set_header("icy-name", "Test Radio");
        auto bytes = std::make_shared<std::string>(answer.Bytes);
        if (iRequest.get_header_value("Icy-MetaData") == "1") {
            oResponse.set_header("icy-metaint", std::to_string(kMetaInterval));
            *bytes = WithIcy(*bytes, answer.Title, answer.Next.empty() ? answer.Title : answer.Next);
        }
        oResponse.set_chunked_content_provider("audio/mpeg", [this, bytes, drop = answer.Drop](
                                                                 size_t iOffset, httplib::DataSink& ioSink) {
            if (iOffset < bytes->size())
                return ioSink.write(bytes->data() + iOffset, std::min<size_t>(8192, bytes->size() - iOffset));
            if (drop) return false;
            std::unique_lock lock(fMutex);
            fWake.wait(lock, [this] { return fStopping; });
            return false;
        });
    }

    httplib::Server fServer;
    int fPort = 0;
    std::thread fThread;
    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<TAnswer> fPlan;
    int fConnections = 0;
    std::string fUserAgent;
    bool fOpen = true;
    bool fStopping = false;
};

// Waits (in real time) until iDone, for at most ten seconds.
bool WaitFor(const std::function<bool()>& iDone) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!iDone() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    return iDone();
}

int Count(const std::vector<std::string>& iMessages, const std::string& iPrefix) {
    return static_cast<int>(std::count_if(iMessages.begin(), iMessages.end(),
                                          [&](const std::string& m) { return m.rfind(iPrefix, 0) == 0; }));
}

// The threads that fetch from the radio block on a real server, which answers
// in its own time: these tests wait for what the server does in real time,
// and move the clock in steps that the fetching threads keep up with.
class SharedStreamTest : public BassFixture {
protected:
    SharedStreamTest() {
        RunUntilIdle();
        fBaseWaiters = fClock.WaitingCount();
    }
    static void SetUpTestSuite() {
        TTempFolder folder;
        fTone = EncodedTone(folder.File("tone.mp3"), 3.0);
        fShort = EncodedTone(folder.File("short.mp3"), 1.0);
        fMonoLow = EncodedTone(folder.File("mono.mp3"), 3.0, 22050, 1);
    }

    // Advances the clock; the open cards render exactly that time.
    void Play(uint64_t iMilliseconds) {
        fClock.Advance(iMilliseconds);
        for (auto& [name, device] : fOutputs)
            if (fModule->IsDeviceOpen(name == "null" ? 0 : 1)) device->CatchUp();
    }
    // Moves the virtual clock in steps of 10 ms until iDone (giving up once
    // iLimitMs and ten seconds of real time have passed). After each step
    // the threads that slept on the clock before it get to sleep again
    // first, and at least iWaiters of ours (the cards' and the pull threads)
    // besides the dispatcher's. A pull thread passes at least every 1.1 s;
    // the clock never runs further ahead of it.
    bool DriveUntil(const std::function<bool()>& iDone, uint64_t iLimitMs = 60000, int iWaiters = 2) {
        uint64_t passes = SharedHTTPStreamPasses();
        uint64_t sincePass = 0;
        // A decoder waiting for the network looks at the clock only every
        // 100 ms of real time, while the steps can cover a minute in less:
        // the limit is also one of real time.
        const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (uint64_t t = 0; !iDone(); t += 10) {
            if (t >= iLimitMs && std::chrono::steady_clock::now() >= realLimit) return false;
            const int sleepers = std::max(fClock.WaitingCount(), fBaseWaiters + iWaiters);
            Play(10);
            // A thread that stopped sleeping for good (a decoder that went) is not waited for long.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (fClock.WaitingCount() < sleepers && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
            sincePass += 10;
            // A pull thread that is not back asleep (still connecting) is
            // waited for longer; one asleep passes only once the clock moves.
            if (sincePass > kSharedStreamRetryMs + kSharedStreamPassMs)
                WaitFor(
                    [&] { return SharedHTTPStreamPasses() != passes || fClock.WaitingCount() >= sleepers; });
            if (SharedHTTPStreamPasses() != passes) {
                passes = SharedHTTPStreamPasses();
                sincePass = 0;
            }
        }
        return true;
    }
    void Drive(uint64_t iMilliseconds, int iWaiters) {
        uint64_t done = 0;
        DriveUntil([&] { return (done += 10) > iMilliseconds; }, iMilliseconds + 10, iWaiters);
    }
    // The largest level the Studio card played in [iFrom, iTo).
    float Peak(TFrames iFrom, TFrames iTo) {
        float peak = 0;
        for (TFrames i = iFrom; i < iTo; ++i)
            peak = std::max(peak, std::abs(Heard(i)));
        return peak;
    }

    TRadioServer fRadio;
    // The threads asleep on the clock before the test began (the dispatcher's).
    int fBaseWaiters = 0;
    static std::string fTone, fShort, fMonoLow;
};

std::string SharedStreamTest::fTone;
std::string SharedStreamTest::fShort;
std::string SharedStreamTest::fMonoLow;

// Collects the system log while it lives.
class TLogCapture {
public:
    TLogCapture() {
        fPrevious = ExchangeSystemLogProc([this](TLogCategory, const std::string& iText) {
            std::lock_guard lock(fMutex);
            fText += iText + "\n";
        });
    }
    ~TLogCapture() { ExchangeSystemLogProc(fPrevious); }
    std::string Text() {
        std::lock_guard lock(fMutex);
        return fText;
    }

private:
    TSystemLogProc fPrevious;
    std::mutex fMutex;
    std::string fText;
};

} // namespace

TEST_F(SharedStreamTest, OneConnectionPerURLAndLetterCaseCounts) {
    Start();
    fRadio.Plan({{fTone}});
    {
        TRef<IBassHTTPSharedStream> first = GetSharedHTTPStream(Instance(), fRadio.Url(), false);
        TRef<IBassHTTPSharedStream> second = GetSharedHTTPStream(Instance(), fRadio.Url(), true);
        EXPECT_EQ(first.Get(), second.Get());
        EXPECT_FALSE(second->GetIsFloat()); // the stream keeps the first request's flag
        EXPECT_EQ(first->GetSampleRate(), kRate);
        EXPECT_EQ(first->GetChannels(), 2);
        EXPECT_EQ(first->GetStreamTitle(), "Test Radio");
        EXPECT_EQ(first->GetSongTitle(), "First Song");
        TRef<IBassHTTPSharedStream> other = GetSharedHTTPStream(Instance(), fRadio.Url("/LIVE.mp3"), false);
        EXPECT_NE(other.Get(), first.Get());
        EXPECT_EQ(fRadio.Connections(), 2);
    }
    // The last user closed the connection: the next request makes a new one.
    GetSharedHTTPStream(Instance(), fRadio.Url(), false);
    EXPECT_EQ(fRadio.Connections(), 3);
}

TEST_F(SharedStreamTest, ConcurrentRequestsWaitForOneConnectionAndShareItsOutcome) {
    Start();
    auto request = [this] { return GetSharedHTTPStream(Instance(), fRadio.Url(), false); };
    fRadio.Plan({{fTone}});
    fRadio.Hold();
    auto first = std::async(std::launch::async, request);
    ASSERT_TRUE(fRadio.WaitForConnections(1));
    auto second = std::async(std::launch::async, request);
    ASSERT_TRUE(WaitFor([] { return SharedHTTPStreamWaiters() == 1; }));
    fRadio.Open();
    EXPECT_EQ(first.get().Get(), second.get().Get());
    EXPECT_EQ(fRadio.Connections(), 1);

    // A refused connection fails every request that waited for it, with its cause.
    fRadio.Plan({Refused()});
    fRadio.Hold();
    auto error = [&] { return ErrorOf([&] { request(); }); };
    auto failed = std::async(std::launch::async, error);
    ASSERT_TRUE(fRadio.WaitForConnections(2));
    auto waited = std::async(std::launch::async, error);
    ASSERT_TRUE(WaitFor([] { return SharedHTTPStreamWaiters() == 1; }));
    fRadio.Open();
    const std::string text = failed.get();
    EXPECT_EQ(text, "can't open the file (BASS error 2)");
    EXPECT_EQ(waited.get(), text);
    EXPECT_EQ(fRadio.Connections(), 2);
}

// Streams are taken and let go from several threads at once: every request
// gets a whole stream, never one on its way out.
TEST_F(SharedStreamTest, RequestsRacingTheLastReleaseGetALiveStream) {
    Start();
    fRadio.Plan({{fTone}});
    std::atomic<int> broken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i) {
                TRef<IBassHTTPSharedStream> stream = GetSharedHTTPStream(Instance(), fRadio.Url(), false);
                if (stream->GetURL() != fRadio.Url() || stream->GetSongTitle() != "First Song") ++broken;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(broken, 0);
    EXPECT_LE(fRadio.Connections(), 32);
}

TEST_F(SharedStreamTest, UnreachableAndSilentServersFailTheBuildWithTheirCause) {
    Start();
    const std::string refused = "http://127.0.0.1:1/live";
    EXPECT_EQ(ErrorOf([&] { Device("BASS:Studio:0")->BuildURLSource(Item(), refused); }),
              "no internet connection could be opened (BASS error 32)");

    // The kernel accepts, nobody answers: the connect time-out of the clock ends the wait.
    TSilentListener listener;
    auto built = std::async(std::launch::async, [&] {
        return ErrorOf([&] { Device("BASS:Studio:0")->BuildURLSource(Item(), listener.Url("/live")); });
    });
    while (built.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        fClock.Advance(1000);
    EXPECT_EQ(built.get(), "connection timedout (BASS error 40)");
    EXPECT_TRUE(WaitUntilClosed(1)); // the failed builds hold nothing
}

// The network keys of the audio configuration: the user agent of the
// requests, the time-outs, and a pre-buffer that listeners hear nothing of
// before it is full (or the connection ends). The decoder looks at the clock
// only every 100 ms of real time while it waits for the network: each
// time-out is shown by a clock that stops short of it for a while, then
// passes it.
TEST_F(SharedStreamTest, TheNetworkSettingsOfTheAudioConfigurationApply) {
    using namespace std::chrono_literals;
    for (auto [key, value] : {std::pair{"NetworkBuffer", 8000},
                              {"NetworkPreBuffer", 50},
                              {"NetworkConnectionTimeout", 1500},
                              {"NetworkReadTimeout", 1000}})
        fInstance->fConfig->WriteInteger("bass", "General", key, value);
    Start();
    // Three seconds of audio, then the server holds the connection and sends nothing.
    fRadio.Plan({{fTone}});
    TRef<IBassHTTPSharedStream> stream = GetSharedHTTPStream(Instance(), fRadio.Url(), false);
    EXPECT_EQ(fRadio.UserAgent(), "Korvandi/built-in");
    stream->AddObserver(fObserver.Handle());
    auto client = std::make_shared<TPushStream>(TAudioFormat{kRate, 2}, kRate, 8 * kRate);
    stream->RegisterClientStream(client);
    std::this_thread::sleep_for(300ms); // the decoder takes all there is and waits for more
    Play(800);
    std::this_thread::sleep_for(300ms);
    Play(kSharedStreamPassMs);
    EXPECT_EQ(Count(fObserver.Got(), kMsgConnectionLost), 0);
    EXPECT_EQ(client->Queued(), 0); // four seconds are wanted first
    Play(200);
    std::this_thread::sleep_for(300ms);
    Play(kSharedStreamPassMs); // long before the default of five seconds
    ASSERT_TRUE(WaitFor([&] { return Count(fObserver.Got(), kMsgConnectionLost) == 1; }));
    // What had come is heard once the connection ends.
    EXPECT_NEAR(static_cast<double>(client->Queued()), 3 * kRate, 2048);

    // A server that accepts and never answers fails the build once the
    // connect time-out has passed, and not before.
    stream.Reset();
    TSilentListener listener;
    auto built = std::async(std::launch::async, [&] {
        return ErrorOf([&] { Device("BASS:Studio:0")->BuildURLSource(Item(), listener.Url("/live")); });
    });
    std::this_thread::sleep_for(300ms);
    fClock.Advance(1400);
    EXPECT_EQ(built.wait_for(300ms), std::future_status::timeout);
    fClock.Advance(200);
    ASSERT_EQ(built.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(built.get(), "connection timedout (BASS error 40)");
}

TEST_F(SharedStreamTest, ALostConnectionIsReportedAndRetriedUntilItReturns) {
    TLogCapture log;
    Start();
    // Dropped after a second of audio, refused twice, then back for good.
    fRadio.Plan({{fShort, "First Song", true}, Refused(), Refused(), {fTone, "Second Song"}});
    TRef<IBassHTTPSharedStream> stream = GetSharedHTTPStream(Instance(), fRadio.Url(), false);
    stream->AddObserver(fObserver.Handle());

    ASSERT_TRUE(DriveUntil([&] { return Count(fObserver.Got(), kMsgConnectionLost) >= 2; }));
    EXPECT_EQ(stream->GetSongTitle(), kReconnecting);
    ASSERT_TRUE(DriveUntil([&] { return Count(fObserver.Got(), kMsgConnectionEstablished) == 1; }));
    std::vector<std::string> got = fObserver.Got();
    ASSERT_EQ(got.size(), 4u) << testing::PrintToString(got);
    EXPECT_EQ(got[0], "CONNECTION_LOST 0");
    const int64_t retried = std::stoll(got[1].substr(got[1].find(' ')));
    const int64_t again = std::stoll(got[2].substr(got[2].find(' ')));
    EXPECT_GE(retried, 100);
    // About every 1.1 s, each report with the time lost so far.
    EXPECT_GE(again - retried, 1100);
    EXPECT_LT(again - retried, 2500);
    EXPECT_EQ(got[3], "CONNECTION_ESTABLISHED");
    EXPECT_EQ(stream->GetSongTitle(), "Second Song");
    EXPECT_EQ(fRadio.Connections(), 4);
    EXPECT_NE(log.Text().find("Connection to " + fRadio.Url() + " lost"), std::string::npos) << log.Text();

    // A server that goes quiet is given up after the stall time-out and called again.
    ASSERT_TRUE(DriveUntil([&] { return Count(fObserver.Got(), kMsgConnectionEstablished) == 2; }))
        << testing::PrintToString(fObserver.Got()) << log.Text();
    EXPECT_EQ(fObserver.Got()[4], "CONNECTION_LOST 0");
    EXPECT_NE(log.Text().find("timed out"), std::string::npos) << log.Text();
}

// The last user lets go while the stream calls a server that accepts and
// never answers: the attempt is cut short, the clock need not reach its time-out.
TEST_F(SharedStreamTest, ReleasingAStreamCutsShortAConnectionBeingMade) {
    Start();
    fRadio.Plan({{fShort, "First Song", true}, {fTone}});
    TRef<IBassHTTPSharedStream> stream = GetSharedHTTPStream(Instance(), fRadio.Url(), false);
    stream->AddObserver(fObserver.Handle());
    ASSERT_TRUE(DriveUntil([&] { return Count(fObserver.Got(), kMsgConnectionLost) == 1; }));
    fRadio.Hold();
    Play(kSharedStreamPassMs); // the next pass calls again
    ASSERT_TRUE(fRadio.WaitForConnections(2));
    auto released = std::async(std::launch::async, [&] { stream.Reset(); });
    EXPECT_EQ(released.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    fRadio.Open();
}

TEST_F(SharedStreamTest, AConnectionThatReturnsInAnotherFormatIsConverted) {
    Start();
    fRadio.Plan({{fShort, "First Song", true}, {fMonoLow}});
    TRef<IBassHTTPSharedStream> stream = GetSharedHTTPStream(Instance(), fRadio.Url(), false);
    auto client = std::make_shared<TPushStream>(TAudioFormat{kRate, 2}, kRate, 10 * kRate);
    stream->RegisterClientStream(client);
    stream->AddObserver(fObserver.Handle());
    ASSERT_TRUE(DriveUntil([&] { return Count(fObserver.Got(), kMsgConnectionEstablished) == 1; }));
    EXPECT_EQ(stream->GetSampleRate(), kRate);
    EXPECT_EQ(stream->GetChannels(), 2);
    std::vector<float> samples(static_cast<size_t>(10 * kRate) * 2);
    client->Read(samples.data(), 10 * kRate); // what the first connection brought
    ASSERT_TRUE(DriveUntil([&] { return client->Queued() >= kRate; }))
        << client->Queued() << " " << testing::PrintToString(fObserver.Got());

    // A 22050 Hz mono stream taken for 44100 Hz stereo would sound two octaves up.
    const int frames = client->Read(samples.data(), kRate).Frames;
    int crossings = 0;
    for (int i = kRate / 10 + 1; i < frames; ++i)
        if ((samples[2 * i - 2] < 0) != (samples[2 * i] < 0)) ++crossings;
    const double hertz = crossings / 2.0 / ((frames - kRate / 10) / static_cast<double>(kRate));
    EXPECT_NEAR(hertz, 440.0, 20.0);
    EXPECT_NEAR(samples[2 * 5000], samples[2 * 5000 + 1], 1e-6); // both channels carry the mono signal
}

TEST_F(SharedStreamTest, AURLSourceSoundsOnlyWhileStartedAndAlwaysLive) {
    fInstance->fConfig->WriteOnOff("bass", "Device 0", "SoftwareMixing", true);
    Start();
    fRadio.Plan({{fTone, "First Song", false, false, "Next Song"}});
    TRef<IAudioSource> direct = Device("BASS:Studio:0")->BuildURLSource(Item(), fRadio.Url());
    TRef<IAudioSource> mixed = Device("BASS:null:0")->BuildURLSource(Item(), fRadio.Url());
    EXPECT_EQ(direct->GetObjectClassID(), "TBassNativeURLSource");
    EXPECT_EQ(mixed->GetObjectClassID(), "TBassMixURLSource");
    EXPECT_EQ(fRadio.Connections(), 1);
    EXPECT_EQ(direct->GetCapabilities(), TAudioSourceCapabilities{ascDynamicTitle});
    EXPECT_EQ(ErrorOf([&] { direct->GetPosition(); }), kSourceNotCueable);

    // The time line starts with the first data, which both sources got as this probe did.
    auto probe = std::make_shared<TPushStream>(TAudioFormat{kRate, 2}, kRate, 10 * kRate);
    GetSharedHTTPStream(Instance(), fRadio.Url(), false)->RegisterClientStream(probe);
    ASSERT_TRUE(DriveUntil([&] { return probe->Queued() > 0; }, 60000, 3));
    const TFrames t0 = fOutputs["Studio"]->RenderedFrames();
    Drive(300, 3);
    direct->SetVolume(-1); // a stopped stream stays muted whatever its volume
    Drive(100, 3);
    EXPECT_EQ(Peak(0, t0 + 400), 0.0f);
    direct->Start();
    Drive(300, 3);
    EXPECT_GT(Peak(t0 + 450, t0 + 700), 0.1f);
    direct->Stop();
    Drive(200, 3);
    EXPECT_EQ(Peak(t0 + 720, t0 + 900), 0.0f);
    // No rewind: started again, the stream is heard at once.
    direct->Start();
    Drive(100, 3);
    EXPECT_GT(Peak(t0 + 910, t0 + 1000), 0.1f);
    EXPECT_EQ(mixed->GetDynamicTitle(), "Next Song"); // a title that changed on the way
    EXPECT_TRUE(direct->CanChangeDevice(Device("BASS:Studio:1"), nullptr));
    EXPECT_FALSE(direct->CanChangeDevice(Device("BASS:null:0"), nullptr));
}

// Reports of a lost connection end a stream item once the loss outlasts its
// time-out, and only then, once; other items wait for the stream to return.
TEST_F(SharedStreamTest, OnlyAStreamItemWhoseLossOutlastsItsTimeOutEnds) {
    Start();
    fRadio.Plan({{fTone}});
    auto streamItem = [this](int32_t iTimeout) {
        TRef<TStreamPlaylistItem> item = CreateObject<TStreamPlaylistItem>(Instance());
        item->SetTimeout(iTimeout);
        return TRef<IPlaylistItem>(item);
    };
    struct TCase {
        TRef<IPlaylistItem> Item;
        int EOFs;
    };
    const std::vector<TCase> cases = {{streamItem(30), 1}, {streamItem(0), 0}, {Item(), 0}};
    const TRef<IBassHTTPSharedStream> shared = GetSharedHTTPStream(Instance(), fRadio.Url(), false);
    for (const TCase& c : cases) {
        TTestObserver observer(*fInstance->GetMessageDispatcher());
        TRef<IAudioSource> source = Device("BASS:Studio:0")->BuildURLSource(c.Item, fRadio.Url());
        source->AddObserver(observer.Handle());
        source->Start();
        IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
        auto lost = [&](int64_t iMilliseconds, TObjectID iSender) {
            dispatcher.PostMessage(
                source->GetMessageHandle(),
                TBaseMessage::CreateWithData(kMsgConnectionLost, {TVariant(iMilliseconds)}, iSender));
        };
        lost(99000, shared->GetObjectID() + 1000); // not from its stream
        for (int64_t ms : {0, 29000, 31000, 45000})
            lost(ms, shared->GetObjectID());
        dispatcher.PostMessage(source->GetMessageHandle(), TBaseMessage::Create(kMsgQueryUpdateState, 0));
        ASSERT_TRUE(WaitFor([&] { return Count(observer.Got(), kMsgUpdateState) == 1; }));
        EXPECT_EQ(Count(observer.Got(), "AUDIOSOURCE_EOF"), c.EOFs) << testing::PrintToString(observer.Got());
        EXPECT_EQ(source->GetIsPlaying(), c.EOFs == 0);
    }
    EXPECT_EQ(fRadio.Connections(), 1);
}
