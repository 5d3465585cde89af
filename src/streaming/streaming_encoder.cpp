/*
 * Implements the encoder as an audio device that mixes its regions without a sound card and feeds
 * the mix to server connections and, if set, a local monitor. The mix is made on first need by
 * EnsureMix, which also starts a pull thread that renders as many frames as the clock says are
 * due. Connections and the monitor take the mix through taps, and the thread parks while nobody
 * listens and nothing plays. One lock is shared with the connection and plug-in lists, so slow
 * work such as settling a recording device is kept outside it. Teardown runs in a fixed order,
 * with the pull thread stopped first.
 */
#include "streaming/streaming_encoder.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "audio/bass_sources.h"
#include "audio/bass_url_source.h"
#include "audio/multi_audio_source.h"
#include "audio/sound/channel.h"
#include "audio/sound/mixer.h"
#include "audio/sound/render_wake.h"
#include "audio/sound/resampled_source.h"
#include "audio/stream_multiplexer.h"
#include "audio/tools/dsp_plugin.h"
#include "audio/tools/mixdown.h"
#include "core/base/string_list.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/instance/korvandi_instance.h"
#include "core/instance/logger.h"
#include "platform/clock.h"
#include "streaming/shoutcast_connection.h"

namespace korvandi {

namespace {

constexpr uint32_t kFloatFlag = 0x100;
// Used for loading and for saving alike; with two different patterns, saved connections would not
// be found again.
constexpr const char* kConnectionPattern = "Connection%d";

// The largest pair of regions one mixer of the sound layer carries.
constexpr int kMaxRegions = kMaxChannels / 2;

} // namespace

const TClassInfo TBassStreamingEncoder::ClassInfo =
    TClassInfo::Of<TBassStreamingEncoder>("TBassStreamingEncoder")
        .Description("Encoder")
        .Queue(TQueueKind::qkDefault);

TBassStreamingEncoder::TBassStreamingEncoder(const TCreateArgs& iArgs) : TBaseAudioDevice(iArgs) {
    SetChangeMessageType(kMsgEncoderChange);
}

// The ordered teardown happens in BeforeDestruction, which leaves just the plain destruction of
// members here.
TBassStreamingEncoder::~TBassStreamingEncoder() = default;

TRef<TBassStreamingEncoder> TBassStreamingEncoder::Create(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TBassStreamingEncoder>(iInstance);
}

// The order matters: the connection classes must be in the factory before the list loads its
// connections, and sample rate and region count must be known before EnsureMix, which fixes both
// in the mixer's format.
void TBassStreamingEncoder::AfterConstruction() {
    TBaseAudioDevice::AfterConstruction();
    const TRef<IInstanceData> instance = GetInstance();
    fManager = GetBassManager(instance);
    fConnections = CreateObject<TEncoderConnectionList>(instance);
    // The list works under the device's own lock, so an update bracket on the device also keeps
    // the list from changing. The plug-in list below gets the same lock.
    fConnections->SetSharedLock(GetLock());
    TRef<TBassDSPPluginList> plugins = CreateObject<TBassDSPPluginList>(instance);
    plugins->SetSharedLock(GetLock());
    fDSPPlugins = plugins;

    RegisterEncoderConnectionClasses(*instance->GetFactory());
    LoadConfig();
    int regions = 1;
    if (TRef<IStrings> names = instance->GetRegions()) regions = names->GetCount();
    // An empty name list still gives one stereo region, and more regions than one mixer can carry
    // are cut to kMaxRegions. Three regions give a mixer of six channels.
    fRegionCount = std::clamp(regions, 1, kMaxRegions);

    // Set before the connections are loaded, so a connection that needs the stream early can
    // already have the mix made.
    fConnections->SetOnNeedStream([this] { EnsureMix(); });
    fConnections->LoadConfig(kEncoderCategory, kConnectionPattern);
    fDSPPlugins->LoadConfig(kEncoderCategory, "");
    Subscribe(true);
    // The mix renders for a consumer or a player: made now for the
    // connections and the local monitor configured (OpenLocalOutput makes
    // it), else on its first need.
    bool connections = false;
    {
        // The read lock covers just the count and ends with this block, because EnsureMix below
        // takes the write lock on the same lock.
        TReadLock lock(*GetLock());
        connections = fConnections->GetCount() > 0;
    }
    if (connections) EnsureMix();
    OpenLocalOutput();
}

// Makes the mix once, on whichever thread needs it first. If the mixer cannot be created, the null
// output is let go and fMixer stays empty, so the next need tries again.
void TBassStreamingEncoder::EnsureMix() {
    // The quick way out once the mix exists. The acquire pairs with the release store at the end,
    // so a thread that sees true also sees the mixer and all that was set up before it.
    if (fMixReady.load(std::memory_order_acquire)) return;
    {
        TWriteLock lock(*GetLock());
        // Asked again under the lock: of two threads that both found no mix, the second waits
        // above and then finds the first one's mixer. Once destruction has begun, no new mix or
        // thread may appear.
        if (fMixer || fDestroying) return;
        const TRef<IInstanceData> instance = GetInstance();
        // Device 0, the null output, stays open while the mix lives.
        fSilentDevice = MakeRef<TBassDeviceLocker>(instance, 0, 0);
        std::shared_ptr<TMixer> mixer;
        try {
            mixer = TMixer::Create(TAudioFormat{fSamplerate, 2 * fRegionCount});
        } catch (const std::exception& e) {
            fSilentDevice.Reset();
            throw Exception(fmt::sprintf(kErrorCreatingMixer, e.what()));
        }
        // Room for the longest block over all channels, allocated once, so PullLoop can render
        // into it without allocating.
        fBlock.resize(static_cast<size_t>(TMixer::kMaxBlock) * static_cast<size_t>(2 * fRegionCount));

        // The level meter: the largest left and right sample over the channel
        // pairs of the block, so over the left and right of every region.
        mixer->AddDsp(
            [peaks = fPeaks](float* ioSamples, int iFrames, int iChannels) {
                // Channels lie interleaved with left on even and right on odd places. A block of
                // 512 frames over four channels thus holds 1024 pairs from two regions.
                const int pairs = iFrames * iChannels / 2;
                // An empty block leaves the last levels standing and does not reset them to zero.
                if (pairs < 1) return;
                float left = 0.0f;
                float right = 0.0f;
                for (int i = 0; i < pairs; ++i) {
                    left = std::max(left, std::fabs(ioSamples[2 * i]));
                    right = std::max(right, std::fabs(ioSamples[2 * i + 1]));
                }
                // Relaxed is enough for a display: nothing else depends on these values. A reader
                // may pair the left of one block with the right of the next.
                peaks->Left.store(left, std::memory_order_relaxed);
                peaks->Right.store(right, std::memory_order_relaxed);
            },
            -999);
        // The link between the plug-in list and the audio: the list is attached to this insert
        // below, and the mixer sends its blocks through it. The callback shares ownership, so the
        // insert lives as long as the mixer uses it.
        fInsert = std::make_shared<TDSPInsert>(mixer->Format());
        mixer->AddDsp([insert = fInsert](float* ioSamples, int iFrames, int iChannels) {
            insert->Process(ioSamples, iFrames, iChannels);
        });
        fMixer = mixer;

        fConnections->SetEncoderStream(fMixer);
        fDSPPlugins->Attach(fInsert);

        // Time zero of the mix. PullLoop measures the frames due from here, so it is set right
        // before the thread is made.
        fStartMicros = MicroTickCount();
        fPullThread = std::make_unique<TSimpleThread>(
            true, [this] { PullLoop(); }, "EncoderPullThread", "TBassStreamingEncoder");
        // The wake is tied to the thread's record, so the thread object must exist first. It must
        // also be set before Start, as PullLoop uses it on its first pass.
        fParkWake = std::make_shared<TParkWake>(fPullThread->Record());
        fPullThread->Start();
        // Last of all: a thread that sees this flag skips the lock, so nothing may be left to set
        // up after it.
        fMixReady.store(true, std::memory_order_release);
    }
}

// Gives null when destruction began before a mix was made, since EnsureMix then makes none.
std::shared_ptr<TMixer> TBassStreamingEncoder::GetChannel() {
    EnsureMix();
    return fMixer;
}

// Takes the parts down against the flow of the audio. The flag comes first, so neither a late
// message nor a late need for the stream starts anything new.
void TBassStreamingEncoder::BeforeDestruction() {
    fDestroying = true;
    if (fConnections) fConnections->SetOnNeedStream(nullptr);
    if (fPullThread) {
        // The thread may be parked in WaitPast, where it does not look at its terminate flag, so
        // it is woken after the flag is set. It must be gone before fConnections is moved out
        // below, because PullLoop uses that list.
        fPullThread->Terminate();
        fParkWake->Wake();
        fPullThread->TerminateAndWait();
    }
    // Must come while fConnections is still set: Subscribe builds its sources from the members and
    // would otherwise leave this device registered with the list.
    Subscribe(false);
    if (fDSPPlugins) fDSPPlugins->Detach();
    TRef<TEncoderConnectionList> connections;
    {
        TUpdateBracket bracket(*this);
        // Taken out under the bracket, so others find no list from now on, but closed after it,
        // when the shared lock is free for connections that still need it while they stop.
        connections = std::move(fConnections);
    }
    if (connections) {
        connections->SetActive(false);
        connections->Clear();
    }
    connections.Reset();
    CloseLocalOutput();
    if (fRecord) {
        // The channel goes before its recording device, since it still reads from the device's
        // input.
        fRecord.reset();
        fManager->ReleaseRecordDevice(fRecordingDevice);
    }
    // The mixer goes before the null output, which has to stay open as long as the mix lives.
    fMixer.reset();
    fSilentDevice.Reset();
    TBaseAudioDevice::BeforeDestruction();
}

// Adds or removes this device as observer on one and the same set of sources, so the two
// directions cannot drift apart. Sources that are missing are left out.
void TBassStreamingEncoder::Subscribe(bool iOn) {
    const TRef<IInstanceData> instance = GetInstance();
    std::vector<TRef<IObservable>> sources;
    if (TRef<IObservable> observable = Supports<IObservable>(instance)) sources.push_back(observable);
    if (TRef<IRemoteController> remote = instance->GetRemoteController()) sources.push_back(remote);
    if (TRef<ILogger> logger = instance->GetLogger())
        if (TRef<IObservable> observable = Supports<IObservable>(logger)) sources.push_back(observable);
    if (fConnections) sources.push_back(TRef<IObservable>(fConnections.Get()));
    for (const TRef<IObservable>& source : sources) {
        if (iOn)
            source->AddObserver(GetMessageHandle());
        else
            source->RemoveObserver(GetMessageHandle());
    }
}

// Fills the fields directly, without change flags, so loading does not make IncUpdateState open
// the monitor; AfterConstruction does that itself. Without a configuration the members keep the
// values they had.
void TBassStreamingEncoder::LoadConfig() {
    TRef<IConfiguration> config = GetInstance()->GetConfig();
    if (!config) return;
    TUpdateBracket bracket(*this);
    fSamplerate = config->ReadInteger(kEncoderCategory, "General", "SampleRate", 44100);
    fBufferSize = config->ReadInteger(kEncoderCategory, "General", "BufferSize", 500);
    // The default 0 means no monitor, as OpenLocalOutput opens devices above 0. For the recording
    // device below, 0 is a usable number and just a negative one means none.
    fPlaybackDevice = config->ReadInteger(kEncoderCategory, "Playback", "Device", 0);
    fPlaybackSpeakers = config->ReadInteger(kEncoderCategory, "Playback", "Speakers", 0);
    fRecordDevice = config->ReadInteger(kEncoderCategory, "Record", "Device", 0);
    fRecordSamplerate = config->ReadInteger(kEncoderCategory, "Record", "SampleRate", 44100);
    fRecordDelay = config->ReadInteger(kEncoderCategory, "Record", "ExtraSleep", 0);
    TEncoderOptions options;
    // SaveConfig walks the same two options. A further option has to join both lists to survive a
    // restart.
    for (TEncoderOption option : {eoLinkOnAir, eoSampleFloat})
        if (config->ReadOnOff(kEncoderCategory, "Options", EncoderOptionKey(option), false))
            options.Include(option);
    fOptions = options;
}

// Writes the keys LoadConfig reads, then lets both lists save themselves under the same read lock,
// so the stored settings and lists belong to one state.
void TBassStreamingEncoder::SaveConfig() {
    TRef<IConfiguration> config = GetInstance()->GetConfig();
    if (!config) return;
    TReadLock lock(*GetLock());
    config->WriteInteger(kEncoderCategory, "General", "SampleRate", fSamplerate);
    config->WriteInteger(kEncoderCategory, "General", "BufferSize", fBufferSize);
    config->WriteInteger(kEncoderCategory, "Playback", "Device", fPlaybackDevice);
    config->WriteInteger(kEncoderCategory, "Playback", "Speakers", fPlaybackSpeakers);
    config->WriteInteger(kEncoderCategory, "Record", "Device", fRecordDevice);
    config->WriteInteger(kEncoderCategory, "Record", "SampleRate", fRecordSamplerate);
    config->WriteInteger(kEncoderCategory, "Record", "ExtraSleep", fRecordDelay);
    for (TEncoderOption option : {eoLinkOnAir, eoSampleFloat})
        config->WriteOnOff(kEncoderCategory, "Options", EncoderOptionKey(option), fOptions.Contains(option));
    if (fConnections) fConnections->SaveConfig(kEncoderCategory, kConnectionPattern);
    if (fDSPPlugins) fDSPPlugins->SaveConfig(kEncoderCategory, "");
}

std::string TBassStreamingEncoder::GetDisplayName() {
    return Translate("Encoder");
}

TAudioDeviceCapabilities TBassStreamingEncoder::GetCapabilities() {
    return {asdMultiRegion};
}

TRef<IAudioSource> TBassStreamingEncoder::BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                                          const std::string& iFilename) {
    // Pitching follows the options of the device set for the monitor, although the source plays
    // into the encoder's mix.
    const bool pitching = fManager->GetDeviceOptions(GetPlaybackDevice()).Contains(bdoPitching);
    return TBassMixCueableSource::Create(GetInstance(), iItem, kFloatFlag, 0, GetMixer(),
                                         {TSourceInput::siFile, iFilename, nullptr}, pitching);
}

