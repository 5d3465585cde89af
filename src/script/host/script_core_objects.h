#pragma once

// Objects of the system handed to scripts as values of the core interfaces.
// ScriptObjectOf wraps a native object in a script object that answers every
// declared core interface the native object has (an object with two
// unrelated interfaces answers both); a script call of the n-th method of an
// interface runs the n-th method of its declaration. NativeOf takes the
// native interface back out of a script value (raising a script exception
// for nil where a value is needed, and for objects that do not support it).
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
    // The table of every declared core interface the native object has; an
    // adapter of another library adds the interfaces of its own.
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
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

// A declared interface that a library's adapter answers when its native
// object has N (always for void): Find, the generated I<name>Find<T, N, A>,
// gives the table of the interface or of an ancestor of its declaration file
// by GUID.
template <class N, const TScriptMethodTable* (*Find)(const std::string&)>
struct TScriptAnswer {
    static const TScriptMethodTable* For(const TRef<IInterface>& iObject, const std::string& iGuid)
    {
        const TScriptMethodTable* table = Find(iGuid); // comparing GUIDs first: cheaper than the cast
        if constexpr (!std::is_void_v<N>)
            if (table && !dynamic_cast<N*>(iObject.Get()))
                return nullptr;
        return table;
    }
};

// The declared interface I of the bindings namespace D for natives that have
// the native interface of the same name, bound to the adapter T (in the
// table's slots and for Native<I>()); _AS names a native interface N of
// another name.
#define KORVANDI_SCRIPT_ANSWER(D, I, T) KORVANDI_SCRIPT_ANSWER_AS(D, I, T, I)
#define KORVANDI_SCRIPT_ANSWER_AS(D, I, T, N) ::korvandi::TScriptAnswer<N, &D::I##Find<T, N>>

// The adapter TBase (TScriptCoreObject or one with logic of its own) that
// answers the declared interfaces Answers (TScriptAnswer), the first that
// knows a GUID, before the core interfaces its native object has.
template <class TBase, class... Answers>
class TScriptAnswering final : public TBase {
public:
    using TBase::TBase;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override
    {
        const TScriptMethodTable* table = nullptr;
        static_cast<void>(((table = Answers::For(this->fObject, iGuid)) || ...));
        return table ? table : TBase::FindInterface(iGuid);
    }
};

// The script value of a native object that TScriptAnswering<TBase, Answers...> adapts.
template <class TBase, class... Answers>
TNativeRef ScriptAdapterOf(const TRef<IInterface>& iObject)
{
    return TNativeRef(new TScriptAnswering<TBase, Answers...>(iObject));
}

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
    static TVariantRef GetData(IBaseMessage& iSelf, int iIndex);
};

// The instance's class factory. The item kinds the native factory has no
// method for (break, command, dummy, silence, stream) are made by their
// registered playlist item classes.
class TScriptFactory : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    static TNativeRef CreatePlaylistItemFromXML(IFactory& iSelf, const TNativeRef& iNode);
    static TNativeRef CreateBreakPlaylistItem(IFactory& iSelf) { return CreateItemOfClass(iSelf, "Break"); }
    static TNativeRef CreateCommandPlaylistItem(IFactory& iSelf) { return CreateItemOfClass(iSelf, "Command"); }
    static TNativeRef CreateDummyPlaylistItem(IFactory& iSelf) { return CreateItemOfClass(iSelf, "Dummy"); }
    static TNativeRef CreateSilencePlaylistItem(IFactory& iSelf) { return CreateItemOfClass(iSelf, "Silence"); }
    static TNativeRef CreateStreamPlaylistItem(IFactory& iSelf) { return CreateItemOfClass(iSelf, "Stream"); }
    static TNativeRef GetClasses(IFactory& iSelf, const TGUID& iGUID);
    static TNativeRef CreateXMLDocument(IFactory& iSelf);
    static TNativeRef CreateXMLDocumentFromString(IFactory& iSelf, const std::string& iString);
    static void RegisterClass(IFactory& iSelf, const TGUID& iGUID, const TNativeRef& iClass, int iPriority);

private:
    // A new item of the playlist item class registered under that id; raises when there is none.
    static TNativeRef CreateItemOfClass(IFactory& iSelf, const std::string& iClassID);
};

