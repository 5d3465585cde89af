/*
 * Offers JACK servers as audio devices and plays groups of stereo pairs on them through mixers. A
 * probe finds the servers, reads their settings and puts a device for each group on the instance's
 * device list. Asking a device for its mixer starts the server's output on the first hold and
 * shares it afterwards; the last release stops it. Holds on the connection and holds on the
 * running output are counted apart. Both counts change under fLock, which nested calls take again,
 * so it has to be recursive. A monitor thread logs gaps and a vanished server.
 */
#include "audio/bass_asio_module.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cstdlib>

#include "audio/sound/jack_client.h"
#include "audio/sound/mixer.h"
#include "core/base/simple_thread.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/audio_device_list.h"

namespace korvandi {

const TClassInfo TBassASIOModule::ClassInfo = TClassInfo::Of<TBassASIOModule>("TBassASIOModule");
const TClassInfo TBassASIOAudioDevice::ClassInfo =
    TClassInfo::Of<TBassASIOAudioDevice>("TBassASIOAudioDevice");

namespace {

constexpr const char* kBassCategory = "bass";
constexpr const char* kDeviceSection = "ASIO Device %d";
constexpr const char* kSamplerateKey = "Samplerate";
constexpr const char* kBufferSizeKey = "BufferSize";
constexpr const char* kPairJoinKey = "MultiChannelPair%d";
constexpr const char* kDevicesCategory = "devices";
constexpr const char* kIgnoreSection = "IgnoreDevice";
constexpr const char* kIgnoreKey = "BASSASIO:%d";
constexpr const char* kDeviceID = "BASSASIO:%d:%d";
constexpr const char* kDisplayName = "ASIO: %s";
constexpr const char* kDescription = "JACK Audio";
constexpr const char* kFailedDeviceName = "%s - %s";
constexpr const char* kReadFailures = "%s: %d blocks could not be read in time and were played as silence";
constexpr const char* kMixerUnderruns =
    "%s: %d times a source had no data in time or a block was skipped; the gap was played as silence";
constexpr const char* kServerGone = "%s: the JACK server has shut down";
constexpr const char* kServerNotBack = "%s: the JACK server has shut down and does not answer";
constexpr const char* kReconnectError =
    "%s: the JACK server runs again, but the output cannot play on it: %s";
constexpr const char* kClientName = "Korvandi";
constexpr int kDefaultSamplerate = 44100;
constexpr uint32_t kStreamPrescan = 0x20000;
constexpr uint32_t kSampleFloat = 0x100;
constexpr uint64_t kMonitorMs = 1000;

// Indexed by TBassASIODeviceOption, as kOptionKeys is: both need an entry for each enum value, in
// the order of the enum.
constexpr const char* kOptionTexts[] = {
    "High precision cueing for VBR files",
    "Pitch and tempo adjustment using SoundTouch",
};
// These are key names in the configuration, so renaming one loses the settings stored under it.
constexpr const char* kOptionKeys[] = {"StreamPrescan", "Pitching"};

// A server called studio reads as "JACK (studio)"; one without a name is plain "JACK".
std::string DriverName(const std::string& iServer) {
    return iServer.empty() ? std::string("JACK") : "JACK (" + iServer + ")";
}

} // namespace

std::string BassASIODeviceOptionText(TBassASIODeviceOption iOption) {
    return Translate(kOptionTexts[iOption]);
}
std::string BassASIODeviceOptionKey(TBassASIODeviceOption iOption) {
    return kOptionKeys[iOption];
}
// Only the prescan option has a stream flag; pitching is asked for separately, through
// GetPitching.
uint32_t BassASIODeviceOptionsToFlags(TBassASIODeviceOptions iOptions) {
    return iOptions.Contains(badoStreamPrescan) ? kStreamPrescan : 0;
}

TJackServerProvider DefaultJackServers() {
    TJackServerProvider provider;
    // As an ASIO driver that is not installed, a server that is not running
    // offers no device.
    provider.List = [] {
        try {
            // Getting past this constructor is the proof that a server answers. The connection
            // closes again when the block is left, so listing holds nothing open.
            TJackClient probe("", kClientName);
            return std::vector<std::string>{""};
        } catch (const EJackError&) {
            return std::vector<std::string>{};
        }
    };
    provider.Open = [](const std::string& iServer) {
        return std::make_unique<TJackClient>(iServer, kClientName);
    };
    return provider;
}

// ---- Mixer hold and device ------------------------------------------------

TBassASIOMixer::TBassASIOMixer(TRef<IBassASIOModule> iModule, int iDevice, int iPair)
    : fModule(std::move(iModule)), fDevice(iDevice), fPair(iPair) {
    fChannel = fModule->AcquireMixer(iDevice, iPair);
    if (!fChannel) throw Exception(fmt::sprintf(kASIOMixerChannelError, iDevice, iPair));
}

TBassASIOMixer::~TBassASIOMixer() {
    if (fChannel) {
        // The mixer goes with the group; our reference must not outlive the release.
        fChannel.reset();
        fModule->ReleaseMixer(fDevice, fPair);
    }
}

int TBassASIOMixer::GetChannelCount() {
    return fChannel->Format().Channels;
}
int TBassASIOMixer::GetSamplerate() {
    return fChannel->Format().SampleRate;
}

// Takes the pair before the device, while Setup takes the device first. Both are plain ints, so
// the compiler will not notice a swap.
TRef<TBassASIOAudioDevice> TBassASIOAudioDevice::Create(const TRef<IInstanceData>& iInstance,
                                                        std::string iName, int iPair, int iDevice,
                                                        TRef<IBassASIOModule> iModule) {
    TRef<TBassASIOAudioDevice> device = CreateObject<TBassASIOAudioDevice>(iInstance);
    device->Setup(iDevice, iPair, std::move(iName));
    device->fModule = std::move(iModule);
    return device;
}

// The second number is the first pair of the group. If pairs 0 and 1 of device 0 are joined, the
// next group is BASSASIO:0:2, so changing the joins also changes which ids exist.
std::string TBassASIOAudioDevice::GetID() {
    return fmt::sprintf(kDeviceID, GetDevice(), GetSpeakers());
}
std::string TBassASIOAudioDevice::GetDisplayName() {
    return fmt::sprintf(kDisplayName, TBaseBassAudioDevice::GetDisplayName());
}
// Each call makes a new hold, which may start the output and may throw. The output runs for as
// long as some hold is kept.
TRef<IBassMixer> TBassASIOAudioDevice::GetMixer() {
    return MakeRef<TBassASIOMixer>(fModule, GetDevice(), GetSpeakers());
}
// The options are read from the module on each call, here and in GetPitching, so a changed option
// shows in the next answer.
uint32_t TBassASIOAudioDevice::GetStreamFlags() {
    return BassASIODeviceOptionsToFlags(fModule->GetDeviceOptions(GetDevice())) | kSampleFloat;
}
bool TBassASIOAudioDevice::GetPitching() {
    return fModule->GetDeviceOptions(GetDevice()).Contains(badoPitching);
}

// ---- Module ---------------------------------------------------------------

struct TBassASIOModule::TDevice {
    std::string Server;
    // Set by ListDevice. It stays 0 for a device the configuration ignores, so CheckPair refuses
    // every pair of it.
    int Pairs = 0;
    // Holders of the connection. A started device counts as one holder, however many mixers are
    // held.
    int InitCount = 0;
    TBassASIODeviceOptions Options;
    int Samplerate = kDefaultSamplerate;
    // Applied when the output starts or reconnects; a change made while it plays waits until then.
    int BufferSize = 0;
    // Per pair: the mixer of the group that begins there (while started).
    std::vector<std::shared_ptr<TMixer>> Mixers;
    // Per pair: the mixer's underruns the monitor has reported.
    std::vector<uint64_t> ReportedUnderruns;
    // Per pair: how many pairs the group beginning there joins.
    std::vector<int> PairJoins;
    // Mixer holds over all pairs together. The step from 0 to 1 starts the output, the step from 1
    // to 0 stops it.
    int StartCount = 0;
    // Whether the device took the decoding device of the audio module.
    bool HoldsDecoder = false;
    // Whether the started device holds one count of the connection.
    bool HoldsClient = false;
    std::unique_ptr<TJackClient> Client;
};

TBassASIOModule::TBassASIOModule(const TCreateArgs& iArgs)
    : TBaseModule(iArgs), fProvider(DefaultJackServers()) {}

TBassASIOModule::~TBassASIOModule() = default;

std::string TBassASIOModule::GetDescription() {
    return Translate(kDescription);
}

void TBassASIOModule::Initialize() {
    TBaseModule::Initialize();
    const TRef<IInstanceData> instance = GetInstance();
    // Stops at the first module that offers the interface. It must already be in the list, since
    // starting a device needs the decoding device it provides.
    if (TRef<IModuleList> modules = instance->GetModules())
        for (int i = 0; i < modules->GetCount() && !fBassAudioModule; ++i)
            fBassAudioModule = Supports<IBassAudioModule>(TRef<IInterface>(modules->GetItem(i)));
    if (!fBassAudioModule) throw Exception(kBassAudioModuleNotFound);
    // Opened before the fill callback is set, so that a callback arriving at once can already run
    // the probe.
    fProbe.Open();
    // The callback keeps a reference to this module until Finalize replaces it with an empty one.
    // No server is contacted here; that waits for EnsureDevices.
    if (const TRef<IAudioDeviceList> devices = instance->GetAudioDevices())
        devices->SetFill(this, [module = TRef<TBassASIOModule>(this)] { module->EnsureDevices(); });
}

// Public methods call this before they take fLock, because the probe takes that lock itself:
// waiting for another thread's probe while holding it would block both. The call is also reached
// from within the probe, as ListDevice acquires and releases the device, so Run has to let the
// probing thread through.
void TBassASIOModule::EnsureDevices() {
    fProbe.Run([this] { ProbeDevices(); });
}

void TBassASIOModule::ProbeDevices() {
    const TRef<IInstanceData> instance = GetInstance();
    const TRef<IConfiguration> config = instance->GetConfig();
    {
        std::lock_guard lock(fLock);
        fDevices.clear();
        for (const std::string& server : fProvider.List()) {
            auto device = std::make_unique<TDevice>();
            device->Server = server;
            if (config) {
                // The number is the position the record is about to take: the first server reads
                // "ASIO Device 0". Settings therefore follow the order of the provider's list, not
                // the name of a server.
                const std::string section = fmt::sprintf(kDeviceSection, static_cast<int>(fDevices.size()));
                device->Samplerate =
                    config->ReadInteger(kBassCategory, section, kSamplerateKey, kDefaultSamplerate);
                device->BufferSize = config->ReadInteger(kBassCategory, section, kBufferSizeKey, 0);
                for (int o = 0; o < EnumCount<TBassASIODeviceOption>; ++o) {
                    const auto option = static_cast<TBassASIODeviceOption>(o);
                    if (config->ReadOnOff(kBassCategory, section, BassASIODeviceOptionKey(option), false))
                        device->Options.Include(option);
                }
            }
            fDevices.push_back(std::move(device));
        }
    }
    // The configuration page comes with the GUI.
    for (int n = 0; n < static_cast<int>(fDevices.size()); ++n)
        if (!config ||
            !config->ReadOnOff(kDevicesCategory, kIgnoreSection, fmt::sprintf(kIgnoreKey, n), false))
            ListDevice(n);

    fMonitor = std::make_unique<TSimpleThread>(
        true,
        [this] {
            while (!fMonitor->Terminated()) {
                fMonitor->Sleep(kMonitorMs);
                ReportOutputProblems();
            }
        },
        "ASIOMonitor", "TBassASIOModule");
    // Started only once fMonitor is set, because the thread's loop reads that pointer.
    fMonitor->Start();
}

// Connects just long enough to read the ports, so a listed device holds no connection. The
// acquisition stands outside the inner try because a failed one has nothing to give back; later
// failures release it there. The outer handler then turns either kind of failure into a device
// that shows the reason.
void TBassASIOModule::ListDevice(int iDevice) {
    const TRef<IInstanceData> instance = GetInstance();
    const TRef<IAudioDeviceList> list = instance->GetAudioDevices();
    TDevice& device = *fDevices[static_cast<size_t>(iDevice)];
    std::vector<TRef<TBassASIOAudioDevice>> made;
    try {
        AcquireDevice(iDevice);
        try {
            std::lock_guard lock(fLock);
            const std::vector<std::string>& outputs = device.Client->PlaybackPorts();
            // An odd last port belongs to no pair: 5 outputs give 2 pairs, on ports 0 to 3.
            device.Pairs = static_cast<int>(outputs.size() / 2);
            device.Mixers.assign(static_cast<size_t>(device.Pairs), nullptr);
            device.PairJoins.assign(static_cast<size_t>(device.Pairs), 1);
            const TRef<IConfiguration> config = instance->GetConfig();
            const std::string section = fmt::sprintf(kDeviceSection, iDevice);
            for (int p = 0; p < device.Pairs; ++p) {
                const int joins =
                    config ? config->ReadInteger(kBassCategory, section, fmt::sprintf(kPairJoinKey, p), 1)
                           : 1;
                // A group covers at least its own pair and no more than the
                // pairs left and a mixer carries; anything else would make
                // the walk below stand still or run past the last port.
                device.PairJoins[static_cast<size_t>(p)] =
                    std::clamp(joins, 1, std::max(1, std::min(device.Pairs - p, kMaxChannels / 2)));
            }
            // Steps from group to group. With 4 pairs and a join of 2 at pair 0, the groups begin
            // at pairs 0, 2 and 3, and the entry of pair 1 is never read. A configured join of 3
            // at pair 3 has been cut to 1, as only that pair is left.
            for (int p = 0; p < device.Pairs;) {
                const int joins = device.PairJoins[static_cast<size_t>(p)];
                std::string name;
                // Pair p stands for ports 2p and 2p+1, so a group of 2 at pair 2 takes its name
                // from ports 4 to 7.
                for (int c = 2 * p; c < 2 * (p + joins); ++c) {
                    if (!name.empty()) name += " + ";
                    name += TJackClient::ShortName(outputs[static_cast<size_t>(c)]).substr(0, 32);
                }
                made.push_back(
                    TBassASIOAudioDevice::Create(instance, name, p, iDevice, TRef<IBassASIOModule>(this)));
                p += joins;
            }
        } catch (...) {
            ReleaseDevice(iDevice);
            throw;
        }
        ReleaseDevice(iDevice);
    } catch (const std::exception& e) {
        std::lock_guard lock(fLock);
        // Devices made before the failure are dropped, or the server would appear both as playable
        // and as failed.
        made.clear();
        // One device still stands for the server, its name saying why it
        // cannot play; its tables are sized for that one pair.
        device.Pairs = 1;
        device.Mixers.assign(1, nullptr);
        device.PairJoins.assign(1, 1);
        made.push_back(TBassASIOAudioDevice::Create(
            instance, fmt::sprintf(kFailedDeviceName, DriverName(device.Server), e.what()), 0, iDevice,
            TRef<IBassASIOModule>(this)));
    }
    // The list is filled after fLock and the connection have been let go, so its Add does not run
    // under the module's lock.
    if (list)
        for (const auto& each : made)
            list->Add(TRef<IInterface>(each));
}

void TBassASIOModule::Finalize() {
    // A probe under way ends first; none starts after.
    fProbe.Close();
    if (const TRef<IAudioDeviceList> devices = GetInstance()->GetAudioDevices()) devices->SetFill(this, {});
    // Waited for before fLock is taken: the monitor takes that lock in ReportOutputProblems, and
    // waiting for it with the lock held might never end.
    if (fMonitor) fMonitor->TerminateAndWait();
    fMonitor.reset();
    {
        std::lock_guard lock(fLock);
        for (auto& device : fDevices) {
            if (device->StartCount > 0) StopDevice(*device);
            // The counts are forced to 0 whatever is still held, so a mixer hold released later
            // finds nothing to stop.
            device->StartCount = 0;
            device->Client.reset();
            device->InitCount = 0;
        }
    }
    // Dropped only after the loop, because StopDevice gives the decoding device back through it.
    fBassAudioModule.Reset();
    TBaseModule::Finalize();
}

// The reference points into fDevices, which a probe refills, so it must not be kept beyond the
// lock.
TBassASIOModule::TDevice& TBassASIOModule::Device(int iDevice) {
    if (iDevice < 0 || iDevice >= static_cast<int>(fDevices.size()))
        throw Exception(fmt::sprintf(kASIOInvalidDevice, iDevice));
    return *fDevices[static_cast<size_t>(iDevice)];
}

void TBassASIOModule::CheckPair(const TDevice& iDevice, int iPair) {
    if (iPair < 0 || iPair >= iDevice.Pairs) throw Exception(fmt::sprintf(kInvalidSpeakerIndex, iPair));
}

// The highest valid device number, hence -1 when no server was found.
int TBassASIOModule::GetMaxDevice() {
    EnsureDevices();
    std::lock_guard lock(fLock);
    return static_cast<int>(fDevices.size()) - 1;
}
// Reads any one field by member pointer and returns a copy, so nothing refers to the record after
// the lock is gone.
template <class T> T TBassASIOModule::Get(int iDevice, T TDevice::*iField) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    return Device(iDevice).*iField;
}
// Changes the record in memory only; nothing is written back to the configuration.
template <class T> void TBassASIOModule::Set(int iDevice, T TDevice::*iField, T iValue) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    Device(iDevice).*iField = iValue;
}

