#pragma once

// Asking an object for an interface named by its GUID at run time (lists
// searched by interface, scripts). C++ code that knows the interface uses
// Supports<I>. Each library's registration enters its interfaces (interface.h).

#include "core/base/interface.h"

namespace korvandi {

// False for a null object and for a GUID no interface was registered under.
bool SupportsGUID(IInterface* iObject, const TGUID& iIID);

} // namespace korvandi
