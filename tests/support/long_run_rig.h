#pragma once

// A whole on-air chain for long runs: a playback control in automation whose
// players play through the audio module on one null card, rendering at
// 1000 Hz (one frame is one millisecond) under the virtual clock. Tone items
// play real WAVE files through the card's file sources; silence items play
// the silence stream; command items go to the remote controller.
//
// Time moves one device block at a time: the clock advances by the block,
// the card renders exactly that block, the syncs it raised are delivered and
// every message chain they started (source, player, playlist) runs to its
// end before the next block: the system runs until idle, every thread of it
// waiting on the clock or for work (platform/thread_registry.h). A transition whose start-next frame falls in
// block k therefore starts the next item with the first frame of block k + 1,
// every run the same.
//
// Shared by the long-run test and the benchmarks; no test framework here.

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANDI_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANDI_SANITIZER_ALLOCATOR 1
#endif
#endif
#ifdef KORVANDI_SANITIZER_ALLOCATOR
// The sanitizers' allocator answers this; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "audio/bass_audio_module.h"
#include "audio/item_source_maker.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/wave_writer.h"
#include "core/base/strings_adapter.h"
#include "core/config/ini_file_configuration.h"
#include "core/config/remote_controller.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/logger.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "fake_instance.h"
#include "platform/clock.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/items/silence_playlist_item.h"
#include "playlist/playlist.h"
#include "playlist/recycle_bin_playlist.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_control.h"
#include "playout/player_control.h"
#include "support/marked_playback_control.h"
#include "support/one_device_config.h"
#include "support/temp_folder.h"

namespace korvandi::test::longrun {

inline constexpr TAudioFormat kRigFormat{1000, 2};

// A cueable item that plays a WAVE file through its device's file source.
class TWaveToneItem final : public TCueablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TCueablePlaylistItem::TCueablePlaylistItem;
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>&) override {
        return iDevice->BuildFileSource(TRef<IPlaylistItem>(this), fFile);
    }
    std::string fFile;
};
inline const TClassInfo TWaveToneItem::ClassInfo =
    PlaylistItemClassInfo<TWaveToneItem>("TWaveToneItem", "File", "File");

class TRigPlaybackControl final : public TMarkedPlaybackControl {
public:
    static const TClassInfo ClassInfo;
    using TMarkedPlaybackControl::TMarkedPlaybackControl;
    static TRef<TRigPlaybackControl> Create(const TRef<IInstanceData>& iInstance, int iIndex) {
        return CreateMarked<TRigPlaybackControl>(iInstance, iIndex);
    }
};
inline const TClassInfo TRigPlaybackControl::ClassInfo =
    TClassInfo::Of<TRigPlaybackControl>("TRigPlaybackControl").Queue(TQueueKind::qkThread);

class TRigInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    // Objects going on the DispatchThread ask for the services while the rig lets them go.
    TRef<IConfiguration> GetConfig() override { return Locked(fConfig); }
    TRef<IClientList> GetClients() override { return Locked(fClients); }
    TRef<IAudioDeviceList> GetAudioDevices() override { return Locked(fDevices); }
    TRef<IStrings> GetSupportedFileExtensions() override { return Locked(fExtensions); }
    TRef<IRemoteController> GetRemoteController() override { return Locked(fRemote); }
    TRef<IAudioDeviceConfig> GetDeviceConfig() override { return Locked(fDeviceConfig); }
    TRef<ILogger> GetLogger() override { return Locked(fLogger); }
    TRef<IRecycleBinPlaylist> GetRecycleBin() override { return Locked(fRecycleBin); }
    void SetStationServices(const TRef<ILogger>& iLogger, const TRef<IRecycleBinPlaylist>& iBin) {
        std::lock_guard lock(fServicesLock);
        fLogger = iLogger;
        fRecycleBin = iBin;
    }
    void ReleaseServices() {
        std::lock_guard lock(fServicesLock);
        fRecycleBin.Reset();
        fLogger.Reset();
        fRemote.Reset();
        fDevices.Reset();
        fClients.Reset();
        fConfig.Reset();
    }
    TDateTime FakeNow() override { return Now(); }
    TTimeValue GetDefaultFadeDuration() override { return 1; }
    TTimeValue GetEndMonDuration() override { return 1; }
    int Refs() const { return RefCount(); }
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<IConfiguration> fConfig;
    TRef<IClientList> fClients;
    TRef<IAudioDeviceList> fDevices;
    TRef<IStrings> fExtensions;
    TRef<IRemoteController> fRemote;
    // A station's services (AddStation): none for the plain rig.
    TRef<ILogger> fLogger;
    TRef<IRecycleBinPlaylist> fRecycleBin;
    // Every player of every playlist plays on the first card.
    TRef<IAudioDeviceConfig> fDeviceConfig = MakeRef<TOneDeviceConfigBase>([this]() -> TRef<IAudioDevice> {
        const TRef<IAudioDeviceList> devices = Locked(fDevices);
        if (!devices) return TRef<IAudioDevice>();
        devices->Complete();
        return devices->GetItem(0);
    });

