// Must not compile: the native interface's SetValue takes another number of
// parameters than the declaration of ISmall says.
#include "small_object.h"

namespace {

struct ISmallNative {
    virtual ~ISmallNative() = default;
    virtual int GetValue() = 0;
    virtual void SetValue(int iValue, bool iNotify) = 0;
};

} // namespace

const korvandi::TScriptMethodTable* gTable = TSmallObject<ISmallNative>().FindInterface({});
