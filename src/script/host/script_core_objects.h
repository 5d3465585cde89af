#pragma once

// Objects of the system handed to scripts as values of the core interfaces.
// ScriptObjectOf wraps a native object in the adapter of the most derived
// core interface it supports; a script call of the n-th method of an
// interface runs the adapter's method in that slot, which calls the native
// method of the same name. NativeOf takes the native interface back out of a
// script value (raising a script exception for nil where a value is needed,
// and for objects that do not support it).
//
// Adapters mirror the interface tree: the adapter of an interface derives
// from the adapter of its ancestor and adds the methods the interface adds,
// with its slot order ("using I<name>Slots"); the generated tables check the
// order against KorvandiInterfaces.pas at compile time.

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

protected:
    // The object as the native interface; raises a script exception when it does not support it.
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
    int64_t GetSender() { return As<IBaseMessage>().GetSender(); }
    std::string GetMessageType() { return As<IBaseMessage>().GetMessageType(); }
    int GetDataCount() { return As<IBaseMessage>().GetDataCount(); }
    TVariantRef GetData(int iIndex);
    std::string GetInfo() { return As<IBaseMessage>().GetInfo(); }
    double GetCreated() { return As<IBaseMessage>().GetCreated(); }
    using IBaseMessageSlots =
        binding::Slots<&TScriptBaseMessage::GetSender, &TScriptBaseMessage::GetMessageType,
                       &TScriptBaseMessage::GetDataCount, &TScriptBaseMessage::GetData,
                       &TScriptBaseMessage::GetInfo, &TScriptBaseMessage::GetCreated>;
};

class TScriptFactoryClass : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetClassID() { return As<IFactoryClass>().GetClassID(); }
    std::string GetClassDescription() { return As<IFactoryClass>().GetClassDescription(); }
    std::string GetClassTypeDescription() { return As<IFactoryClass>().GetClassTypeDescription(); }
    std::string GetClassCategory() { return As<IFactoryClass>().GetClassCategory(); }
    int GetClassPriority() { return As<IFactoryClass>().GetClassPriority(); }
    void InitializeClass(const TNativeRef& iInstance);
    TNativeRef CreateInstance(const TNativeRef& iInstance);
    TNativeRef CreateInstanceWithParameters(const TNativeRef& iInstance,
                                            const std::vector<TVariantRef>& iParameters);
    using IFactoryClassSlots =
        binding::Slots<&TScriptFactoryClass::GetClassID, &TScriptFactoryClass::GetClassDescription,
                       &TScriptFactoryClass::GetClassTypeDescription, &TScriptFactoryClass::GetClassCategory,
                       &TScriptFactoryClass::GetClassPriority, &TScriptFactoryClass::InitializeClass,
                       &TScriptFactoryClass::CreateInstance,
                       &TScriptFactoryClass::CreateInstanceWithParameters>;
};

class TScriptProgressIndicator : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void StartProgress() { As<IProgressIndicator>().StartProgress(); }
    void StopProgress() { As<IProgressIndicator>().StopProgress(); }
    void SetMax(int iValue) { As<IProgressIndicator>().SetMax(iValue); }
    void StepIt() { As<IProgressIndicator>().StepIt(); }
    void SetTitle(const std::string& iValue) { As<IProgressIndicator>().SetTitle(iValue); }
    void SetCurrentItem(const std::string& iValue) { As<IProgressIndicator>().SetCurrentItem(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) {
        return As<IProgressIndicator>().SkipRetryAbort(iMessage);
    }
    bool WasCanceled() { return As<IProgressIndicator>().WasCanceled(); }
    TNativeRef CreateSubIndicator() { return ScriptObjectOf(As<IProgressIndicator>().CreateSubIndicator()); }
    using IProgressIndicatorSlots =
        binding::Slots<&TScriptProgressIndicator::StartProgress, &TScriptProgressIndicator::StopProgress,
                       &TScriptProgressIndicator::SetMax, &TScriptProgressIndicator::StepIt,
                       &TScriptProgressIndicator::SetTitle, &TScriptProgressIndicator::SetCurrentItem,
                       &TScriptProgressIndicator::SkipRetryAbort, &TScriptProgressIndicator::WasCanceled,
                       &TScriptProgressIndicator::CreateSubIndicator>;
};

class TScriptObservable : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void AddObserver(uint32_t iHandle) { As<IObservable>().AddObserver(iHandle); }
    void RemoveObserver(uint32_t iHandle) { As<IObservable>().RemoveObserver(iHandle); }
    int64_t GetObjectID() { return As<IObservable>().GetObjectID(); }
    using IObservableSlots =
        binding::Slots<&TScriptObservable::AddObserver, &TScriptObservable::RemoveObserver,
                       &TScriptObservable::GetObjectID>;
};

class TScriptMutex : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void BeginRead() { As<IMutex>().BeginRead(); }
    void EndRead() { As<IMutex>().EndRead(); }
    bool BeginWrite() { return As<IMutex>().BeginWrite(); }
    void EndWrite() { As<IMutex>().EndWrite(); }
    using IMutexSlots = binding::Slots<&TScriptMutex::BeginRead, &TScriptMutex::EndRead,
                                       &TScriptMutex::BeginWrite, &TScriptMutex::EndWrite>;
};

class TScriptUpdateObject : public TScriptObservable {
public:
    using TScriptObservable::TScriptObservable;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void BeginRead() { As<IUpdateObject>().BeginRead(); }
    void EndRead() { As<IUpdateObject>().EndRead(); }
    void BeginUpdate() { As<IUpdateObject>().BeginUpdate(); }
    void EndUpdate() { As<IUpdateObject>().EndUpdate(); }
    void Invalidate() { As<IUpdateObject>().Invalidate(); }
    void SetSharedLock(const TNativeRef& iValue) {
        As<IUpdateObject>().SetSharedLock(NativeOf<IMutex>(iValue));
    }
    int GetUpdateState() { return As<IUpdateObject>().GetUpdateState(); }
    uint32_t GetMessageHandle() { return As<IUpdateObject>().GetMessageHandle(); }
    std::string GetObjectClassID() { return As<IUpdateObject>().GetObjectClassID(); }
    std::string GetObjectClassDescription() { return As<IUpdateObject>().GetObjectClassDescription(); }
    using IUpdateObjectSlots =
        binding::Slots<&TScriptUpdateObject::BeginRead, &TScriptUpdateObject::EndRead,
                       &TScriptUpdateObject::BeginUpdate, &TScriptUpdateObject::EndUpdate,
                       &TScriptUpdateObject::Invalidate, &TScriptUpdateObject::SetSharedLock,
                       &TScriptUpdateObject::GetUpdateState, &TScriptUpdateObject::GetMessageHandle,
                       &TScriptUpdateObject::GetObjectClassID,
                       &TScriptUpdateObject::GetObjectClassDescription>;
};

class TScriptConfigObject : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool GetEnabled() { return As<IConfigObject>().GetEnabled(); }
    void SetEnabled(bool iValue) { As<IConfigObject>().SetEnabled(iValue); }
    bool GetActive() { return As<IConfigObject>().GetActive(); }
    void SetActive(bool iValue) { As<IConfigObject>().SetActive(iValue); }
    void LoadConfig(const std::string& iCategory, const std::string& iSection) {
        As<IConfigObject>().LoadConfig(iCategory, iSection);
    }
    void SaveConfig(const std::string& iCategory, const std::string& iSection) {
        As<IConfigObject>().SaveConfig(iCategory, iSection);
    }
    std::string GetCaption() { return As<IConfigObject>().GetCaption(); }
    using IConfigObjectSlots =
        binding::Slots<&TScriptConfigObject::GetEnabled, &TScriptConfigObject::SetEnabled,
                       &TScriptConfigObject::GetActive, &TScriptConfigObject::SetActive,
                       &TScriptConfigObject::LoadConfig, &TScriptConfigObject::SaveConfig,
                       &TScriptConfigObject::GetCaption>;
};

