#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "audio/bass_audio_module.h"
#include "audio/sound/channel.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/decoder.h"
#include "audio/sound/mixer.h"
#include "core/base/string_list.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/audio_device_list.h"
#include "core/object/client_list.h"
#include "program_rig.h"
#include "platform/platform.h"
#include "streaming/aircheck_connection.h"
#include "streaming/cast_stream.h"
#include "streaming/icecast_server.h"
#include "streaming/shoutcast_connection.h"
#include "streaming/streaming_encoder.h"
#include "support/fake_instance.h"
#include "support/null_instance.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;

constexpr int kRate = 44100;
// 441 Hz: one period is exactly 100 frames.
constexpr int kPeriod = 100;

class TBenchStreamingInstance final : public test::TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IClientList> GetClients() override { return fClients; }
    TRef<IAudioDeviceList> GetAudioDevices() override { return fDevices; }
    TRef<IStrings> GetSupportedFileExtensions() override { return fExtensions; }
    TRef<IStrings> GetRegions() override { return TStringsAdapter::Create(fRegions); }
    bool GetOnAir() override { return true; }
    std::string GetRootFolder() override { return fRoot; }

    TRef<test::TFakeInstance> fInner = test::TFakeInstance::Create();
    TRef<IConfiguration> fConfig;
    TRef<IClientList> fClients;
    TRef<IAudioDeviceList> fDevices;
    TRef<IStrings> fExtensions;
    TStringList fRegions;
    std::string fRoot;
};

// An endless 441 Hz tone at half scale on both sides.
class TToneSource final : public ISampleSource {
public:
    TAudioFormat Format() const override { return {kRate, 2}; }
    TFrames Length() const override { return kNoFrame; }
    TReadResult Read(float* oSamples, int iFrames) override {
        for (int i = 0; i < iFrames; ++i) {
            const float v = 0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * fAt / kPeriod));
            oSamples[2 * i] = v;
            oSamples[2 * i + 1] = v;
            fAt = (fAt + 1) % kPeriod;
        }
        return {iFrames, false};
    }
    bool Seek(TFrames iFrame) override {
        fAt = static_cast<int>(iFrame % kPeriod);
        return true;
    }

private:
    int fAt = 0;
};

// A listener of a mount through libcurl on a thread of its own, keeping the
// body until it is stopped; it measures its own CPU time, which is the
// benchmark's and not the program's.
class TListener {
public:
    explicit TListener(std::string iURL) : fURL(std::move(iURL)) {
        fThread = std::thread([this] { Run(); });
    }
    ~TListener() { Stop(); }
    void Stop() {
        fStop = true;
        if (fThread.joinable()) fThread.join();
    }
    double WallSeconds() const { return std::chrono::duration<double>(fLast - fFirst).count(); }
    double CPUSeconds() const { return fCPU; }
    const std::string& Body() const { return fBody; }

private:
    void Run() {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, fURL.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // A mount that stops sending ends the transfer after 5 s.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 5L);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* iData, size_t, size_t iSize, void* iSelf) {
                auto& self = *static_cast<TListener*>(iSelf);
                self.fLast = std::chrono::steady_clock::now();
                if (self.fBody.empty()) self.fFirst = self.fLast;
                self.fBody.append(iData, iSize);
                return self.fStop ? size_t{0} : iSize;
            });
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        fCPU = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
    }

    std::string fURL;
    std::atomic<bool> fStop{false};
    std::string fBody;
    std::chrono::steady_clock::time_point fFirst;
    std::chrono::steady_clock::time_point fLast;
    double fCPU = 0;
    std::thread fThread;
};

double ProcessCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using bench::StatCpuSeconds;

// CPU time of this process's threads that stream: the encoder's pull thread
// and its connections' pull, cast, connect and title threads, found by the
// short names the system keeps for them.
double StreamingThreadsCPUSeconds() {
    std::set<std::string> names;
    for (const char* name : {"EncoderPullThread", "EncoderConnectionPullThread", "EncoderCastThread",
                             "EncoderConnectThread", "EncoderTitleThread"})
        names.insert(ShortThreadName(name));
    double total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        if (names.count(name)) total += StatCpuSeconds(task + "/stat");
    }
    closedir(tasks);
    return total;
}

struct TToneCheck {
    double HeardSeconds = 0;
    int Gaps = 0;
};

