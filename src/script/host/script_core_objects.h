#pragma once

// Objects of the system handed to scripts as values of the core interfaces.
// ScriptObjectOf wraps a native object in the adapter of the most derived
// core interface it supports; a script call of the n-th method of an
// interface runs the adapter's method in that slot, which calls the native
// method of the same name. NativeOf takes the native interface back out of a
// script value (raising a script exception for nil where a value is needed,
// and for objects that do not support it).
//
// A declared method is bound straight to the native interface's method of
// its name (the converters at the end of this file take references, variants
// and region sets across); an adapter holds only the methods with logic of
// their own (range checks, nil checks, XML nodes, the script's own queues).
// The generated tables check every method against KorvandiInterfaces.pas at
// compile time.

#include <string>

#include "core/base/mutex.h"
#include "core/base/strings_adapter.h"
#include "core/base/variant.h"
#include "core/config/config_object.h"
#include "core/config/config_object_list.h"
#include "core/config/configuration.h"
#include "core/contracts/audio_contracts.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/contracts/progress_indicator.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/database_list.h"
#include "core/config/remote_controller.h"
#include "core/object/message_dispatcher.h"
#include "core/object/module_registry.h"
#include "core/instance/file_manager.h"
#include "core/instance/log_interface.h"
#include "core/instance/logger.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/base_message.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"
#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "core/object/instance_object.h"
#include "core/object/log_entry.h"
#include "core/object/module.h"
#include "core/object/observable_list.h"
#include "core/object/persistent_list.h"
#include "core/object/persistent_list_item.h"
#include "core/object/update_object.h"
#include "script/host/script_xml.h"
#include "script/script_binding.h"

namespace korvandi {

// A native object of the system as scripts hold it.
class TScriptCoreObject : public TNativeObject {
public:
    explicit TScriptCoreObject(TRef<IInterface> iObject) : fObject(std::move(iObject)) {}
    const TScriptMethodTable* FindInterface(const std::string&) const override { return nullptr; }
    const TRef<IInterface>& Object() const { return fObject; }
    // The object as the native interface; raises a script exception when it does not support it.
    // Methods that a declaration binds straight to the native interface reach it so.
    template <class I> I& Native() const { return As<I>(); }

protected:
    template <class I> I& As() const;
    TRef<IInterface> fObject;
};

// "Interface not supported", as a script exception.
[[noreturn]] void ThrowNotSupported();

// The script value of a native object (nil for null).
TNativeRef ScriptObjectOf(const TRef<IInterface>& iObject);
template <class I> TNativeRef ScriptObjectOf(const TRef<I>& iObject) {
    return ScriptObjectOf(TRef<IInterface>(iObject.Get()));
}

// Adapters of the libraries above the host (the playout's playlists, players
// and engine). ScriptObjectOf asks every registered maker before the core's
// adapters; a maker returns nil for an object it has no adapter for. Makers
// are registered while the program is assembled, before scripts run.
using TScriptAdapterMaker = TNativeRef (*)(const TRef<IInterface>& iObject);
void RegisterScriptAdapterMaker(TScriptAdapterMaker iMaker);

// The native object behind a script value as interface I; null for nil.
// Raises a script exception for an object that does not support I.
template <class I> TRef<I> NativeOf(const TNativeRef& iValue);

// Variants between the system and scripts. A script Variant holds no
// interfaces or arrays: those arrive as Null.
TVariantRef ScriptVariantOf(const TVariant& iValue);
TVariant NativeVariantOf(const TVariantRef& iValue);

// Lines as a script's IStrings; references as a script's IInterfaceList.
TNativeRef StringsOf(const std::vector<std::string>& iLines);
TNativeRef InterfaceListOf(std::vector<TRef<IInterface>> iObjects);
// Region sets between the system (std::set) and scripts (set of byte).
std::bitset<256> BitsOf(const TRegions& iRegions);
TRegions RegionsOf(const std::bitset<256>& iBits);

// The system's DOM node behind a script's XML value; native methods take no
// nil there, so nil is a script exception.
template <class I> TRef<I> XmlOf(const TNativeRef& iValue) {
    TRef<I> node = Supports<I>(ScriptXmlNodeOf(iValue).Node());
    if (!node) ThrowNotSupported();
    return node;
}

// --- Adapters, in the order the interfaces are declared -------------------------------

class TScriptBaseMessage : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TVariantRef GetData(int iIndex);
};

