#include "audio/tools/audio_script_plugin.h"

#include <atomic>

#include "platform/exception.h"
#include "script/script_runtime.h"
#include "script_bindings/BassInterfaces.h"
#include "script_bindings/BassTypes.h"

namespace korvandi {

namespace bi = bindings::BassInterfaces;

// --- Channel numbers --------------------------------------------------------------------

TScriptChannelHandles& TScriptChannelHandles::Instance() {
    static TScriptChannelHandles handles;
    return handles;
}

uint32_t TScriptChannelHandles::Register(const std::shared_ptr<void>& iChannel, TKind iType) {
    std::lock_guard lock(fMutex);
    if (auto found = fByAddress.find(iChannel.get()); found != fByAddress.end()) {
        TEntry& entry = fEntries.at(found->second);
        // The same live channel keeps its number; a new channel at the address of a gone one gets a new number.
        if (!entry.Channel.expired() && entry.Channel.lock() == iChannel && entry.Type == iType)
            return found->second;
        fEntries.erase(found->second);
        fByAddress.erase(found);
    }
    if (fEntries.size() >= fPurgeAt) {
        PurgeLocked();
        fPurgeAt = std::max<size_t>(64, fEntries.size() * 2);
    }
    uint32_t handle = fNext++;
    while (handle == 0 || fEntries.contains(handle))
        handle = fNext++;
    fEntries.emplace(handle, TEntry{iChannel, iType});
    fByAddress.emplace(iChannel.get(), handle);
    return handle;
}

std::shared_ptr<void> TScriptChannelHandles::Find(uint32_t iHandle, TKind iType) {
    std::shared_ptr<void> channel;
    {
        std::lock_guard lock(fMutex);
        if (auto found = fEntries.find(iHandle); found != fEntries.end() && found->second.Type == iType)
            channel = found->second.Channel.lock();
    }
    if (!channel)
        ThrowScript(StandardClasses().Exception, kInvalidScriptHandle + std::to_string(iHandle));
    return channel;
}

size_t TScriptChannelHandles::GetCount() {
    std::lock_guard lock(fMutex);
    PurgeLocked();
    return fEntries.size();
}

void TScriptChannelHandles::PurgeLocked() {
    for (auto it = fEntries.begin(); it != fEntries.end();) {
        if (it->second.Channel.expired()) {
            std::erase_if(fByAddress, [&](const auto& iPair) { return iPair.second == it->first; });
            it = fEntries.erase(it);
        } else {
            ++it;
        }
    }
}

// --- The plug-in ------------------------------------------------------------------------

const TClassInfo TBassAudioScriptPlugin::ClassInfo = ScriptPluginClassInfo<TBassAudioScriptPlugin>("TBassAudioScriptPlugin");

void TBassAudioScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    // The interfaces use the types: the types' import is attached first.
    iScript.AddImportPlugin(std::make_unique<TPSImport_BassTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_BassInterfaces>());
}

void TPSImport_BassTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::BassTypes::Declare(ioEngine);
}

void TPSImport_BassInterfaces::CompileImport(TScriptEngine& ioEngine) {
    bindings::BassInterfaces::Declare(ioEngine);
}