int TBassASIOModule::GetDeviceSamplerate(int iDevice) {
    return Get(iDevice, &TDevice::Samplerate);
}
void TBassASIOModule::SetDeviceSamplerate(int iDevice, int iValue) {
    Set(iDevice, &TDevice::Samplerate, iValue);
}
int TBassASIOModule::GetDeviceBufferSize(int iDevice) {
    return Get(iDevice, &TDevice::BufferSize);
}
void TBassASIOModule::SetDeviceBufferSize(int iDevice, int iValue) {
    Set(iDevice, &TDevice::BufferSize, iValue);
}
TBassASIODeviceOptions TBassASIOModule::GetDeviceOptions(int iDevice) {
    return Get(iDevice, &TDevice::Options);
}
void TBassASIOModule::SetDeviceOptions(int iDevice, TBassASIODeviceOptions iValue) {
    Set(iDevice, &TDevice::Options, iValue);
}

void TBassASIOModule::AcquireDevice(int iDevice) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    TDevice& device = Device(iDevice);
    // Without a connection also when a reconnection failed under the holders.
    if (!device.Client) {
        try {
            device.Client = fProvider.Open(device.Server);
        } catch (const EJackError& e) {
            throw EBassAudio(fmt::sprintf(kASIOInitError, iDevice, e.Code()));
        } catch (const std::exception& e) {
            throw EBassAudio(fmt::sprintf(kASIOInitError, iDevice, 1));
        }
    }
    // Counted only once the connection stands, so a call that threw must not be matched by a
    // ReleaseDevice.
    ++device.InitCount;
}

