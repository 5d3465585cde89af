#pragma once

// The database objects scripts hold: the browse tree a database fills (handed
// to a script database's FillDatabaseTree), and the music database's own
// interfaces. RegisterDatabaseScriptObjects enters their adapters.

#include "script/host/script_core_objects.h"

namespace korvandi {

void RegisterDatabaseScriptObjects();

class TScriptDatabaseTree : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void AddNode(uint32_t iParent, const TNativeRef& iDatabase, TDatabaseTreeNodeType iNodeType,
                 const std::string& iCaption, bool iExpectChildren, double iDuration, const std::string& iData);
    TScriptDatabaseNodeData GetDataOfNode(uint32_t iNode);
    using IDatabaseTreeSlots = binding::Slots<&TScriptDatabaseTree::AddNode, &TScriptDatabaseTree::GetDataOfNode>;
};

} // namespace korvandi
