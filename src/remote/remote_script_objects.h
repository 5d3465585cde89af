#pragma once

// The remote library's objects as scripts hold them: actions that address a
// remote, remotes on a serial port, and the console remotes and actions (the
// SAS adapters in sas_script.h). RegisterRemoteScriptObjects hands them to
// ScriptObjectOf, before the core's adapters.

#include <string>

#include "remote/remote_action.h"
#include "remote/serial_remote.h"
#include "script/host/script_core_objects.h"

namespace korvandi {

// Once per process; later calls do nothing.
void RegisterRemoteScriptObjects();

class TScriptRemoteAction : public TScriptAction {
public:
    using TScriptAction::TScriptAction;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int32_t GetRemoteID() { return As<IRemoteAction>().GetRemoteID(); }
    void SetRemoteID(int32_t iValue) { As<IRemoteAction>().SetRemoteID(iValue); }
    using IRemoteActionSlots = binding::Slots<&TScriptRemoteAction::GetRemoteID, &TScriptRemoteAction::SetRemoteID>;
};

// A remote on a serial port, as IRemote and IBaseComPortRemote.
class TScriptComPortRemote : public TScriptRemote {
public:
    using TScriptRemote::TScriptRemote;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetPort() { return As<IBaseComPortRemote>().GetPort(); }
    void SetPort(const std::string& iValue) { As<IBaseComPortRemote>().SetPort(iValue); }
    using IBaseComPortRemoteSlots = binding::Slots<&TScriptComPortRemote::GetPort, &TScriptComPortRemote::SetPort>;
};

} // namespace korvandi
