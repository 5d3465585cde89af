#pragma once

// A small application instance with the services configuration objects use: a
// configuration store over a temporary folder, an audio device list a test
// fills, and region names. Like TFakeInstance, a test lets go of it only once
// every object bound to it is gone (Finalize, then run until idle).

#include <chrono>
#include <thread>

#include "core/base/interfaced_object.h"
#include "core/base/strings_adapter.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/instance_factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "null_instance.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class TServicesInstance : public TNullInstanceData {
public:
    static TRef<TServicesInstance> Create() { return MakeRef<TServicesInstance>(); }

    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IAudioDeviceList> GetAudioDevices() override { return fDevices; }
    TRef<IStrings> GetRegions() override { return TStringsAdapter::Create(fRegions); }

    IConfiguration& Config() { return *fConfig; }
    // Region 0 ("Common") is there from the start.
    TStringList& Regions() { return fRegions; }
    // Made on first use: the list holds the instance.
    TRef<IAudioDeviceList> Devices() {
        if (!fDevices) fDevices = CreateObject<TAudioDeviceList>(TRef<IInstanceData>(this));
        return fDevices;
    }
    void Finalize() { fDevices.Reset(); }

    TServicesInstance() { fRegions.Add("Common"); }

private:
    TTempFolder fFolder;
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
    TRef<IConfiguration> fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
    TStringList fRegions;
    TRef<IAudioDeviceList> fDevices;
};

} // namespace korvandi::test