// Pitching is off here whatever the device options say, unlike for local files and streams.
TRef<IAudioSource> TBassStreamingEncoder::BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                                                 const std::string& iURL) {
    return TBassMixCueableSource::Create(GetInstance(), iItem, kFloatFlag, 0, GetMixer(),
                                         {TSourceInput::siURL, iURL, nullptr}, false);
}

TRef<IAudioSource> TBassStreamingEncoder::BuildURLSource(const TRef<IPlaylistItem>& iItem,
                                                         const std::string& iURL) {
    return TBassMixURLSource::Create(GetInstance(), iItem, iURL, GetMixer(), 0);
}

TRef<IAudioSource> TBassStreamingEncoder::BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                                            const TRef<IKorvandiStream>& iStream) {
    const bool pitching = fManager->GetDeviceOptions(GetPlaybackDevice()).Contains(bdoPitching);
    return TBassMixCueableSource::Create(GetInstance(), iItem, kFloatFlag, 0, GetMixer(),
                                         {TSourceInput::siStream, {}, iStream}, pitching);
}

TRef<IMultiAudioSource> TBassStreamingEncoder::BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                                                const TRef<IMultiPlaylist>& iItems,
                                                                const TRegions& iRegions, bool iFailsafe) {
    return TBassMultiAudioSource::Create(GetInstance(), iItem, ReadMultiEntries(iItems), iRegions, GetChannel(),
                                         0, GetMixer(), false, iFailsafe);
}

