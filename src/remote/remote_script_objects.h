#pragma once

// The remote library's objects as scripts hold them: actions that address a
// remote, remotes on a serial port, IO-Warrior and window-message client
// remotes, and the console remotes and actions (sas_script.h,
// console_script_api.h). RegisterRemoteScriptObjects hands them to
// ScriptObjectOf, before the core's adapters. Also the script plug-ins of the
// IO-Warrior pins (resources/IOWarrior.pas, registered by the IO-Warrior
// module) and of the window-message client (resources/WMClient.pas,
// registered by its module).

#include <string>

#include "remote/desktop/wm_client_remote.h"
#include "remote/hardware/iowarrior_remote.h"
#include "remote/remote_action.h"
#include "remote/serial_remote.h"
#include "script/host/script_core_objects.h"
#include "script/host/script_plugins.h"

namespace korvandi {

// Once per process; later calls do nothing.
void RegisterRemoteScriptObjects();

// A list of lines as a script's TStringList (a copy).
TNativeRef ScriptStringListOf(const std::vector<std::string>& iLines);

class TScriptIOWarriorRemote : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    // Copies: a script's changes to them do not reach the remote.
    TNativeRef GetPortOn() { return ScriptStringListOf(R().GetPortOn()); }
    TNativeRef GetPortOff() { return ScriptStringListOf(R().GetPortOff()); }

private:
    IIOWarriorRemote& R() const { return As<IIOWarriorRemote>(); }
};

// Also IRemote, as each remote is.
class TScriptWMClientRemote : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    // A copy of the input table ("input_value=command" lines).
    TNativeRef GetMessages();

private:
    IWMClientRemote& R() const { return As<IWMClientRemote>(); }
};

class TIOWarriorScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TIOWarriorScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript&) override {}
    // Declares IIOWarriorRemote and IOWarriorRemote.
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}
    TNativeRef IOWarriorRemote(int32_t iIndex);
};

class TWMClientScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TWMClientScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript&) override {}
    // Declares IWMClientRemote, WMClientRemote and SetWMClientOutput.
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}
    TNativeRef WMClientRemote(int32_t iIndex);
    void SetWMClientOutput(int32_t iIndex, int32_t iNumber, int32_t iValue);
};

} // namespace korvandi
