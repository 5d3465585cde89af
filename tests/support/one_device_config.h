#pragma once

// A device configuration that gives every output the same kind of device and
// has no region outputs: a new device of one class (enough for playlists whose
// sound nobody listens to: benchmarks, headless engines), or what a function
// answers (the first card of the instance, for instance).

#include <functional>

#include "core/base/interfaced_object.h"
#include "core/instance/audio_device_config.h"
#include "core/object/class_info.h"
#include "core/object/instance_data.h"

namespace korvandi::test {

class TOneDeviceConfigBase : public TInterfacedObject, public IAudioDeviceConfig {
public:
    explicit TOneDeviceConfigBase(std::function<TRef<IAudioDevice>()> iBuild) : fBuild(std::move(iBuild)) {}
    TRef<IAudioDevice> GetDevice(TPlayerType, int32_t, int32_t, uint8_t, bool) override { return nullptr; }
    void SetDevice(TPlayerType, int32_t, int32_t, uint8_t, bool, const TRef<IAudioDevice>&) override {}
    TRef<IAudioDevice> BuildDevice(TPlayerType, int32_t, int32_t, uint8_t, bool) override { return fBuild(); }
    TRef<IAudioDeviceList> BuildRegionDevices(TPlayerType, int32_t, int32_t, bool) override {
        return nullptr;
    }
    void LoadConfig() override {}
    void SaveConfig() override {}

private:
    std::function<TRef<IAudioDevice>()> fBuild;
};

template <class TDevice> class TOneDeviceConfig final : public TOneDeviceConfigBase {
public:
    explicit TOneDeviceConfig(IInstanceData* iInstance)
        : TOneDeviceConfigBase(
              [iInstance] { return CreateObject<TDevice>(TRef<IInstanceData>(iInstance)); }) {}
};

} // namespace korvandi::test
