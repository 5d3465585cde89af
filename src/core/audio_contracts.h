#pragma once

// What the core framework and the playlist model use of the audio engine;
// the audio engine implements these.

#include "core/enums_item.h"
#include "core/guid.h"
#include "core/interface.h"
#include "core/time_value.h"

#include <string>

namespace korvandi {

class IFilePlaylistItem;

// An automatic cueing engine; engine classes are registered with the factory
// under this GUID.
class IAutoCueEngine : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{35BC17F8-6AD8-412C-A55C-6D65ECD67647}");
    // Finds cue-in, fade-out and cue-out of the item's file and sets them.
    virtual void PerformAutoCue(const TRef<IFilePlaylistItem>& iItem) = 0;
    // The same for those of the three positions that iTypes names, inside the
    // item's update bracket.
    virtual void PerformAutoCueSelective(const TRef<IFilePlaylistItem>& iItem, TCuePositionTypes iTypes) = 0;
};

} // namespace korvandi

namespace korvandi {

class IPlaylistItem;

// A playing source built for one item by an output device. The item model
// only hands these around; the audio engine gives them their behaviour.
class IAudioSource : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0B7C5A53-2E7D-4C1E-9A0E-3F6C7D2B8E14}");
    // Whether the source can be positioned (cue mode).
    virtual bool IsCueable() = 0;
    // Seconds, on the time axis of the item's cue positions.
    virtual TTimeValue GetPosition() = 0;
};

// An output device of the instance's device list.
class IAudioDevice : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{6D2E1F0B-9C41-4B7A-8E55-1A3F0C9D7B26}");
    // Unique within the device list and stable across runs.
    virtual std::string GetID() = 0;
    // A source that opens the item's file by name itself.
    virtual TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                               const std::string& iFilename) = 0;
};

// The output devices of a player's regions, in region order.
class IAudioDeviceList : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{C4A0E7D2-5B8F-4E31-A6C9-72D1F0B3E845}");
    virtual int GetCount() = 0;
    virtual TRef<IAudioDevice> GetItem(int iIndex) = 0;
};

} // namespace korvandi
