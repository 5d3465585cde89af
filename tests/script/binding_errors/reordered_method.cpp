// Must not compile: the native slot order of ISmall differs from the declaration.
#include "script_bindings/Small.h"

namespace {

struct TSmall : korvandi::TNativeObject {
    const korvandi::TScriptMethodTable* FindInterface(const std::string&) const override
    {
        return &korvandi::bindings::Small::ISmallTable<TSmall>();
    }
    void SetValue(int) {}
    int GetValue() { return 0; }
    using ISmallSlots = korvandi::binding::Slots<&TSmall::SetValue, &TSmall::GetValue>;
};

} // namespace

const korvandi::TScriptMethodTable* gTable = TSmall().FindInterface({});
