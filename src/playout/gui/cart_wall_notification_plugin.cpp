/*
 * Runs a notification script's cart wall procedures when the matching messages come in. BindEvents
 * has to run before GetMessageTypes, because only message types with a bound handler are listed.
 */
#include "playout/gui/cart_wall_notification_plugin.h"

#include "core/object/factory.h"
#include "playout/gui/cart_wall_form.h"

namespace korvandi {

const TClassInfo TCoreGUINotificationScriptPlugin::ClassInfo =
    TClassInfo::Of<TCoreGUINotificationScriptPlugin>("TCoreGUINotificationScriptPlugin");

void TCoreGUINotificationScriptPlugin::BindEvents(INotificationScriptHost& iScript) {
    // The handler tests false when the script gives no matching routine, and the other methods
    // rely on that.
    fShowHandler = iScript.GetEventRoutine(kOnCartwallShowProcedure, {});
    fHideHandler = iScript.GetEventRoutine(kOnCartwallHideProcedure, {});
}

std::vector<std::string> TCoreGUINotificationScriptPlugin::GetMessageTypes() {
    std::vector<std::string> types;
    // A script with only the show procedure yields one type, one with neither an empty list.
    if (fShowHandler) types.emplace_back(kMsgCartwallShow);
    if (fHideHandler) types.emplace_back(kMsgCartwallHide);
    return types;
}

void TCoreGUINotificationScriptPlugin::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TInstanceObject::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgCartwallShow) {
        // Tested here too, so a message without a bound handler does nothing.
        if (fShowHandler) fShowHandler({});
    } else if (type == kMsgCartwallHide) {
        if (fHideHandler) fHideHandler({});
    }
}

void RegisterCoreGUINotificationScriptPlugin(IFactory& iFactory) {
    iFactory.RegisterClass(INotificationScriptPlugin::IID, TCoreGUINotificationScriptPlugin::ClassInfo.GetFactoryClass(),
                           0);
}

} // namespace korvandi
