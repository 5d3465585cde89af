#pragma once

// The base of every item whose audio has a time line that can be cued: tempo,
// pitch, the twelve cue positions and the item's cue data list. Cue positions
// are written as "Marker" entries of the "CueData" element:
//
//   <CueData><CueDataItem Class="Marker" Type="CueIn" Position="1.500"/></CueData>

#include <array>

#include "playlist/items/cue_data.h"
#include "playlist/items/playable_playlist_item.h"

namespace korvandi {

class TCueablePlaylistItem;

// The cue data of one cueable item, locked together with it.
class TPlaylistItemCueData final : public TCueData {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylistItemCueData(const TCreateArgs& iArgs) : TCueData(iArgs) {}
    static TRef<TPlaylistItemCueData> Create(TCueablePlaylistItem& iItem);
    // Called by the item, under the shared lock, before it goes.
    void ReleaseItem() { fItem.store(nullptr, std::memory_order_release); }

    // A plain cue data list of the same instance, bound to no item.
    TRef<IBaseList> CreateEmpty() override;

protected:
    void NotifyChange() override;
    // A change of one cue point is a change of the whole list.
    void HandleItemChange(uint32_t iFlags, TObjectID iSender) override;

private:
    std::atomic<TCueablePlaylistItem*> fItem{nullptr};
};

class TCueablePlaylistItem : public TPlayablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TCueablePlaylistItem(const TCreateArgs& iArgs);

    TPlaylistItemCapabilities GetCapabilities() override {
        return TPlayablePlaylistItem::GetCapabilities().Include(picCueable).Include(picPersistentCueData);
    }
    TRef<ICueData> GetCueData() override;
    TTimeValue GetCuePosition(TCuePositionType iType) override;
    void SetCuePosition(TCuePositionType iType, TTimeValue iValue) override;
    float GetTempo() override { return GetSingleLocked(fTempo); }
    void SetTempo(float iValue) override { SetSingleChanged(fTempo, iValue, cdPITempo); }
    float GetPitch() override { return GetSingleLocked(fPitch); }
    void SetPitch(float iValue) override { SetSingleChanged(fPitch, iValue, cdPIPitch); }
    TTimeValue GetEffectivePlaybackEnd() override;
    TTimeValue GetEffectivePlaybackDuration() override;
    TTimeValue GetEffectiveDisplayEnd() override;
    TTimeValue GetEffectiveDisplayDuration() override;
    TTimeValue GetHearableDuration() override;
    TTimeValue GetFadeEnd() override;

protected:
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

private:
    friend class TPlaylistItemCueData;
    void CueDataChanged();
    // The cue data, made on first use: until then it is empty.
    TPlaylistItemCueData& CueData();
    // Under the read lock.
    TTimeValue PlaybackEnd() const;
    TTimeValue DisplayEnd();
    TTimeValue FadeEnd();
    TTimeValue CueIn() const;

    float fTempo = 0;
    float fPitch = 0;
    TLazyRef<TPlaylistItemCueData> fCueData;
    std::array<TTimeValue, EnumCount<TCuePositionType>> fCuePositions{};
};

} // namespace korvandi
