#pragma once

// What scripts see of SAS consoles, on the native side: the declaration texts
// of the SAS interfaces (in slot order) and of the SAS constants and types,
// the lookup behind the script function SASRemote, and the notification
// plug-in that calls a notification script's SAS event procedures.

#include <functional>
#include <string>
#include <vector>

#include "core/contracts/notification_script_plugin.h"
#include "core/object/instance_object.h"
#include "remote/sas_remote.h"

namespace korvandi {

inline constexpr const char* kNoSuchRemote = "No such remote (%d).";
inline constexpr const char* kSASRemoteFunctionDeclaration = "function SASRemote(iIndex: integer): ISASRemote;";

// One interface as scripts declare it: name, parent, GUID and the methods in slot order.
struct TScriptInterfaceDeclaration {
    const char* Name;
    const char* Parent;
    const char* GUID;
    std::vector<const char*> Methods;
};

// The SAS interfaces in the order they are declared.
const std::vector<TScriptInterfaceDeclaration>& SASInterfaceDeclarations();
// The constants and option types, as declaration text.
std::string SASTypesDeclaration();

// The iIndex-th (from 0) of the remote controller's remotes that are SAS
// remotes; raises "No such remote (%d)." when there are not that many.
TRef<ISASRemote> SASRemote(IInstanceData& iInstance, int iIndex);

// An event procedure of a notification script and its arguments.
struct TSASScriptEvent {
    const char* Procedure;
    TVariantArray Arguments;
};
inline constexpr const char* kOnSASCommand = "ONSASCOMMAND";
inline constexpr const char* kOnSASPFLOn = "ONSASPFLON";
inline constexpr const char* kOnSASPFLOff = "ONSASPFLOFF";
inline constexpr const char* kOnSASGPIOn = "ONSASGPION";
inline constexpr const char* kOnSASGPIOff = "ONSASGPIOFF";

// The event a SAS remote's message calls, with the sending remote first
// (none when no SAS remote of the controller has the sender's id); no event
// for other messages.
std::optional<TSASScriptEvent> SASScriptEvent(IInstanceData& iInstance, const TRef<IBaseMessage>& iMessage);

class TSASNotificationScriptPlugin final : public TInstanceObject, public virtual INotificationScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TSASNotificationScriptPlugin(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    // Declares no functions.
    void RegisterFunctions(INotificationScriptHost&) override {}
    // Keeps the five procedures the script declares with the remote first:
    // ONSASCOMMAND(remote, ordinal, string), ONSASPFLON/OFF(remote, string),
    // ONSASGPION/OFF(remote, ordinal).
    void BindEvents(INotificationScriptHost& iScript) override;
    std::vector<std::string> GetMessageTypes() override;
    void ReceiveMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    std::vector<std::pair<const char*, std::function<void(const TVariantArray&)>>> fEvents;
};

} // namespace korvandi
