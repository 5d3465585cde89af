/*
 * Binds the generated declarations of the standard, variant and date functions to the C++ classes
 * that implement them, by handing each class to Declare as its template argument.
 */
#include "script/host/script_imports.h"

#include "script/script_stdlib.h"
#include "script/script_stdlib_dates.h"
#include "script_bindings/DateUtils.h"
#include "script_bindings/Standard.h"
#include "script_bindings/Variants.h"

namespace korvandi {

void AddStandardLibrary(TScriptEngine& ioEngine)
{
    bindings::Standard::Declare<TStandardLibrary>(ioEngine);
    AddVariantLibrary(ioEngine);
}

void AddVariantLibrary(TScriptEngine& ioEngine)
{
    bindings::Variants::Declare<TVariantLibrary>(ioEngine);
}

void AddDateLibrary(TScriptEngine& ioEngine)
{
    bindings::DateUtils::Declare<TDateUtils>(ioEngine);
}

} // namespace korvandi
