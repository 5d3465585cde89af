#include "database/script_database_objects.h"

#include <mutex>

#include "script_bindings/KorvandiInterfaces.h"

namespace korvandi {

namespace ki = bindings::KorvandiInterfaces;

namespace {

// The most derived adapter first; nil for objects of other adapters.
TNativeRef DatabaseObjectOf(const TRef<IInterface>& iObject) {
    if (dynamic_cast<IDatabaseTree*>(iObject.Get())) return TNativeRef(new TScriptDatabaseTree(iObject));
    return {};
}

} // namespace

void RegisterDatabaseScriptObjects() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterScriptAdapterMaker(&DatabaseObjectOf); });
}

const TScriptMethodTable* TScriptDatabaseTree::FindInterface(const std::string& iGuid) const {
    if (iGuid == ki::IDatabaseTreeGuid) return &ki::IDatabaseTreeTable<TScriptDatabaseTree>();
    return TScriptCoreObject::FindInterface(iGuid);
}

void TScriptDatabaseTree::AddNode(uint32_t iParent, const TNativeRef& iDatabase, TDatabaseTreeNodeType iNodeType,
                                  const std::string& iCaption, bool iExpectChildren, double iDuration,
                                  const std::string& iData) {
    As<IDatabaseTree>().AddNode(iParent, NativeOf<IDatabase>(iDatabase), iNodeType, iCaption, iExpectChildren,
                                iDuration, iData);
}

TScriptDatabaseNodeData TScriptDatabaseTree::GetDataOfNode(uint32_t iNode) {
    const TDatabaseNodeData data = As<IDatabaseTree>().GetDataOfNode(iNode);
    TScriptDatabaseNodeData result;
    result.Database = ScriptObjectOf(data.Database);
    result.NodeType = data.NodeType;
    result.Caption = data.Caption;
    result.Duration = data.Duration;
    result.ExpectChildren = data.ExpectChildren;
    result.Data = data.Data;
    return result;
}

} // namespace korvandi
