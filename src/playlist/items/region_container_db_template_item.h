#pragma once

// The hour template slot from which the playlist generator builds a region
// container: for each region the music database category whose generated
// playlist fills it, and the container's title, artist, type and auto fill.
//
//   <DBTemplateItem Class="RegionContainer" Title="Regional news" AutoFill="Silence">
//     <CategoryMapping Region="1" Category="2"/>
//     <CategoryMapping Region="3" Category="5"/>
//   </DBTemplateItem>
// Only regions whose category is not 0 are written; the attributes only when set.

#include <array>
#include <string>

#include "core/base/enums_item.h"
#include "core/contracts/playlist_contracts.h"
#include "playlist/items/db_template_item.h"
#include "playlist/items/region_container_playlist_item.h"

namespace korvandi {

inline constexpr const char* kCategoryMappingNodeName = "CategoryMapping";
inline constexpr const char* kCategoryMappingRegionAttribute = "Region";
inline constexpr const char* kCategoryMappingCategoryAttribute = "Category";
inline constexpr const char* kTemplateTitleAttribute = "Title";
inline constexpr const char* kTemplateArtistAttribute = "Artist";
inline constexpr const char* kTemplateTypeAttribute = "Type";
inline constexpr const char* kTemplateAutoFillAttribute = "AutoFill";

// Region containers hold regions 1..255; 0 is the common programme.
inline constexpr int kFirstRegion = 1;
inline constexpr int kLastRegion = 255;

class IRegionContainerDBTemplateItem : public virtual IDBTemplateItem {
public:
    static constexpr TGUID IID = GUID("{A53CD70A-5381-45AB-96FF-F9BEA074E328}");
    // The index of a playlist category of the music database (0 the first).
    // Region 0 raises ERangeError.
    virtual int GetCategory(TRegion iRegion) = 0;
    virtual void SetCategory(TRegion iRegion, int iValue) = 0;
    // Empty leaves the container's default title.
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual std::string GetArtist() = 0;
    virtual void SetArtist(const std::string& iValue) = 0;
    // pitUnknown leaves the container's default type.
    virtual TPlaylistItemType GetItemType() = 0;
    virtual void SetItemType(TPlaylistItemType iValue) = 0;
    virtual TAutoFillMethod GetAutoFill() = 0;
    virtual void SetAutoFill(TAutoFillMethod iValue) = 0;
};

class TRegionContainerDBTemplateItem final : public TBaseDBTemplateItem,
                                             public virtual IRegionContainerDBTemplateItem {
public:
    static const TClassInfo ClassInfo;
    explicit TRegionContainerDBTemplateItem(const TCreateArgs& iArgs) : TBaseDBTemplateItem(iArgs) {}

    int GetCategory(TRegion iRegion) override;
    void SetCategory(TRegion iRegion, int iValue) override;
    std::string GetTitle() override { return GetStringLocked(fTitle); }
    void SetTitle(const std::string& iValue) override { SetStringChanged(fTitle, iValue, kAllChangeFlags); }
    std::string GetArtist() override { return GetStringLocked(fArtist); }
    void SetArtist(const std::string& iValue) override { SetStringChanged(fArtist, iValue, kAllChangeFlags); }
    TPlaylistItemType GetItemType() override { return GetLocked(fItemType); }
    void SetItemType(TPlaylistItemType iValue) override {
        SetEnumChanged(fItemType, iValue, kAllChangeFlags);
    }
    TAutoFillMethod GetAutoFill() override { return GetLocked(fAutoFill); }
    void SetAutoFill(TAutoFillMethod iValue) override { SetEnumChanged(fAutoFill, iValue, kAllChangeFlags); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    // Every category not read is 0; a mapping without a readable region
    // counts for region 1, regions beyond the range for its nearest end.
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    // Index 0 unused.
    std::array<int32_t, kLastRegion + 1> fCategories{};
    std::string fTitle;
    std::string fArtist;
    TPlaylistItemType fItemType = pitUnknown;
    TAutoFillMethod fAutoFill = afmNone;
};

} // namespace korvandi