void TBassASIOModule::ReleaseDevice(int iDevice) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    TDevice& device = Device(iDevice);
    // A release without an acquisition must not close what others hold.
    if (device.InitCount == 0) return;
    if (--device.InitCount == 0) device.Client.reset();
}

// The first hold starts the groups of all pairs, not only the one asked for. Later holds share the
// running output, after a reconnection if the server is gone or the client no longer runs.
std::shared_ptr<TMixer> TBassASIOModule::AcquireMixer(int iDevice, int iPair) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    TDevice& device = Device(iDevice);
    CheckPair(device, iPair);
    if (device.StartCount == 0)
        StartDevice(iDevice);
    else if (!device.Client || !device.Client->ServerAlive() || !device.Client->IsRunning())
        ReconnectDevice(device);
    // Raised after the start or reconnection, so that a failure there leaves the count as it was.
    ++device.StartCount;
    return device.Mixers[static_cast<size_t>(iPair)];
}

// Called with fLock held. It takes the decoding device, then the connection, then adds the groups.
// The two Holds flags record what has been taken, so that a failure at any step gives back just
// that.
void TBassASIOModule::StartDevice(int iDevice) {
    TDevice& device = Device(iDevice);
    fBassAudioModule->AcquireDevice(0, 0);
    device.HoldsDecoder = true;
    try {
        AcquireDevice(iDevice);
        device.HoldsClient = true;
        try {
            TJackClient& client = *device.Client;
            // The connection may have been opened earlier by another holder, and its server may
            // have gone since; AcquireDevice does not check this.
            if (!client.ServerAlive()) throw EBassAudio(fmt::sprintf(kASIOSetDeviceError, iDevice, 1));
            for (int p = 0; p < device.Pairs; p += device.PairJoins[static_cast<size_t>(p)]) {
                const int channels = 2 * device.PairJoins[static_cast<size_t>(p)];
                std::shared_ptr<TMixer> mixer;
                try {
                    // The mixer runs at the rate the server reports, not at the configured
                    // Samplerate.
                    mixer = TMixer::Create({client.SampleRate(), channels});
                } catch (const std::exception&) {
                    throw EBassAudio(fmt::sprintf(kASIOMixerError, iDevice, p, 1));
                }
                try {
                    client.AddGroup(mixer, 2 * p, channels);
                } catch (const EJackPortError& e) {
                    // The port tells the two errors apart. For a group of 2 at pair 1, on ports 2
                    // to 5, a failure on port 2 is an enable error and one on port 4 a join error.
                    throw EBassAudio(
                        fmt::sprintf(e.Output() == 2 * p ? kASIOChannelEnableError : kASIOChannelJoinError,
                                     e.Output(), e.Code()));
                } catch (const std::exception&) {
                    throw EBassAudio(fmt::sprintf(kASIOChannelEnableError, 2 * p, 1));
                }
                device.Mixers[static_cast<size_t>(p)] = std::move(mixer);
            }
            try {
                client.SetBufferFrames(device.BufferSize);
                client.Start();
            } catch (const EJackError& e) {
                throw EBassAudio(fmt::sprintf(kASIOStartError, e.Code()));
            }
            // Positions given out are the heard ones.
            int group = 0;
            // Groups are numbered in the order they were added, pairs by position, so the count
            // moves on only where a mixer exists: mixers at pairs 0 and 2 are groups 0 and 1.
            for (const auto& mixer : device.Mixers)
                if (mixer) mixer->SetLatency(client.Latency(group++));
        } catch (...) {
            // A start that failed half-way lets go of everything it took.
            StopDevice(device);
            throw;
        }
    } catch (...) {
        // Needed when AcquireDevice itself threw. After a later failure StopDevice has already
        // given the decoding device back and cleared the flag, so it is not released twice.
        if (device.HoldsDecoder) fBassAudioModule->ReleaseDevice(0);
        device.HoldsDecoder = false;
        throw;
    }
}

