#pragma once

// The imports whose declarations come from the declaration files under
// resources/, bound to their C++ functions by the generated bindings.

#include "script/script_engine.h"

namespace korvandi {

// The date and time functions (Now, EncodeDate, FormatDateTime, IncDay, DaysBetween ...).
void AddDateLibrary(TScriptEngine& ioEngine);

} // namespace korvandi