// The instance's class factory. The item kinds the native factory has no
// method for (break, command, dummy, silence, stream) are made by their
// registered playlist item classes.
class TScriptFactory : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef CreatePlaylist() { return ScriptObjectOf(F().CreatePlaylist()); }
    TNativeRef CreateTemporaryPlaylist() { return ScriptObjectOf(F().CreateTemporaryPlaylist()); }
    TNativeRef CreateMultiPlaylist() { return ScriptObjectOf(F().CreateMultiPlaylist()); }
    TNativeRef CreateActionList() { return ScriptObjectOf(F().CreateActionList()); }
    TNativeRef CreateEventList() { return ScriptObjectOf(F().CreateEventList()); }
    TNativeRef CreateFilePlaylistItem(const std::string& iFilename, TFileImportTasks iTasks) {
        return ScriptObjectOf(F().CreateFilePlaylistItem(iFilename, iTasks));
    }
    TNativeRef CreatePlaylistItemFromFile(const std::string& iFilename, TFileImportTasks iTasks) {
        return ScriptObjectOf(F().CreatePlaylistItemFromFile(iFilename, iTasks));
    }
    TNativeRef CreatePlaylistItemFromXML(const TNativeRef& iNode);
    TNativeRef CreatePlaylistItemFromXMLString(const std::string& iXML) {
        return ScriptObjectOf(F().CreatePlaylistItemFromXMLString(iXML));
    }
    TNativeRef CreateBreakPlaylistItem() { return CreateItemOfClass("Break"); }
    TNativeRef CreateCommandPlaylistItem() { return CreateItemOfClass("Command"); }
    TNativeRef CreateContainerPlaylistItem() { return ScriptObjectOf(F().CreateContainerPlaylistItem()); }
    TNativeRef CreateRegionContainerPlaylistItem() { return ScriptObjectOf(F().CreateRegionContainerPlaylistItem()); }
    TNativeRef CreateDummyPlaylistItem() { return CreateItemOfClass("Dummy"); }
    TNativeRef CreateSilencePlaylistItem() { return CreateItemOfClass("Silence"); }
    TNativeRef CreateStreamPlaylistItem() { return CreateItemOfClass("Stream"); }
    TNativeRef CreatePlaylistFromFile(const std::string& iFilename) {
        return ScriptObjectOf(F().CreatePlaylistFromFile(iFilename));
    }
    TNativeRef CreateEventListItem() { return ScriptObjectOf(F().CreateEventListItem()); }
    TNativeRef GetClasses(const TGUID& iGUID);
    TNativeRef CreateObject(const TGUID& iGUID, int iIndex) { return ScriptObjectOf(F().CreateObject(iGUID, iIndex)); }
    TNativeRef CreateXMLDocument();
    TNativeRef CreateXMLDocumentFromString(const std::string& iString);
    void RegisterClass(const TGUID& iGUID, const TNativeRef& iClass, int iPriority);
    TFileImportOptions GetFileImportOptions() { return F().GetFileImportOptions(); }
    void SetFileImportOptions(TFileImportOptions iValue) { F().SetFileImportOptions(iValue); }
    TPlaylistItemType GetDefaultItemType() { return F().GetDefaultItemType(); }
    void SetDefaultItemType(TPlaylistItemType iValue) { F().SetDefaultItemType(iValue); }
    std::string GetKMDFolder() { return F().GetKMDFolder(); }
    void SetKMDFolder(const std::string& iValue) { F().SetKMDFolder(iValue); }
    using T = TScriptFactory;
    using IFactorySlots = binding::Slots<
        &T::CreatePlaylist, &T::CreateTemporaryPlaylist, &T::CreateMultiPlaylist, &T::CreateActionList,
        &T::CreateEventList, &T::CreateFilePlaylistItem, &T::CreatePlaylistItemFromFile,
        &T::CreatePlaylistItemFromXML, &T::CreatePlaylistItemFromXMLString, &T::CreateBreakPlaylistItem,
        &T::CreateCommandPlaylistItem, &T::CreateContainerPlaylistItem, &T::CreateRegionContainerPlaylistItem,
        &T::CreateDummyPlaylistItem, &T::CreateSilencePlaylistItem, &T::CreateStreamPlaylistItem,
        &T::CreatePlaylistFromFile, &T::CreateEventListItem, &T::GetClasses, &T::CreateObject,
        &T::CreateXMLDocument, &T::CreateXMLDocumentFromString, &T::RegisterClass, &T::GetFileImportOptions,
        &T::SetFileImportOptions, &T::GetDefaultItemType, &T::SetDefaultItemType, &T::GetKMDFolder,
        &T::SetKMDFolder>;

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
    void SetActiveSync() { D().SetActiveSync(); }
    TDatabaseState GetState() { return D().GetState(); }
    std::string GetErrorMessage() { return D().GetErrorMessage(); }
    std::string GetID() { return D().GetID(); }
    std::string GetUniqueID() { return D().GetUniqueID(); }
    // GetCaption, declared again by IDatabase, is the configured object's.
    TNativeRef SearchItems(const std::string& iSearchString, const TNativeRef& iResultPlaylist) {
        return ScriptObjectOf(D().SearchItems(iSearchString, NativeOf<IPlaylist>(iResultPlaylist)));
    }
    TNativeRef CreatePlaylistItem(const std::string& iID) { return ScriptObjectOf(D().CreatePlaylistItem(iID)); }
    void SavePlaylistItem(const TNativeRef& iItem) { D().SavePlaylistItem(NativeOf<IPlaylistItem>(iItem)); }
    TNativeRef GetPlaylist(TDateTime iSlot, int iCategory) { return ScriptObjectOf(D().GetPlaylist(iSlot, iCategory)); }
    TNativeRef GetCurrentPlaylist(int iCategory) { return ScriptObjectOf(D().GetCurrentPlaylist(iCategory)); }
    TNativeRef GetNextPlaylist(int iCategory) { return ScriptObjectOf(D().GetNextPlaylist(iCategory)); }
    TNativeRef GetPlaylistByID(const std::string& iID) { return ScriptObjectOf(D().GetPlaylistByID(iID)); }
    void ExecuteSQL(const std::string& iSQL) { D().ExecuteSQL(iSQL); }
    TDatabaseCapabilities GetCapabilities() { return D().GetCapabilities(); }
    void FillDatabaseTree(const TNativeRef& iTree, uint32_t iParent, const TScriptDatabaseNodeData& iParentData);
    std::string GetCustomCaption() { return D().GetCustomCaption(); }
    TNativeRef ReverseLookup(const std::string& iFilename) { return ScriptObjectOf(D().ReverseLookup(iFilename)); }
    TNativeRef GetPlaylistCategories() { return ScriptObjectOf(D().GetPlaylistCategories()); }
    void SetCustomCaption(const std::string& iValue) { D().SetCustomCaption(iValue); }
    using T = TScriptDatabaseObject;
    using IDatabaseSlots = binding::Slots<
        &T::SetActiveSync, &T::GetState, &T::GetErrorMessage, &T::GetID, &T::GetUniqueID, &T::GetCaption,
        &T::SearchItems, &T::CreatePlaylistItem, &T::SavePlaylistItem, &T::GetPlaylist, &T::GetCurrentPlaylist,
        &T::GetNextPlaylist, &T::GetPlaylistByID, &T::ExecuteSQL, &T::GetCapabilities, &T::FillDatabaseTree,
        &T::GetCustomCaption, &T::ReverseLookup, &T::GetPlaylistCategories, &T::SetCustomCaption>;

private:
    IDatabase& D() const { return As<IDatabase>(); }
};

class TScriptPersistentListItem : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void Assign(const TNativeRef& iItem) {
        As<IPersistentListItem>().Assign(NativeOf<IPersistentListItem>(iItem));
    }
    TNativeRef Clone() { return ScriptObjectOf(As<IPersistentListItem>().Clone()); }
    void LoadFromXML(const TNativeRef& iXML);
    TNativeRef SaveAsXML(const TNativeRef& iDocument);
    std::string GetXMLUTF8(TOutputFormat iOutputFormat) {
        return As<IPersistentListItem>().GetXMLUTF8(iOutputFormat);
    }
    std::u16string GetXMLUTF16(TOutputFormat iOutputFormat) {
        return As<IPersistentListItem>().GetXMLUTF16(iOutputFormat);
    }
    std::string GetHash() { return As<IPersistentListItem>().GetHash(); }
    using IPersistentListItemSlots =
        binding::Slots<&TScriptPersistentListItem::Assign, &TScriptPersistentListItem::Clone,
                       &TScriptPersistentListItem::LoadFromXML, &TScriptPersistentListItem::SaveAsXML,
                       &TScriptPersistentListItem::GetXMLUTF8, &TScriptPersistentListItem::GetXMLUTF16,
                       &TScriptPersistentListItem::GetHash>;
};

