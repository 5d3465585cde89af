// Internet streams through a loopback HTTP server started by the test: ICY
// titles interleaved with MP3, Vorbis comments of a chained Ogg stream, and
// servers that never answer or stop sending.

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "audio/sound/decoder.h"
#include "audio/sound/decoding_stream.h"
#include "audio/sound/sound_error.h"
#include "platform/clock.h"
#include "stream_fixture.h"
#include "support/loopback_http.h"
#include "support/registered_task.h"
#include "support/silent_listener.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr int kStreamRate = 44100;

class TStreamServer {
public:
    TStreamServer() {
        fServer.Get("/icy.mp3", [this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            const bool icy = iRequest.get_header_value("Icy-MetaData") == "1";
            oResponse.set_header("icy-name", "Test Radio");
            if (icy) oResponse.set_header("icy-metaint", std::to_string(kMetaInterval));
            Stream(oResponse, icy ? fIcyBytes : fMp3, "audio/mpeg", fIcyBytes.size() + fMp3.size());
        });
        fServer.Get("/chained.ogg", [this](const httplib::Request&, httplib::Response& oResponse) {
            Stream(oResponse, fOgg, "application/ogg", fOgg.size());
        });
        // Sends a little and then nothing, until the test ends.
        fServer.Get("/stall.mp3", [this](const httplib::Request&, httplib::Response& oResponse) {
            Stream(oResponse, fMp3, "audio/mpeg", 48 * 1024);
        });
        fPort = ListenOnLoopback(fServer, fThread);
    }
    ~TStreamServer() {
        {
            std::lock_guard lock(fMutex);
            fStopping = true;
        }
        fWake.notify_all();
        fServer.stop();
        fThread.join();
    }

    std::string Url(const std::string& iPath) const {
        return "http://127.0.0.1:" + std::to_string(fPort) + iPath;
    }

    std::string fMp3, fIcyBytes, fOgg;

private:
    // A live stream: chunked, no length. After iLimit bytes it holds the
    // connection open without sending until the server stops.
    void Stream(httplib::Response& oResponse, const std::string& iBytes, const char* iType, size_t iLimit) {
        oResponse.set_chunked_content_provider(
            iType, [this, &iBytes, iLimit](size_t iOffset, httplib::DataSink& ioSink) {
                const size_t end = std::min(iBytes.size(), iLimit);
                if (iOffset < end) {
                    const size_t count = std::min<size_t>(8192, end - iOffset);
                    return ioSink.write(iBytes.data() + iOffset, count);
                }
                if (end < iBytes.size()) {
                    std::unique_lock lock(fMutex);
                    fWake.wait(lock, [this] { return fStopping; });
                    return false;
                }
                ioSink.done();
                return true;
            });
    }

    httplib::Server fServer;
    int fPort = 0;
    std::thread fThread;
    std::mutex fMutex;
    std::condition_variable fWake;
    bool fStopping = false;
};

class UrlStream : public testing::Test {
protected:
    static void SetUpTestSuite() {
        TTempFolder folder;
        fServer = new TStreamServer;
        fServer->fMp3 = EncodedTone(folder.File("a.mp3"), 3.0);
        fServer->fIcyBytes = WithIcy(fServer->fMp3, "First Song", "Rock 'n' Roll");
        fServer->fOgg =
            EncodedTone(folder.File("one.ogg"), 1.0, kStreamRate, 2, {{"artist", "Band"}, {"title", "One"}}) +
            EncodedTone(folder.File("two.ogg"), 1.0, kStreamRate, 2, {{"artist", "Band"}, {"title", "Two"}});
    }
    static void TearDownTestSuite() {
        delete fServer;
        fServer = nullptr;
    }

    // Decodes to the end; returns the frames and collects the metadata events.
    TFrames DecodeAll(TDecoder& ioDecoder) {
        std::vector<float> buffer(4096 * 2);
        TFrames total = 0;
        for (int got; (got = ioDecoder.Read(buffer.data(), 4096)) > 0;)
            total += got;
        return total;
    }
    TDecoderOptions Collecting() {
        TDecoderOptions options;
        options.OnMetadata = [this](const TStreamMetadata& iMetadata) { fEvents.push_back(iMetadata); };
        return options;
    }

    static TStreamServer* fServer;
    std::vector<TStreamMetadata> fEvents;
};

TStreamServer* UrlStream::fServer = nullptr;

