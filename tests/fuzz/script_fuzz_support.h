#pragma once

// What the script fuzz targets share: the input as a script text, and a
// failure report that ends the run.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/host/script_imports.h"
#include "script/script_engine.h"
#include "script/script_error.h"

namespace korvandi::test {

inline std::string_view ScriptText(const uint8_t* iData, size_t iSize)
{
    return std::string_view(reinterpret_cast<const char*>(iData), iSize);
}

[[noreturn]] inline void ScriptFuzzFail(const std::string& iText)
{
    std::fprintf(stderr, "script fuzz check failed: %s\n", iText.c_str());
    std::abort();
}

// A message of a compile or run must name a place in a file.
inline void CheckPosition(const TScriptPos& iPos, const std::string& iWhat)
{
    if (iPos.Row < 1 || iPos.Col < 1 || iPos.File.empty())
        ScriptFuzzFail(iWhat + " without a position: (" + std::to_string(iPos.Row) + "," + std::to_string(iPos.Col) + ")");
}

// An engine with the standard and date libraries declared, made once and kept
// for the process: every compile and every run on it starts afresh.
inline TScriptEngine& LibraryEngine()
{
    static TScriptEngine& engine = *[] {
        auto* made = new TScriptEngine;
        AddStandardLibrary(*made);
        AddDateLibrary(*made);
        return made;
    }();
    return engine;
}

} // namespace korvandi::test