class TScriptPersistentListItemMetadata : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void ReleaseOwner() { As<IPersistentListItemMetadata>().ReleaseOwner(); }
    using IPersistentListItemMetadataSlots = binding::Slots<&TScriptPersistentListItemMetadata::ReleaseOwner>;
};

class TScriptBaseList : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef CreateEmpty() { return ScriptObjectOf(As<IBaseList>().CreateEmpty()); }
    int GetCount() { return As<IBaseList>().GetCount(); }
    int Add(const TNativeRef& iItem) { return As<IBaseList>().Add(NativeOf<IInterface>(iItem)); }
    int AddWithMetadata(const TNativeRef& iItem, const TNativeRef& iMetadata) {
        return As<IBaseList>().AddWithMetadata(NativeOf<IInterface>(iItem), NativeOf<IInterface>(iMetadata));
    }
    void Insert(int iIndex, const TNativeRef& iItem) {
        As<IBaseList>().Insert(iIndex, NativeOf<IInterface>(iItem));
    }
    void InsertWithMetadata(int iIndex, const TNativeRef& iItem, const TNativeRef& iMetadata) {
        As<IBaseList>().InsertWithMetadata(iIndex, NativeOf<IInterface>(iItem),
                                           NativeOf<IInterface>(iMetadata));
    }
    void Move(int iOldIndex, int iNewIndex) { As<IBaseList>().Move(iOldIndex, iNewIndex); }
    bool Delete(int iIndex) { return As<IBaseList>().Delete(iIndex); }
    void Remove(const TNativeRef& iItem) { As<IBaseList>().Remove(NativeOf<IInterface>(iItem)); }
    void Clear() { As<IBaseList>().Clear(); }
    void Assign(const TNativeRef& iValue) { As<IBaseList>().Assign(NativeOf<IBaseList>(iValue)); }
    void Append(const TNativeRef& iValue, bool iWithMetadata) {
        As<IBaseList>().Append(NativeOf<IBaseList>(iValue), iWithMetadata);
    }
    void InsertList(int iIndex, const TNativeRef& iValue, bool iWithMetadata) {
        As<IBaseList>().InsertList(iIndex, NativeOf<IBaseList>(iValue), iWithMetadata);
    }
    void Sync(const TNativeRef& iValue, bool iWithMetadata) {
        As<IBaseList>().Sync(NativeOf<IBaseList>(iValue), iWithMetadata);
    }
    int IndexOf(const TNativeRef& iItem) { return As<IBaseList>().IndexOf(NativeOf<IInterface>(iItem)); }
    TNativeRef GetListItem(int iIndex) { return ScriptObjectOf(As<IBaseList>().GetListItem(iIndex)); }
    TNativeRef GetListItemMetadata(int iIndex) {
        return ScriptObjectOf(As<IBaseList>().GetListItemMetadata(iIndex));
    }
    TNativeRef FindItemByGUID(TGUID iGUID, int iIndex) {
        return ScriptObjectOf(As<IBaseList>().FindItemByGUID(iGUID, iIndex));
    }
    using IBaseListSlots =
        binding::Slots<&TScriptBaseList::CreateEmpty, &TScriptBaseList::GetCount, &TScriptBaseList::Add,
                       &TScriptBaseList::AddWithMetadata, &TScriptBaseList::Insert,
                       &TScriptBaseList::InsertWithMetadata, &TScriptBaseList::Move, &TScriptBaseList::Delete,
                       &TScriptBaseList::Remove, &TScriptBaseList::Clear, &TScriptBaseList::Assign,
                       &TScriptBaseList::Append, &TScriptBaseList::InsertList, &TScriptBaseList::Sync,
                       &TScriptBaseList::IndexOf, &TScriptBaseList::GetListItem,
                       &TScriptBaseList::GetListItemMetadata, &TScriptBaseList::FindItemByGUID>;
};

class TScriptObservableList : public TScriptBaseList {
public:
    using TScriptBaseList::TScriptBaseList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int IndexOfID(int64_t iID) { return As<IObservableList>().IndexOfID(iID); }
    TNativeRef FindByID(int64_t iID) { return ScriptObjectOf(As<IObservableList>().FindByID(iID)); }
    TNativeRef FindByMetadataID(int64_t iID) {
        return ScriptObjectOf(As<IObservableList>().FindByMetadataID(iID));
    }
    using IObservableListSlots =
        binding::Slots<&TScriptObservableList::IndexOfID, &TScriptObservableList::FindByID,
                       &TScriptObservableList::FindByMetadataID>;
};

class TScriptFactoryObjectList : public TScriptObservableList {
public:
    using TScriptObservableList::TScriptObservableList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TGUID GetItemGUID() { return As<IFactoryObjectList>().GetItemGUID(); }
    using IFactoryObjectListSlots = binding::Slots<&TScriptFactoryObjectList::GetItemGUID>;
};

class TScriptConfigObjectList : public TScriptFactoryObjectList {
public:
    using TScriptFactoryObjectList::TScriptFactoryObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool GetActive() { return As<IConfigObjectList>().GetActive(); }
    void SetActive(bool iValue) { As<IConfigObjectList>().SetActive(iValue); }
    void LoadConfig(const std::string& iCategory, const std::string& iSectionPattern) {
        As<IConfigObjectList>().LoadConfig(iCategory, iSectionPattern);
    }
    void SaveConfig(const std::string& iCategory, const std::string& iSectionPattern) {
        As<IConfigObjectList>().SaveConfig(iCategory, iSectionPattern);
    }
    using IConfigObjectListSlots =
        binding::Slots<&TScriptConfigObjectList::GetActive, &TScriptConfigObjectList::SetActive,
                       &TScriptConfigObjectList::LoadConfig, &TScriptConfigObjectList::SaveConfig>;
};

class TScriptPersistentList : public TScriptFactoryObjectList {
public:
    using TScriptFactoryObjectList::TScriptFactoryObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetPersistentListItem(int iIndex) {
        return ScriptObjectOf(As<IPersistentList>().GetPersistentListItem(iIndex));
    }
    TNativeRef GetPersistentListItemMetadata(int iIndex) {
        return ScriptObjectOf(As<IPersistentList>().GetPersistentListItemMetadata(iIndex));
    }
    void Copy(const TNativeRef& iValue, bool iWithMetadata) {
        As<IPersistentList>().Copy(NativeOf<IPersistentList>(iValue), iWithMetadata);
    }
    TNativeRef Clone(bool iWithMetadata) {
        return ScriptObjectOf(As<IPersistentList>().Clone(iWithMetadata));
    }
    void LoadFromXML(const TNativeRef& iXML);
    TNativeRef SaveAsXML(const TNativeRef& iDocument, bool iWithMetadata);
    TNativeRef SaveAsXMLRenamed(const TNativeRef& iDocument, const std::string& iNodeName,
                                bool iWithMetadata);
    void LoadFromFile(const std::string& iFilename) { As<IPersistentList>().LoadFromFile(iFilename); }
    void SaveToFile(const std::string& iFilename) { As<IPersistentList>().SaveToFile(iFilename); }
    std::string GetXMLUTF8(TOutputFormat iOutputFormat, bool iWithMetadata) {
        return As<IPersistentList>().GetXMLUTF8(iOutputFormat, iWithMetadata);
    }
    std::u16string GetXMLUTF16(TOutputFormat iOutputFormat, bool iWithMetadata) {
        return As<IPersistentList>().GetXMLUTF16(iOutputFormat, iWithMetadata);
    }
    std::string GetXMLNodeName() { return As<IPersistentList>().GetXMLNodeName(); }
    TGUID GetGUID() { return As<IPersistentList>().GetGUID(); }
    std::string GetClipboardFormatName() { return As<IPersistentList>().GetClipboardFormatName(); }
    using IPersistentListSlots =
        binding::Slots<&TScriptPersistentList::GetPersistentListItem,
                       &TScriptPersistentList::GetPersistentListItemMetadata, &TScriptPersistentList::Copy,
                       &TScriptPersistentList::Clone, &TScriptPersistentList::LoadFromXML,
                       &TScriptPersistentList::SaveAsXML, &TScriptPersistentList::SaveAsXMLRenamed,
                       &TScriptPersistentList::LoadFromFile, &TScriptPersistentList::SaveToFile,
                       &TScriptPersistentList::GetXMLUTF8, &TScriptPersistentList::GetXMLUTF16,
                       &TScriptPersistentList::GetXMLNodeName, &TScriptPersistentList::GetGUID,
                       &TScriptPersistentList::GetClipboardFormatName>;
};

