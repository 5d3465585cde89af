#pragma once

// Hour templates: an ordered list of slots that says how one hour of the
// music database's programme is built, stored as XML in the templates table.
//
//   <DBTemplate>
//     <DBTemplateItem Class="Random" Folder="3" Type="Music">
//       <Attributes><Item><Name>Mood</Name><Value>!~sad</Value></Item></Attributes>
//     </DBTemplateItem>
//     <DBTemplateItem Class="Specific" Fixed="1" Timing="Hard" FixTime="00:59:50" Item="42"/>
//     <DBTemplateItem Class="CategoryContainer" Category="2" Title="News block" Type="News"/>
//     <DBTemplateItem Class="NextFromCategory" Category="3"/>
//   </DBTemplate>
//
// A slot element without "Class" is a random slot. The template's id, name and
// description are columns of their row, not part of the XML.

#include <string>

#include "core/base/strings_adapter.h"
#include "core/object/persistent_list.h"
#include "playlist/items/db_template_item.h"
#include "playlist/items/user_data_string_list.h"

namespace korvandi {

inline constexpr const char* kDBTemplateNodeName = "DBTemplate";
inline constexpr const char* kRandomDBTemplateItemClassID = "Random";
inline constexpr const char* kSpecificDBTemplateItemClassID = "Specific";
inline constexpr const char* kCategoryContainerDBTemplateItemClassID = "CategoryContainer";
inline constexpr const char* kNextFromCategoryDBTemplateItemClassID = "NextFromCategory";
inline constexpr const char* kAllFromCategoryDBTemplateItemClassID = "AllFromCategory";
inline constexpr const char* kTemplateCategoryAttribute = "Category";

class IDBTemplate : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{B97B4DA1-FC7E-4408-B02E-88FACDBC4B23}");
    // The row's idx; 0 for a template not stored yet.
    virtual int32_t GetID() = 0;
    virtual void SetID(int32_t iValue) = 0;
    virtual std::string GetName() = 0;
    virtual void SetName(const std::string& iValue) = 0;
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& iValue) = 0;
    virtual TRef<IDBTemplateItem> GetItem(int iIndex) = 0;
};

class TDBTemplate final : public TPersistentList, public virtual IDBTemplate {
public:
    static const TClassInfo ClassInfo;
    explicit TDBTemplate(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}

    int32_t GetID() override { return GetIntegerLocked(fID); }
    void SetID(int32_t iValue) override { SetIntegerChanged(fID, iValue, kAllChangeFlags); }
    std::string GetName() override { return GetStringLocked(fName); }
    void SetName(const std::string& iValue) override { SetStringChanged(fName, iValue, kAllChangeFlags); }
    std::string GetDescription() override { return GetStringLocked(fDescription); }
    void SetDescription(const std::string& iValue) override {
        SetStringChanged(fDescription, iValue, kAllChangeFlags);
    }
    TRef<IDBTemplateItem> GetItem(int iIndex) override;
    TGUID GetItemGUID() override { return IDBTemplateItem::IID; }
    std::string GetXMLNodeName() override { return kDBTemplateNodeName; }
    TGUID GetGUID() override { return IDBTemplate::IID; }

protected:
    // Name and description come along with the slots; the id stays.
    void AssignItems(const TRef<IBaseList>& iSource) override;
    TCopyStep ReadCopy(const TRef<IPersistentList>& iSource, bool iWithMetadata) override;
    // "Random" for an element without a class.
    std::string GetItemClassName(const TRef<IXMLElement>& iElement) override;

private:
    void CopyNameAndDescription(const TRef<IInterface>& iSource);

    int32_t fID = 0;
    std::string fName;
    std::string fDescription;
};

TRef<IDBTemplate> CreateDBTemplate(const TRef<IInstanceData>& iInstance);

// A random item of a folder (0: the items in no folder) that passes the type
// filter (pitUnknown: any) and every attribute filter (name = attribute,
// value = expression; see the playlist generator).
class IRandomDBTemplateItem : public virtual IDBTemplateItem {
public:
    static constexpr TGUID IID = GUID("{187C21EF-0364-4DBC-BED7-12AB6F52940E}");
    virtual int32_t GetFolder() = 0;
    virtual void SetFolder(int32_t iValue) = 0;
    virtual TPlaylistItemType GetItemType() = 0;
    virtual void SetItemType(TPlaylistItemType iValue) = 0;
    // A live view: a change through it flags the slot as changed.
    virtual TRef<IStrings> GetAttributes() = 0;
};

class TRandomDBTemplateItem final : public TBaseDBTemplateItem, public virtual IRandomDBTemplateItem {
public:
    static const TClassInfo ClassInfo;
    explicit TRandomDBTemplateItem(const TCreateArgs& iArgs);

    int32_t GetFolder() override { return GetIntegerLocked(fFolder); }
    void SetFolder(int32_t iValue) override { SetIntegerChanged(fFolder, iValue, kAllChangeFlags); }
    TPlaylistItemType GetItemType() override { return GetLocked(fItemType); }
    void SetItemType(TPlaylistItemType iValue) override {
        SetEnumChanged(fItemType, iValue, kAllChangeFlags);
    }
    TRef<IStrings> GetAttributes() override { return fAttributesView; }

protected:
    void BeforeDestruction() override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    // The filter list is cleared first; an "Attributes" child replaces it. An
    // older child "Folder" must hold a number, else the read fails.
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    int32_t fFolder = 0;
    TPlaylistItemType fItemType = pitUnknown;
    TUserDataStringList fAttributes;
    TRef<IStrings> fAttributesView;
};

