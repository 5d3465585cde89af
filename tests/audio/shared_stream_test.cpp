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
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "audio/bass_http_shared_stream.h"
#include "audio/bass_url_source.h"
#include "audio/sound/decoder.h"
#include "audio/sound/push_stream.h"
#include "bass_fixture.h"
#include "core/base/system_log.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "playlist/items/stream_playlist_item.h"
#include "stream_fixture.h"
#include "support/log_capture.h"
#include "support/loopback_http.h"
#include "support/registered_task.h"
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
// last one repeats). Connections can be held before their answer. It counts
// what it has set out to send: the bytes of the audio (its ICY metadata
// aside), and the connections it refused or drops once their audio is out.
class TRadioServer {
public:
    TRadioServer() {
        // Held connections keep their thread until the server stops.
        fServer.new_task_queue = [] { return new httplib::ThreadPool(64); };
        fServer.Get(".*", [this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            Answer(iRequest, oResponse);
        });
        fPort = ListenOnLoopback(fServer, fThread);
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
    // Returns once every held connection has taken its answer.
    void Open() {
        std::unique_lock lock(fMutex);
        fOpen = true;
        fWake.notify_all();
        fWake.wait(lock, [this] { return fHeld == 0; });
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
    // Whether the program has taken all the server set out to send, by the
    // program's count since the test began.
    bool AllTaken(const TNetworkReadCount& iTaken) {
        std::lock_guard lock(fMutex);
        return iTaken.Bytes == fBytes && iTaken.Ends == fEnds;
    }

private:
    void Answer(const httplib::Request& iRequest, httplib::Response& oResponse) {
        TAnswer answer;
        {
            std::unique_lock lock(fMutex);
            ++fConnections;
            fUserAgent = iRequest.get_header_value("User-Agent");
            fWake.notify_all();
            ++fHeld;
            fWake.wait(lock, [this] { return fOpen; });
            --fHeld;
            answer = fPlan.front();
            if (fPlan.size() > 1) fPlan.pop_front();
            if (!answer.Refuse) fBytes += answer.Bytes.size();
            if (answer.Refuse || answer.Drop) ++fEnds;
            fWake.notify_all();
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
    int fHeld = 0;
    uint64_t fBytes = 0;
    uint64_t fEnds = 0;
    std::string fUserAgent;
    bool fOpen = true;
    bool fStopping = false;
};

// The frames the bytes of a live stream decode to at 44100 Hz stereo, read
// once from the start without seeking, as they come over the network.
TFrames LiveFrames(const std::string& iBytes) {
    class TLive final : public IByteReader {
    public:
        explicit TLive(const std::string& iBytes) : fBytes(iBytes) {}
        int64_t Read(void* oBuffer, int64_t iCount) override {
            const auto count = std::min<size_t>(static_cast<size_t>(iCount), fBytes.size() - fAt);
            std::memcpy(oBuffer, fBytes.data() + fAt, count);
            fAt += count;
            return static_cast<int64_t>(count);
        }
        bool Seek(int64_t) override { return false; }
        int64_t Size() override { return -1; }

    private:
        const std::string& fBytes;
        size_t fAt = 0;
    };
    auto decoder =
        TDecoder::OpenReader(std::make_shared<TLive>(iBytes), "live", {.SampleRate = kRate, .Channels = 2});
    std::vector<float> buffer(2 * 4096);
    TFrames frames = 0;
    for (int got; (got = decoder->Read(buffer.data(), 4096)) > 0;)
        frames += got;
    return frames;
}

int Count(const std::vector<std::string>& iMessages, const std::string& iPrefix) {
    return static_cast<int>(std::count_if(iMessages.begin(), iMessages.end(),
                                          [&](const std::string& m) { return m.rfind(iPrefix, 0) == 0; }));
}

// The threads that fetch from the radio wait for a real server, which answers
// in its own time. The clock moves only from points at which the program has
// taken all the radio set out to send and its threads are idle, so no time
// passes while the radio answers, and what the program does is exact.
class SharedStreamTest : public BassFixture {
protected:
    SharedStreamTest() : fTaken(NetworkReadCount()) {}
    static void SetUpTestSuite() {
        TTempFolder folder;
        fTone = EncodedTone(folder.File("tone.mp3"), 3.0);
        fShort = EncodedTone(folder.File("short.mp3"), 1.0);
        fMonoLow = EncodedTone(folder.File("mono.mp3"), 3.0, 22050, 1);
    }

    // Waits (in real time, for events) until every connection the program
    // began has reached the radio and the program has taken all the radio set
    // out to send, then until idle.
    bool Settle() {
        const auto taken = [this](const TNetworkReadCount& iCount) {
            return TNetworkReadCount{iCount.Connections - fTaken.Connections, iCount.Bytes - fTaken.Bytes,
                                     iCount.Ends - fTaken.Ends};
        };
        const uint64_t connections = taken(NetworkReadCount()).Connections;
        if (!fRadio.WaitForConnections(static_cast<int>(connections))) {
            ADD_FAILURE() << "The radio did not see the program's " << connections << " connections";
            return false;
        }
        if (!WaitForNetworkReads(
                [&](const TNetworkReadCount& iCount) { return fRadio.AllTaken(taken(iCount)); },
                std::chrono::seconds(10))) {
            ADD_FAILURE() << "The program did not take what the radio sent";
            return false;
        }
        return RunUntilIdle();
    }
    // Moves the clock from one settled point to the next deadline of a
    // waiting thread until iDone; false once iLimitMs have passed.
    bool DriveUntil(const std::function<bool()>& iDone, uint64_t iLimitMs = 60000) {
        const uint64_t end = fClock.Ticks() + iLimitMs;
        for (;;) {
            if (!Settle()) return false;
            if (iDone()) return true;
            if (fClock.Ticks() >= end) return false;
            fClock.AdvanceTo(std::min(fClock.NextDeadline(), end));
        }
    }
    void Drive(uint64_t iMilliseconds) {
        DriveUntil([] { return false; }, iMilliseconds);
    }
    // The largest level the Studio card played in [iFrom, iTo).
    float Peak(TFrames iFrom, TFrames iTo) {
        float peak = 0;
        for (TFrames i = iFrom; i < iTo; ++i)
            peak = std::max(peak, std::abs(Heard(i)));
        return peak;
    }

    TRadioServer fRadio;
    // What the decoders had taken from the network before the test began.
    const TNetworkReadCount fTaken;
    static std::string fTone, fShort, fMonoLow;
};

std::string SharedStreamTest::fTone;
std::string SharedStreamTest::fShort;
std::string SharedStreamTest::fMonoLow;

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
    ASSERT_TRUE(WaitForSharedHTTPStreamWaiters(1, std::chrono::seconds(10)));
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
    ASSERT_TRUE(WaitForSharedHTTPStreamWaiters(1, std::chrono::seconds(10)));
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
    std::string error;
    TRegisteredTask built([&] {
        error = ErrorOf([&] { Device("BASS:Studio:0")->BuildURLSource(Item(), listener.Url("/live")); });
    });
    fClock.Step(kSharedStreamConnectTimeoutMs);
    ASSERT_TRUE(built.Done());
    EXPECT_EQ(error, "connection timedout (BASS error 40)");
    EXPECT_TRUE(WaitUntilClosed(1)); // the failed builds hold nothing
}

// The network keys of the audio configuration: the user agent of the
// requests, the time-outs, and a pre-buffer that listeners hear nothing of
// before it is full (or the connection ends). Each time-out is shown by a
// clock that stops short of it, then passes it.
TEST_F(SharedStreamTest, TheNetworkSettingsOfTheAudioConfigurationApply) {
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
    Drive(900); // the decoder took all there is at once and waits for more
    EXPECT_EQ(Count(fObserver.Got(), kMsgConnectionLost), 0);
    EXPECT_EQ(client->Queued(), 0); // four seconds are wanted first
    Drive(200);                     // long before the default of five seconds
    EXPECT_EQ(Count(fObserver.Got(), kMsgConnectionLost), 1);
    // What had come is heard once the connection ends.
    EXPECT_EQ(client->Queued(), LiveFrames(fTone));

    // A server that accepts and never answers fails the build once the
    // connect time-out has passed, and not before.
    stream.Reset();
    TSilentListener listener;
    std::string error;
    TRegisteredTask built([&] {
        error = ErrorOf([&] { Device("BASS:Studio:0")->BuildURLSource(Item(), listener.Url("/live")); });
    });
    fClock.Step(1499);
    EXPECT_FALSE(built.Done());
    fClock.Step(1);
    ASSERT_TRUE(built.Done());
    EXPECT_EQ(error, "connection timedout (BASS error 40)");
}

TEST_F(SharedStreamTest, ALostConnectionIsReportedAndRetriedUntilItReturns) {
    TSystemLogText log;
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
    // A pass after the loss, then every 1.1 s, each report with the time lost so far.
    EXPECT_EQ(retried, static_cast<int64_t>(kSharedStreamPassMs));
    EXPECT_EQ(again - retried, static_cast<int64_t>(kSharedStreamRetryMs + kSharedStreamPassMs));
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
    Drive(kSharedStreamPassMs); // the next pass calls again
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
    ASSERT_TRUE(DriveUntil([&] { return probe->Queued() > 0; }));
    const TFrames t0 = fOutputs["Studio"]->RenderedFrames();
    Drive(300);
    direct->SetVolume(-1); // a stopped stream stays muted whatever its volume
    Drive(100);
    EXPECT_EQ(Peak(0, t0 + 400), 0.0f);
    direct->Start();
    Drive(300);
    EXPECT_GT(Peak(t0 + 450, t0 + 700), 0.1f);
    direct->Stop();
    Drive(200);
    EXPECT_EQ(Peak(t0 + 720, t0 + 900), 0.0f);
    // No rewind: started again, the stream is heard at once.
    direct->Start();
    Drive(100);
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
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Count(observer.Got(), kMsgUpdateState), 1);
        EXPECT_EQ(Count(observer.Got(), "AUDIOSOURCE_EOF"), c.EOFs) << testing::PrintToString(observer.Got());
        EXPECT_EQ(source->GetIsPlaying(), c.EOFs == 0);
    }
    EXPECT_EQ(fRadio.Connections(), 1);
}