namespace {

template <class I> bool Has(const TRef<IInterface>& iObject) {
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

std::atomic<TScriptAdapterMaker> gDeviceAdapterMaker{nullptr};

// The most derived adapter first; nil for objects of other adapters.
TNativeRef AudioObjectOf(const TRef<IInterface>& iObject) {
    if (Has<IBassAudioDevice>(iObject)) {
        if (TScriptAdapterMaker above = gDeviceAdapterMaker.load(std::memory_order_acquire))
            if (TNativeRef adapter = above(iObject))
                return adapter;
        if (Has<IConfigurableBassAudioDevice>(iObject))
            return TNativeRef(new TScriptConfigurableBassAudioDevice(iObject));
        return TNativeRef(new TScriptBassAudioDevice(iObject));
    }
    if (Has<IBassAudioModule>(iObject))
        return TNativeRef(new TScriptBassAudioModule(iObject));
    if (Has<IBassDSPPluginList>(iObject))
        return TNativeRef(new TScriptBassDSPPluginList(iObject));
    if (Has<IBassDSPPlugin>(iObject))
        return TNativeRef(new TScriptBassDSPPlugin(iObject));
    if (Has<IBassFileEncoderSettings>(iObject))
        return TNativeRef(new TScriptBassFileEncoderSettings(iObject));
    if (Has<IBassHTTPSharedStream>(iObject))
        return TNativeRef(new TScriptBassHTTPSharedStream(iObject));
    if (Has<IBassManager>(iObject))
        return TNativeRef(new TScriptBassManager(iObject));
    if (Has<IBassMixer>(iObject))
        return TNativeRef(new TScriptBassMixer(iObject));
    return {};
}

void RegisterAudioScriptPlugin(IFactory& iFactory) {
    iFactory.RegisterClass(IScriptPlugin::IID, TBassAudioScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace

void SetBassAudioDeviceAdapterMaker(TScriptAdapterMaker iMaker) {
    gDeviceAdapterMaker.store(iMaker, std::memory_order_release);
}

void RegisterAudioScriptObjects() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScriptAdapterMaker(&AudioObjectOf);
        SetBassAudioScriptRegistrar(&RegisterAudioScriptPlugin);
    });
}

// --- Adapters ---------------------------------------------------------------------------

const TScriptMethodTable* TScriptBassMixer::FindInterface(const std::string& iGuid) const {
    return iGuid == bi::IBassMixerGuid ? &bi::IBassMixerTable<TScriptBassMixer>() : nullptr;
}

const TScriptMethodTable* TScriptBassAudioDevice::FindInterface(const std::string& iGuid) const {
    if (iGuid == bi::IBassAudioDeviceGuid)
        return &bi::IBassAudioDeviceTable<TScriptBassAudioDevice>();
    return TScriptAudioDevice::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptConfigurableBassAudioDevice::FindInterface(const std::string& iGuid) const {
    using T = TScriptConfigurableBassAudioDevice;
    if (iGuid == bi::IConfigurableBassAudioDeviceGuid)
        return &bi::IConfigurableBassAudioDeviceTable<T>();
    if (iGuid == bi::IBassNativeAudioDeviceGuid)
        return Has<IBassNativeAudioDevice>(fObject) ? &bi::IBassNativeAudioDeviceTable<T>() : nullptr;
    if (iGuid == bi::IBassMixAudioDeviceGuid)
        return Has<IBassMixAudioDevice>(fObject) ? &bi::IBassMixAudioDeviceTable<T>() : nullptr;
    return TScriptBassAudioDevice::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptBassManager::FindInterface(const std::string& iGuid) const {
    return iGuid == bi::IBassManagerGuid ? &bi::IBassManagerTable<TScriptBassManager>() : nullptr;
}

const TScriptMethodTable* TScriptBassAudioModule::FindInterface(const std::string& iGuid) const {
    if (iGuid == bi::IBassAudioModuleGuid)
        return &bi::IBassAudioModuleTable<TScriptBassAudioModule>();
    return TScriptModule::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptBassHTTPSharedStream::FindInterface(const std::string& iGuid) const {
    if (iGuid == bi::IBassHTTPSharedStreamGuid)
        return &bi::IBassHTTPSharedStreamTable<TScriptBassHTTPSharedStream>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

void TScriptBassHTTPSharedStream::RegisterClientStream(uint32_t iStream) {
    S().RegisterClientStream(TScriptChannelHandles::Instance().ChannelOf<TPushStream>(iStream));
}

void TScriptBassHTTPSharedStream::UnregisterClientStream(uint32_t iStream) {
    S().UnregisterClientStream(TScriptChannelHandles::Instance().ChannelOf<TPushStream>(iStream));
}

const TScriptMethodTable* TScriptBassDSPPlugin::FindInterface(const std::string& iGuid) const {
    if (iGuid == bi::IBassDSPPluginGuid)
        return &bi::IBassDSPPluginTable<TScriptBassDSPPlugin>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

void TScriptBassDSPPlugin::Attach(uint32_t iChannel) {
    P().Attach(TScriptChannelHandles::Instance().ChannelOf<TDSPInsert>(iChannel));
}

const TScriptMethodTable* TScriptBassDSPPluginList::FindInterface(const std::string& iGuid) const {
    if (iGuid == bi::IBassDSPPluginListGuid)
        return &bi::IBassDSPPluginListTable<TScriptBassDSPPluginList>();
    return TScriptBaseList::FindInterface(iGuid);
}

void TScriptBassDSPPluginList::Attach(uint32_t iChannel) {
    L().Attach(TScriptChannelHandles::Instance().ChannelOf<TDSPInsert>(iChannel));
}

const TScriptMethodTable* TScriptBassFileEncoderSettings::FindInterface(const std::string& iGuid) const {
    if (iGuid == bi::IBassFileEncoderSettingsGuid)
        return &bi::IBassFileEncoderSettingsTable<TScriptBassFileEncoderSettings>();
    return TScriptConfigObject::FindInterface(iGuid);
}

void TScriptBassFileEncoderSettings::Assign(const TNativeRef& iValue) {
    TRef<IBassFileEncoderSettings> value = NativeOf<IBassFileEncoderSettings>(iValue);
    if (!value)
        ThrowScript(StandardClasses().Exception, "Assign needs encoder settings, not nil");
    S().Assign(value);
}

uint32_t TScriptBassFileEncoderSettings::SetupEncoder(uint32_t, std::string&, double) {
    ThrowScript(StandardClasses().Exception, kNoScriptEncoderSetup);
}

} // namespace korvandi
