#pragma once

// Notification script plug-ins: the host of notification scripts makes one
// plug-in of each class registered under INotificationScriptPlugin::IID per
// script. Before the script compiles the plug-in declares its functions,
// after it compiles the plug-in takes the script's event procedures, and it
// is handed every message the script receives (notification scripts are
// catch-all receivers of the dispatcher).

#include <functional>
#include <string>

#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/base/variant.h"
#include "core/object/base_message.h"

namespace korvandi {

// A compiled notification script as its plug-ins see it.
class INotificationScript {
public:
    virtual ~INotificationScript() = default;
    // The script's parameterless procedure of that upper-case name, ready to
    // call on the thread the script receives its messages on; empty when the
    // script has none.
    virtual std::function<void()> GetEventProcedure(const std::string& iName) = 0;
    // The same for a procedure that takes arguments, called with them in
    // order; empty when the script has none or the host binds no arguments.
    virtual std::function<void(const TVariantArray&)> GetEventRoutine(const std::string& iName) {
        (void)iName;
        return {};
    }
};

class INotificationScriptPlugin : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{ACB9E607-206A-4DF7-8D22-FD8E625A7FE0}");
    // Declares the plug-in's script functions before the script compiles.
    virtual void RegisterFunctions(INotificationScript& iScript) = 0;
    // Looks up the script's event procedures after it compiled.
    virtual void BindEvents(INotificationScript& iScript) = 0;
    // A message the script received.
    virtual void ReceiveMessage(const TRef<IBaseMessage>& iMessage) = 0;
};

} // namespace korvandi
