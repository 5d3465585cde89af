#pragma once

// Notification script plug-ins: the host of notification scripts makes one
// plug-in of each class registered under INotificationScriptPlugin::IID per
// script. Before the script compiles the plug-in declares its functions,
// after it compiles the plug-in takes the script's event procedures, and it
// is handed the messages the script receives (notification scripts are
// catch-all receivers of the dispatcher). Only the message types a plug-in
// names in GetMessageTypes reach it: the host drops the others before they
// come near the interpreter.

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/base/variant.h"
#include "core/object/base_message.h"

namespace korvandi {

// The kinds of value an event procedure takes, parameter by parameter:
// ordinals (integers, enumerations, Boolean, Char), floating point (time
// values too), strings and interfaces.
enum class TEventParamKind { epOrdinal, epFloat, epString, epInterface };
using TEventParams = std::vector<TEventParamKind>;

// Whether a message value can be passed as a parameter of that kind: a
// number where an ordinal or a float is wanted, text where a string is, and
// an object (or nothing, passed as nil) where an interface is.
inline bool VariantFitsParam(const TVariant& iValue, TEventParamKind iKind) {
    using K = TVariant::TKind;
    switch (iKind) {
    case TEventParamKind::epOrdinal: return iValue.Kind() == K::vkInteger || iValue.Kind() == K::vkBoolean;
    case TEventParamKind::epFloat:
        return iValue.Kind() == K::vkDouble || iValue.Kind() == K::vkInteger || iValue.Kind() == K::vkDateTime;
    case TEventParamKind::epString: return iValue.Kind() == K::vkString;
    case TEventParamKind::epInterface:
        return iValue.Kind() == K::vkInterface || iValue.Kind() == K::vkEmpty || iValue.Kind() == K::vkNull;
    }
    return false;
}

// Whether the message has data at each index given, of the kind given.
inline bool MessageDataFit(IBaseMessage& iMessage,
                           std::initializer_list<std::pair<int, TEventParamKind>> iWanted) {
    const int count = iMessage.GetDataCount();
    for (const auto& [index, kind] : iWanted)
        if (index < 0 || index >= count || !VariantFitsParam(iMessage.GetData(index), kind)) return false;
    return true;
}

// A compiled notification script as its plug-ins see it.
class INotificationScriptHost {
public:
    using TEventRoutine = std::function<void(const TVariantArray&)>;
    virtual ~INotificationScriptHost() = default;
    // The script's procedure of that name (any letter case), called with one
    // value per parameter, in order, on the thread the script receives its
    // messages on. Empty when the script has no such procedure, and empty too
    // when its parameters differ from iParams in count or kind (or are var
    // parameters, or it is a function): such a procedure is never called and
    // a warning naming it goes to the system log.
    virtual TEventRoutine GetEventRoutine(const std::string& iName, const TEventParams& iParams) = 0;
};

class INotificationScriptPlugin : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{ACB9E607-206A-4DF7-8D22-FD8E625A7FE0}");
    // Declares the plug-in's script functions before the script compiles.
    virtual void RegisterFunctions(INotificationScriptHost& iScript) = 0;
    // Looks up the script's event procedures after it compiled.
    virtual void BindEvents(INotificationScriptHost& iScript) = 0;
    // The message types a bound event answers; asked after BindEvents.
    virtual std::vector<std::string> GetMessageTypes() = 0;
    // A message of one of those types the script received.
    virtual void ReceiveMessage(const TRef<IBaseMessage>& iMessage) = 0;
};

} // namespace korvandi