TRef<IMultiAudioSource> TBassStreamingEncoder::BuildMultiRegionSource(const TRef<IPlaylistItem>& iItem,
                                                                      const TRef<IMultiPlaylist>& iItems,
                                                                      bool iFailsafe) {
    TRegions all;
    // Counts in int because all values from 0 to 255 are wanted: an 8-bit counter would wrap to 0
    // and never reach 256. The set may name more regions than the mix has.
    for (int r = 0; r < 256; ++r)
        all.insert(static_cast<TRegion>(r));
    return TBassMultiAudioSource::Create(GetInstance(), iItem, ReadMultiEntries(iItems), all, GetChannel(), 0,
                                         GetMixer(), true, iFailsafe);
}

// The acquire pairs with the release stores in PullLoop, so whoever reads a count also sees the
// effects of the rendering it stands for.
TFrames TBassStreamingEncoder::RenderedFrames() const {
    return fRendered.load(std::memory_order_acquire);
}

// Renders what is due, wakes the connections, then either parks or sleeps to the next pass. A late
// pass loses nothing, because the next one renders the whole backlog.
void TBassStreamingEncoder::PullLoop() {
    const int rate = fMixer->Format().SampleRate;
    const uint64_t startTicks = fStartMicros / 1000;
    while (!fPullThread->Terminated()) {
        // Every frame due by the clock, in blocks; the taps hand them on.
        const uint64_t elapsed = MicroTickCount() - fStartMicros;
        // Computed from the start each time, so rounding does not add up over hours. At 44100 Hz,
        // 20 ms after the start gives 20000 * 44100 / 1000000 = 882 frames. Multiplying first
        // keeps the fraction until the division.
        const TFrames due = static_cast<TFrames>(elapsed * static_cast<uint64_t>(rate) / 1'000'000);
        TFrames rendered = fRendered.load(std::memory_order_relaxed);
        const bool any = rendered < due;
        while (rendered < due) {
            // A backlog longer than kMaxBlock takes several rounds, since fBlock has room for no
            // more than that.
            const int frames = static_cast<int>(std::min<TFrames>(due - rendered, TMixer::kMaxBlock));
            fMixer->Render(fBlock.data(), frames);
            rendered += frames;
            // Stored after each block and not once at the end, so RenderedFrames moves along while
            // a long backlog is worked off.
            fRendered.store(rendered, std::memory_order_release);
        }
        if (any) fConnections->WakeConnections();
        // Nobody takes the mix (no connection with a stream or file, no
        // monitor) and nothing plays into it: sleep until either changes,
        // then move the mix's time over the frames slept through. Looking
        // for a consumer again after parking pairs with the wake a new one
        // gives (TMixer::WakeRenderer).
        fParkWake->TakeFirstTicks();
        // The wake count is read before anything is checked. A wake that comes between the checks
        // and the wait has then moved the count past this value, and WaitPast returns at once
        // instead of sleeping through it.
        if (const uint32_t seen = fParkWake->Count(); !HasConsumer() && fMixer->ParkUnheard(fParkWake, 0)) {
            if (!HasConsumer() && !fPullThread->Terminated()) fParkWake->WaitPast(seen);
            // Silence up to when the wake came; what is due since is rendered.
            const uint64_t first = fParkWake->TakeFirstTicks();
            const uint64_t now = MicroTickCount();
            // The wake's time comes in milliseconds, hence the factor 1000; if none was noted, the
            // present counts. The clamp keeps the subtraction below from going under zero and the
            // result from lying in the future.
            const uint64_t woken = std::clamp(first == kNoDeadline ? now : first * 1000, fStartMicros, now);
            // The frames slept through. If the wake came 10 s after the start at 44100 Hz and
            // 44100 frames were rendered before, 441000 - 44100 = 396900 are silent. The lower
            // bound 0 covers a wake before the rendered position.
            const TFrames silent = std::max<TFrames>(
                static_cast<TFrames>((woken - fStartMicros) * static_cast<uint64_t>(rate) / 1'000'000) -
                    rendered,
                0);
            // The mixer and fRendered move on by the same number, so the mix's time and the count
            // of frames stay together.
            fMixer->Resume(silent, 0);
            fRendered.store(rendered + silent, std::memory_order_release);
            // Skips the sleep, so the frames due since the wake are rendered at once for the new
            // listener.
            continue;
        }
        // The next pass on one grid from the start; a local monitor, which
        // plays what is rendered as it comes, gets short passes.
        const uint64_t period = fHasLocalOutput.load() ? kMonitorPullMs : kPullMs;
        const uint64_t now = TickCount();
        // Wakes at the next multiple of the period since the start, whatever the pass took. With a
        // start at 1000, a period of 20 and the time at 1047, that is (47 / 20 + 1) * 20 = 60, so
        // 1060. At exactly 1040 it is also 1060.
        fPullThread->SleepUntil(startTicks + ((now - startTicks) / period + 1) * period);
    }
}