void TBassASIOModule::ReconnectDevice(TDevice& ioDevice) {
    // The old connection plays nothing any more: it lets go of the mixers,
    // which the new one takes over, so that the holders play again. It is
    // closed first: closing it later would unregister the new client,
    // which the restarted server may know by the same number.
    if (ioDevice.Client) {
        ioDevice.Client->Stop();
        ioDevice.Client->RemoveGroups();
        ioDevice.Client.reset();
    }
    const std::string driver = DriverName(ioDevice.Server);
    // Stays local until it plays. If a step below throws, it closes with this scope and the device
    // is left without a client, which makes the next AcquireMixer try again.
    std::unique_ptr<TJackClient> client;
    try {
        client = fProvider.Open(ioDevice.Server);
    } catch (const std::exception&) {
        throw EBassAudio(fmt::sprintf(kServerNotBack, driver));
    }
    try {
        if (!client->ServerAlive()) throw EBassAudio(fmt::sprintf(kServerNotBack, driver));
        for (size_t p = 0; p < ioDevice.Mixers.size(); ++p)
            if (ioDevice.Mixers[p])
                client->AddGroup(ioDevice.Mixers[p], static_cast<int>(2 * p), 2 * ioDevice.PairJoins[p]);
        client->SetBufferFrames(ioDevice.BufferSize);
        client->Start();
    } catch (const EBassAudio&) {
        // Passed on as it is, so that the message about the silent server is not wrapped in the
        // general reconnection error.
        throw;
    } catch (const std::exception& e) {
        throw EBassAudio(fmt::sprintf(kReconnectError, driver, e.what()));
    }
    int group = 0;
    for (const auto& mixer : ioDevice.Mixers)
        if (mixer) mixer->SetLatency(client->Latency(group++));
    // InitCount is left alone: the holds counted on the old connection now stand for this one.
    ioDevice.Client = std::move(client);
}

