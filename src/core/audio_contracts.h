#pragma once

// What the core framework and the playlist model use of the audio engine;
// the audio engine implements these.

#include "core/enums_item.h"
#include "core/guid.h"
#include "core/interface.h"
#include "core/time_value.h"
#include "core/update_object.h"

#include <string>

namespace korvandi {

class IFilePlaylistItem;
class IPlaylistItem;

// An output device, registered by the audio engine in the instance's device
// list. The engine's source-building operations join this interface with it.
class IAudioDevice : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{08A3010F-D7EC-4229-AF2B-3235C1F103DF}");
    // Unique within the instance's device list and stable across runs (not an
    // enumeration index): the device mapping stores it. Never fails.
    virtual std::string GetID() = 0;
};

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

// A playing source built for one item by an output device. The item model
// only hands these around; the audio engine gives them their behaviour.
class IAudioSource : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0B8D395B-7B1C-4E20-84C5-7A15853D272B}");
    // Whether the source can be positioned (cue mode).
    virtual bool IsCueable() = 0;
    // Seconds, on the time axis of the item's cue positions.
    virtual TTimeValue GetPosition() = 0;
};

} // namespace korvandi