bool TBassStreamingEncoder::HasLocalOutput() {
    return fHasLocalOutput.load();
}

// Asked by the pull thread on its passes; the monitor's flag is atomic, so that part needs no
// device lock.
bool TBassStreamingEncoder::HasConsumer() {
    return fHasLocalOutput.load() || fConnections->AnyConsumer();
}

// Also clears up after a failed OpenLocalOutput, so each part is checked by itself. The order is
// the reverse of opening: channel, mixer, then the device lock.
void TBassStreamingEncoder::CloseLocalOutput() {
    if (!fLocalOutput && !fLocalMixer && !fPlaybackLock) return;
    fHasLocalOutput = false;
    fLocalOutput.reset();
    if (fLocalMixer) {
        fLocalMixer.reset();
        // Releases with the device and speakers noted at opening, because fPlaybackDevice and
        // fPlaybackSpeakers may already hold the new choice.
        fManager->ReleaseMixer(fLocalDevice, fLocalSpeakers);
    }
    fPlaybackLock.Reset();
}

// Closes the old monitor first, so it also serves to switch devices. A failure is logged and not
// passed on: the encoder goes on streaming without a monitor.
void TBassStreamingEncoder::OpenLocalOutput() {
    CloseLocalOutput();
    if (fPlaybackDevice <= 0) return;
    try {
        EnsureMix();
        if (fPlaybackSpeakers < 0 || fPlaybackSpeakers > 5)
            throw Exception(fmt::format("Invalid speaker pair {}", fPlaybackSpeakers));
        fPlaybackLock = MakeRef<TBassDeviceLocker>(GetInstance(), 0, fPlaybackDevice);
        fLocalMixer = fManager->AcquireMixer(fPlaybackDevice, fPlaybackSpeakers);
        fLocalDevice = fPlaybackDevice;
        fLocalSpeakers = fPlaybackSpeakers;
        const int rate = fMixer->Format().SampleRate;
        // The tap's buffer in frames, at least a tenth of a second. At 44100 Hz, 500 ms give 22050
        // frames, while a setting of 20 ms is raised to 4410.
        const TFrames buffer = std::max<TFrames>(rate / 10, static_cast<TFrames>(fBufferSize) * rate / 1000);
        // The card plays at its own rate (a JACK server's), which need not be the stream's.
        std::shared_ptr<TChannel> channel =
            fLocalMixer->AddChannel(AtSampleRate(fMixer->AddTap(buffer), fLocalMixer->Format().SampleRate));
        // A muted monitor still plays at volume 0, so switching it on later is just a change of
        // volume.
        if (!fLocalOutputEnabled) channel->SetVolume(0.0f);
        channel->Play();
        fLocalOutput = std::move(channel);
        // Set when the channel already plays, so the pull thread changes to short passes and
        // counts a consumer just for a monitor that works.
        fHasLocalOutput = true;
    } catch (const std::exception& e) {
        CloseLocalOutput();
        SystemLogError(fmt::sprintf(Translate(kErrorStartingPlayback), fPlaybackDevice, fPlaybackSpeakers,
                                    std::string(e.what())));
    }
}