// Also clears up after a start that failed half-way, so each step looks first at whether there is
// something to undo.
void TBassASIOModule::StopDevice(TDevice& ioDevice) {
    if (ioDevice.Client) {
        ioDevice.Client->Stop();
        ioDevice.Client->RemoveGroups();
    }
    // The mixers end with the output: a new start makes new ones.
    std::fill(ioDevice.Mixers.begin(), ioDevice.Mixers.end(), nullptr);
    // These totals belong to the mixers just dropped. Kept, they could exceed the total of a new
    // mixer and make the unsigned difference in ReportOutputProblems wrap.
    ioDevice.ReportedUnderruns.clear();
    // ReleaseDevice wants a number, so the record is looked up by its address.
    const int number = static_cast<int>(
        std::find_if(fDevices.begin(), fDevices.end(), [&](const auto& d) { return d.get() == &ioDevice; }) -
        fDevices.begin());
    // Gives back only the count the output held. With another holder left, InitCount goes from 2
    // to 1 and the connection stays open.
    if (ioDevice.HoldsClient) ReleaseDevice(number);
    ioDevice.HoldsClient = false;
    if (ioDevice.HoldsDecoder) fBassAudioModule->ReleaseDevice(0);
    ioDevice.HoldsDecoder = false;
}

// The pair is only checked. The count belongs to the device, so the output goes on until the holds
// on all its pairs are gone.
void TBassASIOModule::ReleaseMixer(int iDevice, int iPair) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    // Checked ahead of Device so that a bad number in a release is reported with kInvalidDevice,
    // not kASIOInvalidDevice.
    if (iDevice < 0 || iDevice >= static_cast<int>(fDevices.size()))
        throw Exception(fmt::sprintf(kInvalidDevice, iDevice));
    TDevice& device = Device(iDevice);
    CheckPair(device, iPair);
    if (device.StartCount == 0) return;
    if (device.StartCount == 1) StopDevice(device);
    --device.StartCount;
}

