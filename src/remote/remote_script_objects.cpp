#include "remote/remote_script_objects.h"

#include <mutex>

#include "remote/sas_script.h"
#include "script_bindings/KorvandiInterfaces.h"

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
        return &ki::IRemoteActionTable<TScriptRemoteAction>();
    return TScriptAction::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptComPortRemote::FindInterface(const std::string& iGuid) const {
    if (iGuid == ki::IBaseComPortRemoteGuid)
        return &ki::IBaseComPortRemoteTable<TScriptComPortRemote>();
    return TScriptRemote::FindInterface(iGuid);
}

} // namespace korvandi