void TBassStreamingEncoder::IncUpdateState() {
    // Read before the base call, which may use up the flags. The monitor is then reopened for a
    // changed playback setting and left alone for other changes.
    const bool reopen = (GetChangeFlags() & cdEncPlayback) != 0;
    TBaseAudioDevice::IncUpdateState();
    if (reopen && !fDestroying) OpenLocalOutput();
}

void TBassStreamingEncoder::SetPlaybackDevice(int iValue) {
    // The cards are probed before the bracket that opens the monitor on one:
    // their outputs join the device list, which comes before this device.
    if (iValue > 0) fManager->GetDeviceList();
    // Does not open the device itself: the cdEncPlayback flag makes IncUpdateState do so. A value
    // of 0 or below closes the monitor and needs no probe.
    SetChanged(fPlaybackDevice, iValue, cdEncPlayback);
}

void TBassStreamingEncoder::SetLocalOutputEnabled(bool iValue) {
    TUpdateBracket bracket(*this);
    if (fLocalOutputEnabled == iValue) return;
    fLocalOutputEnabled = iValue;
    // Without an open monitor just the flag is kept, and OpenLocalOutput applies it later. The
    // change goes out as cdEncSettings, which does not reopen the device.
    if (fLocalOutput) fLocalOutput->SetVolume(iValue ? 1.0f : 0.0f);
    AddChangeFlags(cdEncSettings);
}