private:
    template <class T> TRef<T> Locked(const TRef<T>& iService) {
        std::lock_guard lock(fServicesLock);
        return iService;
    }
    std::mutex fServicesLock;
};

// One start heard from a player: the item's title and the virtual
// millisecond (= output frame) of the block whose first frame is its first.
struct TRigStart {
    std::string Title;
    int64_t Ms = 0;
};

// Resident set size of the process in kB.
inline long ResidentKB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the process holds on its heap in kB: the blocks it allocated and has
// not freed. A sanitizer's allocator keeps freed blocks in quarantine for a
// while and counts them apart; without one, glibc's arenas and its blocks
// mapped on their own.
inline long LiveHeapKB() {
#ifdef KORVANDI_SANITIZER_ALLOCATOR
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
#endif
}

class TLongRunRig {
public:
    // A card that plays in real time, on the system clock (JACK).
    using TRealCard = std::function<std::unique_ptr<IOutputDevice>(TAudioFormat)>;

    // iBlockFrames: the card's block, and so the step of time.
    // iCaptureFrames: the first frames the card keeps for inspection.
    explicit TLongRunRig(int iBlockFrames, TFrames iCaptureFrames = 0, int iPlayers = 2)
        : TLongRunRig(iBlockFrames, iCaptureFrames, iPlayers, {}, kRigFormat) {}
    // On a real card at iFormat's rate, under the system clock; Block and
    // Run are not for this one: time passes by itself.
    TLongRunRig(TRealCard iCard, TAudioFormat iFormat, int iPlayers = 2)
        : TLongRunRig(0, 0, iPlayers, std::move(iCard), iFormat) {}

private:
    TLongRunRig(int iBlockFrames, TFrames iCaptureFrames, int iPlayers, TRealCard iCard, TAudioFormat iFormat)
        : fBlockFrames(iBlockFrames), fCaptureFrames(iCaptureFrames), fFormat(iFormat),
          fScoped(fClock, !iCard) {
        fReal = static_cast<bool>(iCard);
        RegisterItemSourceMaker(*fInstance->GetFactory());
        const std::string config = fFolder.Path() + "config";
        std::filesystem::create_directories(config);
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(config);
        fInstance->fConfig->WriteInteger("bass", "Device 0", "Samplerate", fFormat.SampleRate);
        fInstance->fClients = TRef<IClientList>(MakeRef<TClientList>());
        fInstance->fDevices = CreateObject<TAudioDeviceList>(Instance());
        fInstance->fExtensions = TStringsAdapter::CreateEmpty();
        fInstance->fRemote = CreateObject<TRemoteController>(Instance());
        fRemoteQueue = Dispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() == kMsgExecute) ++fExecuted;
            },
            true);
        fInstance->fRemote->AddObserver(fRemoteQueue);
        fModule = CreateObject<TBassAudioModule>(Instance());
        TSoundCardProvider cards;
        cards.List = [] { return std::vector<TSoundCard>{}; };
        cards.Open = [this, iCard](const TSoundCard&, TAudioFormat iFormat,
                                   int) -> std::unique_ptr<IOutputDevice> {
            if (iCard) return iCard(iFormat);
            auto device = std::make_unique<TNullDevice>(TClockedDeviceOptions{iFormat, fBlockFrames, 0},
                                                        fCaptureFrames);
            device->Start();
            fOutput = device.get();
            return device;
        };
        fModule->SetSoundCards(cards);
        fModule->Initialize();

        fControl = TRigPlaybackControl::Create(Instance(), 0);
        fControl->SetPlayerCount(iPlayers);
        fStartQueue = Dispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() != kMsgPlayerControlStart) return;
                TRef<IPlaylistItem> item = Supports<IPlaylistItem>(m->GetData(3).AsInterface());
                std::lock_guard lock(fStartsMutex);
                fStarts.push_back(
                    {item ? item->GetTitle() : "?", static_cast<int64_t>(Clock().Ticks() - fStartTicks)});
            },
            true);
        for (int i = 0; i < iPlayers; ++i)
            fControl->GetPlayer(i)->AddObserver(fStartQueue);
        fStartTicks = Clock().Ticks();
    }

