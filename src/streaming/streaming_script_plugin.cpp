#include "streaming/streaming_script_plugin.h"

#include <mutex>

#include "playlist/item_helpers.h"
#include "script/host/script_answer_lists.h"
#include "script_bindings/BassInterfaces.h"
#include "script_bindings/BassStreaming.h"
#include "script_bindings/BassStreamingInterfaces.h"
#include "script_bindings/BassStreamingInterfacesAnswers.h"
#include "script_bindings/BassStreamingTypes.h"

namespace korvandi {


const TClassInfo TBassStreamingScriptPlugin::ClassInfo =
    ScriptPluginClassInfo<TBassStreamingScriptPlugin>("TBassStreamingScriptPlugin");

void TBassStreamingScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_BassStreamingTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_BassStreamingInterfaces>());
}

void TBassStreamingScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::BassStreaming::Declare(CompilingEngine(iScript), this);
}

TNativeRef TBassStreamingScriptPlugin::Encoder() {
    TRef<IModule> module = FindModuleByInterface(*GetInstance(), IBassStreamingModule::IID, true);
    return ScriptObjectOf(Supports<IBassStreamingModule>(module)->GetEncoder());
}

void TPSImport_BassStreamingTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::BassStreamingTypes::Declare(ioEngine);
}

void TPSImport_BassStreamingInterfaces::CompileImport(TScriptEngine& ioEngine) {
    bindings::BassStreamingInterfaces::Declare(ioEngine);
}

namespace {

// The adapter of the first declared interface the object has, derived before
// base, answering every interface of that adapter the object has (generated
// from the declarations and BassStreamingInterfaces.map); nil for objects of
// other adapters.
TNativeRef StreamingObjectOf(const TRef<IInterface>& iObject) {
    KORVANDI_BASSSTREAMING_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    return {};
}

} // namespace

void RegisterStreamingScriptObjects() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScriptAdapterMaker(&StreamingObjectOf);
        // The encoder is an audio device: the audio library's maker asks this one first.
        SetBassAudioDeviceAdapterMaker(&StreamingObjectOf);
    });
}

TNativeRef TScriptEncoderConnectionList::GetItem(int iIndex) {
    IEncoderConnectionList& list = L();
    if (iIndex < 0 || iIndex >= list.GetCount())
        ThrowScript(StandardClasses().ERangeError, "List index out of bounds (" + std::to_string(iIndex) + ")");
    return ScriptObjectOf(list.GetItem(iIndex));
}

} // namespace korvandi
