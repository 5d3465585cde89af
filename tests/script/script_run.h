#pragma once

// Compiles and runs a script with the standard library and a WriteLn that
// collects the output lines.

#include <string>

#include "script/host/script_imports.h"
#include "script/script_engine.h"
#include "script/script_nodes.h"

namespace korvandi::test {

inline void AddWriteLn(TScriptEngine& ioEngine, std::string& oOutput)
{
    ioEngine.AddFunction("procedure WriteLn(const S: string)", [&oOutput](TNativeArgs& a) { oOutput += a.Str(0) + "\n"; });
}

// The output of the script, or the text of the exception it raised.
inline std::string RunScript(const std::string& iText, const std::string& iFile = "main.pas")
{
    std::string output;
    TScriptEngine engine;
    AddStandardLibrary(engine);
    AddDateLibrary(engine);
    AddWriteLn(engine, output);
    engine.SetScriptFile(iFile);
    try {
        engine.Compile(iText);
        engine.Execute();
    } catch (const std::exception& error) {
        output += error.what();
    }
    return output;
}

} // namespace korvandi::test
