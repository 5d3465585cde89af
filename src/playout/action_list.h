#pragma once

// TActionList: an ordered list of actions, stored as the "ActionList" document
// (.kva) or embedded under another element name in items, events and
// containers. Items are made through the factory from the classes registered
// under IAction; an item element names its class in its "Class" attribute
// when it is called "Action", else by its own name.

#include "core/contracts/playout_contracts.h"
#include "core/object/persistent_list.h"

namespace korvandi {

inline constexpr const char* kActionListNodeName = "ActionList";
inline constexpr const char* kErrorExecutingAction = "Error executing action %s: %s";

class TActionList final : public TPersistentList, public virtual IActionList {
public:
    static const TClassInfo ClassInfo;
    explicit TActionList(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}

    TRef<IAction> GetItem(int iIndex) override;
    void Execute(int iPlaylist, int iTimeOffset) override;
    void ExecuteAsync(int iDefaultPlaylist, int iTimeOffset) override;
    TGUID GetItemGUID() override { return IAction::IID; }
    std::string GetXMLNodeName() override { return kActionListNodeName; }
    TGUID GetGUID() override { return IActionList::IID; }

protected:
    std::string GetItemClassName(const TRef<IXMLElement>& iElement) override;
};

TRef<IActionList> CreateActionList(const TRef<IInstanceData>& iInstance);

} // namespace korvandi