public:
    ~TLongRunRig() {
        Close();
        WaitUntilIdle(TVirtualClock::IdleLimit());
    }
    // Lets the playlist and the module go; afterwards only the rig holds the instance.
    void Close() {
        if (!fControl) return;
        WaitUntilIdle(TVirtualClock::IdleLimit());
        if (fCartWall) {
            fCartWall->CloseAll();
            WaitUntilIdle(TVirtualClock::IdleLimit());
            fCartWall.Reset();
            WaitUntilIdle(TVirtualClock::IdleLimit());
        }
        for (int i = 0; i < fControl->GetPlayerCount(); ++i)
            fControl->GetPlayer(i)->RemoveObserver(fStartQueue);
        fControl->SetAutomation(false);
        fControl.Reset();
        WaitUntilIdle(TVirtualClock::IdleLimit());
        Dispatcher()->DeleteQueue(fStartQueue);
        fModule->Finalize();
        fModule.Reset();
        WaitUntilIdle(TVirtualClock::IdleLimit());
        fInstance->fRemote->RemoveObserver(fRemoteQueue);
        WaitUntilIdle(TVirtualClock::IdleLimit());
        Dispatcher()->DeleteQueue(fRemoteQueue);
        fInstance->ReleaseServices();
    }

    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }

    // The rest of a station around the playlist, as the program makes it:
    // the instance's logger (system log, play log) and recycle bin, which
    // the history clean-up hands played items to, and a cart wall whose
    // first cart holds iCartItem. iMainKeys go to the main configuration
    // first ({section, key, value}).
    void AddStation(const TRef<IPlaylistItem>& iCartItem,
                    const std::vector<std::tuple<std::string, std::string, int>>& iMainKeys = {}) {
        for (const auto& [section, key, value] : iMainKeys)
            fInstance->fConfig->WriteInteger(ccMain, section, key, value);
        fInstance->SetStationServices(TRef<ILogger>(CreateObject<TLogger>(Instance())),
                                      TRef<IRecycleBinPlaylist>(CreateObject<TRecycleBinPlaylist>(Instance())));
        fCartWall = TCartWallControl::Create(Instance());
        fCartWall->GetPlayer(0)->GetStack()->Add(iCartItem);
        WaitUntilIdle(TVirtualClock::IdleLimit());
    }
    ICartWallControl* CartWall() { return fCartWall.Get(); }
    // Starts the first cart from its beginning, as its button does.
    void FireCart() {
        TRef<ICartPlayerControl> cart = fCartWall->GetPlayer(0);
        if (cart->GetState() == psPlaying) cart->Stop();
        cart->Start();
    }
    IMessageDispatcher* Dispatcher() { return fInstance->GetMessageDispatcher(); }
    TRigPlaybackControl& Control() { return *fControl; }
    TRigInstance& RigInstance() { return *fInstance; }
    TNullDevice* Output() { return fOutput; }

    // A float WAVE file of iFrames frames, every sample iValue (right channel negated).
    std::string ToneFile(const std::string& iName, TFrames iFrames, float iValue) {
        const std::string name = fFolder.Path() + iName;
        TWaveWriter writer(name, fFormat, TWaveSampleFormat::Float32);
        std::vector<float> samples;
        samples.reserve(static_cast<size_t>(iFrames) * 2);
        for (TFrames i = 0; i < iFrames; ++i) {
            samples.push_back(iValue);
            samples.push_back(-iValue);
        }
        writer.Write(samples.data(), static_cast<int>(iFrames));
        writer.Close();
        return name;
    }
    TRef<IPlaylistItem> Tone(const std::string& iTitle, const std::string& iFile, TTimeValue iSeconds,
                             TTimeValue iStartNext = 0) {
        TRef<TWaveToneItem> item = CreateObject<TWaveToneItem>(Instance());
        item->SetTitle(iTitle);
        item->fFile = iFile;
        item->SetDuration(iSeconds);
        if (iStartNext > 0) item->SetCuePosition(ptStartNext, iStartNext);
        return TRef<IPlaylistItem>(item);
    }
    TRef<IPlaylistItem> Silence(const std::string& iTitle, TTimeValue iSeconds) {
        TRef<TSilencePlaylistItem> item = CreateObject<TSilencePlaylistItem>(Instance());
        item->SetTitle(iTitle);
        item->SetDuration(iSeconds);
        return TRef<IPlaylistItem>(item);
    }
    TRef<IPlaylistItem> Command(const std::string& iTitle, const std::string& iCommand) {
        TRef<TCommandPlaylistItem> item = CreateObject<TCommandPlaylistItem>(Instance());
        item->SetTitle(iTitle);
        item->SetCommand(iCommand);
        return TRef<IPlaylistItem>(item);
    }

    void Play() {
        fControl->SetAutomation(true);
        fControl->AutomationPlay();
        WaitUntilIdle(TVirtualClock::IdleLimit());
    }

    // One block: the clock moves by it, the card renders it, its syncs are
    // delivered and handled. The advance wakes the card's thread (its next
    // block falls due), which renders and then wakes the relay; the idle
    // point comes when they and what they set off are done.
    void Block() {
        fClock.Advance(static_cast<uint64_t>(fBlockFrames) * 1000 / kRigFormat.SampleRate);
        WaitUntilIdle(TVirtualClock::IdleLimit());
    }
    // Runs whole blocks for at least iMilliseconds; iEachBlock runs after every block.
    void Run(uint64_t iMilliseconds, const std::function<void()>& iEachBlock = {}) {
        const uint64_t end = fClock.Ticks() + iMilliseconds;
        while (fClock.Ticks() < end) {
            Block();
            if (iEachBlock) iEachBlock();
        }
    }
    // Blocks in which the card found a source's audio not ready (and played silence for it).
    uint64_t Underruns() { return fOutput ? fOutput->Mixer()->Underruns() : 0; }
    // Virtual milliseconds since the rig was made.
    int64_t Elapsed() { return static_cast<int64_t>(Clock().Ticks() - fStartTicks); }

    std::vector<TRigStart> Starts() {
        std::lock_guard lock(fStartsMutex);
        return fStarts;
    }
    size_t StartCount() {
        std::lock_guard lock(fStartsMutex);
        return fStarts.size();
    }
    // Played items before the last iKeep are taken out of the playlist, as
    // an operator or the history limit would.
    void DropPlayed(int iKeep) {
        int played = 0;
        for (int i = 0; i < fControl->GetCount(); ++i)
            if (fControl->GetMetadata(i)->GetState() == pisHistory) played = i + 1;
        if (played > iKeep) {
            TUpdateBracket bracket(*fControl);
            for (int i = played - iKeep - 1; i >= 0; --i)
                fControl->Delete(i);
        }
    }
    // Items not played yet (waiting or started).
    int Pending() {
        int pending = 0;
        for (int i = 0; i < fControl->GetCount(); ++i)
            if (fControl->GetMetadata(i)->GetState() != pisHistory) ++pending;
        return pending;
    }
    // References to the instance: every item, source, control and player holds one.
    int InstanceRefs() { return fInstance->Refs(); }
    // After Close: the references left once the threads have let go (1: the rig's own).
    int RefsLeftAfterClose() {
        WaitUntilIdle(TVirtualClock::IdleLimit());
        return fInstance->Refs();
    }
    int Executed() const { return fExecuted; }

