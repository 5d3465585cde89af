#pragma once

// Asking an object for an interface named by its GUID at run time (lists
// searched by interface, scripts). C++ code that knows the interface uses
// Supports<I>. Interfaces register themselves at start-up (interface.h).

#include "core/interface.h"

namespace korvandi {

// False for a null object and for a GUID no interface was registered under.
bool SupportsGUID(IInterface* iObject, const TGUID& iIID);

} // namespace korvandi