class TScriptStrings : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetCount() { return As<IStrings>().GetCount(); }
    std::string GetItem(int iIndex) { return As<IStrings>().GetItem(iIndex); }
    void SetItem(int iIndex, const std::string& iValue) { As<IStrings>().SetItem(iIndex, iValue); }
    void Delete(int iIndex) { As<IStrings>().Delete(iIndex); }
    void Clear() { As<IStrings>().Clear(); }
    void Assign(const TNativeRef& iValue);
    void Add(const std::string& iValue) { As<IStrings>().Add(iValue); }
    void AddObject(const std::string& iValue, uint32_t iData) { As<IStrings>().AddObject(iValue, iData); }
    void AddStrings(const TNativeRef& iValues);
    void Insert(int iIndex, const std::string& iValue) { As<IStrings>().Insert(iIndex, iValue); }
    std::string GetValue(const std::string& iKey) { return As<IStrings>().GetValue(iKey); }
    void SetValue(const std::string& iKey, const std::string& iValue) {
        As<IStrings>().SetValue(iKey, iValue);
    }
    std::string GetValueFromIndex(int iIndex) { return As<IStrings>().GetValueFromIndex(iIndex); }
    std::string GetName(int iIndex) { return As<IStrings>().GetName(iIndex); }
    int IndexOf(const std::string& iValue) { return As<IStrings>().IndexOf(iValue); }
    int IndexOfName(const std::string& iValue) { return As<IStrings>().IndexOfName(iValue); }
    bool GetSorted() { return As<IStrings>().GetSorted(); }
    void SetSorted(bool iValue) { As<IStrings>().SetSorted(iValue); }
    TNativeRef Clone() { return ScriptObjectOf(As<IStrings>().Clone()); }
    std::string GetText() { return As<IStrings>().GetText(); }
    void SetText(const std::string& iValue) { As<IStrings>().SetText(iValue); }
    std::string GetCommaText() { return As<IStrings>().GetCommaText(); }
    void SetCommaText(const std::string& iValue) { As<IStrings>().SetCommaText(iValue); }
    uint32_t GetData(int iIndex) { return As<IStrings>().GetData(iIndex); }
    void LoadFromFile(const std::string& iFilename) { As<IStrings>().LoadFromFile(iFilename); }
    void SaveToFile(const std::string& iFilename) { As<IStrings>().SaveToFile(iFilename); }
    void BeginRead() { As<IStrings>().BeginRead(); }
    void EndRead() { As<IStrings>().EndRead(); }
    bool BeginWrite() { return As<IStrings>().BeginWrite(); }
    void EndWrite() { As<IStrings>().EndWrite(); }
    using IStringsSlots =
        binding::Slots<&TScriptStrings::GetCount, &TScriptStrings::GetItem, &TScriptStrings::SetItem,
                       &TScriptStrings::Delete, &TScriptStrings::Clear, &TScriptStrings::Assign,
                       &TScriptStrings::Add, &TScriptStrings::AddObject, &TScriptStrings::AddStrings,
                       &TScriptStrings::Insert, &TScriptStrings::GetValue, &TScriptStrings::SetValue,
                       &TScriptStrings::GetValueFromIndex, &TScriptStrings::GetName, &TScriptStrings::IndexOf,
                       &TScriptStrings::IndexOfName, &TScriptStrings::GetSorted, &TScriptStrings::SetSorted,
                       &TScriptStrings::Clone, &TScriptStrings::GetText, &TScriptStrings::SetText,
                       &TScriptStrings::GetCommaText, &TScriptStrings::SetCommaText, &TScriptStrings::GetData,
                       &TScriptStrings::LoadFromFile, &TScriptStrings::SaveToFile, &TScriptStrings::BeginRead,
                       &TScriptStrings::EndRead, &TScriptStrings::BeginWrite, &TScriptStrings::EndWrite>;
};

class TScriptConfiguration : public TScriptCoreObject {
public:
    using TStrs = std::vector<std::string>;
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool ConfigExists(const std::string& iCategory) { return C().ConfigExists(iCategory); }
    bool SectionExists(const std::string& iCategory, const std::string& iSection) {
        return C().SectionExists(iCategory, iSection);
    }
    std::string ReadString(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                           const std::string& iDefault) {
        return C().ReadString(iCategory, iSection, iKey, iDefault);
    }
    std::string ReadStringEx(const std::string& iCategory, const TStrs& iSections, const std::string& iKey,
                             const std::string& iDefault) {
        return C().ReadStringEx(iCategory, iSections, iKey, iDefault);
    }
    std::string ReadStringSafe(const std::string& iCategory, const std::string& iSection,
                               const std::string& iKey, const std::string& iDefault) {
        return C().ReadStringSafe(iCategory, iSection, iKey, iDefault);
    }
    void WriteString(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                     const std::string& iValue) {
        C().WriteString(iCategory, iSection, iKey, iValue);
    }
    int ReadInteger(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                    int iDefault) {
        return C().ReadInteger(iCategory, iSection, iKey, iDefault);
    }
    int ReadIntegerEx(const std::string& iCategory, const TStrs& iSections, const std::string& iKey,
                      int iDefault) {
        return C().ReadIntegerEx(iCategory, iSections, iKey, iDefault);
    }
    void WriteInteger(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                      int iValue) {
        C().WriteInteger(iCategory, iSection, iKey, iValue);
    }
    std::string ReadPassword(const std::string& iCategory, const std::string& iSection,
                             const std::string& iKey, const std::string& iDefault) {
        return C().ReadPassword(iCategory, iSection, iKey, iDefault);
    }
    void WritePassword(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                       const std::string& iValue) {
        C().WritePassword(iCategory, iSection, iKey, iValue);
    }
    bool ReadOnOff(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                   bool iDefault) {
        return C().ReadOnOff(iCategory, iSection, iKey, iDefault);
    }
    bool ReadOnOffEx(const std::string& iCategory, const TStrs& iSections, const std::string& iKey,
                     bool iDefault) {
        return C().ReadOnOffEx(iCategory, iSections, iKey, iDefault);
    }
    void WriteOnOff(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                    bool iValue) {
        C().WriteOnOff(iCategory, iSection, iKey, iValue);
    }
    int ReadColor(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                  int iDefault) {
        return C().ReadColor(iCategory, iSection, iKey, iDefault);
    }
    int ReadColorEx(const std::string& iCategory, const TStrs& iSections, const std::string& iKey,
                    int iDefault) {
        return C().ReadColorEx(iCategory, iSections, iKey, iDefault);
    }
    void WriteColor(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                    int iValue) {
        C().WriteColor(iCategory, iSection, iKey, iValue);
    }
    void ReadFont(const std::string& iCategory, const std::string& iSection, const std::string& iFontID,
                  const TNativeRef& iFont);
    void ReadFontEx(const std::string& iCategory, const TStrs& iSections, const std::string& iFontID,
                    const TNativeRef& iFont);
    void WriteFont(const std::string& iCategory, const std::string& iSection, const std::string& iFontID,
                   const TNativeRef& iFont);
    TNativeRef ReadSectionValues(const std::string& iCategory, const std::string& iSection);
    void WriteSectionValues(const std::string& iCategory, const std::string& iSection,
                            const TNativeRef& iValues);
    TNativeRef ReadSectionValuesEx(const std::string& iCategory, const TStrs& iSections);
    TNativeRef GetSections(const std::string& iCategory);
    void EraseSection(const std::string& iCategory, const std::string& iSection) {
        C().EraseSection(iCategory, iSection);
    }
    void EraseCategory(const std::string& iCategory) { C().EraseCategory(iCategory); }
    void DeleteKey(const std::string& iCategory, const std::string& iSection, const std::string& iKey) {
        C().DeleteKey(iCategory, iSection, iKey);
    }
    void Flush() { C().Flush(); }
    using T = TScriptConfiguration;
    using IConfigurationSlots =
        binding::Slots<&T::ConfigExists, &T::SectionExists, &T::ReadString, &T::ReadStringEx,
                       &T::ReadStringSafe, &T::WriteString, &T::ReadInteger, &T::ReadIntegerEx,
                       &T::WriteInteger, &T::ReadPassword, &T::WritePassword, &T::ReadOnOff, &T::ReadOnOffEx,
                       &T::WriteOnOff, &T::ReadColor, &T::ReadColorEx, &T::WriteColor, &T::ReadFont,
                       &T::ReadFontEx, &T::WriteFont, &T::ReadSectionValues, &T::WriteSectionValues,
                       &T::ReadSectionValuesEx, &T::GetSections, &T::EraseSection, &T::EraseCategory,
                       &T::DeleteKey, &T::Flush>;

private:
    IConfiguration& C() const { return As<IConfiguration>(); }
};