private:
    const int fBlockFrames;
    const TFrames fCaptureFrames;
    TTempFolder fFolder;
    const TAudioFormat fFormat;
    TVirtualClock fClock;
    // The virtual clock, unless the card plays in real time.
    struct TMaybeScopedClock {
        TMaybeScopedClock(IClock& iClock, bool iInstall) : fInstalled(iInstall) {
            if (iInstall) SetClock(&iClock);
        }
        ~TMaybeScopedClock() {
            if (fInstalled) SetClock(nullptr);
        }
        bool fInstalled;
    } fScoped;
    bool fReal = false;
    TRef<TRigInstance> fInstance = MakeRef<TRigInstance>();
    TRef<TBassAudioModule> fModule;
    TNullDevice* fOutput = nullptr;
    TRef<TRigPlaybackControl> fControl;
    TRef<TCartWallControl> fCartWall;
    TMessageHandle fStartQueue = 0;
    TMessageHandle fRemoteQueue = 0;
    uint64_t fStartTicks = 0;
    std::mutex fStartsMutex;
    std::vector<TRigStart> fStarts;
    std::atomic<int> fExecuted{0};
};

// A day's programme made of a repeating pattern: tones with and without a
// start-next point, silences, and commands between them. Feed keeps the
// playlist a few items ahead and takes played items out, so the list stays
// short however long the run.
class TProgramme {
public:
    struct TEntry {
        enum TKind { Tone, Silence, Command } Kind;
        std::string File{};
        // Seconds of the file or silence, and the start-next point (0: none).
        TTimeValue Seconds = 0;
        TTimeValue StartNext = 0;
    };
    // iDropPlayed: Feed takes played items out itself; otherwise they are
    // left to the playlist's history clean-up.
    TProgramme(TLongRunRig& iRig, std::vector<TEntry> iPattern, bool iDropPlayed = true)
        : fRig(iRig), fPattern(std::move(iPattern)), fDropPlayed(iDropPlayed) {}

