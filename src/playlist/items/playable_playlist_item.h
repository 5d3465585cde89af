#pragma once

// The base of every item a player can load and play: fade duration,
// amplification, start and stop actions and the regions it plays in. It
// builds no audio source itself; the item kinds do.

#include "core/contracts/playout_contracts.h"
#include "playlist/items/lazy_ref.h"
#include "playlist/items/playlist_item.h"

namespace korvandi {

class TPlayablePlaylistItem : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TPlayablePlaylistItem(const TCreateArgs& iArgs);

    TPlaylistItemCapabilities GetCapabilities() override {
        return TPlaylistItem::GetCapabilities().Include(picPlayable);
    }
    // Made on first use; once made, a list stays the item's, so no lock is taken.
    TRef<IActionList> GetStartActions() override { return TRef<IActionList>(&Actions(fStartActions)); }
    TRef<IActionList> GetStopActions() override { return TRef<IActionList>(&Actions(fStopActions)); }
    TTimeValue GetFadeDuration() override { return GetTimeValueLocked(fFadeDuration); }
    void SetFadeDuration(TTimeValue iValue) override {
        SetTimeValueChanged(fFadeDuration, iValue, cdPIItemData);
    }
    float GetAmplification() override { return GetSingleLocked(fAmplification); }
    void SetAmplification(float iValue) override { SetSingleChanged(fAmplification, iValue, cdPIItemData); }
    TRegions GetRegions(TRegion iDefault) override { return {iDefault}; }

protected:
    // Under the read lock.
    TTimeValue GetFadeDurationUnlocked() const { return fFadeDuration; }
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;

private:
    IActionList& Actions(TLazyRef<IActionList>& ioList);

    TLazyRef<IActionList> fStartActions;
    TLazyRef<IActionList> fStopActions;
    TTimeValue fFadeDuration = 0;
    float fAmplification = 0;
};

// The general text of a number as the item documents hold it (up to 15
// significant digits, "." as separator); read back with either "." or ",".
std::string ItemFloatToStr(double iValue);
// The number of an element's text; EConvertError when it is none.
float ItemTextToSingle(const TRef<IXMLNode>& iNode);

} // namespace korvandi