class TScriptDatabaseObject : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    // A tree is needed, not nil.
    static void FillDatabaseTree(IDatabase& iSelf, const TRef<IDatabaseTree>& iTree, uint32_t iParent, const TDatabaseNodeData& iParentData);
};

class TScriptPersistentListItem : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    static void LoadFromXML(IPersistentListItem& iSelf, const TNativeRef& iXML);
    static TNativeRef SaveAsXML(IPersistentListItem& iSelf, const TNativeRef& iDocument);
};

class TScriptPersistentList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    static void LoadFromXML(IPersistentList& iSelf, const TNativeRef& iXML);
    static TNativeRef SaveAsXML(IPersistentList& iSelf, const TNativeRef& iDocument, bool iWithMetadata);
    static TNativeRef SaveAsXMLRenamed(IPersistentList& iSelf, const TNativeRef& iDocument, const std::string& iNodeName,
                                bool iWithMetadata);
};

class TScriptConfiguration : public TScriptCoreObject {
public:
    using TStrs = std::vector<std::string>;
    using TScriptCoreObject::TScriptCoreObject;
    static void ReadFont(IConfiguration& iSelf, const std::string& iCategory, const std::string& iSection, const std::string& iFontID,
                  const TNativeRef& iFont);
    static void ReadFontEx(IConfiguration& iSelf, const std::string& iCategory, const TStrs& iSections, const std::string& iFontID,
                    const TNativeRef& iFont);
    static void WriteFont(IConfiguration& iSelf, const std::string& iCategory, const std::string& iSection, const std::string& iFontID,
                   const TNativeRef& iFont);
    static void WriteSectionValues(IConfiguration& iSelf, const std::string& iCategory, const std::string& iSection,
                            const TNativeRef& iValues);
};

class TScriptModuleList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    static void Add(IModuleList& iSelf, const TNativeRef& iModule);
    static TNativeRef GetItem(IModuleList& iSelf, int iIndex);
};

class TScriptLogEntryList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    static TNativeRef GetItem(ILogEntryList& iSelf, int iIndex);
};

class TScriptLogInterfaceList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    static TNativeRef GetItem(ILogInterfaceList& iSelf, int iIndex);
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
    static TNativeRef CloneStrong(IClientList& iSelf) { return InterfaceListOf(iSelf.CloneStrong()); }
};

// Scripts post and broadcast messages, and receive them as notification
// scripts or through queues of their own (TKorvandiScript::CreateMessageQueue),
// which go with their script.
class TScriptMessageDispatcher : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    static uint32_t CreateQueue(IMessageDispatcher& iSelf, const TScriptProcedure& iProc, bool iDirect);
    // The script's own queues are deleted by their host; other handles at the dispatcher.
    static void DeleteQueue(IMessageDispatcher& iSelf, uint32_t iHandle);
    static void PostMessage(IMessageDispatcher& iSelf, uint32_t iHandle, const TNativeRef& iMessage) { iSelf.PostMessage(iHandle, MessageOf(iMessage)); }
    static void PostMessageDelayed(IMessageDispatcher& iSelf, uint32_t iHandle, int iDelay, const TNativeRef& iMessage) {
        iSelf.PostMessageDelayed(iHandle, iDelay, MessageOf(iMessage));
    }
    static void BroadcastMessage(IMessageDispatcher& iSelf, const TNativeRef& iMessage) { iSelf.BroadcastMessage(MessageOf(iMessage)); }

private:
    // Raises for nil: a message is needed.
    static TRef<IBaseMessage> MessageOf(const TNativeRef& iMessage);
};

// The instance; also the adapter of IKorvandiInstance, which adds no methods.
class TScriptInstanceData : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    static TNativeRef GetDisabledModules(IInstanceData& iSelf);
    static void AddModule(IInstanceData& iSelf, const TNativeRef& iModule);
    static void ExecuteAsync(IInstanceData& iSelf, const TNativeRef& iCode);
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
// XML nodes are script objects of their own (XmlOf): a method that takes one has an adapter.
template <class I>
inline constexpr bool kIsXml = std::is_base_of_v<IXMLNode, I>;

template <class I>
struct TCodec<Interface, TRef<I>> {
    static_assert(!kIsXml<I>, "a native method that takes or returns an XML node needs an adapter");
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
    static_assert(!kIsXml<I>, "a native method that takes or returns an XML node needs an adapter");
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
