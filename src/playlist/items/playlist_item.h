#pragma once

// The base of every playlist item kind: the data every item has, the whole
// IPlaylistItem interface with defaults the kinds override, and the item's
// XML element, its one persisted form everywhere:
//
//   <PlaylistItem Class="File"><Artist>A</Artist><Title>T</Title>...</PlaylistItem>
//
// A field at its default is not written; readers ignore elements they do not
// know. Kinds extend the XML by overriding WriteFilteredXML and
// LoadXMLContent, each calling its parent's first.

#include <string>

#include "core/base/enums_system.h"
#include "core/base/strings_adapter.h"
#include "core/contracts/playlist_contracts.h"
#include "playlist/items/envelope.h"
#include "playlist/items/inline_data.h"
#include "playlist/items/lazy_ref.h"
#include "playlist/items/user_data_string_list.h"

namespace korvandi {

inline constexpr const char* kMsgPlaylistItemChange = "PLAYLISTITEM_CHANGE";
inline constexpr const char* kPlaylistItemTypeDescription = "Playlist item type";
inline constexpr const char* kPlaylistItemSummaryFormat = "%s (%s)";
inline constexpr const char* kTimingNodeName = "Timing";

// Change details of "PLAYLISTITEM_CHANGE".
inline constexpr uint32_t cdPIDuration = 0x1;
inline constexpr uint32_t cdPIPositionValue = 0x2;
inline constexpr uint32_t cdPIPositionAlternatives = 0x4;
inline constexpr uint32_t cdPIItemData = 0x8;
inline constexpr uint32_t cdPIStartTimes = 0x10;
inline constexpr uint32_t cdPIUnknown = 0x20;
inline constexpr uint32_t cdPIBacktimingStatus = 0x40;
inline constexpr uint32_t cdPITempo = 0x80;
inline constexpr uint32_t cdPIPitch = 0x100;
inline constexpr uint32_t cdPILinked = 0x200;
inline constexpr uint32_t cdPIComment = 0x400;
inline constexpr uint32_t cdPIHistoryFlag = 0x800;
inline constexpr uint32_t cdPIColor = 0x1000;
inline constexpr uint32_t cdPIContent = 0x2000;
inline constexpr uint32_t cdPICueData = 0x4000;
inline constexpr uint32_t cdPIMetadata = 0x8000;
inline constexpr uint32_t cdPIIcon = 0x10000;
inline constexpr uint32_t cdPIVolumeEnvelope = 0x20000;
inline constexpr uint32_t cdPIOther = 0x40000;
inline constexpr uint32_t AllPlaylistItemChangedDetails = 0xFFFFFFFF;

class TPlaylistItem : public TPersistentListItem, public virtual IPlaylistItem, private IIconDataOwner {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylistItem(const TCreateArgs& iArgs);

