// The JACK outputs against a real server with its dummy driver, which the
// tests start themselves. A capture client of the test's own listens on our
// ports to check what JACK really received.

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "audio/bass_asio_module.h"
#include "audio/sound/channel.h"
#include "audio/sound/jack_client.h"
#include "audio/sound/mixer.h"
#include "audio_fixture.h"
#include "core/base/strings_adapter.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/audio_device_list.h"
#include "core/object/client_list.h"
#include "sound_rig.h"
#include "support/jack_port_buffer.h"
#include "support/jack_server.h"
#include "support/log_capture.h"
#include "support/pulled_source.h"
#include "support/temp_folder.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Runs JACK outputs against live servers, first through a bare client and then through the module
// that turns server ports into audio devices. Servers must be ready before a client opens, and the
// fixture's configuration is written before the module starts. Acquiring a mixer opens and starts
// the server connection, and releasing the last one closes it; the fixture counts these openings
// and keeps a pointer to the newest client. JACK pulls audio in real time while the monitor's
// reports wait for the fixture's virtual clock, so tests wait for the first and advance the
// second.
constexpr int kPeriod = 256;
constexpr TAudioFormat kJackFormat{48000, 2};

// Listens on ports of ours and keeps the latest whole period of each.
class TCapture {
public:
    TCapture(const std::vector<std::string>& iSources) {
        // With JackNoStartServer the open fails when no server runs, instead of launching one the
        // test does not control.
        fClient = jack_client_open("capture", JackNoStartServer, nullptr);
        if (!fClient) return;
        for (size_t i = 0; i < iSources.size(); ++i)
            fPorts.push_back(jack_port_register(fClient, ("in_" + std::to_string(i + 1)).c_str(),
                                                JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        // Sized before activation: from jack_activate on, Process may run on JACK's own thread and
        // write into these buffers, so neither fPorts nor fLast may change shape after that.
        fLast.assign(iSources.size(), std::vector<float>(kPeriod));
        jack_set_process_callback(fClient, &TCapture::Process, this);
        jack_activate(fClient);
        // Connecting comes last because JACK refuses to connect ports of a client that is not
        // active yet.
        for (size_t i = 0; i < iSources.size(); ++i)
            jack_connect(fClient, iSources[i].c_str(), jack_port_name(fPorts[i]));
    }
    ~TCapture() {
        if (fClient) jack_client_close(fClient);
    }
    // Waits for iPeriods more periods, then stops keeping them.
    bool Collect(int iPeriods) {
        // The target is relative to what has already been counted: with 5 periods seen, Collect(8)
        // waits for the 13th. This skips periods that ran before the connections were complete.
        fWanted.store(fPeriods.load() + iPeriods);
        const bool done = fDone.Wait(10000);
        // Ends the callbacks even when the wait timed out, so that Last can be read afterwards
        // without racing the JACK thread.
        jack_deactivate(fClient);
        return done;
    }
    const std::vector<float>& Last(int iPort) const { return fLast[static_cast<size_t>(iPort)]; }

private:
    // Runs on JACK's thread once per period. When fDone is set it returns early, which freezes
    // fLast at the period that completed the count. A period of another size is neither copied nor
    // counted, as the buffers hold exactly kPeriod samples. The result stays 0 because JACK takes
    // anything else as a failure of the client.
    static int Process(jack_nframes_t iFrames, void* iSelf) {
        auto& self = *static_cast<TCapture*>(iSelf);
        if (self.fDone.IsSet() || iFrames != kPeriod) return 0;
        for (size_t i = 0; i < self.fPorts.size(); ++i)
            CopyJackPortBuffer(self.fPorts[i], iFrames, self.fLast[i].size(), self.fLast[i].data());
        // Counted after all ports are copied, so when fDone is set every buffer belongs to the
        // same period. A target of 0 means nobody is waiting yet.
        const int periods = ++self.fPeriods;
        if (self.fWanted.load() > 0 && periods >= self.fWanted.load()) self.fDone.Set();
        return 0;
    }

    jack_client_t* fClient = nullptr;
    std::vector<jack_port_t*> fPorts;
    std::vector<std::vector<float>> fLast;
    std::atomic<int> fPeriods{0};
    std::atomic<int> fWanted{0};
    TSignal fDone;
};

// Delivers half of what is asked, as a source that cannot keep up.
class THalfSource final : public ISampleSource {
public:
    explicit THalfSource(int iChannels) : fFormat{48000, iChannels} {}
    TAudioFormat Format() const override { return fFormat; }
    TFrames Length() const override { return kNoFrame; }
    // Fills the whole buffer but reports half: asked for 256 frames it returns 128, with 0.5 also
    // in the frames it does not claim. A reader that ignores the count would therefore play 0.5
    // where silence is expected, and the tests would notice.
    TReadResult Read(float* oSamples, int iFrames) override {
        std::fill(oSamples, oSamples + static_cast<size_t>(iFrames) * fFormat.Channels, 0.5f);
        return {iFrames / 2, false};
    }
    bool Seek(TFrames) override { return false; }

private:
    TAudioFormat fFormat;
};

// Thirty seconds of interleaved stereo, 1,440,000 frames, with one constant per side. Any period
// cut from it looks the same, so a test can compare a whole period without knowing its position,
// and unequal sides reveal swapped channels.
std::shared_ptr<ISampleSource> LeftRight(float iLeft, float iRight) {
    std::vector<float> samples;
    for (int i = 0; i < 48000 * 30; ++i) {
        samples.push_back(iLeft);
        samples.push_back(iRight);
    }
    return std::make_shared<TMemorySource>(kJackFormat, std::move(samples));
}

// Asks the server through a short-lived client of its own, independent of what the tested client
// believes. False also means that the server could not be reached.
bool ConnectedTo(const std::string& iPort, const std::string& iTo) {
    jack_client_t* client = jack_client_open("probe", JackNoStartServer, nullptr);
    if (!client) return false;
    const bool connected = jack_port_connected_to(jack_port_by_name(client, iPort.c_str()), iTo.c_str());
    jack_client_close(client);
    return connected;
}

} // namespace

// A test process that aborts while its server runs takes the server with it.
TEST(JackServer, EndsWhenTheTestProcessAborts) {
    int pids[2];
    // The child's end of the pipe must not pass to the server program it launches. An inherited
    // write end would keep the pipe open as long as the server lives, and the parent's read loop
    // would not see the end.
    ASSERT_EQ(pipe2(pids, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The abort below is intended, so it should leave no core file behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        TJackServer jack;
        const std::string pid = std::to_string(jack.Pid());
        // A server that did not become ready sends nothing; the parent then finds an empty string
        // and reports the failed start.
        if (jack.Ready()) (void)!write(pids[1], pid.data(), pid.size());
        // abort runs no destructors, so the server cannot be ended by the normal cleanup of jack.
        std::abort();
    }
    // The parent drops its own write end, or read would never return 0 after the child has died.
    close(pids[1]);
    std::string serverPid;
    char buffer[256];
    // Reads until the end of the pipe, which comes when the child is gone. An interrupted read is
    // tried again; another error ends the loop with what has arrived.
    for (ssize_t got; (got = read(pids[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            serverPid.append(buffer, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(pids[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    ASSERT_FALSE(serverPid.empty()) << "jackd -d dummy did not start";
    // The server shuts down at its own pace once told.
    const pid_t server = std::stoi(serverPid);
    // The server was started by the child and is no child of this process, so waitpid cannot be
    // used for it. If it outlives the limit it is killed, to keep a failed test from leaving it
    // behind.
    const bool ended = WaitForEnd(server, std::chrono::seconds(10));
    if (!ended) kill(server, SIGKILL);
    EXPECT_TRUE(ended) << "jackd " << serverPid << " left running";
}

TEST(JackClient, PlaysEachGroupOnItsPortsAndPlaysWhatASourceCannotDeliverAsSilence) {
    TJackServer jack(4, kPeriod);
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";

    TJackClient client("", "Korvandi");
    EXPECT_EQ(client.SampleRate(), 48000);
    EXPECT_EQ(client.BufferFrames(), kPeriod);
    ASSERT_EQ(client.PlaybackPorts().size(), 4u);
    // Ports are indexed from 0 but named from 1, so index 2 is playback_3.
    EXPECT_EQ(TJackClient::ShortName(client.PlaybackPorts()[2]), "playback_3");
    // The numbers are the first port, counted from 0, and the number of ports: this group takes
    // out_1 and out_2, the next one (2, 2) takes out_3 and out_4.
    client.AddGroup(std::make_shared<THalfSource>(2), 0, 2);
    client.AddGroup(LeftRight(0.25f, -0.5f), 2, 2);
    EXPECT_THROW(client.AddGroup(LeftRight(0, 0), 0, 1), ESoundError); // channels differ from ports
    client.Start();
    EXPECT_TRUE(client.IsRunning());
    EXPECT_TRUE(ConnectedTo("Korvandi:out_3", "system:playback_3"));
    EXPECT_TRUE(ConnectedTo("Korvandi:out_4", "system:playback_4"));

    TCapture capture({"Korvandi:out_1", "Korvandi:out_2", "Korvandi:out_3", "Korvandi:out_4"});
    ASSERT_TRUE(capture.Collect(8));
    // Of the 256 frames asked for, the source delivers 128: frames 0 to 127 carry 0.5 and frames
    // 128 to 255 must be zero.
    for (int port = 0; port < 2; ++port) {
        const std::vector<float>& got = capture.Last(port);
        EXPECT_EQ(got[0], 0.5f);
        EXPECT_EQ(got[kPeriod / 2 - 1], 0.5f);
        EXPECT_EQ(got[kPeriod / 2], 0.0f);
        EXPECT_EQ(got[kPeriod - 1], 0.0f);
    }
    // The short group must not disturb its neighbour: these ports carry their constants through
    // the whole period.
    EXPECT_EQ(capture.Last(2), std::vector<float>(kPeriod, 0.25f));
    EXPECT_EQ(capture.Last(3), std::vector<float>(kPeriod, -0.5f));

    const TJackStats stats = client.Stats();
    EXPECT_GE(stats.Blocks, 8u);
    EXPECT_GT(stats.ReadFailures, 0u);
    EXPECT_GT(client.TakeReadFailures(), 0u);
    client.Stop();
    EXPECT_FALSE(client.IsRunning());
    client.RemoveGroups();
    EXPECT_EQ(client.GroupCount(), 0);
}

namespace {

class ASIOModuleTest : public AudioTest {
protected:
    // Builds the instance without any module, so that a test can still write configuration before
    // it calls Start.
    ASIOModuleTest() {
        std::filesystem::create_directories(fFolder.Path() + "config");
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path() + "config");
        fInstance->fClients = TRef<IClientList>(MakeRef<TClientList>());
        fInstance->fDevices = CreateObject<TAudioDeviceList>(Instance());
        fInstance->fExtensions = TStringsAdapter::CreateEmpty();
        fInstance->fModules = MakeRef<TModuleList>();
    }
    // Ours is finalized before the audio module, because a running connection also holds a user on
    // the audio module's device. The lists and the configuration go after both modules.
    ~ASIOModuleTest() override {
        if (fModule) fModule->Finalize();
        fModule.Reset();
        if (fAudio) fAudio->Finalize();
        fAudio.Reset();
        fInstance->fModules.Reset();
        fInstance->fDevices.Reset();
        fInstance->fClients.Reset();
        fInstance->fConfig.Reset();
    }
    // The audio module with the null card only, then ours on the given servers.
    void Start(std::vector<std::string> iServers) {
        fAudio = CreateObject<TBassAudioModule>(Instance());
        TSoundCardProvider cards = DefaultSoundCards();
        cards.List = [] { return std::vector<TSoundCard>{}; };
        fAudio->SetSoundCards(cards);
        fAudio->Initialize();
        // The audio module is running and listed before ours is created, since ours takes a user
        // on its device 0 when it starts a connection.
        fInstance->fModules->Add(TRef<IModule>(fAudio));

        fModule = CreateObject<TBassASIOModule>(Instance());
        TJackServerProvider servers;
        servers.List = [iServers] { return iServers; };
        // Counts the attempt before the client is built, so an attempt that throws counts too and
        // leaves fClient as it was. fPrepare gets the client before the module adds its own
        // groups. The module owns the client, so fClient is valid only until the module lets go of
        // it.
        servers.Open = [this](const std::string& iServer) {
            ++fOpened;
            auto client = std::make_unique<TJackClient>(iServer, "Korvandi");
            if (fPrepare) fPrepare(*client);
            fClient = client.get();
            return client;
        };
        fModule->SetServers(servers);
        fModule->Initialize();
        fInstance->fDevices->Complete();
    }
    // IDs have the form BASSASIO:server:pair, both counted from 0. An ID that is not in the list
    // gives null.
    TRef<IBassAudioDevice> Device(const std::string& iID) {
        for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
            if (fInstance->fDevices->GetItem(i)->GetID() == iID)
                return Supports<IBassAudioDevice>(TRef<IInterface>(fInstance->fDevices->GetItem(i)));
        return nullptr;
    }
    // Ours, without the audio module's.
    std::vector<std::string> Devices() {
        std::vector<std::string> list;
        for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
            if (const std::string id = fInstance->fDevices->GetItem(i)->GetID();
                id.rfind("BASSASIO:", 0) == 0)
                list.push_back(id + " " + fInstance->fDevices->GetItem(i)->GetDisplayName());
        return list;
    }
    void Config(const std::string& iSection, const std::string& iKey, int iValue) {
        fInstance->fConfig->WriteInteger("bass", iSection, iKey, iValue);
    }

    TTempFolder fFolder;
    TRef<TBassAudioModule> fAudio;
    TRef<TBassASIOModule> fModule;
    int fOpened = 0;
    TJackClient* fClient = nullptr;
    std::function<void(TJackClient&)> fPrepare;
};

} // namespace

TEST_F(ASIOModuleTest, JoinedPairsFormOneDeviceAndAServerThatDoesNotAnswerIsNamedWithTheError) {
    TJackServer jack(8, kPeriod);
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
    // Eight ports make pairs 0 to 3. The value 2 joins pairs 0 and 1 into one four-channel device,
    // and a device is numbered by its first pair, so the next ones are 0:2 and 0:3, with no 0:1.
    Config("ASIO Device 0", "MultiChannelPair0", 2);
    // Outside the pairs there are: they must not stall the walk or reach past the ports.
    Config("ASIO Device 0", "MultiChannelPair3", 0);
    fInstance->fConfig->WriteOnOff("devices", "IgnoreDevice", "BASSASIO:2", true);
    Start({jack.Name(), "korvandi-absent-1", "korvandi-absent-2"});

    const std::vector<std::string> devices = Devices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0], "BASSASIO:0:0 ASIO: playback_1 + playback_2 + playback_3 + playback_4");
    EXPECT_EQ(devices[1], "BASSASIO:0:2 ASIO: playback_5 + playback_6");
    EXPECT_EQ(devices[2], "BASSASIO:0:3 ASIO: playback_7 + playback_8");
    // Just the start is compared, as the text after "Error " comes from the failed open.
    EXPECT_EQ(devices[3].rfind("BASSASIO:1:0 ASIO: JACK (korvandi-absent-1) - BASS_ASIO_Init(1): Error ", 0),
              0u)
        << devices[3];
    // The highest server index, not a count of usable servers: three are listed, and the ignored
    // one keeps its index 2.
    EXPECT_EQ(fModule->GetMaxDevice(), 2);
    // The ignored server was never asked; the listed ones were let go.
    EXPECT_EQ(fOpened, 2);
    EXPECT_FALSE(fModule->IsDeviceOpen(0));
    EXPECT_EQ(fModule->GetDescription(), "JACK Audio");
}

TEST_F(ASIOModuleTest, TheFirstMixerStartsTheServerConnectionAndTheLastStopsItAndLetsGoOfTheMixers) {
    TJackServer jack(8, kPeriod);
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
    Config("ASIO Device 0", "MultiChannelPair0", 2);
    fInstance->fConfig->WriteOnOff("bass", "ASIO Device 0", "StreamPrescan", true);
    Start({jack.Name()});
    // Taken as a baseline, so the later checks measure only what the connection adds.
    const int decoderUsers = fAudio->GetDeviceUsers(0);
    TRef<IBassAudioDevice> front = Device("BASSASIO:0:0");
    TRef<IBassAudioDevice> back = Device("BASSASIO:0:3");
    ASSERT_TRUE(front && back);
    EXPECT_EQ(dynamic_cast<TBaseBassAudioDevice*>(front.Get())->GetStreamFlags(), 0x20100u);
    EXPECT_TRUE(front->UseMixer());

    TRef<IBassMixer> four = front->GetMixer();
    EXPECT_TRUE(fModule->IsDeviceStarted(0));
    EXPECT_EQ(four->GetChannelCount(), 4);
    EXPECT_EQ(four->GetSamplerate(), 48000);
    const int opened = fOpened;
    TRef<IBassMixer> two = back->GetMixer();
    EXPECT_EQ(fOpened, opened); // the running connection serves the second group too
    EXPECT_EQ(two->GetChannelCount(), 2);
    EXPECT_NE(two->GetChannel(), four->GetChannel());
    // The connection takes one user for both mixers, not one for each.
    EXPECT_EQ(fAudio->GetDeviceUsers(0), decoderUsers + 1);

    // JACK pulls the mixer in real time: a tenth of a second gets through. (The
    // relay that would deliver a sync runs on the test's virtual clock.)
    auto pulled = std::make_shared<TPulledSource>(Constant(48000 * 10, 0.1f, kJackFormat));
    // The source holds ten seconds, far more than the 4800 frames waited for, which are 0.1 s at
    // 48000 Hz.
    auto channel = two->GetChannel()->AddChannel(pulled);
    channel->Play();
    pulled->WaitUntil([&] { return channel->Position() >= 4800; });
    EXPECT_GE(channel->Position(), 4800);
    EXPECT_GT(two->GetChannel()->Latency(), 0); // positions given out are the heard ones
    channel.reset();

    // A weak pointer, so the test does not itself keep the mixer alive; it expires only if the
    // module has let go as well.
    std::weak_ptr<TMixer> mixer = four->GetChannel();
    four.Reset();
    EXPECT_TRUE(fModule->IsDeviceStarted(0));
    two.Reset();
    EXPECT_FALSE(fModule->IsDeviceStarted(0));
    EXPECT_FALSE(fModule->IsDeviceOpen(0));
    EXPECT_TRUE(mixer.expired());
    EXPECT_EQ(fAudio->GetDeviceUsers(0), decoderUsers);

    // Pairs run from 0 to 3 and the one server is 0, so pair 4 and server 1 are both out of range.
    EXPECT_THROW(fModule->AcquireMixer(0, 4), Exception);
    EXPECT_THROW(fModule->AcquireMixer(1, 0), Exception);
}

TEST_F(ASIOModuleTest, AStartThatFailsHalfWayLetsGoOfWhatItTook) {
    TJackServer jack(4, kPeriod);
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
    Start({jack.Name()});
    const int decoderUsers = fAudio->GetDeviceUsers(0);
    // The second group's first port name is taken before the module gets to it.
    fPrepare = [](TJackClient& iClient) { iClient.AddGroup(LeftRight(0, 0), 2, 2); };
    try {
        // Pair 0 gets its ports, then pair 1 meets the taken ones, which is why the error names
        // channel 2, its first port.
        fModule->AcquireMixer(0, 0);
        ADD_FAILURE() << "started";
    } catch (const EBassAudio& e) {
        EXPECT_EQ(e.Message(), "BASS_ASIO_ChannelEnable(2): Error 1");
    }
    EXPECT_FALSE(fModule->IsDeviceStarted(0));
    EXPECT_FALSE(fModule->IsDeviceOpen(0));
    EXPECT_EQ(fAudio->GetDeviceUsers(0), decoderUsers);

    fPrepare = nullptr;
    // With the obstacle removed the same module starts normally, so the failed attempt left
    // nothing that blocks a new one.
    TRef<IBassMixer> mixer = Device("BASSASIO:0:1")->GetMixer();
    EXPECT_TRUE(fModule->IsDeviceStarted(0));
}

TEST_F(ASIOModuleTest, BlocksASourceCouldNotFillAreReportedByTheMonitorThread) {
    // Seven ports: the module's pairs take six, the test's failing source the seventh.
    TJackServer jack(7, kPeriod);
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
    TLogCapture log;
    Start({jack.Name()});
    auto half = std::make_shared<TPulledSource>(std::make_shared<THalfSource>(1));
    // Set after Start, so it applies to the connection opened by GetMixer below and not to the one
    // that listed the ports. Index 6 is the seventh port.
    fPrepare = [half](TJackClient& iClient) { iClient.AddGroup(half, 6, 1); };
    TRef<IBassMixer> mixer = Device("BASSASIO:0:0")->GetMixer();
    // fClient is read after GetMixer, which has replaced it with the running client.
    half->WaitUntil([&] { return fClient->Stats().ReadFailures > 0; });
    ASSERT_GT(fClient->Stats().ReadFailures, 0u);
    EXPECT_EQ(log.fEntries.Count(), 0u); // nothing from the callback itself
    // The monitor waits on the virtual clock, so its report comes only now, when there is already
    // a failure to report.
    fClock.Advance(1000);
    ASSERT_TRUE(log.fEntries.WaitForCount(1));
    EXPECT_NE(log.fEntries.Items()[0].find("JACK (" + jack.Name() + "): "), std::string::npos);
    EXPECT_NE(log.fEntries.Items()[0].find(" blocks could not be read in time and were played as silence"),
              std::string::npos);
}

TEST_F(ASIOModuleTest, GapsTheMixerFillsWithSilenceAreReportedByTheMonitorThread) {
    TJackServer jack(2, kPeriod);
    ASSERT_TRUE(jack.Ready()) << "jackd -d dummy did not start";
    TLogCapture log;
    Start({jack.Name()});
    TRef<IBassMixer> mixer = Device("BASSASIO:0:0")->GetMixer();
    // The source runs dry in every block; the mixer still hands JACK whole blocks.
    auto half = std::make_shared<TPulledSource>(std::make_shared<THalfSource>(2));
    auto channel = mixer->GetChannel()->AddChannel(half);
    channel->Play();
    half->WaitUntil([&] { return mixer->GetChannel()->Underruns() >= 3; });
    ASSERT_GE(mixer->GetChannel()->Underruns(), 3u);
    // A short source inside the mixer counts as an underrun there, not as a read failure of the
    // client, which still gets full blocks. The two are reported in different words.
    EXPECT_EQ(fClient->Stats().ReadFailures, 0u);
    EXPECT_EQ(log.fEntries.Count(), 0u); // nothing from the callback itself
    fClock.Advance(1000);
    ASSERT_TRUE(log.fEntries.WaitForCount(1));
    const std::string entry = log.fEntries.Items()[0];
    EXPECT_EQ(entry.rfind("JACK (" + jack.Name() + "): ", 0), 0u) << entry;
    EXPECT_NE(entry.find(" times a source had no data in time or a block was skipped"), std::string::npos)
        << entry;
    channel.reset();
}

TEST_F(ASIOModuleTest, AfterTheServerShutsDownMixersAreRefusedUntilItRunsAgain) {
    // The server is stopped and started again: no other test's server may
    // take its name in between.
    const TMachineLock turn("jackd");
    // Optional, so that the server can be ended and started again within the test.
    std::optional<TJackServer> jack(std::in_place, 4, kPeriod);
    ASSERT_TRUE(jack->Ready()) << "jackd -d dummy did not start";
    const std::string server = jack->Name();
    Start({server});
    TRef<IBassMixer> held = Device("BASSASIO:0:0")->GetMixer();
    // Stays valid while the module keeps the dead connection for the held mixer; it must not be
    // used once a new connection has been opened below.
    TJackClient* first = fClient;
    jack.reset();
    // The shutdown notice arrives in real time on a thread of JACK's, so the wait is bounded by
    // the steady clock and not by the virtual one.
    const auto limit = std::chrono::steady_clock::now() + ScaledLimit(std::chrono::seconds(10));
    while (first->ServerAlive() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_FALSE(first->ServerAlive());
    try {
        TRef<IBassMixer> refused = Device("BASSASIO:0:1")->GetMixer();
        ADD_FAILURE() << "a mixer of a server that is gone";
    } catch (const EBassAudio& e) {
        EXPECT_EQ(e.Message(), "JACK (" + server + "): the JACK server has shut down and does not answer");
    }
    // The held mixer still counts as a user, so a refused request does not stop the device.
    EXPECT_TRUE(fModule->IsDeviceStarted(0));

    jack.emplace(4, kPeriod);
    ASSERT_TRUE(jack->Ready()) << "jackd -d dummy did not start again";
    const int opened = fOpened;
    TRef<IBassMixer> second = Device("BASSASIO:0:1")->GetMixer();
    // A single new opening serves the whole device, the mixer held since before the shutdown
    // included.
    EXPECT_EQ(fOpened, opened + 1);
    // The mixer held all along plays on the new connection.
    auto pulled = std::make_shared<TPulledSource>(Constant(48000 * 10, 0.1f, kJackFormat));
    auto channel = held->GetChannel()->AddChannel(pulled);
    channel->Play();
    pulled->WaitUntil([&] { return channel->Position() >= 4800; });
    EXPECT_GE(channel->Position(), 4800);
    channel.reset();
    second.Reset();
    held.Reset();
    // Both mixers are counted across the reconnection: releasing the two closes the new
    // connection.
    EXPECT_FALSE(fModule->IsDeviceOpen(0));
}
