#pragma once

// A device configuration that builds a new device of one class for every
// output and has no region outputs: enough for playlists whose sound nobody
// listens to (benchmarks, headless engines).

#include "core/audio_device_config.h"
#include "core/class_info.h"
#include "core/instance_data.h"
#include "core/interfaced_object.h"

namespace korvandi::test {

template <class TDevice> class TOneDeviceConfig final : public TInterfacedObject, public IAudioDeviceConfig {
public:
    explicit TOneDeviceConfig(IInstanceData* iInstance) : fInstance(iInstance) {}
    TRef<IAudioDevice> GetDevice(TPlayerType, int32_t, int32_t, uint8_t, bool) override { return nullptr; }
    void SetDevice(TPlayerType, int32_t, int32_t, uint8_t, bool, const TRef<IAudioDevice>&) override {}
    TRef<IAudioDevice> BuildDevice(TPlayerType, int32_t, int32_t, uint8_t, bool) override {
        return CreateObject<TDevice>(TRef<IInstanceData>(fInstance));
    }
    TRef<IAudioDeviceList> BuildRegionDevices(TPlayerType, int32_t, int32_t, bool) override {
        return nullptr;
    }
    void LoadConfig() override {}
    void SaveConfig() override {}

private:
    IInstanceData* fInstance;
};

} // namespace korvandi::test
