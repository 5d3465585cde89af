// Must not compile: the native interface's SetValue takes a parameter of a
// C++ type that no converter takes an Integer into.
#include <vector>

#include "small_object.h"

namespace {

struct ISmallNative {
    virtual ~ISmallNative() = default;
    virtual int GetValue() = 0;
    virtual void SetValue(const std::vector<int>& iValues) = 0;
};

} // namespace

const korvandi::TScriptMethodTable* gTable = TSmallObject<ISmallNative>().FindInterface({});