    void Feed(int iAhead = 8) {
        if (fDropPlayed) fRig.DropPlayed(2);
        if (fRig.Pending() >= iAhead) return;
        TUpdateBracket bracket(fRig.Control());
        while (fRig.Pending() < iAhead) {
            const TEntry& entry = fPattern[fNext++ % fPattern.size()];
            const std::string title = std::to_string(fNext);
            switch (entry.Kind) {
            case TEntry::Tone:
                fRig.Control().Add(fRig.Tone("T" + title, entry.File, entry.Seconds, entry.StartNext));
                fPlayed.push_back({"T" + title, DueFrame(entry), HandOver(entry), fSoundBefore});
                fSoundBefore = true;
                break;
            case TEntry::Silence:
                fRig.Control().Add(fRig.Silence("S" + title, entry.Seconds));
                fPlayed.push_back({"S" + title, DueFrame(entry), HandOver(entry), fSoundBefore});
                fSoundBefore = true;
                break;
            case TEntry::Command:
                fRig.Control().Add(fRig.Command("C" + title, "PLAYLIST 9 NEXT"));
                ++fCommands;
                fSoundBefore = false;
                break;
            }
        }
    }
    // The items with sound in the order added, with the frame of each
    // (from its first) whose block starts the next when the playlist starts
    // it (its start-next frame, or its last frame), the frame where the next
    // sounds when it waits chained to this one (its start-next frame, or the
    // one after its last), and whether it follows another item with sound
    // directly (so it waits chained to it; a command between breaks that).
    struct TExpected {
        std::string Title;
        long DueFrame;
        long HandOverFrame = 0;
        bool Chained = false;
    };
    static long DueFrame(const TEntry& iEntry) {
        const double ms = (iEntry.StartNext > 0 ? iEntry.StartNext : iEntry.Seconds) * 1000;
        return std::lround(ms) - (iEntry.StartNext > 0 ? 0 : 1);
    }
    static long HandOver(const TEntry& iEntry) {
        return std::lround((iEntry.StartNext > 0 ? iEntry.StartNext : iEntry.Seconds) * 1000);
    }
    const std::vector<TExpected>& Played() const { return fPlayed; }
    int Commands() const { return fCommands; }

private:
    TLongRunRig& fRig;
    std::vector<TEntry> fPattern;
    const bool fDropPlayed;
    size_t fNext = 0;
    std::vector<TExpected> fPlayed;
    int fCommands = 0;
    bool fSoundBefore = false;
};