class TScriptLogger : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetLogInterfaces() { return ScriptObjectOf(As<ILogger>().GetLogInterfaces()); }
    TNativeRef GetEntries() { return ScriptObjectOf(As<ILogger>().GetEntries()); }
    void LoadConfig() { As<ILogger>().LoadConfig(); }
    void StartLog(const TNativeRef& iItem, uint8_t iRegion, const std::string& iUniqueID) {
        As<ILogger>().StartLog(NativeOf<IPlaylistItem>(iItem), iRegion, iUniqueID);
    }
    void StopLog(const TNativeRef& iItem, uint8_t iRegion, const std::string& iUniqueID, double iDuration) {
        As<ILogger>().StopLog(NativeOf<IPlaylistItem>(iItem), iRegion, iUniqueID, iDuration);
    }
    void SystemLog(TLogCategory iCategory, const std::string& iMessage) {
        As<ILogger>().SystemLog(iCategory, iMessage);
    }
    using ILoggerSlots = binding::Slots<&TScriptLogger::GetLogInterfaces, &TScriptLogger::GetEntries,
                                        &TScriptLogger::LoadConfig, &TScriptLogger::StartLog,
                                        &TScriptLogger::StopLog, &TScriptLogger::SystemLog>;
};

class TScriptModule : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetID() { return As<IModule>().GetID(); }
    std::string GetDescription() { return As<IModule>().GetDescription(); }
    std::string GetAuthor() { return As<IModule>().GetAuthor(); }
    std::string GetVersion() { return As<IModule>().GetVersion(); }
    TNativeRef GetCommandList() { return ScriptObjectOf(As<IModule>().GetCommandList()); }
    void Initialize() { As<IModule>().Initialize(); }
    void Finalize() { As<IModule>().Finalize(); }
    using IModuleSlots =
        binding::Slots<&TScriptModule::GetID, &TScriptModule::GetDescription, &TScriptModule::GetAuthor,
                       &TScriptModule::GetVersion, &TScriptModule::GetCommandList, &TScriptModule::Initialize,
                       &TScriptModule::Finalize>;
};

class TScriptModuleList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void Add(const TNativeRef& iModule);
    int GetCount() { return As<IModuleList>().GetCount(); }
    TNativeRef GetItem(int iIndex);
    using IModuleListSlots =
        binding::Slots<&TScriptModuleList::Add, &TScriptModuleList::GetCount, &TScriptModuleList::GetItem>;
};

class TScriptLogEntry : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    uint32_t GetSerial() { return As<ILogEntry>().GetSerial(); }
    double GetTime() { return As<ILogEntry>().GetTime(); }
    TLogCategory GetCategory() { return As<ILogEntry>().GetCategory(); }
    std::string GetSender() { return As<ILogEntry>().GetSender(); }
    std::string GetMessage() { return As<ILogEntry>().GetMessage(); }
    using ILogEntrySlots =
        binding::Slots<&TScriptLogEntry::GetSerial, &TScriptLogEntry::GetTime, &TScriptLogEntry::GetCategory,
                       &TScriptLogEntry::GetSender, &TScriptLogEntry::GetMessage>;
};

class TScriptLogEntryList : public TScriptBaseList {
public:
    using TScriptBaseList::TScriptBaseList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex);
    int GetEntryCount(TLogCategory iCategory) { return As<ILogEntryList>().GetEntryCount(iCategory); }
    using ILogEntryListSlots =
        binding::Slots<&TScriptLogEntryList::GetItem, &TScriptLogEntryList::GetEntryCount>;
};

class TScriptLogInterface : public TScriptConfigObject {
public:
    using TScriptConfigObject::TScriptConfigObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TPlaylistItemTypes GetIncludeItemTypes() { return As<ILogInterface>().GetIncludeItemTypes(); }
    void SetIncludeItemTypes(TPlaylistItemTypes iValue) { As<ILogInterface>().SetIncludeItemTypes(iValue); }
    std::bitset<256> GetRegions();
    void SetRegions(const std::bitset<256>& iValue);
    void StartLog(const TNativeRef& iItem, uint8_t iRegion, const std::string& iUniqueID) {
        As<ILogInterface>().StartLog(NativeOf<IPlaylistItem>(iItem), iRegion, iUniqueID);
    }
    void StopLog(const TNativeRef& iItem, uint8_t iRegion, const std::string& iUniqueID, double iDuration) {
        As<ILogInterface>().StopLog(NativeOf<IPlaylistItem>(iItem), iRegion, iUniqueID, iDuration);
    }
    using ILogInterfaceSlots =
        binding::Slots<&TScriptLogInterface::GetIncludeItemTypes, &TScriptLogInterface::SetIncludeItemTypes,
                       &TScriptLogInterface::GetRegions, &TScriptLogInterface::SetRegions,
                       &TScriptLogInterface::StartLog, &TScriptLogInterface::StopLog>;
};

class TScriptLogInterfaceList : public TScriptConfigObjectList {
public:
    using TScriptConfigObjectList::TScriptConfigObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex);
    void StartLog(const TNativeRef& iItem, uint8_t iRegion, const std::string& iUniqueID) {
        As<ILogInterfaceList>().StartLog(NativeOf<IPlaylistItem>(iItem), iRegion, iUniqueID);
    }
    void StopLog(const TNativeRef& iItem, uint8_t iRegion, const std::string& iUniqueID, double iDuration) {
        As<ILogInterfaceList>().StopLog(NativeOf<IPlaylistItem>(iItem), iRegion, iUniqueID, iDuration);
    }
    using ILogInterfaceListSlots =
        binding::Slots<&TScriptLogInterfaceList::GetItem, &TScriptLogInterfaceList::StartLog,
                       &TScriptLogInterfaceList::StopLog>;
};

// A list of references a native method returned (IInterfaceList).
class TScriptInterfaceList final : public TNativeObject {
public:
    explicit TScriptInterfaceList(std::vector<TRef<IInterface>> iObjects) : fObjects(std::move(iObjects)) {}
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetCount() { return int(fObjects.size()); }
    TNativeRef Get(int iIndex);
    using IInterfaceListSlots = binding::Slots<&TScriptInterfaceList::GetCount, &TScriptInterfaceList::Get>;

private:
    std::vector<TRef<IInterface>> fObjects;
};

class TScriptClientList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetCount() { return As<IClientList>().GetCount(); }
    void Add(const TNativeRef& iObject) { As<IClientList>().Add(NativeOf<IInterface>(iObject).Get()); }
    void AddStrong(const TNativeRef& iObject) { As<IClientList>().AddStrong(NativeOf<IInterface>(iObject)); }
    void Insert(int iIndex, const TNativeRef& iObject) {
        As<IClientList>().Insert(iIndex, NativeOf<IInterface>(iObject).Get());
    }
    void Remove(const TNativeRef& iObject) { As<IClientList>().Remove(NativeOf<IInterface>(iObject).Get()); }
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(As<IClientList>().GetItem(iIndex)); }
    TNativeRef Clone() { return ScriptObjectOf(As<IClientList>().Clone()); }
    TNativeRef CloneStrong() { return InterfaceListOf(As<IClientList>().CloneStrong()); }
    using IClientListSlots =
        binding::Slots<&TScriptClientList::GetCount, &TScriptClientList::Add, &TScriptClientList::AddStrong,
                       &TScriptClientList::Insert, &TScriptClientList::Remove, &TScriptClientList::GetItem,
                       &TScriptClientList::Clone, &TScriptClientList::CloneStrong>;
};

