#pragma once

// Cue data: an ordered list of cue points of one item's audio, kept in the
// order they were added. Cueable items persist theirs (track markers read from
// CUE sheets, each with its title and artists); the playout side builds lists
// of markers and an end-of-file warning point for its audio sources, which are
// never persisted.
//
//   <CueData>
//     <CueDataItem Position="192.600" Class="Track"><Artist>A</Artist><Title>Intro</Title></CueDataItem>
//   </CueData>
//
// The list reads back the classes registered with the factory under
// ICueDataItem (RegisterCueDataItemClasses); "Marker" elements, an item's own
// cue positions, make no entry.

#include <string>

#include "core/base/enums_item.h"
#include "core/base/strings_adapter.h"
#include "core/object/persistent_list.h"

namespace korvandi {

class IFactory;

inline constexpr const char* kCueDataNodeName = "CueData";
inline constexpr const char* kCueDataItemNodeName = "CueDataItem";

class ICueDataItem : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{68780D0C-D7C8-45BA-9C6B-02EE35C7332B}");
    // The class display name, translated.
    virtual std::string GetDescription() = 0;
    // Seconds from the start of the audio.
    virtual TTimeValue GetPosition() = 0;
    virtual void SetPosition(TTimeValue iValue) = 0;
    // What the point carries, as shown to the user.
    virtual std::string GetParameters() = 0;
};

class ITrackCueDataItem : public virtual ICueDataItem {
public:
    static constexpr TGUID IID = GUID("{59CE8B29-0394-4907-9FA0-81B55A7651D2}");
    virtual TRef<IStrings> GetArtists() = 0;
    // The artists that are not empty, joined by "/".
    virtual std::string GetArtistsString() = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
};

class IBaseMarkerCueDataItem : public virtual ICueDataItem {
public:
    static constexpr TGUID IID = GUID("{CF90C0CF-DD56-411F-80B1-5432DBCE9436}");
    virtual TCuePositionType GetPositionType() = 0;
    virtual void SetPositionType(TCuePositionType iValue) = 0;
};

// Markers and end-of-file warnings are recognised by asking for these.
class IMarkerCueDataitem : public virtual IBaseMarkerCueDataItem {
public:
    static constexpr TGUID IID = GUID("{D5F7F015-BAD7-488A-AF9C-2027D2311CFA}");
};

class IEOFWarningCueDataItem : public virtual ICueDataItem {
public:
    static constexpr TGUID IID = GUID("{610A2BDD-E0A6-466C-B5EC-60F72A58ACFB}");
};

class ICueData : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{B780B786-D885-44FB-B7A6-FCCDC6CD3967}");
    virtual TRef<ICueDataItem> GetItem(int iIndex) = 0;
    // Replaces the entries by the audio tracks of a CUE sheet, in one update
    // bracket. A file that cannot be read raises before the list changes; a
    // failure further on leaves the tracks read so far.
    virtual void LoadFromCueSheet(const std::string& iFilename) = 0;
};

// Every cue point class takes its position (and a marker its position type)
// as creation parameters.
class TBaseCueDataItem : public TPersistentListItem, public virtual ICueDataItem {
public:
    static const TClassInfo ClassInfo;
    explicit TBaseCueDataItem(const TCreateArgs& iArgs);
    // A new cue point of the class at a position.
    static TRef<ICueDataItem> CreateAt(const TClassInfo& iClass, const TRef<IInstanceData>& iInstance,
                                       TTimeValue iPosition);

    std::string GetDescription() override;
    TTimeValue GetPosition() override { return GetTimeValueLocked(fPosition); }
    void SetPosition(TTimeValue iValue) override { SetTimeValueChanged(fPosition, iValue, kAllChangeFlags); }
    std::string GetParameters() override;

protected:
    // Under the read lock.
    virtual std::string GetParametersText() { return {}; }
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    TTimeValue fPosition = 0;
};

class TTrackCueDataItem final : public TBaseCueDataItem, public virtual ITrackCueDataItem {
public:
    static const TClassInfo ClassInfo;
    explicit TTrackCueDataItem(const TCreateArgs& iArgs) : TBaseCueDataItem(iArgs) {}

    // The list itself: changes of it are not announced.
    TRef<IStrings> GetArtists() override { return fArtists; }
    std::string GetArtistsString() override;
    std::string GetTitle() override { return GetStringLocked(fTitle); }
    void SetTitle(const std::string& iValue) override { SetStringChanged(fTitle, iValue, kAllChangeFlags); }

protected:
    std::string GetParametersText() override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    // Counted, so a caller holding it is safe after the track went.
    const TRef<IStrings> fArtists = TStringsAdapter::CreateEmpty();
    std::string fTitle;
};

class TBaseMarkerCueDataItem : public TBaseCueDataItem, public virtual IBaseMarkerCueDataItem {
public:
    static const TClassInfo ClassInfo;
    explicit TBaseMarkerCueDataItem(const TCreateArgs& iArgs);

    TCuePositionType GetPositionType() override { return GetLocked(fPositionType); }
    void SetPositionType(TCuePositionType iValue) override {
        SetEnumChanged(fPositionType, iValue, kAllChangeFlags);
    }

protected:
    std::string GetParametersText() override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    TCuePositionType fPositionType = ptCueIn;
};

class TMarkerCueDataItem final : public TBaseMarkerCueDataItem, public virtual IMarkerCueDataitem {
public:
    static const TClassInfo ClassInfo;
    explicit TMarkerCueDataItem(const TCreateArgs& iArgs) : TBaseMarkerCueDataItem(iArgs) {}
    static TRef<TMarkerCueDataItem> Create(const TRef<IInstanceData>& iInstance, TTimeValue iPosition,
                                           TCuePositionType iPositionType);
};

class TEOFWarningCueDataItem final : public TBaseCueDataItem, public virtual IEOFWarningCueDataItem {
public:
    static const TClassInfo ClassInfo;
    explicit TEOFWarningCueDataItem(const TCreateArgs& iArgs) : TBaseCueDataItem(iArgs) {}
};

class TCueData : public TPersistentList, public virtual ICueData {
public:
    static const TClassInfo ClassInfo;
    explicit TCueData(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}

    TRef<ICueDataItem> GetItem(int iIndex) override;
    void LoadFromCueSheet(const std::string& iFilename) override;

    TGUID GetItemGUID() override { return ICueDataItem::IID; }
    std::string GetXMLNodeName() override { return kCueDataNodeName; }
    TGUID GetGUID() override { return ICueData::IID; }

protected:
    // Reads the cue point elements but markers.
    void LoadItems(const TRef<IXMLNode>& iXML) override;
};

// The cue point classes a cue data list reads back from XML: tracks.
void RegisterCueDataItemClasses(IFactory& iFactory);

} // namespace korvandi
