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

class IAudioSource;
class IFilePlaylistItem;
class IKorvandiStream;
class IPlaylistItem;
class IAudioSource;

// An output device, registered by the audio engine in the instance's device
// list. The engine's source-building operations join this interface with it.
class IAudioDevice : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{08A3010F-D7EC-4229-AF2B-3235C1F103DF}");
    // Unique within the instance's device list and stable across runs (not an
    // enumeration index): the device mapping stores it. Never fails.
    virtual std::string GetID() = 0;
    // A cueable source that decodes the audio file at iURL straight from the
    // network.
    virtual TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                                      const std::string& iURL) = 0;
    // A source that plays iURL as a live network stream.
    virtual TRef<IAudioSource> BuildURLSource(const TRef<IPlaylistItem>& iItem, const std::string& iURL) = 0;
    // A cueable source that decodes a sound file from iStream, read only from
    // its beginning through GetSize, Read and Seek; it keeps the stream.
    virtual TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                                 const TRef<IKorvandiStream>& iStream) = 0;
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
    static constexpr TGUID IID = GUID("{0B7C5A53-2E7D-4C1E-9A0E-3F6C7D2B8E14}");
    // Whether the source can be positioned (cue mode).
    virtual bool IsCueable() = 0;
    // Seconds, on the time axis of the item's cue positions.
    virtual TTimeValue GetPosition() = 0;
    // Seconds of audio the source plays from start to end.
    virtual TTimeValue GetDuration() = 0;
};

// The source-building operations of an output device, which the audio engine
// offers on its devices beside IAudioDevice. Each builds the source that plays
// iItem from a file, an open stream or a URL on the network.
class IAudioSourceBuilder : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{6F1D2B0A-8C4E-4A59-B7D3-2E9A41C5F086}");
    virtual TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                               const std::string& iFilename) = 0;
    virtual TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                                 const TRef<IKorvandiStream>& iStream) = 0;
    virtual TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                                      const std::string& iURL) = 0;
};

// The audio engine's own sources and streams that item kinds build without
// asking a device. The audio engine registers one class under this GUID with
// the factory.
class IItemSourceMaker : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{02D9FE39-08F5-4EF2-80E8-B747F551C1EC}");
    // A read-only stream whose bytes are a sound file of silence of iDuration seconds.
    virtual TRef<IKorvandiStream> CreateSilenceStream(TTimeValue iDuration) = 0;
    // The stream item's source: a clock of iDuration seconds that ends the
    // playback, over iSource, which answers device changes alone.
    virtual TRef<IAudioSource> CreateStreamAudioSource(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                                       const TRef<IAudioSource>& iSource) = 0;
    // A source that plays silence until it is stopped or a fade-out has run.
    virtual TRef<IAudioSource> CreateInfiniteSilenceAudioSource(const TRef<IPlaylistItem>& iItem) = 0;
};

} // namespace korvandi