// The pattern of the long runs: about 12.5 minutes of tones, silences and
// commands, so a day is some 115 rounds and 690 items with sound.
inline std::vector<TProgramme::TEntry> DayPattern(TLongRunRig& iRig) {
    using E = TProgramme::TEntry;
    const std::string a = iRig.ToneFile("a.wav", 30000, 0.25f);
    const std::string b = iRig.ToneFile("b.wav", 45000, 0.5f);
    const std::string c = iRig.ToneFile("c.wav", 20000, 0.125f);
    return {{E::Tone, a, 30, 29.5},  {E::Silence, "", 240},   {E::Command}, {E::Tone, b, 45},
            {E::Silence, "", 117.3}, {E::Tone, c, 20, 19.25}, {E::Command}, {E::Silence, "", 300}};
}

// A station's bounds: what the system log and the recycle bin keep, and
// the played items the history clean-up leaves in the playlist.
struct TStationBounds {
    int LogLimit = kDefaultLogLimit;
    int RecycleBinSize = kDefaultRecycleBinSize;
    int MaxHistoryCount = 5;
};

// The rig as a station on air: the logger, the recycle bin and a cart wall
// (its first cart holds a 2 s tone) beside the playlist, whose history
// clean-up hands played items to the bin.
inline void MakeStation(TLongRunRig& iRig, const TStationBounds& iBounds) {
    iRig.AddStation(iRig.Tone("Cart", iRig.ToneFile("cart.wav", 2000, 0.0625f), 2),
                    {{kLogSection, kLogLimitKey, iBounds.LogLimit},
                     {kRecycleBinSection, kRecycleBinSizeKey, iBounds.RecycleBinSize}});
    TPlaybackControlOptions options = iRig.Control().GetOptions();
    options.Include(plcoCleanUpHistory);
    options.Include(plcoUseRecycleBin);
    iRig.Control().SetOptions(options);
    iRig.Control().SetMaxHistoryCount(iBounds.MaxHistoryCount);
}

// What a long run saw.
struct TLongRunResult {
    std::vector<TRigStart> Starts;
    std::vector<TProgramme::TExpected> Played;
    int Commands = 0;
    int Executed = 0;
    // Resident set and live heap (kB) and references to the instance at the end of each hour.
    std::vector<long> ResidentKB;
    std::vector<long> HeapKB;
    std::vector<int> InstanceRefs;
    // At the end of each hour: items in the playlist, entries of the system
    // log and items in the recycle bin (the last two with a station).
    std::vector<int> ListItems;
    std::vector<int> LogEntries;
    std::vector<int> BinItems;
    int CartFires = 0;
    int64_t EndMs = 0;
    // Blocks the card played without a source's audio ready, after the
    // second start (the first item was not prebuffered).
    uint64_t Underruns = 0;
};

struct TRunOptions {
    // Played items are left to the playlist's history clean-up (otherwise the
    // programme takes them out, keeping two).
    bool HistoryCleanUp = false;
    // The first cart of the station (AddStation) fires every so many virtual ms; 0: never.
    int CartEveryMs = 0;
};

