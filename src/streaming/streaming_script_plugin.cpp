#include "streaming/streaming_script_plugin.h"

#include <mutex>

#include "playlist/item_helpers.h"
#include "script_bindings/BassInterfaces.h"
#include "script_bindings/BassStreaming.h"
#include "script_bindings/BassStreamingInterfaces.h"
#include "script_bindings/BassStreamingTypes.h"

namespace korvandi {

namespace bs = bindings::BassStreamingInterfaces;
namespace bi = bindings::BassInterfaces;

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

template <class I> bool Has(const TRef<IInterface>& iObject) {
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

// The most derived adapter first; nil for objects of other adapters.
TNativeRef StreamingObjectOf(const TRef<IInterface>& iObject) {
    using TConnection = TScriptEncoderConnection;
    // Shoutcast connections add no methods.
    using TShoutcast = KORVANDI_SCRIPT_ANSWER(bs, IShoutcastEncoderConnection, TConnection);
    if (Has<IBassStreamingEncoder>(iObject))
        return ScriptAdapterOf<TScriptStreamingEncoder,
                               KORVANDI_SCRIPT_ANSWER(bs, IBassStreamingEncoder, TScriptStreamingEncoder),
                               KORVANDI_SCRIPT_ANSWER(bi, IBassMixer, TScriptStreamingEncoder),
                               KORVANDI_SCRIPT_ANSWER(bi, IBassAudioDevice, TScriptStreamingEncoder)>(iObject);
    if (Has<IEncoderConnectionList>(iObject))
        return ScriptAdapterOf<TScriptEncoderConnectionList,
                               KORVANDI_SCRIPT_ANSWER(bs, IEncoderConnectionList, TScriptEncoderConnectionList)>(iObject);
    if (Has<IIcecastEncoderConnection>(iObject))
        return ScriptAdapterOf<TConnection, KORVANDI_SCRIPT_ANSWER(bs, IIcecastEncoderConnection, TConnection),
                               TShoutcast>(iObject);
    if (Has<IBaseShoutcastEncoderConnection>(iObject))
        return ScriptAdapterOf<TConnection,
                               KORVANDI_SCRIPT_ANSWER(bs, IBaseShoutcastEncoderConnection, TConnection),
                               TShoutcast>(iObject);
    if (Has<IAircheckEncoderConnection>(iObject))
        return ScriptAdapterOf<TConnection, KORVANDI_SCRIPT_ANSWER(bs, IAircheckEncoderConnection, TConnection)>(iObject);
    if (Has<IEncoderConnection>(iObject))
        return ScriptAdapterOf<TConnection, KORVANDI_SCRIPT_ANSWER(bs, IEncoderConnection, TConnection)>(iObject);
    if (Has<IBassStreamingModule>(iObject))
        return ScriptAdapterOf<TScriptCoreObject, KORVANDI_SCRIPT_ANSWER(bs, IBassStreamingModule, TScriptCoreObject)>(iObject);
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
