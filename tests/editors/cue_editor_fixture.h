#pragma once

// The cue editors on a real pre-listening output: an instance with the audio
// module over its null output (1000 Hz, 100-frame periods) on the virtual
// clock, a remote controller, the item and cue point classes, and a PFL
// source control built for a silence item on that output. Time moves at idle
// points of the GUI thread and the program's threads only.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "audio/bass_audio_module.h"
#include "audio/sound/clocked_device.h"
#include "core/base/strings_adapter.h"
#include "core/config/ini_file_configuration.h"
#include "core/config/remote_controller.h"
#include "core/instance/audio_device_list.h"
#include "core/object/client_list.h"
#include "editors/cue_data_item_forms.h"
#include "gui/gui_categories.h"
#include "platform/clock.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/playlist_item_classes.h"
#include "playout/source_control.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class TCueEditorInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IClientList> GetClients() override { return fClients; }
    TRef<IAudioDeviceList> GetAudioDevices() override { return fDevices; }
    TRef<IStrings> GetSupportedFileExtensions() override { return fExtensions; }
    TRef<IRemoteController> GetRemoteController() override { return fRemote; }
    TRef<IStrings> GetRegions() override { return fRegions; }

    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<IConfiguration> fConfig;
    TRef<IClientList> fClients;
    TRef<IAudioDeviceList> fDevices;
    TRef<IStrings> fExtensions;
    TRef<IRemoteController> fRemote;
    // None unless a test sets them.
    TRef<IStrings> fRegions;
};

class CueEditorFixture : public testing::Test {
protected:
    CueEditorFixture() {
        std::filesystem::create_directories(fFolder.Path() + "config");
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path() + "config");
        fInstance->fClients = TRef<IClientList>(MakeRef<TClientList>());
        fInstance->fDevices = CreateObject<TAudioDeviceList>(Instance());
        fInstance->fExtensions = TStringsAdapter::CreateEmpty();
        fInstance->fRemote = CreateObject<TRemoteController>(Instance());
        IFactory& factory = *fInstance->GetFactory();
        RegisterPlaylistItemClasses(factory);
        RegisterCueDataItemClasses(factory);
        factory.RegisterClass(IAddableCueDataItem::IID, TTrackCueDataItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(kConfigFormCategory, TBaseCueDataItemConfigForm::Class.GetFactoryClass(), 0);
        factory.RegisterClass(kConfigFormCategory, TTrackCueDataItemConfigForm::Class.GetFactoryClass(), 0);
    }
    ~CueEditorFixture() override {
        fControl.Reset();
        RunGuiUntilIdle();
        if (fModule) {
            fModule->Finalize();
            fModule.Reset();
        }
        fInstance->fRemote.Reset();
        fInstance->fDevices.Reset();
        fInstance->fClients.Reset();
        fInstance->fConfig.Reset();
        RunGuiUntilIdle();
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }

    // The audio module with its null output only.
    void StartAudio() {
        fModule = CreateObject<TBassAudioModule>(Instance());
        TSoundCardProvider cards;
        cards.List = [] { return std::vector<TSoundCard>{}; };
        cards.Open = [](const TSoundCard&, TAudioFormat, int) -> std::unique_ptr<IOutputDevice> {
            auto device = std::make_unique<TNullDevice>(TClockedDeviceOptions{{1000, 2}, 100, 0}, 5000);
            device->Start();
            return device;
        };
        fModule->SetSoundCards(cards);
        fModule->Initialize();
        fInstance->fDevices->Complete();
    }
    // A silence item of iSeconds.
    TRef<IPlaylistItem> Item(TTimeValue iSeconds, const std::string& iTitle = "Jingle") {
        TRef<IPlaylistItem> item =
            fInstance->GetFactory()->CreatePlaylistItemFromXMLString("<PlaylistItem Class=\"Silence\"/>");
        item->SetDuration(iSeconds);
        item->SetTitle(iTitle);
        return item;
    }
    // The PFL source control of the item on the null output.
    TRef<ISourceControl> PFL(const TRef<IPlaylistItem>& iItem) {
        if (!fModule) StartAudio();
        fControl = TPFLSourceControl::Create(Instance(), iItem, fInstance->fDevices->GetItem(0), nullptr);
        return fControl;
    }
    // Moves the clock iMilliseconds on from an idle point; the output renders
    // that time, and what it set off runs until idle.
    void Run(uint64_t iMilliseconds) {
        RunGuiUntilIdle();
        fClock.Advance(iMilliseconds);
        RunGuiUntilIdle();
    }
    void Command(const std::string& iCommand) {
        fInstance->fRemote->ExecuteCommand(iCommand);
        RunGuiUntilIdle();
    }

    TVirtualClock fClock;
    TScopedClock fScoped{fClock};
    TTempFolder fFolder;
    TRef<TCueEditorInstance> fInstance = MakeRef<TCueEditorInstance>();
    TRef<TBassAudioModule> fModule;
    TRef<ISourceControl> fControl;
};

} // namespace korvandi::test
