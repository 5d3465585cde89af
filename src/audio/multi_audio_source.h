#pragma once

// The source of a container item: its sub-items mixed by a stream
// multiplexer into a mixer of their own, which plays as one channel in the
// output's mixer. Position and duration are container time; each sub-item
// gets its own play-log entries besides the container's.

#include <memory>

#include "audio/bass_devices.h"
#include "audio/bass_sources.h"
#include "audio/stream_multiplexer.h"

namespace korvandi {

class TBassStreamMultiplexer;

class TBassMultiAudioSource final : public TBaseBassCueableSource, public virtual IMultiAudioSource {
public:
    static const TClassInfo ClassInfo;
    explicit TBassMultiAudioSource(const TCreateArgs& iArgs) : TBaseBassCueableSource(iArgs) {}

    // iOutput: the mixer the container plays in, on speaker pair iSpeakers;
    // iHold keeps it (the output's mixer or the card) for the source's life.
    // With iRegionRouting the container's mixer has the output's channels and
    // each sub-item sounds on the pair of its region; otherwise it is stereo.
    // An empty iItem stands for a silence item.
    static TRef<TBassMultiAudioSource> Create(const TRef<IInstanceData>& iInstance, TRef<IPlaylistItem> iItem,
                                              const TMultiEntries& iItems, const TRegions& iRegions,
                                              const std::shared_ptr<TMixer>& iOutput, int iSpeakers,
                                              TRef<IInterface> iHold, bool iRegionRouting, bool iFailsafe);

    TAudioSourceCapabilities GetCapabilities() override {
        return TBaseBassCueableSource::GetCapabilities().Include(ascDynamicTitle);
    }
    TTimeValue GetMinCueIn() override;
    TTimeValue FindPreviousOffset(TTimeValue iFrom, TTimeValue iBefore) override;
    TTimeValue FindNextOffset(TTimeValue iFrom, TTimeValue iBefore) override;
    TTimeValue GetItemOffset(int iIndex) override;
    void SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist) override;
    // SyncPlaylist on entries already read.
    void SyncEntries(const TMultiEntries& iItems);

    TBassStreamMultiplexer& Multiplexer() { return *fMultiplexer; }

protected:
    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    void DoReset(bool iHookMode) override;
    TTimeValue DoGetDuration() override;
    TTimeValue DoGetPosition() override;
    void DoSetPosition(TTimeValue iValue) override;
    std::string DoGetDynamicTitle() override;
    void Prebuffer() override;
    void BeforeDestruction() override;

private:
    // Lays the sub-items out from container time iPosition, the channel at its start.
    void SeekTo(TTimeValue iPosition);
    void ItemStarted(const TRef<IPlaylistItem>& iItem, const std::string& iLogID, TRegion iRegion);
    void ItemStopped(const TRef<IPlaylistItem>& iItem, TTimeValue iPlayed, const std::string& iLogID,
                     TRegion iRegion);

    TRef<IInterface> fHold;
    TRef<IDeviceLocker> fDeviceLock;
    TRef<TBassStreamMultiplexer> fMultiplexer;
    TRef<IPlaylistItem> fCurrentItem;
};

} // namespace korvandi
