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
        return ScriptAdapterOf<TScriptIOWarriorRemote,
                               KORVANDI_SCRIPT_ANSWER(bindings::IOWarrior, IIOWarriorRemote, TScriptIOWarriorRemote)>(iObject);
    if (Has<IWMClientRemote>(iObject))
        return ScriptAdapterOf<TScriptWMClientRemote,
                               KORVANDI_SCRIPT_ANSWER(bindings::WMClient, IWMClientRemote, TScriptWMClientRemote)>(iObject);
    if (Has<IRemoteAction>(iObject))
        return ScriptAdapterOf<TScriptPersistentListItem,
                               KORVANDI_SCRIPT_ANSWER(ki, IRemoteAction, TScriptPersistentListItem)>(iObject);
    // A remote on a serial port, as IRemote and IBaseComPortRemote.
    if (Has<IBaseComPortRemote>(iObject) && Has<IRemote>(iObject))
        return ScriptAdapterOf<TScriptCoreObject, KORVANDI_SCRIPT_ANSWER(ki, IBaseComPortRemote, TScriptCoreObject)>(iObject);
    return {};
}

} // namespace

void RegisterRemoteScriptObjects() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterScriptAdapterMaker(&RemoteObjectOf); });
}

TNativeRef ScriptStringListOf(const std::vector<std::string>& iLines) {
    TNativeRef list = TScriptStringList::Create();
    TScriptStringList& lines = ScriptStringsOf(list);
    for (const std::string& line : iLines)
        lines.Add(line);
    return list;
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