class TScriptEngineInfo : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetPlaybackControlCount() { return As<IEngineInfo>().GetPlaybackControlCount(); }
    int GetPlayerCount(int iPlaybackControl) { return As<IEngineInfo>().GetPlayerCount(iPlaybackControl); }
    int GetCartPlayerCount() { return As<IEngineInfo>().GetCartPlayerCount(); }
    void SetCartPlayerCount(int iValue) { As<IEngineInfo>().SetCartPlayerCount(iValue); }
    using IEngineInfoSlots =
        binding::Slots<&TScriptEngineInfo::GetPlaybackControlCount, &TScriptEngineInfo::GetPlayerCount,
                       &TScriptEngineInfo::GetCartPlayerCount, &TScriptEngineInfo::SetCartPlayerCount>;
};

class TScriptAction : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetCaption() { return As<IAction>().GetCaption(); }
    void Execute(int iPlaylist, int iTimeOffset) { As<IAction>().Execute(iPlaylist, iTimeOffset); }
    std::string GetTitle() { return As<IAction>().GetTitle(); }
    void SetTitle(const std::string& iValue) { As<IAction>().SetTitle(iValue); }
    int32_t GetTimeOffset() { return As<IAction>().GetTimeOffset(); }
    void SetTimeOffset(int32_t iValue) { As<IAction>().SetTimeOffset(iValue); }
    bool GetUseVariables() { return As<IAction>().GetUseVariables(); }
    void SetUseVariables(bool iValue) { As<IAction>().SetUseVariables(iValue); }
    int32_t GetPlaylist() { return As<IAction>().GetPlaylist(); }
    void SetPlaylist(int32_t iValue) { As<IAction>().SetPlaylist(iValue); }
    TNativeRef CloneAsAction() { return ScriptObjectOf(As<IAction>().CloneAsAction()); }
    using IActionSlots =
        binding::Slots<&TScriptAction::GetCaption, &TScriptAction::Execute, &TScriptAction::GetTitle,
                       &TScriptAction::SetTitle, &TScriptAction::GetTimeOffset, &TScriptAction::SetTimeOffset,
                       &TScriptAction::GetUseVariables, &TScriptAction::SetUseVariables,
                       &TScriptAction::GetPlaylist, &TScriptAction::SetPlaylist,
                       &TScriptAction::CloneAsAction>;
};

class TScriptActionList : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(As<IActionList>().GetItem(iIndex)); }
    void Execute(int iPlaylist, int iTimeOffset) { As<IActionList>().Execute(iPlaylist, iTimeOffset); }
    void ExecuteAsync(int iDefaultPlaylist, int iTimeOffset) {
        As<IActionList>().ExecuteAsync(iDefaultPlaylist, iTimeOffset);
    }
    using IActionListSlots = binding::Slots<&TScriptActionList::GetItem, &TScriptActionList::Execute,
                                            &TScriptActionList::ExecuteAsync>;
};

class TScriptEmergencyAction : public TScriptAction {
public:
    using TScriptAction::TScriptAction;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using IEmergencyActionSlots = binding::Slots<>;
};

class TScriptEventListItem : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int32_t GetYear() { return As<IEventListItem>().GetYear(); }
    void SetYear(int32_t iValue) { As<IEventListItem>().SetYear(iValue); }
    TSetOfByte GetMonth() { return As<IEventListItem>().GetMonth(); }
    void SetMonth(TSetOfByte iValue) { As<IEventListItem>().SetMonth(iValue); }
    TSetOfByte GetDay() { return As<IEventListItem>().GetDay(); }
    void SetDay(TSetOfByte iValue) { As<IEventListItem>().SetDay(iValue); }
    TSetOfByte GetWeekday() { return As<IEventListItem>().GetWeekday(); }
    void SetWeekday(TSetOfByte iValue) { As<IEventListItem>().SetWeekday(iValue); }
    TSetOfByte GetHour() { return As<IEventListItem>().GetHour(); }
    void SetHour(TSetOfByte iValue) { As<IEventListItem>().SetHour(iValue); }
    TSetOfByte GetMinute() { return As<IEventListItem>().GetMinute(); }
    void SetMinute(TSetOfByte iValue) { As<IEventListItem>().SetMinute(iValue); }
    TSetOfByte GetSecond() { return As<IEventListItem>().GetSecond(); }
    void SetSecond(TSetOfByte iValue) { As<IEventListItem>().SetSecond(iValue); }
    bool GetExpires() { return As<IEventListItem>().GetExpires(); }
    void SetExpires(bool iValue) { As<IEventListItem>().SetExpires(iValue); }
    TDateTime GetExpiration() { return As<IEventListItem>().GetExpiration(); }
    void SetExpiration(TDateTime iValue) { As<IEventListItem>().SetExpiration(iValue); }
    TDateTime GetLastExecution() { return As<IEventListItem>().GetLastExecution(); }
    void SetLastExecution(TDateTime iValue) { As<IEventListItem>().SetLastExecution(iValue); }
    TNativeRef GetActionList() { return ScriptObjectOf(As<IEventListItem>().GetActionList()); }
    std::string GetDescription() { return As<IEventListItem>().GetDescription(); }
    void SetDescription(const std::string& iValue) { As<IEventListItem>().SetDescription(iValue); }
    TDateTime GetNextExecution() { return As<IEventListItem>().GetNextExecution(); }
    bool GetRunInAutomation() { return As<IEventListItem>().GetRunInAutomation(); }
    void SetRunInAutomation(bool iValue) { As<IEventListItem>().SetRunInAutomation(iValue); }
    bool GetRunInAssist() { return As<IEventListItem>().GetRunInAssist(); }
    void SetRunInAssist(bool iValue) { As<IEventListItem>().SetRunInAssist(iValue); }
    using IEventListItemSlots = binding::Slots<
        &TScriptEventListItem::GetYear, &TScriptEventListItem::SetYear, &TScriptEventListItem::GetMonth,
        &TScriptEventListItem::SetMonth, &TScriptEventListItem::GetDay, &TScriptEventListItem::SetDay,
        &TScriptEventListItem::GetWeekday, &TScriptEventListItem::SetWeekday, &TScriptEventListItem::GetHour,
        &TScriptEventListItem::SetHour, &TScriptEventListItem::GetMinute, &TScriptEventListItem::SetMinute,
        &TScriptEventListItem::GetSecond, &TScriptEventListItem::SetSecond, &TScriptEventListItem::GetExpires,
        &TScriptEventListItem::SetExpires, &TScriptEventListItem::GetExpiration,
        &TScriptEventListItem::SetExpiration, &TScriptEventListItem::GetLastExecution,
        &TScriptEventListItem::SetLastExecution, &TScriptEventListItem::GetActionList,
        &TScriptEventListItem::GetDescription, &TScriptEventListItem::SetDescription,
        &TScriptEventListItem::GetNextExecution, &TScriptEventListItem::GetRunInAutomation,
        &TScriptEventListItem::SetRunInAutomation, &TScriptEventListItem::GetRunInAssist,
        &TScriptEventListItem::SetRunInAssist>;
};

class TScriptEventList : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(As<IEventList>().GetItem(iIndex)); }
    TDateTime GetNextExecution() { return As<IEventList>().GetNextExecution(); }
    TNativeRef GetNextItem() { return ScriptObjectOf(As<IEventList>().GetNextItem()); }
    TNativeRef GetNextItemAssist() { return ScriptObjectOf(As<IEventList>().GetNextItemAssist()); }
    TNativeRef GetNextItemAutomation() { return ScriptObjectOf(As<IEventList>().GetNextItemAutomation()); }
    bool GetEnabled() { return As<IEventList>().GetEnabled(); }
    void SetEnabled(bool iValue) { As<IEventList>().SetEnabled(iValue); }
    using IEventListSlots =
        binding::Slots<&TScriptEventList::GetItem, &TScriptEventList::GetNextExecution,
                       &TScriptEventList::GetNextItem, &TScriptEventList::GetNextItemAssist,
                       &TScriptEventList::GetNextItemAutomation, &TScriptEventList::GetEnabled,
                       &TScriptEventList::SetEnabled>;
};

