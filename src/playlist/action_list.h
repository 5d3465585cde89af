#pragma once

// The start and stop actions an item keeps until the playout engine's action
// classes take their place: every action element is kept as it was read, of
// whatever class, and written back unchanged. Running them is the playout
// engine's business, so ExecuteAsync does nothing here.

#include <string>

#include "core/persistent_list.h"
#include "core/playout_contracts.h"

namespace korvandi {

inline constexpr const char* kActionListNodeName = "Actions";

// One action element, kept whole.
class TKeptAction final : public TPersistentListItem {
public:
    static const TClassInfo ClassInfo;
    explicit TKeptAction(const TCreateArgs& iArgs) : TPersistentListItem(iArgs) {}

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    // The element in a document of its own.
    TRef<IXMLDocument> fElement;
};

class TKeptActionList final : public TPersistentList, public virtual IActionList {
public:
    static const TClassInfo ClassInfo;
    explicit TKeptActionList(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}

    void ExecuteAsync(int iDefaultPlaylist, int iTimeOffset) override {}
    TGUID GetItemGUID() override { return IPersistentListItem::IID; }
    std::string GetXMLNodeName() override { return kActionListNodeName; }
    TGUID GetGUID() override { return IActionList::IID; }

protected:
    // Every element is kept, whatever class it names.
    TRef<IPersistentListItem> CreateItem(const std::vector<TRef<IFactoryClass>>& iClasses,
                                         const std::string& iClassName) override;
};

// A new kept action list: the program's action lists until the playout
// engine registers its own class.
TRef<IActionList> CreateKeptActionList(const TRef<IInstanceData>& iInstance);

} // namespace korvandi
