#pragma once

// The playout engine's test set-up: an instance with a dispatcher, a remote
// controller, a pre-listening count and a clock correction; items whose
// sources are silence sources running on the virtual clock; a device
// configuration that hands out one test device per output; and a recorder
// of what observers heard. Time moves in the sources' 5 ms steps, and after
// every step the system runs until idle (support/idle.h), so what a test
// sees is exactly what the engine did up to that moment.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "audio/silence_source.h"
#include "core/config/remote_controller.h"
#include "core/instance/audio_device_config.h"
#include "core/object/message_dispatcher.h"
#include "platform/clock.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/items/playable_playlist_item.h"
#include "playout/player_control.h"
#include "playout/source_control.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/stub_audio.h"
#include "support/test_recorder.h"

namespace korvandi::test {

// Silence sources that count themselves; one may be told to fail its start.
class TCountedSilenceSource final : public TSilenceAudioSource {
public:
    static const TClassInfo ClassInfo;
    static inline std::atomic<int> sAlive{0};
    static inline std::atomic<int> sCreated{0};
    explicit TCountedSilenceSource(const TCreateArgs& iArgs) : TSilenceAudioSource(iArgs) {
        ++sAlive;
        ++sCreated;
    }
    ~TCountedSilenceSource() override { --sAlive; }
    static TRef<TCountedSilenceSource> Create(const TRef<IInstanceData>& iInstance,
                                              const TRef<IPlaylistItem>& iItem, TTimeValue iDuration) {
        TRef<TCountedSilenceSource> source = CreateObject<TCountedSilenceSource>(iInstance);
        source->Setup(iItem, iDuration);
        return source;
    }
    std::atomic<bool> fFailStart{false};

protected:
    void DoStart() override {
        if (fFailStart) throw Exception("Output failed");
        TSilenceAudioSource::DoStart();
    }
};
inline const TClassInfo TCountedSilenceSource::ClassInfo =
    TClassInfo::Of<TCountedSilenceSource>("TCountedSilenceSource").Queue(TQueueKind::qkDefault);

// What an item does when it is asked for a source.
struct TBuildBehaviour {
    // Seconds of the "file".
    TTimeValue FileDuration = 2;
    // Raised instead of building.
    std::string Error;
    // When set, building waits for it (a slow file). An event: the build
    // thread counts as waiting while it is held.
    std::shared_ptr<TEvent> Gate;
};

// A cueable item that plays as silence of its file's length.
class TToneItem final : public TCueablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TCueablePlaylistItem::TCueablePlaylistItem;
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>&, const TRef<IAudioDeviceList>&) override {
        if (fBuild.Gate) fBuild.Gate->WaitFor(TEvent::kInfinite);
        if (!fBuild.Error.empty()) throw Exception(fBuild.Error);
        return TCountedSilenceSource::Create(GetInstance(), TRef<IPlaylistItem>(this), fBuild.FileDuration);
    }
    TBuildBehaviour fBuild;
};
inline const TClassInfo TToneItem::ClassInfo = PlaylistItemClassInfo<TToneItem>("TToneItem", "File", "File");

// An item that cannot be positioned (a stream): it plays until its source ends.
class TStreamItem final : public TPlayablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlayablePlaylistItem::TPlayablePlaylistItem;
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>&, const TRef<IAudioDeviceList>&) override {
        return TCountedSilenceSource::Create(GetInstance(), TRef<IPlaylistItem>(this), fLength);
    }
    TTimeValue fLength = 1;
};
inline const TClassInfo TStreamItem::ClassInfo =
    PlaylistItemClassInfo<TStreamItem>("TStreamItem", "Stream", "Stream");

class TTestDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
};
inline const TClassInfo TTestDevice::ClassInfo = TClassInfo::Of<TTestDevice>("TTestDevice");

// One device per output, named after it: "on air 0-1", "PFL 0-1".
class TTestDeviceConfig final : public TInterfacedObject, public IAudioDeviceConfig {
public:
    explicit TTestDeviceConfig(IInstanceData* iInstance) : fInstance(iInstance) {}
    TRef<IAudioDevice> GetDevice(TPlayerType, int32_t, int32_t, uint8_t, bool) override { return nullptr; }
    void SetDevice(TPlayerType, int32_t, int32_t, uint8_t, bool, const TRef<IAudioDevice>&) override {}
    TRef<IAudioDevice> BuildDevice(TPlayerType, int32_t iParentIndex, int32_t iIndex, uint8_t,
                                   bool iPFL) override {
        TRef<TTestDevice> device = CreateObject<TTestDevice>(TRef<IInstanceData>(fInstance));
        device->fID =
            (iPFL ? "PFL " : "on air ") + std::to_string(iParentIndex) + "-" + std::to_string(iIndex);
        std::lock_guard lock(fMutex);
        fBuilt.push_back(device->fID);
        return device;
    }
    TRef<IAudioDeviceList> BuildRegionDevices(TPlayerType, int32_t, int32_t, bool) override {
        return nullptr;
    }
    void LoadConfig() override {}
    void SaveConfig() override {}
    std::vector<std::string> Built() {
        std::lock_guard lock(fMutex);
        return fBuilt;
    }

private:
    IInstanceData* fInstance;
    std::mutex fMutex;
    std::vector<std::string> fBuilt;
};

class TPlayoutInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    // Under a lock: an object let go of late on the dispatch thread may still
    // ask for it while the test tears down.
    TRef<IRemoteController> GetRemoteController() override {
        std::lock_guard lock(fRemoteLock);
        return fRemote;
    }
    void DropRemoteController() {
        TRef<IRemoteController> remote;
        {
            std::lock_guard lock(fRemoteLock);
            remote = std::move(fRemote);
        }
    }
    TRef<IAudioDeviceConfig> GetDeviceConfig() override { return fDeviceConfig; }
    TGlobalOptions GetOptions() override { return fOptions; }
    TRef<IRecycleBinPlaylist> GetRecycleBin() override { return fRecycleBin; }
    TDateTime GetTimeCorrection() override { return fTimeCorrection; }
    void SetTimeCorrection(TDateTime iValue) override { fTimeCorrection = iValue; }
    TDateTime FakeNow() override { return Now() + fTimeCorrection; }
    TTimeValue GetDefaultFadeDuration() override { return fDefaultFade; }
    TTimeValue GetEndMonDuration() override { return fEndMon; }
    int IncPFLCount() override { return ++fPFLCount; }
    int DecPFLCount() override { return --fPFLCount; }
    // The engine's tests give the instance a data folder, a client list and modules.
    std::string GetRootFolder() override { return fRootFolder; }
    TRef<IClientList> GetClients() override { return fClients; }
    TRef<IModuleList> GetModules() override { return fModules; }
    TRef<IEngine> GetEngine() override {
        if (fClients)
            for (int i = 0; i < fClients->GetCount(); ++i)
                if (TRef<IEngine> engine = Supports<IEngine>(fClients->GetItem(i))) return engine;
        return nullptr;
    }
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<IConfiguration> fConfig;
    TRef<IRemoteController> fRemote;
    std::mutex fRemoteLock;
    TRef<TTestDeviceConfig> fDeviceConfig = MakeRef<TTestDeviceConfig>(this);
    TRef<IRecycleBinPlaylist> fRecycleBin;
    TGlobalOptions fOptions;
    std::atomic<TDateTime> fTimeCorrection{0};
    TTimeValue fDefaultFade = 1;
    TTimeValue fEndMon = 1;
    std::atomic<int> fPFLCount{0};
    std::string fRootFolder;
    TRef<IClientList> fClients;
    TRef<IModuleList> fModules;
};

// Records "TYPE" for every message an observed object sends, with the
// message itself for a closer look.
class TMessageLog {
public:
    explicit TMessageLog(IMessageDispatcher& iDispatcher) : fDispatcher(iDispatcher) {
        fHandle = fDispatcher.CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                std::lock_guard lock(fMutex);
                fMessages.push_back(m);
            },
            true);
    }
    ~TMessageLog() { fDispatcher.DeleteQueue(fHandle); }
    TMessageHandle Handle() const { return fHandle; }
    // The types heard, leaving out those that start with one of iSkip.
    std::vector<std::string> Types(std::vector<std::string> iSkip = {"CHANGE", "SOURCECONTROL_CHANGE",
                                                                     "PLAYERCONTROL_CHANGE"}) {
        std::lock_guard lock(fMutex);
        std::vector<std::string> types;
        for (const TRef<IBaseMessage>& m : fMessages) {
            const std::string type = m->GetMessageType();
            if (std::find(iSkip.begin(), iSkip.end(), type) == iSkip.end()) types.push_back(type);
        }
        return types;
    }
    std::vector<TRef<IBaseMessage>> Of(const std::string& iType) {
        std::lock_guard lock(fMutex);
        std::vector<TRef<IBaseMessage>> result;
        for (const TRef<IBaseMessage>& m : fMessages)
            if (m->GetMessageType() == iType) result.push_back(m);
        return result;
    }
    // The messages go outside the lock: the last reference to an item may go with them.
    void Clear() {
        std::vector<TRef<IBaseMessage>> messages;
        std::lock_guard lock(fMutex);
        messages.swap(fMessages);
    }

private:
    IMessageDispatcher& fDispatcher;
    TMessageHandle fHandle;
    std::mutex fMutex;
    std::vector<TRef<IBaseMessage>> fMessages;
};

class PlayoutTest : public testing::Test {
protected:
    PlayoutTest() {
        TCountedSilenceSource::sCreated = 0;
        fInstance->fRemote = CreateObject<TRemoteController>(Instance());
    }
    ~PlayoutTest() override {
        // Objects let go of on the dispatch thread are destroyed there first.
        RunUntilIdle();
        // The messages heard hold items, which hold the instance.
        fLog.Clear();
        fInstance->DropRemoteController();
        RunUntilIdle();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    IMessageDispatcher& Dispatcher() { return *fInstance->GetMessageDispatcher(); }

    // A tone of iFile seconds with the cue points given (seconds, 0 = unset).
    TRef<TToneItem> Tone(TTimeValue iFile = 2,
                         std::initializer_list<std::pair<TCuePositionType, TTimeValue>> iCues = {}) {
        TRef<TToneItem> item = CreateObject<TToneItem>(Instance());
        item->SetTitle("Tone");
        item->fBuild.FileDuration = iFile;
        item->SetDuration(iFile);
        for (const auto& [type, position] : iCues)
            item->SetCuePosition(type, position);
        return item;
    }

    // Moves the clock iMilliseconds forward in the sources' 5 ms steps, at
    // idle points only.
    void Run(uint64_t iMilliseconds) {
        RunUntilIdle();
        for (uint64_t t = 0; t < iMilliseconds; t += TSilenceAudioSource::kStepMs)
            fClock.Step(TSilenceAudioSource::kStepMs);
    }

    TVirtualClock fClock;
    TScopedClock fScoped{fClock};
    TRef<TPlayoutInstance> fInstance = MakeRef<TPlayoutInstance>();
    TMessageLog fLog{Dispatcher()};
};

} // namespace korvandi::test
