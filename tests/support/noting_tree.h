#pragma once

// A browse tree that notes the nodes a database adds.

#include <string>
#include <vector>

#include "core/base/interfaced_object.h"
#include "core/contracts/database_contracts.h"

namespace korvandi::test {

// Each node as "type:caption|data|duration", "+" when it expects children.
class TNotingTree final : public TInterfacedObject, public IDatabaseTree {
public:
    void AddNode(uint32_t, const TRef<IDatabase>&, TDatabaseTreeNodeType iNodeType, const std::string& iCaption,
                 bool iExpectChildren, double iDuration, const std::string& iData) override {
        Nodes.push_back(std::to_string(iNodeType) + ":" + iCaption + "|" + iData + "|" +
                        std::to_string(static_cast<int>(iDuration)) + (iExpectChildren ? "+" : ""));
    }
    TDatabaseNodeData GetDataOfNode(uint32_t) override { return {}; }
    std::vector<std::string> Nodes;
};

} // namespace korvandi::test
