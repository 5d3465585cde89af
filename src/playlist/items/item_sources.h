#pragma once

// What the item kinds that play share when they build their audio source.

#include "core/contracts/audio_contracts.h"
#include "core/object/instance_data.h"

namespace korvandi {

inline constexpr const char* kNoAudioEngine = "No audio engine is available";
inline constexpr const char* kNoAudioDevice = "No audio device to play on";

// The audio engine's maker of the sources that items build without a device;
// raises kNoAudioEngine when no audio engine has registered one.
TRef<IItemSourceMaker> ItemSourceMaker(IInstanceData& iInstance);

// Raises kNoAudioDevice for a missing device.
void RequireDevice(const TRef<IAudioDevice>& iDevice);

} // namespace korvandi
