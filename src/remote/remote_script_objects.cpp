#include "remote/remote_script_objects.h"

#include <mutex>

#include "remote/consoles/console_script_api.h"
#include "remote/consoles/sas_script.h"
#include "script/host/script_classes.h"
#include "script/host/script_answer_lists.h"
#include "script_bindings/IOWarrior.h"
#include "script_bindings/IOWarriorAnswers.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/KorvandiInterfacesAnswers.h"
#include "script_bindings/WMClient.h"
#include "script_bindings/WMClientAnswers.h"

namespace korvandi {

namespace ki = bindings::KorvandiInterfaces;

namespace {

// The adapter of the first declared interface the object has, derived before
// base, answering every interface of that adapter the object has (generated
// from the declarations and their maps): the consoles' remotes and actions
// before the plain remote actions they are.
TNativeRef RemoteObjectOf(const TRef<IInterface>& iObject) {
    if (TNativeRef adapter = SASScriptObjectOf(iObject))
        return adapter;
    if (TNativeRef adapter = ConsoleScriptObjectOf(iObject))
        return adapter;
    KORVANDI_IOWARRIOR_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    KORVANDI_WMCLIENT_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    KORVANDI_REMOTE_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    // A remote on a serial port, as IRemote and IBaseComPortRemote: other
    // objects with a serial port are no remotes of scripts.
    if (dynamic_cast<IBaseComPortRemote*>(iObject.Get()) && dynamic_cast<IRemote*>(iObject.Get()))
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
