#pragma once

// What the core framework uses of the scripting subsystem.

#include <string>

#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/config/config_object.h"
#include "core/config/config_object_list.h"

namespace korvandi {

// A configured notification script: a script file that stays loaded while
// the on-air program runs (script/scripting/notification_scripts.h).
class INotificationScript : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{BFF608B9-7FA0-480B-8150-6EE274851F6D}");
    virtual std::string GetFilename() = 0;
    // A new file of an active script reloads it.
    virtual void SetFilename(const std::string& iValue) = 0;
};

// The scripting module's notification scripts.
class INotificationScriptList : public virtual IConfigObjectList {
public:
    static constexpr TGUID IID = GUID("{948606A0-8914-4F00-B932-5DD93EDD8B80}");
};

// The scripting module, found among the instance's modules by IID.
class IScriptingModule : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{18C5E1CB-273C-44EE-B9E9-02779A6EF0B9}");
    // Loads, compiles and runs the script file in the default folder of
    // scripts; failures of any step are raised.
    virtual void RunScript(const std::string& iFilename) = 0;
    // The notification scripts the module loaded; null before Initialize and after Finalize.
    virtual TRef<INotificationScriptList> GetNotificationScripts() = 0;
};

} // namespace korvandi
