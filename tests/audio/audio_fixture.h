#pragma once

// The audio engine's test set-up: an instance with a dispatcher, a factory, a
// recording play logger and a configuration, items to play, and a virtual
// clock that the sources and the null device run on. Time moves at idle
// points only (support/idle.h).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/strings_adapter.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/logger.h"
#include "core/object/client_list.h"
#include "core/object/module.h"
#include "platform/clock.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/items/playable_playlist_item.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/test_observer.h"
#include "support/test_recorder.h"

namespace korvandi::test {

// The text of whatever a call raises (library errors included), or "(no error)".
inline std::string ErrorOf(const std::function<void()>& iCall) {
    try {
        iCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Records the play log: "START <title> <region> <id>", "STOP <title> <region> <id>".
class TRecordingLogger final : public TUpdateObject, public virtual ILogger {
public:
    static const TClassInfo ClassInfo;
    explicit TRecordingLogger(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    TRef<ILogInterfaceList> GetLogInterfaces() override { return nullptr; }
    TRef<ILogEntryList> GetEntries() override { return nullptr; }
    void LoadConfig() override {}
    void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) override {
        fEntries.Add("START " + iItem->GetTitle() + " " + std::to_string(iRegion) + " " + iUniqueID);
    }
    void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iDuration) override {
        fEntries.Add("STOP " + iItem->GetTitle() + " " + std::to_string(iRegion) + " " + iUniqueID);
        fDurations.Add(iDuration);
    }
    void SystemLog(TLogCategory iCategory, const std::string& iMessage) override {}
    TRecorder<> fEntries;
    TRecorder<double> fDurations;
};
inline const TClassInfo TRecordingLogger::ClassInfo = TClassInfo::Of<TRecordingLogger>("TRecordingLogger");

class TAudioInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<ILogger> GetLogger() override { return fLogger; }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IClientList> GetClients() override { return fClients; }
    TRef<IAudioDeviceList> GetAudioDevices() override { return fDevices; }
    TRef<IStrings> GetSupportedFileExtensions() override { return fExtensions; }
    TRef<IModuleList> GetModules() override { return fModules; }
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<TRecordingLogger> fLogger;
    TRef<IConfiguration> fConfig;
    TRef<IClientList> fClients;
    TRef<IAudioDeviceList> fDevices;
    TRef<IStrings> fExtensions;
    TRef<IModuleList> fModules;
};

// A playable, cueable item.
class TTestItem final : public TCueablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TCueablePlaylistItem::TCueablePlaylistItem;
};
inline const TClassInfo TTestItem::ClassInfo = PlaylistItemClassInfo<TTestItem>("TTestItem", "File", "File");

// A playable item that cannot be positioned.
class TPlainItem final : public TPlayablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlayablePlaylistItem::TPlayablePlaylistItem;
};
inline const TClassInfo TPlainItem::ClassInfo =
    PlaylistItemClassInfo<TPlainItem>("TPlainItem", "InfiniteSilence", "Silence (infinite)");

class AudioTest : public testing::Test {
protected:
    AudioTest() {
        fInstance->fLogger = CreateObject<TRecordingLogger>(TRef<IInstanceData>(fInstance));
    }
    ~AudioTest() override {
        fInstance->fLogger.Reset();
        RunUntilIdle();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    // What the audio module needs of its instance: a configuration kept in
    // iFolder, a client list, a device list and the list of file extensions.
    void ProvideModuleServices(const std::string& iFolder) {
        std::filesystem::create_directories(iFolder);
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(iFolder);
        fInstance->fClients = TRef<IClientList>(MakeRef<TClientList>());
        fInstance->fDevices = CreateObject<TAudioDeviceList>(Instance());
        fInstance->fExtensions = TStringsAdapter::CreateEmpty();
    }
    TRef<IPlaylistItem> Item(const std::string& iTitle = "Song") {
        TRef<IPlaylistItem> item = CreateObject<TTestItem>(Instance());
        item->SetTitle(iTitle);
        return item;
    }
    std::vector<std::string> Log() { return fInstance->fLogger->fEntries.Items(); }
    // Moves the virtual clock iMilliseconds forward, at idle points only.
    void Run(uint64_t iMilliseconds) { fClock.Step(iMilliseconds); }

    TVirtualClock fClock;
    TScopedClock fScoped{fClock};
    TRef<TAudioInstance> fInstance = MakeRef<TAudioInstance>();
    TTestObserver fObserver{*fInstance->GetMessageDispatcher()};
};

} // namespace korvandi::test
