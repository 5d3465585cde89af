#pragma once

// What the core framework, the playlist model and the playout engine use of
// the audio engine; the audio engine (src/audio) implements these.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/base/enums_item.h"
#include "core/base/enums_player.h"
#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/base/time_value.h"
#include "core/object/update_object.h"

namespace korvandi {

class IAudioDeviceList;
class ICueData;
class IEnvelope;
class IFilePlaylistItem;
class IKorvandiStream;
class IMultiPlaylist;
class IPlaylistItem;

using TRegion = uint8_t;
using TRegions = std::set<TRegion>;

class IAudioSource;
class IMultiAudioSource;

// An output device, registered by the audio engine in the instance's device
// list. Items pick the build operation that fits their kind.
class IAudioDevice : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{08A3010F-D7EC-4229-AF2B-3235C1F103DF}");
    // Unique within the instance's device list and stable across runs (not an
    // enumeration index): the device mapping stores it. Never fails.
    virtual std::string GetID() = 0;
    virtual std::string GetDisplayName() = 0;
    virtual TAudioDeviceCapabilities GetCapabilities() = 0;
    // A cueable source for a local file.
    virtual TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                               const std::string& iFilename) = 0;
    // A cueable source for a file reached by URL.
    virtual TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                                      const std::string& iURL) = 0;
    // A live internet stream.
    virtual TRef<IAudioSource> BuildURLSource(const TRef<IPlaylistItem>& iItem, const std::string& iURL) = 0;
    // A cueable source reading the stream (a file of the file manager, silence).
    virtual TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                                 const TRef<IKorvandiStream>& iStream) = 0;
    virtual TRef<IMultiAudioSource> BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                                     const TRef<IMultiPlaylist>& iItems,
                                                     const TRegions& iRegions, bool iFailsafe) = 0;
    virtual TRef<IMultiAudioSource> BuildMultiRegionSource(const TRef<IPlaylistItem>& iItem,
                                                           const TRef<IMultiPlaylist>& iItems,
                                                           bool iFailsafe) = 0;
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

// One playing instance of one item on one output device. It reports its
// events to its observers as "AUDIOSOURCE_EOF", "AUDIOSOURCE_ENDOFFADE",
// "AUDIOSOURCE_CUEDATA_MARKER" (the marker's position type) and
// "AUDIOSOURCE_CUEDATA_EOFWARNING". Levels are dB, positions seconds on the
// time axis of the item's cue positions.
class IAudioSource : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{0B8D395B-7B1C-4E20-84C5-7A15853D272B}");
    virtual TRef<IPlaylistItem> GetItem() = 0;
    virtual TRegion GetRegion() = 0;
    virtual void SetRegion(TRegion iValue) = 0;
    virtual TAudioSourceCapabilities GetCapabilities() = 0;
    virtual TAudioSourceOptions GetOptions() = 0;
    virtual void SetOptions(TAudioSourceOptions iValue) = 0;
    virtual float GetAmplification() = 0;
    virtual void SetAmplification(float iValue) = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float iValue) = 0;
    virtual bool GetIsPlaying() = 0;
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void FadeOut(TTimeValue iDuration) = 0;
    // Places a cueable source at the item's cue-in (hook-in in hook mode).
    virtual void Reset(bool iHookMode) = 0;
    virtual bool CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                                 const TRef<IAudioDeviceList>& iRegionDevices) = 0;
    virtual void ChangeDevice(const TRef<IAudioDevice>& iDevice,
                              const TRef<IAudioDeviceList>& iRegionDevices) = 0;
    // Takes over the points of iValue (with their metadata) into the source's own list.
    virtual void SetCueData(const TRef<ICueData>& iValue) = 0;
    virtual TTimeValue GetDuration() = 0;
    // The position being heard.
    virtual TTimeValue GetPosition() = 0;
    virtual void SetPosition(TTimeValue iValue) = 0;
    // Semitones.
    virtual float GetPitch() = 0;
    virtual void SetPitch(float iValue) = 0;
    // Change in percent.
    virtual float GetTempo() = 0;
    virtual void SetTempo(float iValue) = 0;
    virtual void SetVolumeEnvelope(const TRef<IEnvelope>& iValue) = 0;
    virtual std::string GetDynamicTitle() = 0;
    virtual bool IsCueable() = 0;
    // Loops a tenth of a second from the position, for pre-listening a point.
    virtual void CueModeOn(TTimeValue iPosition) = 0;
    virtual void CueModeOff() = 0;
};

// A source that can start gaplessly behind another: its sound begins at the
// very frame where the leader, playing on the same output, reaches a position
// of its item (negative: its end), without waiting for anyone to hear of it.
// It fires once, only if the leader plays through that position; starting,
// pausing, stopping this source or CancelStartAfter forget it. Start is still
// called when the follower is due, and then finds it sounding already.
class IChainedStart : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{E8919709-55EE-4A7F-9EAF-FB2932B29C71}");
    // False when the two cannot be chained (another output, a source of another kind).
    virtual bool StartAfter(const TRef<IAudioSource>& iLeader, TTimeValue iLeaderPosition) = 0;
    virtual void CancelStartAfter() = 0;
    // The chain has started it and nothing has told it to start since.
    virtual bool StartedByChain() = 0;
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
    // One source of iDuration seconds whose transport the inner sources
    // follow (a container playing on several region outputs at once); with
    // no inner source it keeps the time in silence.
    virtual TRef<IAudioSource> CreateSlaveAudioSource(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                                      const std::vector<TRef<IAudioSource>>& iSources) = 0;
};

// A source that plays a container's sub-items mixed into one stream.
// A container played as one stream: its sub-items mixed at their offsets.
// Times are seconds of the container's time line.
class IMultiAudioSource : public virtual IAudioSource {
public:
    static constexpr TGUID IID = GUID("{EE769945-CE7E-4DBB-B95F-7C369C80962C}");
    // The earliest sub-item start (offset plus cue-in).
    virtual TTimeValue GetMinCueIn() = 0;
    // The last sub-item start before the present position, less iBefore
    // seconds of pre-roll, never before GetMinCueIn. iFrom: the present position.
    virtual TTimeValue FindPreviousOffset(TTimeValue iFrom, TTimeValue iBefore) = 0;
    // The first sub-item start after the present position (the end when none
    // follows), less iBefore, never before GetMinCueIn.
    virtual TTimeValue FindNextOffset(TTimeValue iFrom, TTimeValue iBefore) = 0;
    virtual TTimeValue GetItemOffset(int iIndex) = 0;
    // Takes over changed offsets and cue points of the same sub-items while playing on.
    virtual void SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist) = 0;
};

// Message types of audio sources.
inline constexpr const char* kMsgAudioSourceEOF = "AUDIOSOURCE_EOF";
inline constexpr const char* kMsgAudioSourceEndOfFade = "AUDIOSOURCE_ENDOFFADE";
inline constexpr const char* kMsgAudioSourceCueDataMarker = "AUDIOSOURCE_CUEDATA_MARKER";
inline constexpr const char* kMsgAudioSourceCueDataEOFWarning = "AUDIOSOURCE_CUEDATA_EOFWARNING";

} // namespace korvandi