class TScriptFactoryClass : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptProgressIndicator : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptObservable : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptMutex : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptUpdateObject : public TScriptObservable {
public:
    using TScriptObservable::TScriptObservable;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptConfigObject : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

// The instance's class factory. The item kinds the native factory has no
// method for (break, command, dummy, silence, stream) are made by their
// registered playlist item classes.
class TScriptFactory : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef CreatePlaylistItemFromXML(const TNativeRef& iNode);
    TNativeRef CreateBreakPlaylistItem() { return CreateItemOfClass("Break"); }
    TNativeRef CreateCommandPlaylistItem() { return CreateItemOfClass("Command"); }
    TNativeRef CreateDummyPlaylistItem() { return CreateItemOfClass("Dummy"); }
    TNativeRef CreateSilencePlaylistItem() { return CreateItemOfClass("Silence"); }
    TNativeRef CreateStreamPlaylistItem() { return CreateItemOfClass("Stream"); }
    TNativeRef GetClasses(const TGUID& iGUID);
    TNativeRef CreateXMLDocument();
    TNativeRef CreateXMLDocumentFromString(const std::string& iString);
    void RegisterClass(const TGUID& iGUID, const TNativeRef& iClass, int iPriority);

private:
    IFactory& F() const { return As<IFactory>(); }
    // A new item of the playlist item class registered under that id; raises when there is none.
    TNativeRef CreateItemOfClass(const std::string& iClassID);
};

// A browse-tree node's data as scripts pass it (the database as a script value).
struct TScriptDatabaseNodeData {
    TNativeRef Database;
    TDatabaseTreeNodeType NodeType = ntRoot;
    std::string Caption;
    double Duration = 0;
    bool ExpectChildren = false;
    std::string Data;
};

class TScriptDatabaseObject : public TScriptConfigObject {
public:
    using TScriptConfigObject::TScriptConfigObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void FillDatabaseTree(const TNativeRef& iTree, uint32_t iParent, const TScriptDatabaseNodeData& iParentData);

private:
    IDatabase& D() const { return As<IDatabase>(); }
};

class TScriptPersistentListItem : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void LoadFromXML(const TNativeRef& iXML);
    TNativeRef SaveAsXML(const TNativeRef& iDocument);
};

class TScriptPersistentListItemMetadata : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptBaseList : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptObservableList : public TScriptBaseList {
public:
    using TScriptBaseList::TScriptBaseList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptFactoryObjectList : public TScriptObservableList {
public:
    using TScriptObservableList::TScriptObservableList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptConfigObjectList : public TScriptFactoryObjectList {
public:
    using TScriptFactoryObjectList::TScriptFactoryObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptPersistentList : public TScriptFactoryObjectList {
public:
    using TScriptFactoryObjectList::TScriptFactoryObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void LoadFromXML(const TNativeRef& iXML);
    TNativeRef SaveAsXML(const TNativeRef& iDocument, bool iWithMetadata);
    TNativeRef SaveAsXMLRenamed(const TNativeRef& iDocument, const std::string& iNodeName,
                                bool iWithMetadata);
};

class TScriptStrings : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptConfiguration : public TScriptCoreObject {
public:
    using TStrs = std::vector<std::string>;
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void ReadFont(const std::string& iCategory, const std::string& iSection, const std::string& iFontID,
                  const TNativeRef& iFont);
    void ReadFontEx(const std::string& iCategory, const TStrs& iSections, const std::string& iFontID,
                    const TNativeRef& iFont);
    void WriteFont(const std::string& iCategory, const std::string& iSection, const std::string& iFontID,
                   const TNativeRef& iFont);
    void WriteSectionValues(const std::string& iCategory, const std::string& iSection,
                            const TNativeRef& iValues);

private:
    IConfiguration& C() const { return As<IConfiguration>(); }
};

class TScriptLogger : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptModule : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptModuleList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void Add(const TNativeRef& iModule);
    TNativeRef GetItem(int iIndex);
};

class TScriptLogEntry : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptLogEntryList : public TScriptBaseList {
public:
    using TScriptBaseList::TScriptBaseList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex);
};

class TScriptLogInterface : public TScriptConfigObject {
public:
    using TScriptConfigObject::TScriptConfigObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptLogInterfaceList : public TScriptConfigObjectList {
public:
    using TScriptConfigObjectList::TScriptConfigObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex);
};

// A list of references a native method returned (IInterfaceList).
class TScriptInterfaceList final : public TNativeObject {
public:
    explicit TScriptInterfaceList(std::vector<TRef<IInterface>> iObjects) : fObjects(std::move(iObjects)) {}
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetCount() { return int(fObjects.size()); }
    TNativeRef Get(int iIndex);

private:
    std::vector<TRef<IInterface>> fObjects;
};

class TScriptClientList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef CloneStrong() { return InterfaceListOf(As<IClientList>().CloneStrong()); }
};