bool TBassStreamingEncoder::GetLiveFeedEnabled() {
    TReadLock lock(*GetLock());
    // A start that is still in its delay counts as off, because fRecord is set when the channel
    // plays.
    return fRecord != nullptr;
}

// Starts in two steps: the first takes the device under the bracket, the second puts its input
// into the mix after the delay. fLiveFeedStart links them: 0 means no start is pending, any other
// number names the start that waits.
void TBassStreamingEncoder::SetLiveFeedEnabled(bool iValue) {
    // The cards are probed before the bracket that opens the recording device,
    // as for the monitor: their outputs join the device list, which comes
    // before this device.
    if (iValue) fManager->GetDeviceList();
    int device = -1;
    uint64_t delay = 0;
    uint64_t start = 0;
    std::shared_ptr<ISampleSource> input;
    bool acquired = false;
    // Raises the start's failure with the device, which it lets go.
    const auto fail = [&](const std::exception& iError) {
        // The flag stays false if acquiring itself failed, and then there is nothing to release.
        if (acquired) fManager->ReleaseRecordDevice(device);
        throw EBassAudio(fmt::sprintf(kErrorRecordStart, device, std::string(iError.what())));
    };
    {
        TUpdateBracket bracket(*this);
        if (!iValue) {
            // Cleared even when nothing records yet, which calls off a start that is still in its
            // delay.
            fLiveFeedStart = 0;
            if (!fRecord) return;
            fRecord.reset();
            fManager->ReleaseRecordDevice(fRecordingDevice);
            fRecordingDevice = -1;
            AddChangeFlags(cdEncSettings);
            return;
        }
        // A start is ignored while the feed runs, while another start waits, or when no recording
        // device is set.
        if (fRecord || fLiveFeedStart != 0 || fRecordDevice < 0) return;
        // The live input plays into the mix.
        EnsureMix();
        device = fRecordDevice;
        try {
            fManager->AcquireRecordDevice(device);
            acquired = true;
            input = fManager->GetRecordInput(device);
        } catch (const std::exception& e) {
            fail(e);
        }
        delay = static_cast<uint64_t>(std::max(fRecordDelay, 0));
        // Each start gets a new number. If start 1 waits, is stopped, and start 2 follows, start 1
        // wakes to find 2 and not 1, and gives back the device it took.
        start = fLiveFeedStart = ++fLiveFeedStarts;
    }
    // The device settles ("ExtraSleep") outside the bracket, whose lock the
    // connection and plug-in lists share.
    if (delay > 0) Clock().Sleep(delay);
    TUpdateBracket bracket(*this);
    // A stop meanwhile (and maybe another start) ends this start.
    if (fLiveFeedStart != start) {
        fManager->ReleaseRecordDevice(device);
        return;
    }
    // No longer pending from here, so if the channel fails below, a later start is not turned
    // away.
    fLiveFeedStart = 0;
    try {
        // The input records at its device's rate, which need not be the stream's.
        std::shared_ptr<TChannel> channel =
            fMixer->AddChannel(AtSampleRate(input, fMixer->Format().SampleRate));
        channel->Play();
        fRecord = std::move(channel);
        // Remembers the device in use, since the setting may change before the feed is stopped and
        // the release must name the right one.
        fRecordingDevice = device;
    } catch (const std::exception& e) {
        fail(e);
    }
    AddChangeFlags(cdEncSettings);
}

