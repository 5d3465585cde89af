// Outputs and sources whose rate is not the one configured: a JACK server
// runs every client at its own rate (48 kHz in most studios), and
// PortAudio's JACK output refuses any other. The card then plays at the
// server's rate, and files of either rate are heard at their pitch and
// length: a capture client of the test's own listens on what reaches the
// server's playback ports, and the tone's frequency and length are
// measured there. Live audio of another rate goes through a converter.

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/bass_devices.h"
#include "audio/sound/memory_source.h"
#include "audio/sound/mixer.h"
#include "audio/sound/portaudio_device.h"
#include "audio/sound/resampled_source.h"
#include "audio/sound/wave_writer.h"
#include "audio_fixture.h"
#include "core/base/system_log.h"
#include "core/object/module.h"
#include "support/jack_port_buffer.h"
#include "support/jack_server.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kRateJackOutput = "PortAudio:JACK Audio Connection Kit:system";
constexpr const char* kRateJackDevice = "BASS:PortAudio:JACK Audio Connection Kit:system:0";
// The JACK server's first pair, through our own JACK client.
constexpr const char* kRateASIODevice = "BASSASIO:0:0";
constexpr double kToneHz = 1000.0;
constexpr float kToneLevel = 0.5f;

// Records the first iFrames frames of the left channel that reach the
// server's first playback port, from whichever client feeds it. A server
// on a loaded machine drops periods now and then (an xrun): the recorder
// misses them, and the frame times of its periods say where in the
// recording that happened.
class TPlaybackRecorder {
public:
    explicit TPlaybackRecorder(size_t iFrames) : fSamples(iFrames) {
        // Room for a gap after every period of 64 frames or more, the
        // shortest the tests run: the process thread never allocates.
        fMissedAt.reserve(iFrames / 64 + 1);
        fClient = jack_client_open("rate-capture", JackNoStartServer, nullptr);
        if (!fClient) return;
        fRate = static_cast<int>(jack_get_sample_rate(fClient));
        fPort = jack_port_register(fClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(fClient, &TPlaybackRecorder::Process, this);
    }
    ~TPlaybackRecorder() {
        if (fClient) jack_client_close(fClient);
    }
    // Connects to every output feeding the first playback port; false when none does.
    bool Listen() {
        if (!fClient || !fPort || jack_activate(fClient) != 0) return false;
        jack_port_t* playback = jack_port_by_name(fClient, "system:playback_1");
        const char** feeding = playback ? jack_port_get_all_connections(fClient, playback) : nullptr;
        if (!feeding) return false;
        bool any = false;
        for (const char** port = feeding; *port; ++port)
            any = jack_connect(fClient, *port, jack_port_name(fPort)) == 0 || any;
        jack_free(feeding);
        return any;
    }
    // Records from the next period on.
    void Arm() { fRecording.store(true); }
    // Waits until the buffer is full.
    bool Wait() { return fFull.Wait(20000); }
    int Rate() const { return fRate; }
    const std::vector<float>& Samples() const { return fSamples; }
    // Whether periods were missed between the recorded frames iFirst and
    // iLast (both kept): a tone there may have lost a piece, or its start or
    // end. Once the buffer is full.
    bool MissedAround(size_t iFirst, size_t iLast) const {
        return std::any_of(fMissedAt.begin(), fMissedAt.end(),
                           [&](size_t iAt) { return iAt >= iFirst && iAt <= iLast + 1; });
    }
    // Periods missed in the whole recording. Once the buffer is full.
    size_t Missed() const { return fMissedAt.size(); }

private:
    static int Process(jack_nframes_t iFrames, void* iSelf) {
        auto& self = *static_cast<TPlaybackRecorder*>(iSelf);
        if (!self.fRecording.load() || self.fFull.IsSet()) return 0;
        const jack_nframes_t at = jack_last_frame_time(self.fClient);
        // The frames of a period that did not follow the one before went
        // missing right before this one.
        if (self.fDone > 0 && at != self.fNextFrame && self.fMissedAt.size() < self.fMissedAt.capacity())
            self.fMissedAt.push_back(self.fDone);
        self.fNextFrame = at + iFrames;
        const size_t n = std::min<size_t>(iFrames, self.fSamples.size() - self.fDone);
        CopyJackPortBuffer(self.fPort, iFrames, n, self.fSamples.data() + self.fDone);
        self.fDone += n;
        if (self.fDone == self.fSamples.size()) self.fFull.Set();
        return 0;
    }

    jack_client_t* fClient = nullptr;
    jack_port_t* fPort = nullptr;
    int fRate = 0;
    std::vector<float> fSamples;
    size_t fDone = 0;
    jack_nframes_t fNextFrame = 0;
    // Where in the recording periods went missing (written by the process
    // thread until the buffer is full).
    std::vector<size_t> fMissedAt;
    std::atomic<bool> fRecording{false};
    TSignal fFull;
};

struct TToneFigures {
    double Hz = 0;
    double Seconds = 0;
    // The first and last frame that is not silent.
    size_t First = 0;
    size_t Last = 0;
    // The tone began and ended within the recording.
    bool Whole = false;
};

// The frequency of a tone (from its rising zero crossings, interpolated) and
// the length of the stretch that is not silent.
TToneFigures MeasureTone(const std::vector<float>& iSamples, int iRate) {
    constexpr float kAudible = 0.05f;
    size_t first = iSamples.size(), last = 0;
    for (size_t i = 0; i < iSamples.size(); ++i)
        if (std::fabs(iSamples[i]) > kAudible) {
            first = std::min(first, i);
            last = i;
        }
    if (first >= last) return {};
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (size_t i = first; i < last; ++i)
        if (iSamples[i] < 0 && iSamples[i + 1] >= 0) {
            const double at = static_cast<double>(i) + iSamples[i] / (iSamples[i] - iSamples[i + 1]);
            if (firstCrossing < 0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    TToneFigures figures;
    if (crossings > 1) figures.Hz = (crossings - 1) * iRate / (lastCrossing - firstCrossing);
    figures.Seconds = static_cast<double>(last - first + 1) / iRate;
    figures.First = first;
    figures.Last = last;
    figures.Whole = first > 0 && last + 1 < iSamples.size();
    return figures;
}

class JackRateTest : public AudioTest, public testing::WithParamInterface<int> {
protected:
    JackRateTest() {
        ProvideModuleServices(fFolder.Path() + "config");
        fInstance->fModules = MakeRef<TModuleList>();
    }
    ~JackRateTest() override {
        if (fASIO) fASIO->Finalize();
        fASIO.Reset();
        if (fModule) fModule->Finalize();
        fModule.Reset();
        fInstance->fModules.Reset();
        fInstance->fDevices.Reset();
        fInstance->fClients.Reset();
        fInstance->fConfig.Reset();
    }
    // A second of a sine tone at iRate, as 16-bit PCM.
    std::string ToneFile(int iRate) {
        const std::string name = fFolder.Path() + "tone" + std::to_string(iRate) + ".wav";
        TWaveWriter writer(name, {iRate, 2}, TWaveSampleFormat::Int16);
        std::vector<float> samples;
        for (int i = 0; i < iRate; ++i) {
            const auto v =
                static_cast<float>(kToneLevel * std::sin(2 * std::numbers::pi * kToneHz * i / iRate));
            samples.push_back(v);
            samples.push_back(v);
        }
        writer.Write(samples.data(), iRate);
        writer.Close();
        return name;
    }
    TRef<IAudioDevice> Device(const std::string& iID) {
        for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
            if (fInstance->fDevices->GetItem(i)->GetID() == iID) return fInstance->fDevices->GetItem(i);
        return nullptr;
    }

    TTempFolder fFolder;
    TRef<TBassAudioModule> fModule;
    TRef<TBassASIOModule> fASIO;
};

} // namespace

// Live audio of another rate (an input, another mixer's output) joins a
// mixer through a converter: a tone keeps its pitch and length, whichever
// way the rates go and however the reader cuts its blocks.
TEST(ResampledSource, KeepsATonesPitchAndLength) {
    for (const auto& [from, to] : {std::pair{44100, 48000}, {48000, 44100}, {48000, 48000}}) {
        SCOPED_TRACE(std::to_string(from) + " Hz to " + std::to_string(to) + " Hz");
        std::vector<float> samples;
        for (int i = 0; i < from; ++i) {
            const auto v =
                static_cast<float>(kToneLevel * std::sin(2 * std::numbers::pi * kToneHz * i / from));
            samples.push_back(v);
            samples.push_back(-v);
        }
        const std::shared_ptr<ISampleSource> source =
            AtSampleRate(std::make_shared<TMemorySource>(TAudioFormat{from, 2}, std::move(samples)), to);
        EXPECT_EQ(source->Format().SampleRate, to);
        EXPECT_EQ(source->Length(), to);
        std::vector<float> left;
        std::vector<float> block(2 * TMixer::kMaxBlock);
        TReadResult got;
        for (int n = 0; !got.Ended && n < 1000; ++n) {
            got = source->Read(block.data(), 1 + n * 37 % TMixer::kMaxBlock);
            for (int i = 0; i < got.Frames; ++i) {
                left.push_back(block[2 * static_cast<size_t>(i)]);
                ASSERT_EQ(block[2 * static_cast<size_t>(i) + 1], -left.back());
            }
        }
        ASSERT_TRUE(got.Ended);
        // The converter's filter holds back a few frames at the end.
        EXPECT_NEAR(static_cast<double>(left.size()), to, 64);
        left.push_back(0.0f);
        const TToneFigures tone = MeasureTone(left, to);
        EXPECT_NEAR(tone.Hz, kToneHz, 0.05);
        EXPECT_NEAR(tone.Seconds, 1.0, 0.002);
    }
}

// PortAudio's JACK output takes no rate but the server's; asked for another,
// the device plays at the server's, and so does its mixer.
TEST(PortAudioDevice, PlaysAtTheRateOfTheJackServerWhateverRateIsAsked) {
    for (const int server : {48000, 44100}) {
        TJackServer jack(2, 256, server);
        ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
        for (const int asked : {44100, 48000}) {
            TPortAudioDevice device(kRateJackOutput, {asked, 2});
            EXPECT_EQ(device.Format().SampleRate, server) << asked;
            EXPECT_EQ(device.Mixer()->Format().SampleRate, server) << asked;
            EXPECT_EQ(device.Format().Channels, 2);
        }
    }
}

// The configuration asks for 44.1 kHz (the default); the card plays at the
// server's rate, unmapped players play there rather than on the null output,
// and a 44.1 kHz and a 48 kHz file both sound at 1 kHz for one second.
TEST_P(JackRateTest, TheServersRateIsPlayedAndFilesOfEitherRateKeepTheirPitchAndLength) {
    const int server = GetParam();
    TJackServer jack(2, 2048, server);
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
    TSystemLogText log;
    fModule = CreateObject<TBassAudioModule>(Instance());
    fModule->Initialize();
    fInstance->fModules->Add(TRef<IModule>(fModule));
    fASIO = CreateObject<TBassASIOModule>(Instance());
    fASIO->Initialize();
    fInstance->fDevices->Complete();

    EXPECT_EQ(log.Text().find("illegal sample rate"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("null output"), std::string::npos) << log.Text();
    ASSERT_GT(fInstance->fDevices->GetCount(), 0);
    EXPECT_EQ(fInstance->fDevices->GetItem(0)->GetID(), kRateJackDevice); // where unmapped players play
    ASSERT_TRUE(Device(kRateJackDevice));
    ASSERT_TRUE(Device(kRateASIODevice));

    for (const char* id : {kRateJackDevice, kRateASIODevice})
        for (const int fileRate : {44100, 48000}) {
            SCOPED_TRACE(std::to_string(fileRate) + " Hz file on " + id + " of a " + std::to_string(server) +
                         " Hz server");
            const std::string file = ToneFile(fileRate);
            TRef<IAudioDevice> device = Device(id);
            // Played again when the server dropped periods while the tone
            // played, or when the tone did not fall wholly within the
            // recording (a start that a loaded machine delayed by seconds).
            TToneFigures tone;
            bool clean = false;
            size_t missed = 0;
            for (int attempt = 0; attempt < 8 && !clean; ++attempt) {
                TRef<IAudioSource> source = device->BuildFileSource(Item(), file);
                EXPECT_EQ(source->GetDuration(), 1.0);
                if (id == kRateJackDevice) {
                    const int card =
                        Supports<IConfigurableBassAudioDevice>(TRef<IInterface>(device))->GetDevice();
                    ASSERT_TRUE(fModule->IsDeviceOpen(card));
                    EXPECT_EQ(fModule->GetDeviceMixer(card)->Format().SampleRate, server);
                } else {
                    EXPECT_EQ(
                        Supports<IBassAudioDevice>(TRef<IInterface>(device))->GetMixer()->GetSamplerate(),
                        server);
                }
                TPlaybackRecorder recorder(static_cast<size_t>(server) * 3);
                ASSERT_TRUE(recorder.Listen());
                ASSERT_EQ(recorder.Rate(), server);
                recorder.Arm();
                source->Start();
                ASSERT_TRUE(recorder.Wait());
                source->Stop();
                tone = MeasureTone(recorder.Samples(), server);
                clean = tone.Whole && !recorder.MissedAround(tone.First, tone.Last);
                missed += recorder.Missed();
            }
            ASSERT_TRUE(clean) << "every recording missed periods while the tone played or cut the tone off ("
                               << missed << " periods missed in all)";
            std::printf("[ figures  ] %d Hz file on %s at %d Hz: %.4f Hz, %.5f s (%ld frames)\n", fileRate,
                        id, server, tone.Hz, tone.Seconds, std::lround(tone.Seconds * server));
            EXPECT_NEAR(tone.Hz, kToneHz, 0.5);
            EXPECT_NEAR(tone.Seconds, 1.0, 0.002);
        }
}

INSTANTIATE_TEST_SUITE_P(Servers, JackRateTest, testing::Values(48000, 44100),
                         [](const testing::TestParamInfo<int>& iInfo) {
                             return std::to_string(iInfo.param) + "Hz";
                         });
