#pragma once

// The device mapping: which output device each player plays on, for its
// on-air and its PFL output and for each region. Players ask it for their
// devices from any thread; the configuration program edits it.
//
// Stored in the category "devices": one section per player and region, named
// "<player type>_<parent index>_<index>_<region>" ("x" for a negative index:
// Player_0_1_0, Cartwall_x_3_0), with the device ids under "Playback" (on-air)
// and "PFL". Sections and keys of players without a mapping are neither
// written nor removed, so a mapping to a device that is missing today (an
// unplugged sound card) survives a save.

#include <cstdint>
#include <vector>

#include "core/base/enums_player.h"
#include "core/instance/audio_device_list.h"
#include "core/object/instance_object.h"

namespace korvandi {

inline constexpr const char* kDevicesCategory = "devices";
inline constexpr const char* kPlaybackDeviceKey = "Playback";
inline constexpr const char* kPFLDeviceKey = "PFL";
// Shown translated.
inline constexpr const char* kNoAudioDevices = "No audio devices found.";

class IAudioDeviceConfig : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{5B61984A-7526-4FD0-A5A6-2785FDA02A0B}");
    // The mapped device, or null.
    virtual TRef<IAudioDevice> GetDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex,
                                         uint8_t iRegion, bool iPFL) = 0;
    // Maps the player to the device; null removes the mapping.
    virtual void SetDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex, uint8_t iRegion,
                           bool iPFL, const TRef<IAudioDevice>& iDevice) = 0;
    // The mapped device, else the instance's first device; raises "No audio
    // devices found." when there is none.
    virtual TRef<IAudioDevice> BuildDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex,
                                           uint8_t iRegion, bool iPFL) = 0;
    // A new list with BuildDevice for the regions 1 and up of the instance
    // (region 0, the main output, is not part of it).
    virtual TRef<IAudioDeviceList> BuildRegionDevices(TPlayerType iPlayerType, int32_t iParentIndex,
                                                      int32_t iIndex, bool iPFL) = 0;
    // Replaces the mappings by those of the configuration.
    virtual void LoadConfig() = 0;
    virtual void SaveConfig() = 0;
};

// The instance's device configuration. It goes when the instance is
// finalised: a thread still building a source then gets "No audio devices
// found." instead of a null configuration.
TRef<IAudioDeviceConfig> DeviceConfigOf(IInstanceData& iInstance);

// One mapping.
struct TDeviceConfigEntry {
    TPlayerType PlayerType = ptOrdinaryPlayer;
    // The playlist the player belongs to, or -1.
    int32_t ParentIndex = -1;
    // The player within its parent, or -1.
    int32_t Index = -1;
    // 0 for the main output, 1 and up for the regions.
    uint8_t Region = 0;
    bool PFL = false;
    TRef<IAudioDevice> Device;
};

class TAudioDeviceConfig final : public TMutexInstanceObject, public IAudioDeviceConfig {
public:
    static const TClassInfo ClassInfo;
    explicit TAudioDeviceConfig(const TCreateArgs& iArgs) : TMutexInstanceObject(iArgs) {}

    TRef<IAudioDevice> GetDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex,
                                 uint8_t iRegion, bool iPFL) override;
    void SetDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex, uint8_t iRegion, bool iPFL,
                   const TRef<IAudioDevice>& iDevice) override;
    TRef<IAudioDevice> BuildDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex,
                                   uint8_t iRegion, bool iPFL) override;
    TRef<IAudioDeviceList> BuildRegionDevices(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex,
                                              bool iPFL) override;
    void LoadConfig() override;
    void SaveConfig() override;

private:
    // Kept sorted by player type, parent index, index, region, PFL (off first);
    // one entry per combination. Under the lock.
    std::vector<TDeviceConfigEntry> fEntries;
};

} // namespace korvandi
