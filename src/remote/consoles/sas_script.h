#pragma once

// What scripts see of SAS consoles: the script plug-in TSASScriptPlugin, which
// attaches the imports of the SAS constants and types (resources/SASTypes.pas)
// and interfaces (resources/SASInterface.pas) and declares SASRemote
// (resources/SAS.pas); the adapters of SAS remotes and actions; the lookup
// behind SASRemote; and the notification plug-in that calls a notification
// script's SAS event procedures.

#include <functional>
#include <string>
#include <vector>

#include "core/contracts/notification_script_plugin.h"
#include "core/object/instance_object.h"
#include "remote/consoles/sas_actions.h"
#include "remote/consoles/sas_remote.h"
#include "remote/consoles/sas_transports.h"
#include "remote/remote_script_objects.h"
#include "script/host/script_plugins.h"

namespace korvandi {

// kNoSuchRemote ("No such remote (%d).") is the remotes' lookup text (iowarrior_remote.h).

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

class TSASScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TSASScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    // Attaches TPSImport_SASTypes, then TPSImport_SASInterface.
    void AddImportPlugins(IKorvandiScript& iScript) override;
    // Declares SASRemote.
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

    TNativeRef SASRemote(int32_t iIndex);
};

class TPSImport_SASTypes final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_SASTypes"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_SASInterface final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_SASInterface"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// The SAS remotes and actions as scripts hold them (made through ScriptObjectOf).
TNativeRef SASScriptObjectOf(const TRef<IInterface>& iObject);

// Also IRemote (and the interfaces of every configuration object), as each remote is.
class TScriptSASRemote : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    void SetOtherSources(const TNativeRef& iValue);

private:
    ISASRemote& R() const { return As<ISASRemote>(); }
};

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