// One given database item.
class ISpecificDBTemplateItem : public virtual IDBTemplateItem {
public:
    static constexpr TGUID IID = GUID("{687210A9-C4EF-4289-AD4C-C34ACF9124A2}");
    virtual std::string GetItem() = 0;
    virtual void SetItem(const std::string& iValue) = 0;
};

class TSpecificDBTemplateItem final : public TBaseDBTemplateItem, public virtual ISpecificDBTemplateItem {
public:
    static const TClassInfo ClassInfo;
    explicit TSpecificDBTemplateItem(const TCreateArgs& iArgs) : TBaseDBTemplateItem(iArgs) {}

    std::string GetItem() override { return GetStringLocked(fItem); }
    void SetItem(const std::string& iValue) override { SetStringChanged(fItem, iValue, kAllChangeFlags); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    std::string fItem;
};

// The slots that take their items from the hour playlist of another playlist
// category (its number in the connection's category list, 0 the master) of
// the same hour and station.
class ICategoryDBTemplateItem : public virtual IDBTemplateItem {
public:
    static constexpr TGUID IID = GUID("{489FD56C-491B-4296-A73B-8A143D9A8814}");
    virtual int32_t GetCategory() = 0;
    virtual void SetCategory(int32_t iValue) = 0;
};

// Written as "Category" always; a missing or unreadable one keeps the value.
class TBaseCategoryDBTemplateItem : public TBaseDBTemplateItem, public virtual ICategoryDBTemplateItem {
public:
    int32_t GetCategory() override { return GetIntegerLocked(fCategory); }
    void SetCategory(int32_t iValue) override { SetIntegerChanged(fCategory, iValue, kAllChangeFlags); }

protected:
    explicit TBaseCategoryDBTemplateItem(const TCreateArgs& iArgs) : TBaseDBTemplateItem(iArgs) {}

    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    int32_t fCategory = 0;
};

// The whole hour playlist of the category as one container item, titled
// Title or, when that is empty, after the category.
class ICategoryContainerDBTemplateItem : public virtual ICategoryDBTemplateItem {
public:
    static constexpr TGUID IID = GUID("{440AEC9E-D5F3-4A12-BD83-ECE89318A497}");
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual std::string GetArtist() = 0;
    virtual void SetArtist(const std::string& iValue) = 0;
    // pitUnknown leaves the container's type as it is.
    virtual TPlaylistItemType GetItemType() = 0;
    virtual void SetItemType(TPlaylistItemType iValue) = 0;
};

class TCategoryContainerDBTemplateItem final : public TBaseCategoryDBTemplateItem,
                                               public virtual ICategoryContainerDBTemplateItem {
public:
    static const TClassInfo ClassInfo;
    explicit TCategoryContainerDBTemplateItem(const TCreateArgs& iArgs) : TBaseCategoryDBTemplateItem(iArgs) {}

    std::string GetTitle() override { return GetStringLocked(fTitle); }
    void SetTitle(const std::string& iValue) override { SetStringChanged(fTitle, iValue, kAllChangeFlags); }
    std::string GetArtist() override { return GetStringLocked(fArtist); }
    void SetArtist(const std::string& iValue) override { SetStringChanged(fArtist, iValue, kAllChangeFlags); }
    TPlaylistItemType GetItemType() override { return GetLocked(fItemType); }
    void SetItemType(TPlaylistItemType iValue) override {
        SetEnumChanged(fItemType, iValue, kAllChangeFlags);
    }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    // "Title" and "Artist" are empty when missing, an unknown "Type" is pitUnknown.
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    // "Title" and "Artist" only when not empty, "Type" only when known.
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    std::string fTitle;
    std::string fArtist;
    TPlaylistItemType fItemType = pitUnknown;
};

// The first item of the category's hour playlist, taken out of it: a second
// such slot of the same hour gets the next one.
class INextFromCategoryDBTemplateItem : public virtual ICategoryDBTemplateItem {
public:
    static constexpr TGUID IID = GUID("{A3348881-A712-4AD2-954A-1673CD6D6125}");
};

class TNextFromCategoryDBTemplateItem final : public TBaseCategoryDBTemplateItem,
                                              public virtual INextFromCategoryDBTemplateItem {
public:
    static const TClassInfo ClassInfo;
    explicit TNextFromCategoryDBTemplateItem(const TCreateArgs& iArgs) : TBaseCategoryDBTemplateItem(iArgs) {}
};

// Every item of the category's hour playlist, one after the other.
class IAllFromCategoryDBTemplateItem : public virtual ICategoryDBTemplateItem {
public:
    static constexpr TGUID IID = GUID("{D7344281-EBA5-4A4D-B2B9-5CFB1DE05BAA}");
};

class TAllFromCategoryDBTemplateItem final : public TBaseCategoryDBTemplateItem,
                                             public virtual IAllFromCategoryDBTemplateItem {
public:
    static const TClassInfo ClassInfo;
    explicit TAllFromCategoryDBTemplateItem(const TCreateArgs& iArgs) : TBaseCategoryDBTemplateItem(iArgs) {}
};

} // namespace korvandi