// The state says that the connections are switched on, not that a server has accepted them. The
// argument is not used.
void TBassStreamingEncoder::Connect(bool) {
    TUpdateBracket bracket(*this);
    if (fState == esConnected || !fConnections) return;
    fConnections->SetActive(true);
    fState = esConnected;
    AddChangeFlags(cdEncState);
}

void TBassStreamingEncoder::Disconnect() {
    TUpdateBracket bracket(*this);
    if (fState == esDisconnected || !fConnections) return;
    // The connections are switched off but stay in the list, so a later Connect starts the same
    // ones again.
    fConnections->SetActive(false);
    fState = esDisconnected;
    AddChangeFlags(cdEncState);
}

void TBassStreamingEncoder::GetLevel(float& oLeft, float& oRight) {
    oLeft = LinearToDB(fPeaks->Left.load(std::memory_order_relaxed));
    oRight = LinearToDB(fPeaks->Right.load(std::memory_order_relaxed));
}

// The returned reference keeps the list alive for the caller even if teardown takes it out
// meanwhile; after that the result is null.
TRef<IEncoderConnectionList> TBassStreamingEncoder::GetConnections() {
    TReadLock lock(*GetLock());
    return fConnections;
}

TRef<IBassDSPPluginList> TBassStreamingEncoder::GetDSPPlugins() {
    TReadLock lock(*GetLock());
    return fDSPPlugins;
}

