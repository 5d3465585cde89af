#pragma once

// An instance to run the playout engine on without sound: a dispatcher, a
// factory with the item classes, a configuration in a folder of its own
// (also the data folder), the event scheduler module, and a device for
// every player that plays any file as silence of its item's length. Callers
// write the configuration's keys before they make the engine.

#include <functional>
#include <string>

#include "audio/silence_source.h"
#include "core/base/system_log.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "null_instance.h"
#include "one_device_config.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/playlist.h"
#include "playout/playback_engine.h"
#include "stub_audio.h"
#include "temp_folder.h"

namespace korvandi::test {

class THeadlessDevice final : public TStubAudioDevice {
public:
    static inline const TClassInfo ClassInfo = TClassInfo::Of<THeadlessDevice>("THeadlessDevice");
    using TStubAudioDevice::TStubAudioDevice;
    TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem, const std::string&) override {
        return TSilenceAudioSource::Create(GetInstance(), iItem, iItem->GetDuration());
    }
};

class THeadlessInstance final : public TNullInstanceData {
public:
    // Call once per process, before the first instance.
    static void Prepare() {
        // Items that cannot load are reported to the system log: not worth a line each.
        SetSystemLogProc([](TLogCategory, const std::string&) {});
    }
    THeadlessInstance() {
        RegisterPlaylistItemClasses(fFactory);
        RegisterFilePlaylistItemClass(fFactory);
        RegisterCueDataItemClasses(fFactory);
    }
    // After the first reference is held: the module keeps one to the instance.
    void AddEventScheduler() { fModules->Add(CreateObject<TEventsModule>(TRef<IInstanceData>(this))); }

    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IAudioDeviceConfig> GetDeviceConfig() override { return fDevices; }
    TRef<IModuleList> GetModules() override { return fModules; }
    std::string GetRootFolder() override { return fFolder.Path(); }

    TTempFolder fFolder;
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
    TRef<IConfiguration> fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
    TRef<IAudioDeviceConfig> fDevices = MakeRef<TOneDeviceConfig<THeadlessDevice>>(this);
    TRef<IModuleList> fModules = MakeRef<TModuleList>();
};

// Saves as iFile the desktop of an engine on a headless instance, once iFill
// has filled its playback controls; iConfigure writes the instance's
// configuration first (the engine's shape). For a program that opens the
// desktop in a process of its own.
inline void SaveHeadlessDesktop(const std::string& iFile,
                                const std::function<void(THeadlessInstance&, TPlaybackEngine&)>& iFill,
                                const std::function<void(IConfiguration&)>& iConfigure = {}) {
    THeadlessInstance::Prepare();
    auto instance = MakeRef<THeadlessInstance>();
    if (iConfigure) iConfigure(*instance->fConfig);
    TRef<TPlaybackEngine> engine = TPlaybackEngine::Create(instance);
    engine->Initialize();
    iFill(*instance, *engine);
    engine->SaveDesktopAs(iFile);
    engine->Finalize();
    // The objects go on the instance's dispatcher: let it finish before
    // the instance (and that thread) goes.
    engine.Reset();
    WaitUntilIdle(TVirtualClock::IdleLimit());
}

} // namespace korvandi::test
