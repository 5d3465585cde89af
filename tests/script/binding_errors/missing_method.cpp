// Must not compile: the native class lacks SetValue of ISmall.
#include "script_bindings/Small.h"

namespace {

struct TSmall : korvandi::TNativeObject {
    const korvandi::TScriptMethodTable* FindInterface(const std::string&) const override
    {
        return &korvandi::bindings::Small::ISmallTable<TSmall>();
    }
    int GetValue() { return 0; }
};

} // namespace

const korvandi::TScriptMethodTable* gTable = TSmall().FindInterface({});
