#pragma once

// The stream multiplexer: plays the sub-items of a container as one stream.
// Every sub-item that sounds in the played regions gets a channel of the
// target mixer that starts at its offset (less the seek point), plays from
// its cue-in to its end, carries a volume envelope made of its fade-out and
// its own envelope, and, with region routing, sounds on the output pair of
// its region. The start and the end of each sub-item are reported on the
// dispatcher's thread, each start with an id of its own for the play log.
// The stream lasts until the container's end time, the latest end of any
// sub-item (played or not): silence keeps the mixer going past the last fade
// and through what sub-items of other regions would fill.
//
// The target mixer is the caller's: a container source plays it in a device
// mixer, the mixdown pulls it offline. Times are seconds of the container's
// time line: position p of a sub-item with offset O sounds at O + p.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/contracts/audio_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/update_object.h"

namespace korvandi {

class IKorvandiStream;
class IMutex;
class ISampleSource;
class TChannel;
class TDecodingStream;
class TMixer;

inline constexpr const char* kMsgMultiplexerStartSync = "MULTIPLEXER_STARTSYNC";
inline constexpr const char* kMsgMultiplexerStopSync = "MULTIPLEXER_STOPSYNC";
inline constexpr const char* kMsgMultiplexerEOF = "MULTIPLEXER_EOF";
inline constexpr const char* kMsgStreamMultiplexerEOF = "STREAMMULTIPLEXER_EOF";

inline constexpr const char* kPlaylistMustNotBeEmpty = "Playlist must not be empty.";
// An entry of a kind that cannot be mixed (neither a file nor silence).
inline constexpr const char* kCannotMixItemType = "Invalid item type";
inline constexpr const char* kCannotHandleItem = "Cannot handle item \"%s\": %s";
inline constexpr const char* kErrorOpeningItem = "Error opening item \"%s\": %s. Playing silence instead.";
inline constexpr const char* kStreamCreateFileError = "BASS_StreamCreateFile: %s";

// One entry of a container's content, as taken from its multi playlist.
struct TMultiEntry {
    TRef<IPlaylistItem> Item;
    TTimeValue Offset = 0;
    TRegion Region = 0;
};
using TMultiEntries = std::vector<TMultiEntry>;

// A copy of the list's entries, taken under its read lock.
TMultiEntries ReadMultiEntries(const TRef<IMultiPlaylist>& iItems);

struct TMultiplexerItemInfo {
    TRef<IPlaylistItem> Item;
    TTimeValue Offset = 0;
    // Of the decoded file; for a sub-item outside the played regions the item's own.
    TTimeValue Duration = 0;
    TTimeValue CueIn = 0;
    TTimeValue FadeOut = 0;
    TTimeValue CueOut = 0;
    // The cue-out when it lies after the cue-in, otherwise the duration.
    TTimeValue EndPosition = 0;
    TRef<IKorvandiStream> Stream;
    // Null for a sub-item outside the played regions.
    std::shared_ptr<TChannel> Channel;
    TRegion Region = 0;
    int Channels = 0;
    uint64_t StartSync = 0;
    uint64_t StopSync = 0;
    bool Started = false;
    bool WasStarted = false;
    // A new one for every start.
    std::string LogID;
    // The channel's position when the start was reported, in frames.
    int64_t StartFramePosition = 0;
};

class TBassStreamMultiplexer final : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TBassStreamMultiplexer(const TCreateArgs& iArgs);

    using TItemStartEvent =
        std::function<void(TBassStreamMultiplexer& iSender, const TRef<IPlaylistItem>& iItem,
                           const std::string& iLogID, TRegion iRegion)>;
    using TItemStopEvent =
        std::function<void(TBassStreamMultiplexer& iSender, const TRef<IPlaylistItem>& iItem,
                           TTimeValue iPlayedSeconds, const std::string& iLogID, TRegion iRegion)>;

    // Opens every sub-item of the played regions and seeks to the earliest
    // start. iLock: the owner's lock to share, null for an own one.
    // iDecodeOnRender: sub-items decode on the thread that renders the mixer
    // (the offline path) instead of running ahead on threads of their own.
    static TRef<TBassStreamMultiplexer> Create(const TRef<IInstanceData>& iInstance,
                                               std::shared_ptr<TMixer> iMixer, const TMultiEntries& iItems,
                                               const TRegions& iRegions, bool iRegionRouting, bool iFailsafe,
                                               TRef<IMutex> iLock, bool iDecodeOnRender = false);

    // Takes over the offsets of the held sub-items found in iItems and
    // re-reads every sub-item's cue points; adds and removes none.
    void Recalculate(const TMultiEntries& iItems);
    // Lays the sub-items out again so that the mixer's next frame is
    // container time iStartPosition.
    void Seek(TTimeValue iStartPosition);
    // Reports the sounding sub-items as stopped; Resume reports them started again.
    void Pause();
    void Resume();
    // Waits until every sub-item that runs ahead has buffered for its position.
    void Prebuffer();
    // Reports every sub-item as stopped and lets go of the channels; the
    // multiplexer plays nothing afterwards. Done on destruction at the latest.
    void Close();

    int GetItemCount();
    TMultiplexerItemInfo GetItemInfo(int iIndex);
    TTimeValue GetMinCueIn() { return GetLocked(fMinCueIn); }
    TTimeValue GetEndTime() { return GetLocked(fEndTime); }
    TTimeValue GetStartPosition() { return GetLocked(fStartPosition); }

    void SetOnItemStart(TItemStartEvent iValue);
    void SetOnItemStop(TItemStopEvent iValue);

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

private:
    void Open(const TMultiEntries& iItems, bool iFailsafe, bool iDecodeOnRender);
    std::shared_ptr<ISampleSource> OpenItem(TMultiplexerItemInfo& ioInfo, bool iFailsafe,
                                            bool iDecodeOnRender);
    void AddChannel(int iIndex);
    void SetupEnvelope(int iIndex);
    void SetupMatrix(int iIndex);
    // Lays the silence out from the seek point to the end time.
    void PlaceEnd();
    void RemoveSyncs(TMultiplexerItemInfo& ioInfo);
    // iPosition: the channel's frame at the event; -1: where it stands now.
    void NotifyItemStart(int iIndex, int64_t iPosition = -1);
    void NotifyItemStop(int iIndex, int64_t iPosition = -1);
    void Post(const char* iType, int iIndex, int64_t iPosition, uint64_t iLayout);

    std::shared_ptr<TMixer> fTargetMixer;
    int fMixerChannels = 2;
    int fSampleRate = 48000;
    TRegions fRegions;
    std::vector<TMultiplexerItemInfo> fItems;
    // Decoders that run ahead, one per opened sub-item (null on the offline path).
    std::vector<std::shared_ptr<TDecodingStream>> fDecoders;
    // Silence on the container's time line up to its end time, and its end's sync.
    std::shared_ptr<TChannel> fEnd;
    uint64_t fEndSync = 0;
    TTimeValue fMinCueIn = -1;
    TTimeValue fEndTime = 0;
    TTimeValue fStartPosition = 0;
    bool fPaused = false;
    // Counts the seeks; syncs carry the number of the layout that set them.
    uint64_t fLayout = 0;
    bool fRegionRouting = false;
    bool fClosed = false;
    bool fEndSent = false;
    TItemStartEvent fOnItemStart;
    TItemStopEvent fOnItemStop;
};

} // namespace korvandi