class TScriptEngineInfo : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptAction : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptActionList : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptEmergencyAction : public TScriptAction {
public:
    using TScriptAction::TScriptAction;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptEventListItem : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptEventList : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptAudioDevice : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptAudioDeviceConfig : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptFileManager : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptSerialPortManager : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptComPort : public TScriptObservable {
public:
    using TScriptObservable::TScriptObservable;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptAutoCueEngine : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptRunnable : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptDebugObject : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptAudioDeviceList : public TScriptBaseList {
public:
    using TScriptBaseList::TScriptBaseList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptDatabaseList : public TScriptConfigObjectList {
public:
    using TScriptConfigObjectList::TScriptConfigObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

// A remote of any kind (the remote library adds the adapters of its kinds).
class TScriptRemote : public TScriptConfigObject {
public:
    using TScriptConfigObject::TScriptConfigObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptRemoteController : public TScriptConfigObjectList {
public:
    using TScriptConfigObjectList::TScriptConfigObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

// Scripts post and broadcast messages, and receive them as notification
// scripts or through queues of their own (TKorvandiScript::CreateMessageQueue),
// which go with their script.
class TScriptMessageDispatcher : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    uint32_t CreateQueue(const TScriptProcedure& iProc, bool iDirect);
    // The script's own queues are deleted by their host; other handles at the dispatcher.
    void DeleteQueue(uint32_t iHandle);
    void PostMessage(uint32_t iHandle, const TNativeRef& iMessage) { D().PostMessage(iHandle, MessageOf(iMessage)); }
    void PostMessageDelayed(uint32_t iHandle, int iDelay, const TNativeRef& iMessage) {
        D().PostMessageDelayed(iHandle, iDelay, MessageOf(iMessage));
    }
    void BroadcastMessage(const TNativeRef& iMessage) { D().BroadcastMessage(MessageOf(iMessage)); }

private:
    IMessageDispatcher& D() const { return As<IMessageDispatcher>(); }
    // Raises for nil: a message is needed.
    static TRef<IBaseMessage> MessageOf(const TNativeRef& iMessage);
};

// The instance; also the adapter of IKorvandiInstance, which adds no methods.
class TScriptInstanceData : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetDisabledModules();
    void AddModule(const TNativeRef& iModule);
    void ExecuteAsync(const TNativeRef& iCode);

private:
    IInstanceData& I() const { return As<IInstanceData>(); }
};

// --- Templates ----------------------------------------------------------------------

template <class I> I& TScriptCoreObject::As() const {
    I* native = dynamic_cast<I*>(fObject.Get());
    if (!native) ThrowNotSupported();
    return *native;
}

template <class I> TRef<I> NativeOf(const TNativeRef& iValue) {
    if (!iValue) return nullptr;
    auto* object = dynamic_cast<TScriptCoreObject*>(iValue.Get());
    I* native = object ? dynamic_cast<I*>(object->Object().Get()) : nullptr;
    if (!native) ThrowNotSupported();
    return TRef<I>(native);
}

// --- Converters between script values and native ones ---------------------------------

namespace binding {

// A native reference: nil is null; an object without the interface is a script exception.
template <class I>
struct TCodec<Interface, TRef<I>> {
    static void Read(const TCell& iCell, TRef<I>& oValue)
    {
        oValue = NativeOf<I>(TNativeRef(static_cast<TNativeObject*>(iCell.R.Get())));
    }
    static void Write(const TRef<I>& iValue, TCell& oCell, const TType* iType)
    {
        StoreInterface(*iType, ScriptObjectOf(iValue), oCell);
    }
};

// A native pointer the call borrows: the script's value keeps the object alive meanwhile.
template <class I>
struct TCodec<Interface, I*, std::enable_if_t<std::is_base_of_v<IInterface, I>>> {
    static void Read(const TCell& iCell, I*& oValue)
    {
        oValue = NativeOf<I>(TNativeRef(static_cast<TNativeObject*>(iCell.R.Get()))).Get();
    }
    static void Write(I* iValue, TCell& oCell, const TType* iType)
    {
        StoreInterface(*iType, ScriptObjectOf(TRef<I>(iValue)), oCell);
    }
};

// Lines a native method returns, as a script's IStrings.
template <>
struct TCodec<Interface, std::vector<std::string>> {
    static void Write(const std::vector<std::string>& iValue, TCell& oCell, const TType* iType)
    {
        StoreInterface(*iType, StringsOf(iValue), oCell);
    }
};

template <>
struct TCodec<Variant, TVariant> {
    static void Read(const TCell& iCell, TVariant& oValue)
    {
        oValue = NativeVariantOf(TVariantRef(static_cast<TVariantObject*>(iCell.R.Get())));
    }
    static void Write(const TVariant& iValue, TCell& oCell, const TType*) { oCell.R = TObjectRef(ScriptVariantOf(iValue).Get()); }
};

template <>
struct TCodec<SetOf<Int<8, false>>, TRegions> {
    static void Read(const TCell& iCell, TRegions& oValue)
    {
        std::bitset<256> bits;
        TCodec<SetOf<Int<8, false>>, std::bitset<256>>::Read(iCell, bits);
        oValue = RegionsOf(bits);
    }
    static void Write(const TRegions& iValue, TCell& oCell, const TType* iType)
    {
        TCodec<SetOf<Int<8, false>>, std::bitset<256>>::Write(BitsOf(iValue), oCell, iType);
    }
};

} // namespace binding

} // namespace korvandi
