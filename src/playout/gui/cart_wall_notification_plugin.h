#pragma once

// TCoreGUINotificationScriptPlugin: the on-air windows' events for
// notification scripts. A script's procedures "ONCARTWALLSHOW" and
// "ONCARTWALLHIDE" (without parameters) run when the cart wall window is
// shown or hidden ("CARTWALL_SHOW", "CARTWALL_HIDE"). Registered with the
// factory under INotificationScriptPlugin::IID once the modules are made.

#include <functional>
#include <string>
#include <vector>

#include "core/contracts/notification_script_plugin.h"
#include "core/object/instance_object.h"

namespace korvandi {

class IFactory;

inline constexpr const char* kOnCartwallShowProcedure = "ONCARTWALLSHOW";
inline constexpr const char* kOnCartwallHideProcedure = "ONCARTWALLHIDE";

class TCoreGUINotificationScriptPlugin final : public TInstanceObject, public virtual INotificationScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TCoreGUINotificationScriptPlugin(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    // Declares no functions.
    void RegisterFunctions(INotificationScriptHost&) override {}
    // Takes the two procedures when the script declares them without parameters.
    void BindEvents(INotificationScriptHost& iScript) override;
    std::vector<std::string> GetMessageTypes() override;
    void ReceiveMessage(const TRef<IBaseMessage>& iMessage) override { TInstanceObject::ReceiveMessage(iMessage); }

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    INotificationScriptHost::TEventRoutine fShowHandler;
    INotificationScriptHost::TEventRoutine fHideHandler;
};

// Enters the plug-in's class in the factory.
void RegisterCoreGUINotificationScriptPlugin(IFactory& iFactory);

} // namespace korvandi
