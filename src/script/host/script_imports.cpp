#include "script/host/script_imports.h"

#include "script/script_stdlib_dates.h"
#include "script_bindings/DateUtils.h"

namespace korvandi {

void AddDateLibrary(TScriptEngine& ioEngine)
{
    bindings::DateUtils::Declare<TDateUtils>(ioEngine);
}

} // namespace korvandi