std::string TBassASIOModule::GetDeviceName(int iDevice) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    return DriverName(Device(iDevice).Server);
}

// Holds the connection only for the call, opening one if none exists, and copies the facts under
// the lock.
TJackDeviceFacts TBassASIOModule::DescribeDevice(int iDevice) {
    AcquireDevice(iDevice);
    TJackDeviceFacts facts;
    bool alive = false;
    {
        std::lock_guard lock(fLock);
        const TDevice& device = Device(iDevice);
        facts.Server = device.Server;
        if (facts.Server.empty()) {
            // As in the JACK library, this variable names the server to use when none is given;
            // unset or empty, it is "default".
            const char* standard = std::getenv("JACK_DEFAULT_SERVER");
            facts.Server = standard && *standard ? standard : "default";
        }
        // A connection held by players whose server went away tells nothing.
        alive = device.Client && device.Client->ServerAlive();
        if (alive) {
            facts.SampleRate = device.Client->SampleRate();
            facts.BufferFrames = device.Client->BufferFrames();
            facts.Outputs = static_cast<int>(device.Client->PlaybackPorts().size());
        }
    }
    ReleaseDevice(iDevice);
    // Thrown only after ReleaseDevice, so the hold is given back in this case too.
    if (!alive) throw EBassAudio(fmt::sprintf(kServerNotBack, DriverName(facts.Server)));
    return facts;
}