// The sum over the connections; empty places are skipped, and without a list the result is 0.
int TBassStreamingEncoder::GetListeners() {
    TReadLock lock(*GetLock());
    int total = 0;
    if (!fConnections) return 0;
    for (int i = 0; i < fConnections->GetCount(); ++i)
        if (TRef<IEncoderConnection> connection = fConnections->GetItem(i))
            total += connection->GetListeners();
    return total;
}

void TBassStreamingEncoder::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseAudioDevice::HandleMessage(iMessage);
    // Teardown may have taken the lists already, so messages that come in then go no further than
    // the base class.
    if (fDestroying) return;
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgInstanceOnAirChange) {
        // The station's on-air state drives the connections just when the link option is set. A
        // message without data is ignored.
        if (GetOptions().Contains(eoLinkOnAir) && iMessage->GetDataCount() > 0) {
            if (iMessage->GetData(0).AsBoolean())
                Connect(true);
            else
                Disconnect();
        }
    }
    if (type == kMsgItemStart && iMessage->GetDataCount() >= 2 && fConnections) {
        TRef<IPlaylistItem> item = Supports<IPlaylistItem>(iMessage->GetData(0).AsInterface());
        const int64_t region = iMessage->GetData(1).AsInteger();
        // The region is checked before the cast, because a number outside 0 to 255 could turn into
        // another, valid region and title the wrong stream.
        if (item && region >= 0 && region <= 255)
            fConnections->ItemStarted(item, static_cast<TRegion>(region));
    }
    // Passes changes of the connection list on as this device's own, so its observers need not
    // watch the list as well.
    if (fConnections && iMessage->GetSender() == fConnections->GetObjectID())
        AddChangeFlags(cdEncConnections);
    if (type == kMsgExecute && iMessage->GetDataCount() > 0) {
        const std::string command = iMessage->GetData(0).AsString();
        if (command == kCmdEncoderLiveOn)
            SetLiveFeedEnabled(true);
        else if (command == kCmdEncoderLiveOff)
            SetLiveFeedEnabled(false);
        else if (command == kCmdEncoderLiveToggle)
            SetLiveFeedEnabled(!GetLiveFeedEnabled());
        else if (command == kCmdEncoderConnect)
            Connect(true);
        else if (command == kCmdEncoderDisconnect)
            Disconnect();
        else if (command == kCmdEncoderToggle) {
            // Any state other than esDisconnected toggles to off.
            if (GetState() == esDisconnected)
                Connect(true);
            else
                Disconnect();
        }
    }
}

} // namespace korvandi
