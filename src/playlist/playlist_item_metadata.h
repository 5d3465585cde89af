#pragma once

// What a playlist keeps beside each of its items: the item's place in that
// list, not the item itself. The persistent part (unique ID, original hash,
// playback state, flags) is saved with a playlist; the calculated part
// (offset, status flags, start times, calculated durations) is recomputed by
// the list and the playout engine.
//
// Saved by itself the persistent part is an element:
//   <Metadata>
//     <ID>{...}</ID>                       when not empty
//     <OriginalHash>...</OriginalHash>     when not empty
//     <State>Normal</State>                always
//     <Flags><Flag Name="Customized"/></Flags>   when a flag is set
//   </Metadata>
// In a playlist document it is written as attributes of the item element
// instead (SaveMetadataAttributes / LoadMetadataAttributes).
//
// Metadata made by a list shares the list's lock: reading or changing it locks
// the whole list.

#include <array>
#include <cstdint>
#include <string>

#include "core/base/enums_item.h"
#include "core/base/time_value.h"
#include "core/object/persistent_list_item.h"

namespace korvandi {

// Change details of playlist item metadata.
inline constexpr uint32_t cdMDGeneral = 0x1;
// A start time changed.
inline constexpr uint32_t cdMDBacktiming = 0x2;
inline constexpr uint32_t cdMDState = 0x4;
inline constexpr uint32_t cdMDLink = 0x8;
inline constexpr uint32_t cdMDFlags = 0x10;
inline constexpr uint32_t cdMDTiming = 0x20;
// The offset, the status flags or a calculated duration changed.
inline constexpr uint32_t cdMDStatus = 0x40;
// The unique ID may have changed (its setters and whole copies tell all flags).
inline constexpr uint32_t cdMDUniqueID = 0x80;

// The metadata element's children.
inline constexpr const char* kMetadataIDNodeName = "ID";
inline constexpr const char* kMetadataOriginalHashNodeName = "OriginalHash";
inline constexpr const char* kMetadataStateNodeName = "State";
inline constexpr const char* kMetadataFlagsNodeName = "Flags";
inline constexpr const char* kMetadataFlagNodeName = "Flag";
inline constexpr const char* kMetadataFlagNameAttribute = "Name";

// The item element's attributes in a playlist document.
inline constexpr const char* kMetadataIDAttribute = "ID";
inline constexpr const char* kMetadataOriginalHashAttribute = "OriginalHash";
inline constexpr const char* kMetadataStateAttribute = "State";
inline constexpr const char* kMetadataCustomizedAttribute = "Customized";
inline constexpr const char* kMetadataTrueText = "true";

// A start time that is not known.
inline constexpr TDateTime kUnknownStartTime = -1.0;

inline constexpr int kStartTimeTypeCount = sttSinceLastBreak + 1;
inline constexpr int kCalculatedDurationTypeCount = cdtUnderrun + 1;

class IPersistentPlaylistItemMetadata : public virtual IPersistentListItemMetadata {
public:
    static constexpr TGUID IID = GUID("{FC5BB21C-94CC-4271-A50A-C5549C2111F6}");
    virtual std::string GetUniqueID() = 0;
    virtual void SetUniqueID(const std::string& iValue) = 0;
    // The item's hash when it was generated or loaded from its source.
    virtual std::string GetOriginalHash() = 0;
    virtual void SetOriginalHash(const std::string& iValue) = 0;
    virtual TPlaylistItemState GetState() = 0;
    virtual void SetState(TPlaylistItemState iValue) = 0;
    virtual TPlaylistItemFlags GetFlags() = 0;
    virtual void SetFlags(TPlaylistItemFlags iValue) = 0;
};

class IPlaylistItemMetadata : public virtual IPersistentPlaylistItemMetadata {
public:
    static constexpr TGUID IID = GUID("{F684D9A3-3008-4A19-9134-8F7CE51B3E89}");
    // Seconds from the start of the list.
    virtual TTimeValue GetOffset() = 0;
    virtual void SetOffset(TTimeValue iValue) = 0;
    virtual TPlaylistItemStatusFlags GetStatusFlags() = 0;
    virtual void SetStatusFlags(TPlaylistItemStatusFlags iValue) = 0;
    // kUnknownStartTime when not known. ERangeError for a type outside the enumeration.
    virtual TDateTime GetStartTime(TStartTimeType iType) = 0;
    virtual void SetStartTime(TStartTimeType iType, TDateTime iValue) = 0;
    virtual TTimeValue GetCalculatedDuration(TCalculatedDurationType iType) = 0;
    virtual void SetCalculatedDuration(TCalculatedDurationType iType, TTimeValue iValue) = 0;
};

class TPersistentPlaylistItemMetadata : public TPersistentListItemMetadata,
                                        public virtual IPersistentPlaylistItemMetadata {
public:
    static const TClassInfo ClassInfo;
    explicit TPersistentPlaylistItemMetadata(const TCreateArgs& iArgs) : TPersistentListItemMetadata(iArgs) {}

    std::string GetUniqueID() override { return GetStringLocked(fUniqueID); }
    void SetUniqueID(const std::string& iValue) override {
        SetStringChanged(fUniqueID, iValue, kAllChangeFlags);
    }
    std::string GetOriginalHash() override { return GetStringLocked(fOriginalHash); }
    void SetOriginalHash(const std::string& iValue) override {
        SetStringChanged(fOriginalHash, iValue, kAllChangeFlags);
    }
    TPlaylistItemState GetState() override { return GetLocked(fState); }
    void SetState(TPlaylistItemState iValue) override { SetEnumChanged(fState, iValue, cdMDState); }
    TPlaylistItemFlags GetFlags() override { return GetSetLocked(fFlags); }
    void SetFlags(TPlaylistItemFlags iValue) override { SetChanged(fFlags, iValue, cdMDFlags); }

protected:
    // Copies the persistent fields of any playlist item metadata.
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    std::string fUniqueID;
    std::string fOriginalHash;
    TPlaylistItemState fState = pisNormal;
    TPlaylistItemFlags fFlags;
};

class TPlaylistItemMetadata : public TPersistentPlaylistItemMetadata, public virtual IPlaylistItemMetadata {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylistItemMetadata(const TCreateArgs& iArgs) : TPersistentPlaylistItemMetadata(iArgs) {}

