// Must not compile: the native interface's SetValue takes another number of
// parameters than the declaration of ISmall says.
#include "script_bindings/Small.h"

namespace {

struct ISmallNative {
    virtual ~ISmallNative() = default;
    virtual int GetValue() = 0;
    virtual void SetValue(int iValue, bool iNotify) = 0;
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