TEST_F(UrlStream, IcyTitlesArriveAsEventsBetweenTheAudio) {
    auto decoder = TDecoder::OpenUrl(fServer->Url("/icy.mp3"), Collecting());
    EXPECT_EQ(decoder->Format(), (TAudioFormat{kStreamRate, 2}));
    EXPECT_FALSE(decoder->CanSeek());
    const TFrames frames = DecodeAll(*decoder);
    EXPECT_NEAR(static_cast<double>(frames), 3.0 * kStreamRate, 2 * 1152.0); // the metadata left no holes
    EXPECT_EQ(decoder->Error(), "");
    ASSERT_EQ(fEvents.size(), 2u);
    EXPECT_EQ(fEvents[0], (TStreamMetadata{"Test Radio", "First Song"}));
    EXPECT_EQ(fEvents[1], (TStreamMetadata{"Test Radio", "Rock 'n' Roll"}));
    EXPECT_EQ(decoder->Metadata().Title, "Rock 'n' Roll");
}

TEST_F(UrlStream, ChainedOggTellsTheTitleOfEachNewStream) {
    auto decoder = TDecoder::OpenUrl(fServer->Url("/chained.ogg"), Collecting());
    const TFrames frames = DecodeAll(*decoder);
    EXPECT_GT(frames, static_cast<TFrames>(1.9 * kStreamRate));
    ASSERT_EQ(fEvents.size(), 2u);
    EXPECT_EQ(fEvents[0].Title, "Band - One");
    EXPECT_EQ(fEvents[1].Title, "Band - Two");
}

// A server that stops sending, or never answers, ends the wait at the time-out
// of the platform clock; here a virtual one, stepped from idle points once the
// program has all the server sent, so each wait ends at its very tick.
TEST_F(UrlStream, StalledAndSilentServersTimeOutInsteadOfHanging) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    // Until the decoders have read iBytes more than they had at iBefore.
    auto waitForBytes = [](const TNetworkReadCount& iBefore, uint64_t iBytes) {
        return WaitForNetworkReads(
            [&](const TNetworkReadCount& iCount) { return iCount.Bytes - iBefore.Bytes >= iBytes; },
            std::chrono::seconds(10));
    };
    constexpr uint64_t kSent = 48 * 1024;

    TDecoderOptions options;
    options.StallTimeoutMs = 5000;
    TNetworkReadCount before = NetworkReadCount();
    auto decoder = TDecoder::OpenUrl(fServer->Url("/stall.mp3"), options);
    TFrames frames = 0;
    {
        TRegisteredTask decoded([&] { frames = DecodeAll(*decoder); });
        ASSERT_TRUE(waitForBytes(before, kSent));
        clock.Step(options.StallTimeoutMs - 1);
        EXPECT_FALSE(decoded.Done());
        clock.Step(1);
        ASSERT_TRUE(decoded.Done());
    }
    EXPECT_LT(frames, 3 * kStreamRate);
    EXPECT_NE(decoder->Error().find("timed out"), std::string::npos) << decoder->Error();

    // A playing stream whose server went quiet lets go at once when dropped,
    // without waiting for its time-out (the clock stands still meanwhile).
    {
        before = NetworkReadCount();
        TDecodingStream stalled(TDecoder::OpenUrl(fServer->Url("/stall.mp3"), options),
                                {.BufferFrames = 10 * kStreamRate});
        // Once all that came is decoded, the worker waits on the server.
        ASSERT_TRUE(waitForBytes(before, kSent));
        clock.RunUntilIdle();
        std::vector<float> buffer(2 * 1024);
        TFrames played = 0;
        for (TReadResult got; (got = stalled.Read(buffer.data(), 1024)).Frames > 0;)
            played += got.Frames;
        EXPECT_GT(played, kStreamRate);
    }

    // Accepts the connection (the kernel does) but never answers.
    TSilentListener listener;
    const std::string silent = listener.Url("/live");
    std::string error;
    {
        TRegisteredTask opened([&] {
            try {
                TDecoder::OpenUrl(silent, {.ConnectTimeoutMs = 3000});
            } catch (const ESoundError& e) {
                error = e.Message();
            }
        });
        clock.Step(2999);
        EXPECT_FALSE(opened.Done());
        clock.Step(1);
        ASSERT_TRUE(opened.Done());
    }
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
    EXPECT_NE(error.find(silent), std::string::npos);
}

TEST_F(UrlStream, RefusesWhatIsNotAnHttpUrl) {
    EXPECT_THROW(TDecoder::OpenUrl("file:///etc/passwd"), ESoundError);
}

} // namespace
