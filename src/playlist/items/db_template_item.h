#pragma once

// The slot of an hour template: what every kind of slot has in common, and
// the "DBTemplateItem" element it is stored as. The kinds (a random item of a
// folder, a given item, items of another category, a region container) derive
// from TBaseDBTemplateItem and add their own attributes after these:
//
//   <DBTemplateItem Class="Random" Fixed="1" Timing="Hard" FixTime="00:29:30" Opener="12" Folder="3"/>
//
// FixTime is written as "hh:nn:ss" whatever the locale, and read in that form
// or in the forms of the user's locale.

#include <string>

#include "core/base/enums_item.h"
#include "core/object/persistent_list.h"
#include "core/object/persistent_list_item.h"

namespace korvandi {

inline constexpr const char* kDBTemplateItemNodeName = "DBTemplateItem";
inline constexpr const char* kDBTemplateItemTypeDescription = "Hour template item";

class IDBTemplateItem : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{2B5A493D-54D3-4D13-A8DB-E6734665DC85}");
    // A fixed slot keeps its position; the others are shuffled among themselves.
    virtual bool GetFixed() = 0;
    virtual void SetFixed(bool iValue) = 0;
    // Filled only while the hour is still shorter than its target duration.
    virtual bool GetOptional() = 0;
    virtual void SetOptional(bool iValue) = 0;
    virtual TTiming GetTiming() = 0;
    virtual void SetTiming(TTiming iValue) = 0;
    // The fixed start as a time from the top of the hour (hard and soft timing).
    virtual TDateTime GetFixTime() = 0;
    virtual void SetFixTime(TDateTime iValue) = 0;
    // Database item ids of the jingles around the slot's item; 0 or less is none.
    virtual int32_t GetOpener() = 0;
    virtual void SetOpener(int32_t iValue) = 0;
    virtual int32_t GetCloser() = 0;
    virtual void SetCloser(int32_t iValue) = 0;
    // Opener, item and closer wrapped into one container.
    virtual bool GetOpenerCloserContainer() = 0;
    virtual void SetOpenerCloserContainer(bool iValue) = 0;
};

// The key under which hour template slot classes are registered.
inline constexpr TGUID kDBTemplateItemKey = IDBTemplateItem::IID;

// The class descriptor of a slot kind: its class id is the "Class" attribute.
template <class T>
TClassInfo DBTemplateItemClassInfo(std::string iClassName, std::string iClassID, std::string iDescription) {
    return TClassInfo::Of<T>(std::move(iClassName))
        .ClassID(std::move(iClassID))
        .Description(std::move(iDescription))
        .TypeDescription(kDBTemplateItemTypeDescription);
}

class TBaseDBTemplateItem : public TPersistentListItem, public virtual IDBTemplateItem {
public:
    bool GetFixed() override { return GetBooleanLocked(fFixed); }
    void SetFixed(bool iValue) override { SetBooleanChanged(fFixed, iValue, kAllChangeFlags); }
    bool GetOptional() override { return GetBooleanLocked(fOptional); }
    void SetOptional(bool iValue) override { SetBooleanChanged(fOptional, iValue, kAllChangeFlags); }
    TTiming GetTiming() override { return GetLocked(fTiming); }
    void SetTiming(TTiming iValue) override { SetEnumChanged(fTiming, iValue, kAllChangeFlags); }
    TDateTime GetFixTime() override { return GetDateTimeLocked(fFixTime); }
    void SetFixTime(TDateTime iValue) override { SetDateTimeChanged(fFixTime, iValue, kAllChangeFlags); }
    int32_t GetOpener() override { return GetIntegerLocked(fOpener); }
    void SetOpener(int32_t iValue) override { SetIntegerChanged(fOpener, iValue, kAllChangeFlags); }
    int32_t GetCloser() override { return GetIntegerLocked(fCloser); }
    void SetCloser(int32_t iValue) override { SetIntegerChanged(fCloser, iValue, kAllChangeFlags); }
    bool GetOpenerCloserContainer() override { return GetBooleanLocked(fOpenerCloserContainer); }
    void SetOpenerCloserContainer(bool iValue) override {
        SetBooleanChanged(fOpenerCloserContainer, iValue, kAllChangeFlags);
    }

protected:
    explicit TBaseDBTemplateItem(const TCreateArgs& iArgs) : TPersistentListItem(iArgs) {}

    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    // Values that do not read fall back: flags to false, numbers and FixTime
    // to 0, an unknown timing keeps the current one. The older child
    // elements "Fixed" and "Optional" ("on" or not) win over the attributes.
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    // The slot's element with "Class" and the attributes that differ from their defaults.
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    bool fFixed = false;
    bool fOptional = false;
    TTiming fTiming = timNormal;
    TDateTime fFixTime = 0;
    int32_t fOpener = 0;
    int32_t fCloser = 0;
    bool fOpenerCloserContainer = false;
};

// "hh:nn:ss" of a time of day, whatever the locale.
std::string DBTemplateFixTimeToStr(TDateTime iValue);
// Reads "hh:nn:ss" (also "hh:nn") or a time in the locale's forms; 0 when neither reads.
TDateTime StrToDBTemplateFixTime(const std::string& iText);

} // namespace korvandi