// Plays iHours of the day pattern in automation, block by block.
inline TLongRunResult RunProgramme(TLongRunRig& iRig, int iHours, const TRunOptions& iOptions = {}) {
    TProgramme programme(iRig, DayPattern(iRig), !iOptions.HistoryCleanUp);
    programme.Feed();
    // Automation loads the first item; a block lets its decoder fill, so it
    // sounds with the block that starts it, as every later one does.
    iRig.Control().SetAutomation(true);
    WaitUntilIdle(TVirtualClock::IdleLimit());
    iRig.Block();
    iRig.Play();
    TLongRunResult result;
    std::optional<uint64_t> underrunsBefore;
    int64_t nextFire = iOptions.CartEveryMs;
    for (int hour = 0; hour < iHours; ++hour) {
        iRig.Run(3600 * 1000, [&] {
            programme.Feed();
            if (!underrunsBefore && iRig.StartCount() >= 2) underrunsBefore = iRig.Underruns();
            if (iOptions.CartEveryMs > 0 && iRig.Elapsed() >= nextFire) {
                iRig.FireCart();
                ++result.CartFires;
                nextFire += iOptions.CartEveryMs;
            }
        });
        result.ResidentKB.push_back(ResidentKB());
        result.HeapKB.push_back(LiveHeapKB());
        result.InstanceRefs.push_back(iRig.InstanceRefs());
        result.ListItems.push_back(iRig.Control().GetCount());
        const TRef<ILogger> logger = iRig.RigInstance().GetLogger();
        result.LogEntries.push_back(logger ? logger->GetEntries()->GetCount() : 0);
        const TRef<IRecycleBinPlaylist> bin = iRig.RigInstance().GetRecycleBin();
        result.BinItems.push_back(bin ? bin->GetCount() : 0);
    }
    result.Starts = iRig.Starts();
    result.Played = programme.Played();
    result.Commands = programme.Commands();
    result.Executed = iRig.Executed();
    result.EndMs = iRig.Elapsed();
    result.Underruns = iRig.Underruns() - underrunsBefore.value_or(0);
    return result;
}

// Where the run's starts differ from the block model. An item sounds from
// the frame where its predecessor hands over when it waits chained to it,
// otherwise with the block after its predecessor's due frame; its start is
// reported with the block after the one holding that frame either way.
// Empty when every start was in order and on time.
inline std::string CheckStarts(const TLongRunResult& iResult, int iBlockFrames) {
    const std::vector<TRigStart>& starts = iResult.Starts;
    if (starts.size() > iResult.Played.size()) return "more starts than items";
    // The first frame of the item before, and the block after its due frame.
    int64_t sounded = 0;
    auto blockAfterDue = [&](size_t i) {
        return (sounded + iResult.Played[i].DueFrame) / iBlockFrames * iBlockFrames + iBlockFrames;
    };
    for (size_t i = 0; i < starts.size(); ++i) {
        if (starts[i].Title != iResult.Played[i].Title)
            return "start " + std::to_string(i) + " is " + starts[i].Title + ", expected " +
                   iResult.Played[i].Title;
        if (i > 0) {
            const int64_t expected = blockAfterDue(i - 1);
            if (starts[i].Ms != expected)
                return starts[i].Title + " started at " + std::to_string(starts[i].Ms) + " ms, expected " +
                       std::to_string(expected);
        }
        sounded =
            i > 0 && iResult.Played[i].Chained ? sounded + iResult.Played[i - 1].HandOverFrame : starts[i].Ms;
    }
    // Every item due before the end started.
    if (starts.empty()) return "nothing started";
    const size_t last = starts.size() - 1;
    const int64_t nextDue = blockAfterDue(last);
    if (nextDue <= iResult.EndMs && last + 1 < iResult.Played.size())
        return iResult.Played[last + 1].Title + " was due at " + std::to_string(nextDue) +
               " ms and did not start";
    return "";
}

} // namespace korvandi::test::longrun
