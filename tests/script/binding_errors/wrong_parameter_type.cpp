// Must not compile: the native interface's SetValue takes a parameter of a
// C++ type that no converter takes an Integer into.
#include "script_bindings/Small.h"

namespace {

struct ISmallNative {
    virtual ~ISmallNative() = default;
    virtual int GetValue() = 0;
    virtual void SetValue(const std::vector<int>& iValues) = 0;
};

struct TSmall : korvandi::TNativeObject {
    const korvandi::TScriptMethodTable* FindInterface(const std::string&) const override
    {
        return &korvandi::bindings::Small::ISmallTable<TSmall, ISmallNative>();
    }
    template <class N>
    N& Native() const
    {
        return *fNative;
    }
    ISmallNative* fNative = nullptr;
};

} // namespace

const korvandi::TScriptMethodTable* gTable = TSmall().FindInterface({});
