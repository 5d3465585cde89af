#pragma once

// Asking an object for an interface named by its GUID at run time (lists
// searched by interface, scripts). C++ code that knows the interface uses
// Supports<I>; an interface answers here once it is registered, which the
// typed helpers do on first use.

#include "core/interface.h"

namespace korvandi {

// Whether the object implements the interface the probe stands for.
using TInterfaceProbe = bool (*)(IInterface* iObject);

// Registering a GUID again replaces its probe.
void RegisterInterfaceProbe(const TGUID& iIID, TInterfaceProbe iProbe);
// False for a null object and for a GUID no interface was registered under.
bool SupportsGUID(IInterface* iObject, const TGUID& iIID);

template <class I> void RegisterInterface() {
    static const bool registered = [] {
        RegisterInterfaceProbe(I::IID, [](IInterface* o) { return dynamic_cast<I*>(o) != nullptr; });
        return true;
    }();
    (void)registered;
}

} // namespace korvandi