class TScriptAudioDevice : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetID() { return As<IAudioDevice>().GetID(); }
    std::string GetDisplayName() { return As<IAudioDevice>().GetDisplayName(); }
    TAudioDeviceCapabilities GetCapabilities() { return As<IAudioDevice>().GetCapabilities(); }
    TNativeRef BuildFileSource(const TNativeRef& iItem, const std::string& iFilename) {
        return ScriptObjectOf(As<IAudioDevice>().BuildFileSource(NativeOf<IPlaylistItem>(iItem), iFilename));
    }
    TNativeRef BuildNetworkFileSource(const TNativeRef& iItem, const std::string& iURL) {
        return ScriptObjectOf(
            As<IAudioDevice>().BuildNetworkFileSource(NativeOf<IPlaylistItem>(iItem), iURL));
    }
    TNativeRef BuildURLSource(const TNativeRef& iItem, const std::string& iURL) {
        return ScriptObjectOf(As<IAudioDevice>().BuildURLSource(NativeOf<IPlaylistItem>(iItem), iURL));
    }
    TNativeRef BuildStreamSource(const TNativeRef& iItem, const TNativeRef& iStream) {
        return ScriptObjectOf(As<IAudioDevice>().BuildStreamSource(NativeOf<IPlaylistItem>(iItem),
                                                                   NativeOf<IKorvandiStream>(iStream)));
    }
    TNativeRef BuildMultiSource(const TNativeRef& iItem, const TNativeRef& iItems,
                                const std::bitset<256>& iRegions, bool iFailsafe) {
        return ScriptObjectOf(As<IAudioDevice>().BuildMultiSource(NativeOf<IPlaylistItem>(iItem),
                                                                  NativeOf<IMultiPlaylist>(iItems),
                                                                  RegionsOf(iRegions), iFailsafe));
    }
    TNativeRef BuildMultiRegionSource(const TNativeRef& iItem, const TNativeRef& iItems, bool iFailsafe) {
        return ScriptObjectOf(As<IAudioDevice>().BuildMultiRegionSource(
            NativeOf<IPlaylistItem>(iItem), NativeOf<IMultiPlaylist>(iItems), iFailsafe));
    }
    using IAudioDeviceSlots =
        binding::Slots<&TScriptAudioDevice::GetID, &TScriptAudioDevice::GetDisplayName,
                       &TScriptAudioDevice::GetCapabilities, &TScriptAudioDevice::BuildFileSource,
                       &TScriptAudioDevice::BuildNetworkFileSource, &TScriptAudioDevice::BuildURLSource,
                       &TScriptAudioDevice::BuildStreamSource, &TScriptAudioDevice::BuildMultiSource,
                       &TScriptAudioDevice::BuildMultiRegionSource>;
};

class TScriptAudioDeviceConfig : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex, uint8_t iRegion,
                         bool iPFL) {
        return ScriptObjectOf(
            As<IAudioDeviceConfig>().GetDevice(iPlayerType, iParentIndex, iIndex, iRegion, iPFL));
    }
    void SetDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex, uint8_t iRegion, bool iPFL,
                   const TNativeRef& iDevice) {
        As<IAudioDeviceConfig>().SetDevice(iPlayerType, iParentIndex, iIndex, iRegion, iPFL,
                                           NativeOf<IAudioDevice>(iDevice));
    }
    TNativeRef BuildDevice(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex, uint8_t iRegion,
                           bool iPFL) {
        return ScriptObjectOf(
            As<IAudioDeviceConfig>().BuildDevice(iPlayerType, iParentIndex, iIndex, iRegion, iPFL));
    }
    TNativeRef BuildRegionDevices(TPlayerType iPlayerType, int32_t iParentIndex, int32_t iIndex, bool iPFL) {
        return ScriptObjectOf(
            As<IAudioDeviceConfig>().BuildRegionDevices(iPlayerType, iParentIndex, iIndex, iPFL));
    }
    void LoadConfig() { As<IAudioDeviceConfig>().LoadConfig(); }
    void SaveConfig() { As<IAudioDeviceConfig>().SaveConfig(); }
    using IAudioDeviceConfigSlots =
        binding::Slots<&TScriptAudioDeviceConfig::GetDevice, &TScriptAudioDeviceConfig::SetDevice,
                       &TScriptAudioDeviceConfig::BuildDevice, &TScriptAudioDeviceConfig::BuildRegionDevices,
                       &TScriptAudioDeviceConfig::LoadConfig, &TScriptAudioDeviceConfig::SaveConfig>;
};

class TScriptFileManager : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool GetEnabled() { return As<IFileManager>().GetEnabled(); }
    void SetEnabled(bool iValue) { As<IFileManager>().SetEnabled(iValue); }
    TFileManagementOptions GetOptions() { return As<IFileManager>().GetOptions(); }
    void SetOptions(TFileManagementOptions iValue) { As<IFileManager>().SetOptions(iValue); }
    int32_t GetMemoryFileLimit() { return As<IFileManager>().GetMemoryFileLimit(); }
    void SetMemoryFileLimit(int32_t iValue) { As<IFileManager>().SetMemoryFileLimit(iValue); }
    TNativeRef AutoCreateFileStream(const std::string& iURL) {
        return ScriptObjectOf(As<IFileManager>().AutoCreateFileStream(iURL));
    }
    TNativeRef CreateFileStream(const std::string& iFilename) {
        return ScriptObjectOf(As<IFileManager>().CreateFileStream(iFilename));
    }
    TNativeRef CreateURLStream(const std::string& iURL) {
        return ScriptObjectOf(As<IFileManager>().CreateURLStream(iURL));
    }
    using IFileManagerSlots =
        binding::Slots<&TScriptFileManager::GetEnabled, &TScriptFileManager::SetEnabled,
                       &TScriptFileManager::GetOptions, &TScriptFileManager::SetOptions,
                       &TScriptFileManager::GetMemoryFileLimit, &TScriptFileManager::SetMemoryFileLimit,
                       &TScriptFileManager::AutoCreateFileStream, &TScriptFileManager::CreateFileStream,
                       &TScriptFileManager::CreateURLStream>;
};

class TScriptSerialPortManager : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetPortList() { return ScriptObjectOf(As<ISerialPortManager>().GetPortList()); }
    TNativeRef GetPort(const std::string& iName) {
        return ScriptObjectOf(As<ISerialPortManager>().GetPort(iName));
    }
    using ISerialPortManagerSlots =
        binding::Slots<&TScriptSerialPortManager::GetPortList, &TScriptSerialPortManager::GetPort>;
};

class TScriptComPort : public TScriptObservable {
public:
    using TScriptObservable::TScriptObservable;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void SetParameters(int32_t iBaudRate, uint8_t iByteSize, char iParity, float iStopBits) {
        As<IComPort>().SetParameters(iBaudRate, iByteSize, iParity, iStopBits);
    }
    void SetRxBuffer(int32_t iSize) { As<IComPort>().SetRxBuffer(iSize); }
    void SetTxBuffer(int32_t iSize) { As<IComPort>().SetTxBuffer(iSize); }
    void Open() { As<IComPort>().Open(); }
    void Close() { As<IComPort>().Close(); }
    void SendStr(const std::string& iTx) { As<IComPort>().SendStr(iTx); }
    int32_t GetPort() { return As<IComPort>().GetPort(); }
    void SetDTR(bool iValue) { As<IComPort>().SetDTR(iValue); }
    using IComPortSlots =
        binding::Slots<&TScriptComPort::SetParameters, &TScriptComPort::SetRxBuffer,
                       &TScriptComPort::SetTxBuffer, &TScriptComPort::Open, &TScriptComPort::Close,
                       &TScriptComPort::SendStr, &TScriptComPort::GetPort, &TScriptComPort::SetDTR>;
};

class TScriptAutoCueEngine : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void PerformAutoCue(const TNativeRef& iItem) {
        As<IAutoCueEngine>().PerformAutoCue(NativeOf<IFilePlaylistItem>(iItem));
    }
    void PerformAutoCueSelective(const TNativeRef& iItem, TCuePositionTypes iTypes) {
        As<IAutoCueEngine>().PerformAutoCueSelective(NativeOf<IFilePlaylistItem>(iItem), iTypes);
    }
    using IAutoCueEngineSlots =
        binding::Slots<&TScriptAutoCueEngine::PerformAutoCue, &TScriptAutoCueEngine::PerformAutoCueSelective>;
};

class TScriptRunnable : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void Run() { As<IRunnable>().Run(); }
    using IRunnableSlots = binding::Slots<&TScriptRunnable::Run>;
};

class TScriptDebugObject : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetObjectInfo() { return As<IDebugObject>().GetObjectInfo(); }
    using IDebugObjectSlots = binding::Slots<&TScriptDebugObject::GetObjectInfo>;
};

class TScriptAudioDeviceList : public TScriptBaseList {
public:
    using TScriptBaseList::TScriptBaseList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(As<IAudioDeviceList>().GetItem(iIndex)); }
    using IAudioDeviceListSlots = binding::Slots<&TScriptAudioDeviceList::GetItem>;
};