    TRef<IStrings> GetArtists() override { return fArtistsView; }
    std::string GetArtistsString() override;
    std::string GetTitle() override { return GetStringLocked(fTitle); }
    void SetTitle(const std::string& iValue) override { SetStringChanged(fTitle, iValue, cdPIItemData); }
    std::string GetComment() override { return GetStringLocked(fComment); }
    void SetComment(const std::string& iValue) override { SetStringChanged(fComment, iValue, cdPIComment); }
    TPlaylistItemType GetItemType() override { return GetLocked(fItemType); }
    void SetItemType(TPlaylistItemType iValue) override { SetEnumChanged(fItemType, iValue, cdPIItemData); }
    TTimeValue GetDuration() override { return GetTimeValueLocked(fDuration); }
    void SetDuration(TTimeValue iValue) override { SetTimeValueChanged(fDuration, iValue, cdPIDuration); }
    TTimeValue GetEffectivePlaybackDuration() override { return GetDuration(); }
    TTimeValue GetEffectivePlaybackEnd() override { return GetDuration(); }
    TTimeValue GetEffectiveDisplayDuration() override { return GetDuration(); }
    TTimeValue GetEffectiveDisplayEnd() override { return GetDuration(); }
    TTimeValue GetHearableDuration() override { return GetDuration(); }
    std::string GetEndType() override { return GetStringLocked(fEndType); }
    void SetEndType(const std::string& iValue) override { SetStringChanged(fEndType, iValue, cdPIItemData); }
    TColor GetColor() override { return GetLocked(fColor); }
    void SetColor(TColor iValue) override { SetChanged(fColor, iValue, cdPIColor); }
    bool GetColored() override { return GetBooleanLocked(fColored); }
    void SetColored(bool iValue) override { SetBooleanChanged(fColored, iValue, cdPIColor); }
    std::string GetDatabase() override { return GetStringLocked(fDatabase); }
    void SetDatabase(const std::string& iValue) override {
        SetStringChanged(fDatabase, iValue, cdPIItemData);
    }
    std::string GetDatabaseID() override { return GetStringLocked(fDatabaseID); }
    void SetDatabaseID(const std::string& iValue) override {
        SetStringChanged(fDatabaseID, iValue, cdPIItemData);
    }
    std::string GetPersistentDatabaseID() override { return GetStringLocked(fPersistentDatabaseID); }
    void SetPersistentDatabaseID(const std::string& iValue) override {
        SetStringChanged(fPersistentDatabaseID, iValue, cdPIItemData);
    }
    std::string GetExternalID() override { return GetStringLocked(fExternalID); }
    void SetExternalID(const std::string& iValue) override {
        SetStringChanged(fExternalID, iValue, cdPIItemData);
    }
    TRef<IStrings> GetAttributes() override { return fAttributesView; }
    TPlaylistItemCapabilities GetCapabilities() override { return {}; }
    TPlaylistItemOptions GetOptions() override { return GetSetLocked(fOptions); }
    void SetOptions(TPlaylistItemOptions iValue) override { SetChanged(fOptions, iValue, cdPIItemData); }
    TTiming GetTiming() override { return GetLocked(fTiming); }
    void SetTiming(TTiming iValue) override { SetEnumChanged(fTiming, iValue, cdPIItemData); }
    TDateTime GetFixTime() override { return GetDateTimeLocked(fFixTime); }
    void SetFixTime(TDateTime iValue) override {
        SetDateTimeChanged(fFixTime, iValue, AllPlaylistItemChangedDetails);
    }
    std::string GetXMLNodeName() override { return GetObjectClassID(); }
    std::string GetFilteredXML(TPlaylistItemDataFilter iFilter) override;
    TRef<IXMLElement> SaveAsFilteredXML(const TRef<IXMLDocument>& iDocument,
                                        TPlaylistItemDataFilter iFilter) override;
    bool ErrorCheck() override { return true; }
    TRef<IEnvelope> GetVolumeEnvelope() override;
    std::string GetIconFilename() override { return GetStringLocked(fIconFilename); }
    void SetIconFilename(const std::string& iValue) override {
        SetStringChanged(fIconFilename, iValue, cdPIIcon);
    }
    TRef<IInlineData> GetIconData() override;
    std::string GetSummary() override;
    bool IsPlayable() override { return GetCapabilities().Contains(picPlayable); }
    bool IsCueable() override { return GetCapabilities().Contains(picCueable); }
    bool IsFile() override { return AsFile() != nullptr; }
    TRef<IFilePlaylistItem> AsFile() override;
    TRegions GetRegions(TRegion iDefault) override { return {}; }

