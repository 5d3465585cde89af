#include "streaming/streaming_script_plugin.h"

#include <mutex>

#include "playlist/item_helpers.h"
#include "script_bindings/BassInterfaces.h"
#include "script_bindings/BassStreaming.h"
#include "script_bindings/BassStreamingInterfaces.h"
#include "script_bindings/BassStreamingTypes.h"

namespace korvandi {

namespace bs = bindings::BassStreamingInterfaces;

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
    if (Has<IBassStreamingEncoder>(iObject))
        return TNativeRef(new TScriptStreamingEncoder(iObject));
    if (Has<IEncoderConnectionList>(iObject))
        return TNativeRef(new TScriptEncoderConnectionList(iObject));
    if (Has<IIcecastEncoderConnection>(iObject))
        return TNativeRef(new TScriptIcecastEncoderConnection(iObject));
    if (Has<IBaseShoutcastEncoderConnection>(iObject))
        return TNativeRef(new TScriptBaseShoutcastEncoderConnection(iObject));
    if (Has<IAircheckEncoderConnection>(iObject))
        return TNativeRef(new TScriptAircheckEncoderConnection(iObject));
    if (Has<IEncoderConnection>(iObject))
        return TNativeRef(new TScriptEncoderConnection(iObject));
    if (Has<IBassStreamingModule>(iObject))
        return TNativeRef(new TScriptBassStreamingModule(iObject));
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

const TScriptMethodTable* TScriptEncoderConnection::FindInterface(const std::string& iGuid) const {
    if (iGuid == bs::IEncoderConnectionGuid)
        return &bs::IEncoderConnectionTable<TScriptEncoderConnection, IEncoderConnection>();
    return TScriptConfigObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptBaseShoutcastEncoderConnection::FindInterface(const std::string& iGuid) const {
    using T = TScriptBaseShoutcastEncoderConnection;
    if (iGuid == bs::IBaseShoutcastEncoderConnectionGuid)
        return &bs::IBaseShoutcastEncoderConnectionTable<T, IBaseShoutcastEncoderConnection>();
    if (iGuid == bs::IShoutcastEncoderConnectionGuid)
        return Has<IShoutcastEncoderConnection>(fObject) ? &bs::IShoutcastEncoderConnectionTable<T, IShoutcastEncoderConnection>() : nullptr;
    return TScriptEncoderConnection::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptIcecastEncoderConnection::FindInterface(const std::string& iGuid) const {
    if (iGuid == bs::IIcecastEncoderConnectionGuid)
        return &bs::IIcecastEncoderConnectionTable<TScriptIcecastEncoderConnection, IIcecastEncoderConnection>();
    return TScriptBaseShoutcastEncoderConnection::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptAircheckEncoderConnection::FindInterface(const std::string& iGuid) const {
    if (iGuid == bs::IAircheckEncoderConnectionGuid)
        return &bs::IAircheckEncoderConnectionTable<TScriptAircheckEncoderConnection, IAircheckEncoderConnection>();
    return TScriptEncoderConnection::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptEncoderConnectionList::FindInterface(const std::string& iGuid) const {
    if (iGuid == bs::IEncoderConnectionListGuid)
        return &bs::IEncoderConnectionListTable<TScriptEncoderConnectionList, IEncoderConnectionList>();
    return TScriptConfigObjectList::FindInterface(iGuid);
}

TNativeRef TScriptEncoderConnectionList::GetItem(int iIndex) {
    IEncoderConnectionList& list = L();
    if (iIndex < 0 || iIndex >= list.GetCount())
        ThrowScript(StandardClasses().ERangeError, "List index out of bounds (" + std::to_string(iIndex) + ")");
    return ScriptObjectOf(list.GetItem(iIndex));
}

const TScriptMethodTable* TScriptStreamingEncoder::FindInterface(const std::string& iGuid) const {
    if (iGuid == bs::IBassStreamingEncoderGuid)
        return &bs::IBassStreamingEncoderTable<TScriptStreamingEncoder, IBassStreamingEncoder>();
    if (iGuid == bindings::BassInterfaces::IBassMixerGuid)
        return Has<IBassMixer>(fObject) ? &bindings::BassInterfaces::IBassMixerTable<TScriptStreamingEncoder, IBassMixer>() : nullptr;
    return TScriptBassAudioDevice::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptBassStreamingModule::FindInterface(const std::string& iGuid) const {
    if (iGuid == bs::IBassStreamingModuleGuid)
        return &bs::IBassStreamingModuleTable<TScriptBassStreamingModule, IBassStreamingModule>();
    return TScriptModule::FindInterface(iGuid);
}

} // namespace korvandi