class TScriptDatabaseList : public TScriptConfigObjectList {
public:
    using TScriptConfigObjectList::TScriptConfigObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(As<IDatabaseList>().GetItem(iIndex)); }
    void ConnectAllSync() { As<IDatabaseList>().ConnectAllSync(); }
    TNativeRef FindByUniqueID(const std::string& iUniqueID) {
        return ScriptObjectOf(As<IDatabaseList>().FindByUniqueID(iUniqueID));
    }
    using IDatabaseListSlots = binding::Slots<&TScriptDatabaseList::GetItem, &TScriptDatabaseList::ConnectAllSync,
                                              &TScriptDatabaseList::FindByUniqueID>;
};

// A remote of any kind (the remote library adds the adapters of its kinds).
class TScriptRemote : public TScriptConfigObject {
public:
    using TScriptConfigObject::TScriptConfigObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using IRemoteSlots = binding::Slots<>;
};

class TScriptRemoteController : public TScriptConfigObjectList {
public:
    using TScriptConfigObjectList::TScriptConfigObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(C().GetItem(iIndex)); }
    void BeginPFL() { C().BeginPFL(); }
    void EndPFL() { C().EndPFL(); }
    int GetPFLCount() { return C().GetPFLCount(); }
    void ExecuteCommand(const std::string& iCommand) { C().ExecuteCommand(iCommand); }
    using T = TScriptRemoteController;
    using IRemoteControllerSlots =
        binding::Slots<&T::GetItem, &T::BeginPFL, &T::EndPFL, &T::GetPFLCount, &T::ExecuteCommand>;

private:
    IRemoteController& C() const { return As<IRemoteController>(); }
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
    void SetCatchAll(uint32_t iHandle, bool iValue) { D().SetCatchAll(iHandle, iValue); }
    using T = TScriptMessageDispatcher;
    using IMessageDispatcherSlots = binding::Slots<&T::CreateQueue, &T::DeleteQueue, &T::PostMessage,
                                                   &T::PostMessageDelayed, &T::BroadcastMessage, &T::SetCatchAll>;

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
    std::string GetProductName() { return I().GetProductName(); }
    void GetProductVersion(int32_t& oMajor, int32_t& oMinor, int32_t& oRelease, int32_t& oBuild, std::string& ioBetaName) {
        I().GetProductVersion(oMajor, oMinor, oRelease, oBuild, ioBetaName);
    }
    std::string GetName() { return I().GetName(); }
    void SetName(const std::string& iValue) { I().SetName(iValue); }
    std::string GetDescription() { return I().GetDescription(); }
    void SetDescription(const std::string& iValue) { I().SetDescription(iValue); }
    std::string GetRootFolder() { return I().GetRootFolder(); }
    TNativeRef GetConfig() { return ScriptObjectOf(I().GetConfig()); }
    TNativeRef GetFactory() { return ScriptObjectOf(TRef<IFactory>(I().GetFactory())); }
    std::string GetKMDFolder() { return I().GetKMDFolder(); }
    TGlobalOptions GetOptions() { return I().GetOptions(); }
    void SetOptions(TGlobalOptions iValue) { I().SetOptions(iValue); }
    TNativeRef GetRepositoryItem(TRepositoryItem iItem) { return ScriptObjectOf(I().GetRepositoryItem(iItem)); }
    TNativeRef GetSupportedFileExtensions() { return ScriptObjectOf(I().GetSupportedFileExtensions()); }
    TNativeRef GetSerialPortManager() { return ScriptObjectOf(I().GetSerialPortManager()); }
    TNativeRef GetClients() { return ScriptObjectOf(I().GetClients()); }
    TNativeRef GetModules() { return ScriptObjectOf(I().GetModules()); }
    TNativeRef GetDisabledModules();
    TNativeRef GetRemoteController() { return ScriptObjectOf(I().GetRemoteController()); }
    TNativeRef GetDatabases() { return ScriptObjectOf(I().GetDatabases()); }
    TNativeRef GetFileManager() { return ScriptObjectOf(I().GetFileManager()); }
    TNativeRef GetRegions() { return ScriptObjectOf(I().GetRegions()); }
    TKorvandiFeatures GetFeatures() { return I().GetFeatures(); }
    TNativeRef GetRecycleBin() { return ScriptObjectOf(I().GetRecycleBin()); }
    std::string GetRuntimeData(const std::string& iKey) { return I().GetRuntimeData(iKey); }
    void SetRuntimeData(const std::string& iKey, const std::string& iValue) { I().SetRuntimeData(iKey, iValue); }
    double GetTimeCorrection() { return I().GetTimeCorrection(); }
    void SetTimeCorrection(double iValue) { I().SetTimeCorrection(iValue); }
    double FakeNow() { return I().FakeNow(); }
    TNativeRef GetEngine() { return ScriptObjectOf(I().GetEngine()); }
    TNativeRef GetEngineInfo() { return ScriptObjectOf(I().GetEngineInfo()); }
    TNativeRef GetCommandList() { return ScriptObjectOf(I().GetCommandList()); }
    TNativeRef GetAudioDevices() { return ScriptObjectOf(I().GetAudioDevices()); }
    TNativeRef GetDeviceConfig() { return ScriptObjectOf(I().GetDeviceConfig()); }
    TNativeRef GetLogger() { return ScriptObjectOf(I().GetLogger()); }
    TNativeRef GetMessageDispatcher() { return ScriptObjectOf(TRef<IMessageDispatcher>(I().GetMessageDispatcher())); }
    bool GetOnAir() { return I().GetOnAir(); }
    void SetOnAir(bool iValue) { I().SetOnAir(iValue); }
    void AddModule(const TNativeRef& iModule);
    void Initialize() { I().Initialize(); }
    void Finalize() { I().Finalize(); }
    void Startup(TRunMode iRunMode) { I().Startup(iRunMode); }
    void Shutdown() { I().Shutdown(); }
    bool GetPlayoutMode() { return I().GetPlayoutMode(); }
    void SetPlayoutMode(bool iValue) { I().SetPlayoutMode(iValue); }
    TTimeValue GetDefaultFadeDuration() { return I().GetDefaultFadeDuration(); }
    void SetDefaultFadeDuration(TTimeValue iValue) { I().SetDefaultFadeDuration(iValue); }
    TTimeValue GetEndMonDuration() { return I().GetEndMonDuration(); }
    void SetEndMonDuration(TTimeValue iValue) { I().SetEndMonDuration(iValue); }
    int IncPFLCount() { return I().IncPFLCount(); }
    int DecPFLCount() { return I().DecPFLCount(); }
    void ExecuteAsync(const TNativeRef& iCode);
    using T = TScriptInstanceData;
    using IInstanceDataSlots = binding::Slots<
        &T::GetProductName, &T::GetProductVersion, &T::GetName, &T::SetName, &T::GetDescription, &T::SetDescription,
        &T::GetRootFolder, &T::GetConfig, &T::GetFactory, &T::GetKMDFolder, &T::GetOptions, &T::SetOptions,
        &T::GetRepositoryItem, &T::GetSupportedFileExtensions, &T::GetSerialPortManager, &T::GetClients,
        &T::GetModules, &T::GetDisabledModules, &T::GetRemoteController, &T::GetDatabases, &T::GetFileManager,
        &T::GetRegions, &T::GetFeatures, &T::GetRecycleBin, &T::GetRuntimeData, &T::SetRuntimeData,
        &T::GetTimeCorrection, &T::SetTimeCorrection, &T::FakeNow, &T::GetEngine, &T::GetEngineInfo,
        &T::GetCommandList, &T::GetAudioDevices, &T::GetDeviceConfig, &T::GetLogger, &T::GetMessageDispatcher,
        &T::GetOnAir, &T::SetOnAir, &T::AddModule, &T::Initialize, &T::Finalize, &T::Startup, &T::Shutdown,
        &T::GetPlayoutMode, &T::SetPlayoutMode, &T::GetDefaultFadeDuration, &T::SetDefaultFadeDuration,
        &T::GetEndMonDuration, &T::SetEndMonDuration, &T::IncPFLCount, &T::DecPFLCount, &T::ExecuteAsync>;
    using IKorvandiInstanceSlots = binding::Slots<>;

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

} // namespace korvandi