    TRef<IActionList> GetStartActions() override { RaiseNotPlayable(); }
    TRef<IActionList> GetStopActions() override { RaiseNotPlayable(); }
    TTimeValue GetFadeDuration() override { RaiseNotPlayable(); }
    void SetFadeDuration(TTimeValue iValue) override { RaiseNotPlayable(); }
    float GetAmplification() override { RaiseNotPlayable(); }
    void SetAmplification(float iValue) override { RaiseNotPlayable(); }
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>& iRegionDevices) override {
        RaiseNotPlayable();
    }
    TTimeValue GetCuePosition(TCuePositionType iType) override { RaiseNotCueable(); }
    void SetCuePosition(TCuePositionType iType, TTimeValue iValue) override { RaiseNotCueable(); }
    TRef<ICueData> GetCueData() override { RaiseNotCueable(); }
    float GetPitch() override { RaiseNotCueable(); }
    void SetPitch(float iValue) override { RaiseNotCueable(); }
    float GetTempo() override { RaiseNotCueable(); }
    void SetTempo(float iValue) override { RaiseNotCueable(); }
    void SetVolumeEnvelope(const TRef<IEnvelope>& iValue) override { RaiseNotCueable(); }
    TTimeValue GetFadeEnd() override { RaiseNotCueable(); }
    void AutoSearchPosition(TCuePositionType iType) override;

protected:
    [[noreturn]] static void RaiseNotPlayable();
    [[noreturn]] static void RaiseNotCueable();

    // A kind's own initial values, set by its constructor before anyone can
    // observe the item, so no change is announced.
    void SetCreationDefaults(const std::string& iTitle, TPlaylistItemType iItemType,
                             TTiming iTiming = timNormal) {
        fTitle = iTitle;
        fItemType = iItemType;
        fTiming = iTiming;
    }
    // Under the read lock.
    TTimeValue GetDurationUnlocked() const { return fDuration; }
    TTiming GetTimingUnlocked() const { return fTiming; }
    // The instance's settings, or none.
    TGlobalOptions GlobalOptions();
    TTimeValue DefaultFadeDuration();

    // Creates the item's element with every part not in iFilter; under the
    // read lock. Kinds append their own elements after the parent's.
    virtual TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                               TPlaylistItemDataFilter iFilter);
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override {
        return WriteFilteredXML(iDocument, {});
    }
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

private:
    void IconDataChanged() override;
    // A change of the artist or attribute list, from the list's own event.
    void ListChanged();
    // The envelope, made and subscribed to on first use: only then does the
    // item need a message queue of its own.
    TEnvelope& VolumeEnvelope();
    // The icon data, made on first use; until then the item counts how often
    // it was cleared, and the made data has been cleared as often.
    TPlaylistItemIconData& IconData();
    // Under the write lock.
    void ClearIconData();

    TStringListEx fArtists;
    TRef<IStrings> fArtistsView;
    std::string fTitle;
    TPlaylistItemType fItemType = pitUnknown;
    TTimeValue fDuration = 0;
    TColor fColor = 0;
    bool fColored = false;
    std::string fEndType;
    std::string fDatabase;
    std::string fDatabaseID;
    std::string fPersistentDatabaseID;
    std::string fExternalID;
    std::string fComment;
    TUserDataStringList fAttributes;
    TRef<IStrings> fAttributesView;
    TPlaylistItemOptions fOptions;
    TTiming fTiming = timNormal;
    TDateTime fFixTime = 0;
    TLazyRef<TEnvelope> fVolumeEnvelope;
    std::string fIconFilename;
    TLazyRef<TPlaylistItemIconData> fIconData;
    // Under the write lock.
    int fIconDataClears = 0;
};

} // namespace korvandi

namespace korvandi {

// The descriptor of an item class: its class id, display name, the common
// type description and a default message queue.
template <class T>
TClassInfo PlaylistItemClassInfo(std::string iClassName, std::string iClassID, std::string iDescription) {
    TClassInfo result = TClassInfo::Of<T>(std::move(iClassName));
    result.ClassID(std::move(iClassID))
        .Description(std::move(iDescription))
        .TypeDescription(kPlaylistItemTypeDescription)
        .Queue(TQueueKind::qkDefault);
    return result;
}

} // namespace korvandi