    // The setters store without a change detail of their own: the outermost
    // bracket's close compares with what it opened with, so a pass that
    // rewrites many values announces only what really changed.
    TTimeValue GetOffset() override { return GetTimeValueLocked(fTiming.Offset); }
    void SetOffset(TTimeValue iValue) override;
    TPlaylistItemStatusFlags GetStatusFlags() override { return GetSetLocked(fTiming.StatusFlags); }
    void SetStatusFlags(TPlaylistItemStatusFlags iValue) override;
    TDateTime GetStartTime(TStartTimeType iType) override;
    void SetStartTime(TStartTimeType iType, TDateTime iValue) override;
    TTimeValue GetCalculatedDuration(TCalculatedDurationType iType) override;
    void SetCalculatedDuration(TCalculatedDurationType iType, TTimeValue iValue) override;

    // What a backtiming pass works out, read and written whole: a pass over
    // a long list reads each item's once and writes only those that differ.
    struct TDerivedTiming {
        TTimeValue Offset = 0;
        TPlaylistItemStatusFlags StatusFlags;
        std::array<TDateTime, kStartTimeTypeCount> StartTimes{kUnknownStartTime, kUnknownStartTime,
                                                              kUnknownStartTime, kUnknownStartTime};
        std::array<TTimeValue, kCalculatedDurationTypeCount> CalculatedDurations{};
    };
    TDerivedTiming GetDerivedTiming() { return GetLocked(fTiming); }
    // The same to within rounding: what SetDerivedTiming would leave as it is.
    static bool SameDerivedTiming(const TDerivedTiming& iA, const TDerivedTiming& iB);
    // Stores iValue in one bracket when some value differs as a change is
    // told (beyond rounding); a value worked out again to within rounding
    // stays as it was, with nothing to tell.
    void SetDerivedTiming(const TDerivedTiming& iValue);

protected:
    // Takes the snapshot when the outermost bracket opens.
    void DoBeginUpdate() override;
    // Adds cdMDStatus / cdMDBacktiming for what differs from the snapshot.
    void DoEndUpdate() override;
    // An offset is a place on the list's time line, as a start time is: when
    // the offset is all that changed, the list hears of it as of a start time
    // (one notice for the whole list, not one per item when the top item goes).
    // So it hears of all that a backtiming pass stored (SetDerivedTiming):
    // flags and durations worked out for every item from the same clock
    // change together, and the list's views take them from the one notice.
    uint32_t DetailsForOwner(uint32_t iFlags) override;
    // Beside the persistent fields only the real start (sttStarted) is
    // copied: the receiving list recomputes the rest.
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;

private:
    // Stores iValue in ioField inside a bracket.
    template <class T> void Store(T& ioField, const T& iValue);

    TDerivedTiming fTiming;
    TDerivedTiming fSnapshot;
    // The last close found a new offset and no other status change, or only
    // what SetDerivedTiming stored.
    bool fDerivedOnly = false;
    // A setter other than SetDerivedTiming stored in the bracket that is open.
    bool fOtherStore = false;
};

// Adds the persistent metadata to an item element of a playlist document, as
// attributes after the item's own: "ID" when not empty, "OriginalHash" when
// not empty and not customized, "State" when not Normal, "Customized"="true".
void SaveMetadataAttributes(const TRef<IXMLElement>& iItemElement,
                            IPersistentPlaylistItemMetadata& iMetadata);
// Reads them back in one bracket. A missing or unknown state and "Playing"
// read as Normal: a loaded list plays nothing. The customized flag follows
// the attribute; other flags stay.
void LoadMetadataAttributes(const TRef<IXMLNode>& iItemNode, IPersistentPlaylistItemMetadata& iMetadata);

} // namespace korvandi
