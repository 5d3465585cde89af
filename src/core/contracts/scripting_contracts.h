#pragma once

// What the core framework uses of the scripting subsystem.

#include <string>

#include "core/base/guid.h"
#include "core/base/interface.h"

namespace korvandi {

// The scripting module, found among the instance's modules by IID.
class IScriptingModule : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{18C5E1CB-273C-44EE-B9E9-02779A6EF0B9}");
    // Loads, compiles and runs the script file in the default folder of
    // scripts; failures of any step are raised.
    virtual void RunScript(const std::string& iFilename) = 0;
};

} // namespace korvandi