// Decodes the MP3 a listener heard: its length, and the gaps in the tone
// after the first second (a stretch of 10 ms of silence, or a period of the
// tone more than a frame off its length).
TToneCheck CheckTone(const std::string& iFile) {
    TToneCheck check;
    std::unique_ptr<TDecoder> decoder = TDecoder::OpenFile(iFile);
    std::vector<float> block(4096 * 2);
    std::vector<float> left;
    for (int got; (got = decoder->Read(block.data(), 4096)) > 0;)
        for (int i = 0; i < got; ++i)
            left.push_back(block[2 * i]);
    check.HeardSeconds = static_cast<double>(left.size()) / kRate;
    size_t quiet = 0;
    double previous = -1;
    for (size_t i = kRate; i + kRate / 10 < left.size(); ++i) {
        quiet = std::fabs(left[i]) < 0.01f ? quiet + 1 : 0;
        if (quiet == kRate / 100) ++check.Gaps;
        if (left[i - 1] < 0 && left[i] >= 0) {
            const double crossing = static_cast<double>(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            if (previous >= 0 && std::fabs(crossing - previous - kPeriod) > 1.0) ++check.Gaps;
            previous = crossing;
        }
    }
    return check;
}

int RandomPort() {
    static std::mt19937 random(
        static_cast<unsigned>(getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return 10000 + static_cast<int>(random() % 20000);
}

// Two Icecast MP3 mounts, a Shoutcast (ICY) source and an aircheck recording
// WAV files split every minute, all carrying the tone, for iSeconds of wall
// time on a real Icecast on loopback, with a libcurl listener on the first
// mount. Reports the CPU of the program's process (without the listener; it
// includes the audio layer's null card), of the same process before the
// encoder was made (the audio layer alone, 10 s), the difference (what
// streaming adds to the process) and of its streaming threads, and
// that of the encoder programs apart, each in percent of one core;
// reconnects, errors and warnings logged, frames dropped at a full encoder
// pipe, and gaps in what the listener decoded.
void RunStreaming(benchmark::State& state, int iSeconds) {
    std::atomic<int> connects{0};
    std::atomic<int> losses{0};
    const TSystemLogProc old = ExchangeSystemLogProc([&](TLogCategory, const std::string& iText) {
        if (iText.rfind("Encoder connecting to", 0) == 0) ++connects;
        if (iText.rfind("Lost encoder connection", 0) == 0 || iText.rfind("Error", 0) == 0) ++losses;
    });
    test::TTempFolder folder;
    // The server drops root for its own user, who has to reach its folder.
    chmod(folder.Path().c_str(), 0755);
    std::unique_ptr<test::TIcecastServer> server;
    for (int attempt = 0; attempt < 5; ++attempt) {
        server = std::make_unique<test::TIcecastServer>(folder.Path() + "icecast", RandomPort());
        if (server->Start()) break;
        server.reset();
    }
    if (!server) {
        state.SkipWithError("Icecast did not start");
        ExchangeSystemLogProc(old);
        return;
    }

    auto instance = MakeRef<TBenchStreamingInstance>();
    instance->fRoot = folder.Path();
    std::filesystem::create_directories(folder.Path() + "config");
    instance->fConfig = MakeRef<TIniFileConfiguration>(folder.Path() + "config");
    instance->fClients = TRef<IClientList>(MakeRef<TClientList>());
    TRef<IInstanceData> data(instance);
    instance->fDevices = CreateObject<TAudioDeviceList>(data);
    instance->fExtensions = TStringsAdapter::CreateEmpty();
    instance->fRegions.Add("Common");
    instance->fConfig->WriteInteger("bass", "Device 0", "Samplerate", kRate);
    instance->fConfig->WriteInteger(kEncoderCategory, "General", "SampleRate", kRate);
    {
        TRef<TBassAudioModule> module = CreateObject<TBassAudioModule>(data);
        TSoundCardProvider cards;
        cards.List = [] { return std::vector<TSoundCard>{{"null", 2}}; };
        cards.Open = [](const TSoundCard&, TAudioFormat iFormat, int) -> std::unique_ptr<IOutputDevice> {
            // The block the program's own null card renders.
            auto device = std::make_unique<TNullDevice>(TClockedDeviceOptions{iFormat, 480, 0});
            device->Start();
            return device;
        };
        cards.ListInputs = [] { return std::vector<TSoundCard>{}; };
        cards.OpenInput = [](const TSoundCard&) { return std::shared_ptr<ISampleSource>(); };
        module->SetSoundCards(cards);
        module->Initialize();
        // The audio layer alone first (its null card and the sync relay): what
        // the process spends without streaming.
        const double baseBefore = ProcessCPUSeconds();
        const auto baseStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double baseline = (ProcessCPUSeconds() - baseBefore) /
                                std::chrono::duration<double>(std::chrono::steady_clock::now() - baseStart).count();
        TRef<TBassStreamingEncoder> encoder = TBassStreamingEncoder::Create(data);
        auto tone = encoder->GetChannel()->AddChannel(std::make_shared<TToneSource>());
        tone->SetSpeakerPair(1);
        tone->Play();

        const auto add = [&](TRef<IEncoderConnection> iConnection) {
            encoder->GetConnections()->Add(TRef<IInterface>(iConnection.Get()));
        };
        std::vector<TRef<TBaseShoutcastEncoderConnection>> casts;
        for (const char* mount : {"a", "b"}) {
            TRef<TIcecastEncoderConnection> icecast = CreateObject<TIcecastEncoderConnection>(data);
            icecast->BeginUpdate();
            icecast->SetHostname("127.0.0.1");
            icecast->SetPort(server->Port());
            icecast->SetMount(mount);
            icecast->SetPassword(test::TIcecastServer::kSourcePassword);
            icecast->SetConnectDelay(1);
            icecast->SetReconnectDelay(1);
            icecast->EndUpdate();
            add(TRef<IEncoderConnection>(static_cast<IEncoderConnection*>(icecast.Get())));
            casts.emplace_back(icecast.Get());
        }
        TRef<TShoutcastEncoderConnection> shoutcast = CreateObject<TShoutcastEncoderConnection>(data);
        shoutcast->BeginUpdate();
        shoutcast->SetHostname("127.0.0.1");
        shoutcast->SetPort(server->Port());
        shoutcast->SetPassword(test::TIcecastServer::kSourcePassword);
        shoutcast->SetConnectDelay(1);
        shoutcast->SetReconnectDelay(1);
        shoutcast->SetCountListeners(false);
        shoutcast->EndUpdate();
        add(TRef<IEncoderConnection>(static_cast<IEncoderConnection*>(shoutcast.Get())));
        casts.emplace_back(shoutcast.Get());
        TRef<TAircheckEncoderConnection> aircheck = CreateObject<TAircheckEncoderConnection>(data);
        aircheck->SetDirectory(folder.Path() + "air");
        aircheck->SetFilenameFormat("Air-%h-%m-%s");
        aircheck->SetSplitDuration(1);
        aircheck->GetEncoderSettings()->SetAudioFormat(effWAV16);
        add(TRef<IEncoderConnection>(static_cast<IEncoderConnection*>(aircheck.Get())));

        // A title to send at connect (Icecast's Shoutcast emulation refuses an empty one).
        encoder->GetConnections()->SetStreamTitle("Tone", true);
        encoder->Connect(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        const auto connected = [&] {
            for (const auto& cast : casts)
                if (cast->GetState() != ecsConnected || !cast->GetCastStream()) return false;
            return aircheck->GetState() == ecsConnected;
        };
        while (!connected() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!connected()) state.SkipWithError("The connections did not connect");
        // The first second: the programs start and the mounts fill.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int connectsBefore = connects.load();

        TListener listener("http://127.0.0.1:" + std::to_string(server->Port()) + "/a");
        const double processBefore = ProcessCPUSeconds();
        const double threadsBefore = StreamingThreadsCPUSeconds();
        std::vector<double> childrenBefore;
        for (const auto& cast : casts)
            childrenBefore.push_back(
                StatCpuSeconds("/proc/" + std::to_string(cast->GetCastStream()->ChildPid()) + "/stat"));
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            std::this_thread::sleep_for(std::chrono::seconds(iSeconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double children = 0;
        uint64_t dropped = 0;
        for (size_t i = 0; i < casts.size(); ++i) {
            std::shared_ptr<TCastStream> stream = casts[i]->GetCastStream();
            if (!stream) continue;
            children +=
                StatCpuSeconds("/proc/" + std::to_string(stream->ChildPid()) + "/stat") - childrenBefore[i];
            dropped += stream->DroppedFrames();
        }
        const double threads = StreamingThreadsCPUSeconds() - threadsBefore;
        listener.Stop();
        const double process = ProcessCPUSeconds() - processBefore - listener.CPUSeconds();
        const int reconnects = connects.load() - connectsBefore;

        encoder->Disconnect();
        const std::string heard = folder.Path() + "heard.mp3";
        std::ofstream(heard, std::ios::binary) << listener.Body();
        const TToneCheck heardTone = CheckTone(heard);

        state.counters["process_cpu_pct"] = 100 * process / wall;
        state.counters["audio_layer_alone_cpu_pct"] = 100 * baseline;
        state.counters["streaming_added_cpu_pct"] = 100 * (process / wall - baseline);
        state.counters["streaming_threads_cpu_pct"] = 100 * threads / wall;
        state.counters["encoder_programs_cpu_pct"] = 100 * children / wall;
        state.counters["reconnects"] = reconnects;
        state.counters["errors"] = losses.load();
        state.counters["dropped_frames"] = static_cast<double>(dropped);
        state.counters["heard_s"] = heardTone.HeardSeconds;
        state.counters["listened_s"] = listener.WallSeconds();
        state.counters["gaps"] = heardTone.Gaps;

        tone.reset();
        casts.clear();
        encoder.Reset();
        WaitUntilIdle(TVirtualClock::kIdleLimit);
        module->Finalize();
    }
    instance->fDevices.Reset();
    instance->fClients.Reset();
    instance->fConfig.Reset();
    WaitUntilIdle(TVirtualClock::kIdleLimit);
    ExchangeSystemLogProc(old);
}

void BM_StreamingFourConnections(benchmark::State& state) {
    RunStreaming(state, 30);
}
BENCHMARK(BM_StreamingFourConnections)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The soak: KORVANDI_STREAMING_SOAK=<seconds> (600 for ten minutes) registers it.
void BM_StreamingSoak(benchmark::State& state) {
    RunStreaming(state, static_cast<int>(state.range(0)));
}
const bool kSoakRegistered = [] {
    if (const char* seconds = std::getenv("KORVANDI_STREAMING_SOAK"))
        benchmark::RegisterBenchmark("BM_StreamingSoak", BM_StreamingSoak)
            ->Arg(std::max(1, std::atoi(seconds)))
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    return true;
}();

} // namespace
