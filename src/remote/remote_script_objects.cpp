#include "remote/remote_script_objects.h"

#include <mutex>

#include "remote/consoles/console_script_api.h"
#include "remote/consoles/sas_script.h"
#include "script/host/script_classes.h"
#include "script_bindings/IOWarrior.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/WMClient.h"

namespace korvandi {

namespace ki = bindings::KorvandiInterfaces;

namespace {

template <class I> bool Has(const TRef<IInterface>& iObject) {
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

// The most derived adapter first; nil for objects of other adapters.
TNativeRef RemoteObjectOf(const TRef<IInterface>& iObject) {
    if (TNativeRef adapter = SASScriptObjectOf(iObject))
        return adapter;
    if (TNativeRef adapter = ConsoleScriptObjectOf(iObject))
        return adapter;
    if (Has<IIOWarriorRemote>(iObject))
        return TNativeRef(new TScriptIOWarriorRemote(iObject));
    if (Has<IWMClientRemote>(iObject))
        return TNativeRef(new TScriptWMClientRemote(iObject));
    if (Has<IRemoteAction>(iObject))
        return TNativeRef(new TScriptRemoteAction(iObject));
    if (Has<IBaseComPortRemote>(iObject) && Has<IRemote>(iObject))
        return TNativeRef(new TScriptComPortRemote(iObject));
    return {};
}

} // namespace

void RegisterRemoteScriptObjects() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterScriptAdapterMaker(&RemoteObjectOf); });
}

const TScriptMethodTable* TScriptRemoteAction::FindInterface(const std::string& iGuid) const {
    if (iGuid == ki::IRemoteActionGuid)
        return &ki::IRemoteActionTable<TScriptRemoteAction, IRemoteAction>();
    return TScriptPersistentListItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptComPortRemote::FindInterface(const std::string& iGuid) const {
    if (iGuid == ki::IBaseComPortRemoteGuid)
        return &ki::IBaseComPortRemoteTable<TScriptComPortRemote, IBaseComPortRemote>();
    return TScriptCoreObject::FindInterface(iGuid);
}

TNativeRef ScriptStringListOf(const std::vector<std::string>& iLines) {
    TNativeRef list = TScriptStringList::Create();
    TScriptStringList& lines = ScriptStringsOf(list);
    for (const std::string& line : iLines)
        lines.Add(line);
    return list;
}

const TScriptMethodTable* TScriptIOWarriorRemote::FindInterface(const std::string& iGuid) const {
    if (iGuid == bindings::IOWarrior::IIOWarriorRemoteGuid)
        return &bindings::IOWarrior::IIOWarriorRemoteTable<TScriptIOWarriorRemote, IIOWarriorRemote>();
    return TScriptCoreObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptWMClientRemote::FindInterface(const std::string& iGuid) const {
    if (iGuid == bindings::WMClient::IWMClientRemoteGuid)
        return &bindings::WMClient::IWMClientRemoteTable<TScriptWMClientRemote, IWMClientRemote>();
    return TScriptCoreObject::FindInterface(iGuid);
}

TNativeRef TScriptWMClientRemote::GetMessages() {
    std::vector<std::string> lines;
    if (TRef<IStrings> messages = R().GetMessages())
        for (int i = 0; i < messages->GetCount(); ++i)
            lines.push_back(messages->GetItem(i));
    return ScriptStringListOf(lines);
}

const TClassInfo TIOWarriorScriptPlugin::ClassInfo = ScriptPluginClassInfo<TIOWarriorScriptPlugin>("TIOWarriorScriptPlugin");
const TClassInfo TWMClientScriptPlugin::ClassInfo = ScriptPluginClassInfo<TWMClientScriptPlugin>("TWMClientScriptPlugin");

void TIOWarriorScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::IOWarrior::Declare(CompilingEngine(iScript), this);
}

TNativeRef TIOWarriorScriptPlugin::IOWarriorRemote(int32_t iIndex) {
    return ScriptObjectOf(korvandi::IOWarriorRemote(*GetInstance(), iIndex));
}

void TWMClientScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::WMClient::Declare(CompilingEngine(iScript), this);
}

TNativeRef TWMClientScriptPlugin::WMClientRemote(int32_t iIndex) {
    return ScriptObjectOf(korvandi::WMClientRemote(*GetInstance(), iIndex));
}

void TWMClientScriptPlugin::SetWMClientOutput(int32_t iIndex, int32_t iNumber, int32_t iValue) {
    korvandi::SetWMClientOutput(*GetInstance(), iIndex, iNumber, iValue);
}

} // namespace korvandi
