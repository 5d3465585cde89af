#pragma once

// TConfigObjectList: a list of configuration objects made through the factory
// among the classes registered for the list's item interface, switched on and
// off together.
//
// Configuration layout (category and section pattern given by the owner, the
// pattern holding "%d", for example "Remote%d"): sections numbered from 0
// without gaps, each with "Type" (the member's class id) and the member's own
// keys. The first missing number ends the list.
//
// A section that cannot be turned into a member (its class is not registered
// here, for instance because its module is missing) is skipped with an error
// in the system log, but it is not lost: the list keeps its keys and writes
// them back after its members, in their old order, when it is saved. Such a
// section is never a member.

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/config_object.h"
#include "core/object/persistent_list.h"

namespace korvandi {

inline constexpr const char* kTypeKey = "Type";
// Shown translated.
inline constexpr const char* kTypeNotSpecified = "Type is not specified.";
inline constexpr const char* kErrorCreatingObject = "Error creating object {}: {}";

class IConfigObjectList : public virtual IFactoryObjectList {
public:
    static constexpr TGUID IID = GUID("{B71F684D-CBF9-42D5-8344-712D979973A6}");
    virtual bool GetActive() = 0;
    // Passes a changed switch to every member, in list order.
    virtual void SetActive(bool iValue) = 0;
    // Adds a member for each numbered section after the existing members.
    virtual void LoadConfig(const std::string& iCategory, const std::string& iSectionPattern) = 0;
    virtual void SaveConfig(const std::string& iCategory, const std::string& iSectionPattern) = 0;
};

// The pattern with every "%d" replaced by the number.
std::string FormatSectionName(std::string_view iPattern, int iNumber);

// Concrete lists define GetItemGUID and describe their class with ListClassInfo.
class TConfigObjectList : public TFactoryObjectList, public virtual IConfigObjectList {
public:
    // A section's keys and values in their order.
    using TKeys = std::vector<std::pair<std::string, std::string>>;

    bool GetActive() override;
    void SetActive(bool iValue) override;
    void LoadConfig(const std::string& iCategory, const std::string& iSectionPattern) override;
    void SaveConfig(const std::string& iCategory, const std::string& iSectionPattern) override;

protected:
    explicit TConfigObjectList(const TCreateArgs& iArgs) : TFactoryObjectList(iArgs) {}

    // A member added by any route takes the list's switch.
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    // A member that left by any route is switched off once the change is
    // complete (DoEndUpdate), unless it came back meanwhile (a move, a Sync).
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;
    void DoEndUpdate() override;

private:
    // A member made from the section, its settings loaded.
    TRef<IConfigObject> CreateMember(const std::vector<TRef<IFactoryClass>>& iClasses,
                                     const std::string& iCategory, const std::string& iSection);

    // Written under the read lock as the list's switch always was: atomic so
    // that a multi-reader lock shared with an owner stays race-free.
    std::atomic<bool> fActive{false};
    // The sections that did not load, in their order; under the list's lock.
    std::vector<TKeys> fKeptSections;
    // Members removed during the current change; under the list's lock.
    std::vector<TRef<IConfigObject>> fLeaving;
};

} // namespace korvandi
