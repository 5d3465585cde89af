#pragma once

// The imports whose declarations come from the declaration files under
// resources/, bound to their C++ functions by the generated bindings.

#include "script/script_engine.h"

namespace korvandi {

// The standard functions every script has (strings, conversions, Format,
// maths), with those of Variants.
void AddStandardLibrary(TScriptEngine& ioEngine);
// Null, Unassigned, VarIsNull, VarIsEmpty, VarToStr.
void AddVariantLibrary(TScriptEngine& ioEngine);

// The date and time functions (Now, EncodeDate, FormatDateTime, IncDay, DaysBetween ...).
void AddDateLibrary(TScriptEngine& ioEngine);

} // namespace korvandi