bool TBassASIOModule::IsDeviceOpen(int iDevice) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    return Device(iDevice).Client != nullptr;
}

// Tells of holds, not of sound: it stays true when the monitor has stopped the client of a
// vanished server.
bool TBassASIOModule::IsDeviceStarted(int iDevice) {
    EnsureDevices();
    std::lock_guard lock(fLock);
    return Device(iDevice).StartCount > 0;
}

// Collects the texts under the lock and logs them after it is released, so that writing the log
// does not hold up players.
void TBassASIOModule::ReportOutputProblems() {
    std::vector<std::string> reports;
    {
        std::lock_guard lock(fLock);
        for (const auto& device : fDevices) {
            if (!device->Client || device->StartCount == 0) continue;
            if (const uint64_t failures = device->Client->TakeReadFailures())
                reports.push_back(fmt::sprintf(kReadFailures, DriverName(device->Server), failures));
            // The mixers fill what their sources could not deliver (and the
            // blocks they skipped) with silence themselves: the callback
            // reads whole blocks from them and never sees those gaps.
            device->ReportedUnderruns.resize(device->Mixers.size(), 0);
            uint64_t underruns = 0;
            for (size_t p = 0; p < device->Mixers.size(); ++p) {
                if (!device->Mixers[p]) continue;
                const uint64_t total = device->Mixers[p]->Underruns();
                // Mixers count from their creation, so only the growth is new: a total of 12 with
                // 9 already reported adds 3. The growth of all pairs goes into one line per
                // device.
                underruns += total - device->ReportedUnderruns[p];
                device->ReportedUnderruns[p] = total;
            }
            if (underruns > 0)
                reports.push_back(fmt::sprintf(kMixerUnderruns, DriverName(device->Server), underruns));
            // The Stop below ends IsRunning, which keeps the next round quiet and is also a sign
            // on which AcquireMixer reconnects.
            if (!device->Client->ServerAlive() && device->Client->IsRunning()) {
                reports.push_back(fmt::sprintf(kServerGone, DriverName(device->Server)));
                // Said once: the connection stays down until a mixer is acquired again.
                device->Client->Stop();
            }
        }
    }
    for (const std::string& report : reports)
        SystemLogError(report);
}

} // namespace korvandi
