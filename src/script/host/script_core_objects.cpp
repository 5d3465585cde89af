#include "script/host/script_core_objects.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/exception.h"

#include "core/object/instance_data.h"
#include "script/host/script_host.h"
#include "script/host/script_classes.h"
#include "script/host/script_xml.h"
#include "script/script_runtime.h"
#include "script_bindings/KorvandiInterfaces.h"

namespace korvandi {

namespace ki = bindings::KorvandiInterfaces;

void ThrowNotSupported()
{
    ThrowScript(StandardClasses().EIntfCastError, "Interface not supported");
}

namespace {

// Whether the object supports the native interface: a script cast to the
// interface succeeds exactly then.
template <class I>
bool Has(const TRef<IInterface>& iObject)
{
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

// Registered once each at start-up and never removed: readers go without a lock.
constexpr size_t kMaxAdapterMakers = 8;
std::array<std::atomic<TScriptAdapterMaker>, kMaxAdapterMakers> gAdapterMakers{};
std::atomic<size_t> gAdapterMakerCount{0};
std::mutex gAdapterMakerMutex;

} // namespace

void RegisterScriptAdapterMaker(TScriptAdapterMaker iMaker)
{
    std::lock_guard lock(gAdapterMakerMutex);
    const size_t count = gAdapterMakerCount.load(std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i)
        if (gAdapterMakers[i].load(std::memory_order_relaxed) == iMaker)
            return;
    if (count == kMaxAdapterMakers)
        throw Exception("Too many script adapter makers");
    gAdapterMakers[count].store(iMaker, std::memory_order_relaxed);
    gAdapterMakerCount.store(count + 1, std::memory_order_release);
}

TNativeRef ScriptObjectOf(const TRef<IInterface>& iObject)
{
    if (!iObject)
        return {};
    const size_t makers = gAdapterMakerCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < makers; ++i)
        if (TNativeRef adapter = gAdapterMakers[i].load(std::memory_order_relaxed)(iObject))
            return adapter;
    // The most derived adapter first.
    if (Has<IKorvandiInstance>(iObject) || Has<IInstanceData>(iObject))
        return TNativeRef(new TScriptInstanceData(iObject));
    if (Has<IMessageDispatcher>(iObject))
        return TNativeRef(new TScriptMessageDispatcher(iObject));
    if (Has<IRemoteController>(iObject))
        return TNativeRef(new TScriptRemoteController(iObject));
    if (Has<IDatabaseList>(iObject))
        return TNativeRef(new TScriptDatabaseList(iObject));
    if (Has<IAudioDeviceList>(iObject))
        return TNativeRef(new TScriptAudioDeviceList(iObject));
    if (Has<IRemote>(iObject))
        return TNativeRef(new TScriptRemote(iObject));
    if (Has<IAutoCueEngine>(iObject))
        return TNativeRef(new TScriptAutoCueEngine(iObject));
    if (Has<IComPort>(iObject))
        return TNativeRef(new TScriptComPort(iObject));
    if (Has<ISerialPortManager>(iObject))
        return TNativeRef(new TScriptSerialPortManager(iObject));
    if (Has<IFileManager>(iObject))
        return TNativeRef(new TScriptFileManager(iObject));
    if (Has<IAudioDeviceConfig>(iObject))
        return TNativeRef(new TScriptAudioDeviceConfig(iObject));
    if (Has<IAudioDevice>(iObject))
        return TNativeRef(new TScriptAudioDevice(iObject));
    if (Has<IEventList>(iObject))
        return TNativeRef(new TScriptEventList(iObject));
    if (Has<IEventListItem>(iObject))
        return TNativeRef(new TScriptEventListItem(iObject));
    if (Has<IEmergencyAction>(iObject))
        return TNativeRef(new TScriptEmergencyAction(iObject));
    if (Has<IActionList>(iObject))
        return TNativeRef(new TScriptActionList(iObject));
    if (Has<IAction>(iObject))
        return TNativeRef(new TScriptAction(iObject));
    if (Has<IEngineInfo>(iObject))
        return TNativeRef(new TScriptEngineInfo(iObject));
    if (Has<IClientList>(iObject))
        return TNativeRef(new TScriptClientList(iObject));
    if (Has<ILogInterfaceList>(iObject))
        return TNativeRef(new TScriptLogInterfaceList(iObject));
    if (Has<ILogEntryList>(iObject))
        return TNativeRef(new TScriptLogEntryList(iObject));
    if (Has<ILogInterface>(iObject))
        return TNativeRef(new TScriptLogInterface(iObject));
    if (Has<ILogEntry>(iObject))
        return TNativeRef(new TScriptLogEntry(iObject));
    if (Has<IModule>(iObject))
        return TNativeRef(new TScriptModule(iObject));
    if (Has<IModuleList>(iObject))
        return TNativeRef(new TScriptModuleList(iObject));
    if (Has<ILogger>(iObject))
        return TNativeRef(new TScriptLogger(iObject));
    if (Has<IConfiguration>(iObject))
        return TNativeRef(new TScriptConfiguration(iObject));
    if (Has<IPersistentList>(iObject))
        return TNativeRef(new TScriptPersistentList(iObject));
    if (Has<IConfigObjectList>(iObject))
        return TNativeRef(new TScriptConfigObjectList(iObject));
    if (Has<IFactoryObjectList>(iObject))
        return TNativeRef(new TScriptFactoryObjectList(iObject));
    if (Has<IObservableList>(iObject))
        return TNativeRef(new TScriptObservableList(iObject));
    if (Has<IBaseList>(iObject))
        return TNativeRef(new TScriptBaseList(iObject));
    if (Has<IPersistentListItemMetadata>(iObject))
        return TNativeRef(new TScriptPersistentListItemMetadata(iObject));
    if (Has<IPersistentListItem>(iObject))
        return TNativeRef(new TScriptPersistentListItem(iObject));
    if (Has<IFactory>(iObject))
        return TNativeRef(new TScriptFactory(iObject));
    if (Has<IDatabase>(iObject))
        return TNativeRef(new TScriptDatabaseObject(iObject));
    if (Has<IConfigObject>(iObject))
        return TNativeRef(new TScriptConfigObject(iObject));
    if (Has<IUpdateObject>(iObject))
        return TNativeRef(new TScriptUpdateObject(iObject));
    if (Has<IObservable>(iObject))
        return TNativeRef(new TScriptObservable(iObject));
    if (Has<IBaseMessage>(iObject))
        return TNativeRef(new TScriptBaseMessage(iObject));
    if (Has<IFactoryClass>(iObject))
        return TNativeRef(new TScriptFactoryClass(iObject));
    if (Has<IProgressIndicator>(iObject))
        return TNativeRef(new TScriptProgressIndicator(iObject));
    if (Has<IStrings>(iObject))
        return TNativeRef(new TScriptStrings(iObject));
    if (Has<IMutex>(iObject))
        return TNativeRef(new TScriptMutex(iObject));
    // Interfaces that objects of any kind may have besides their own.
    if (Has<IRunnable>(iObject))
        return TNativeRef(new TScriptRunnable(iObject));
    if (Has<IDebugObject>(iObject))
        return TNativeRef(new TScriptDebugObject(iObject));
    return TNativeRef(new TScriptCoreObject(iObject));
}

TVariantRef ScriptVariantOf(const TVariant& iValue)
{
    auto make = [](TVariantObject::TKind iKind) {
        auto* value = new TVariantObject;
        value->Kind = iKind;
        return value;
    };
    TVariantObject* value = nullptr;
    switch (iValue.Kind()) {
    case TVariant::TKind::vkEmpty: return {};
    case TVariant::TKind::vkBoolean:
        value = make(TVariantObject::Boolean);
        value->I = iValue.AsBoolean();
        break;
    case TVariant::TKind::vkInteger:
        value = make(TVariantObject::Integer);
        value->I = iValue.AsInteger();
        break;
    case TVariant::TKind::vkDouble:
    case TVariant::TKind::vkDateTime:
        value = make(TVariantObject::Float);
        value->D = iValue.AsDouble();
        break;
    case TVariant::TKind::vkString:
        value = make(TVariantObject::String);
        value->S = iValue.AsString();
        break;
    default: value = make(TVariantObject::Null); break;
    }
    return TVariantRef(value);
}

TVariant NativeVariantOf(const TVariantRef& iValue)
{
    if (!iValue)
        return {};
    switch (iValue->Kind) {
    case TVariantObject::Null: return TVariant::Null();
    case TVariantObject::Integer: return TVariant(iValue->I);
    case TVariantObject::Float: return TVariant(iValue->D);
    case TVariantObject::String: return TVariant(iValue->S);
    case TVariantObject::Boolean: return TVariant(iValue->I != 0);
    }
    return {};
}

// --- The tables -----------------------------------------------------------------------

const TScriptMethodTable* TScriptBaseMessage::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IBaseMessageGuid ? &ki::IBaseMessageTable<TScriptBaseMessage, IBaseMessage>() : nullptr;
}

TVariantRef TScriptBaseMessage::GetData(int iIndex)
{
    IBaseMessage& message = As<IBaseMessage>();
    if (iIndex < 0 || iIndex >= message.GetDataCount())
        ThrowScript(StandardClasses().ERangeError, "Message data index out of bounds (" + std::to_string(iIndex) + ")");
    return ScriptVariantOf(message.GetData(iIndex));
}

const TScriptMethodTable* TScriptFactoryClass::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IFactoryClassGuid ? &ki::IFactoryClassTable<TScriptFactoryClass, IFactoryClass>() : nullptr;
}




const TScriptMethodTable* TScriptProgressIndicator::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IProgressIndicatorGuid ? &ki::IProgressIndicatorTable<TScriptProgressIndicator, IProgressIndicator>() : nullptr;
}

const TScriptMethodTable* TScriptObservable::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IObservableGuid ? &ki::IObservableTable<TScriptObservable, IObservable>() : nullptr;
}

const TScriptMethodTable* TScriptMutex::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IMutexGuid ? &ki::IMutexTable<TScriptMutex, IMutex>() : nullptr;
}

const TScriptMethodTable* TScriptUpdateObject::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IUpdateObjectGuid)
        return &ki::IUpdateObjectTable<TScriptUpdateObject, IUpdateObject>();
    return TScriptObservable::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptConfigObject::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IConfigObjectGuid)
        return &ki::IConfigObjectTable<TScriptConfigObject, IConfigObject>();
    return TScriptUpdateObject::FindInterface(iGuid);
}


const TScriptMethodTable* TScriptPersistentListItem::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IPersistentListItemGuid)
        return &ki::IPersistentListItemTable<TScriptPersistentListItem, IPersistentListItem>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

void TScriptPersistentListItem::LoadFromXML(const TNativeRef& iXML)
{
    As<IPersistentListItem>().LoadFromXML(XmlOf<IXMLNode>(iXML));
}

TNativeRef TScriptPersistentListItem::SaveAsXML(const TNativeRef& iDocument)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(As<IPersistentListItem>().SaveAsXML(XmlOf<IXMLDocument>(iDocument)).Get()));
}

const TScriptMethodTable* TScriptPersistentListItemMetadata::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IPersistentListItemMetadataGuid)
        return &ki::IPersistentListItemMetadataTable<TScriptPersistentListItemMetadata, IPersistentListItemMetadata>();
    return TScriptPersistentListItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptBaseList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IBaseListGuid)
        return &ki::IBaseListTable<TScriptBaseList, IBaseList>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptObservableList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IObservableListGuid)
        return &ki::IObservableListTable<TScriptObservableList, IObservableList>();
    return TScriptBaseList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptFactoryObjectList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IFactoryObjectListGuid)
        return &ki::IFactoryObjectListTable<TScriptFactoryObjectList, IFactoryObjectList>();
    return TScriptObservableList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptConfigObjectList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IConfigObjectListGuid)
        return &ki::IConfigObjectListTable<TScriptConfigObjectList, IConfigObjectList>();
    return TScriptFactoryObjectList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptFactory::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IFactoryGuid ? &ki::IFactoryTable<TScriptFactory, IFactory>() : nullptr;
}

TNativeRef TScriptFactory::CreatePlaylistItemFromXML(const TNativeRef& iNode)
{
    return ScriptObjectOf(F().CreatePlaylistItemFromXML(XmlOf<IXMLNode>(iNode)));
}

TNativeRef TScriptFactory::GetClasses(const TGUID& iGUID)
{
    std::vector<TRef<IInterface>> classes;
    for (const TRef<IFactoryClass>& c : F().GetClasses(iGUID))
        classes.emplace_back(c.Get());
    return InterfaceListOf(std::move(classes));
}

TNativeRef TScriptFactory::CreateXMLDocument()
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(F().CreateXMLDocument().Get()));
}

TNativeRef TScriptFactory::CreateXMLDocumentFromString(const std::string& iString)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(F().CreateXMLDocumentFromString(iString).Get()));
}

void TScriptFactory::RegisterClass(const TGUID& iGUID, const TNativeRef& iClass, int iPriority)
{
    TRef<IFactoryClass> factoryClass = NativeOf<IFactoryClass>(iClass);
    if (!factoryClass)
        ThrowNotSupported();
    F().RegisterClass(iGUID, factoryClass, iPriority);
}

TNativeRef TScriptFactory::CreateItemOfClass(const std::string& iClassID)
{
    IFactory& factory = F();
    const TFactoryClassList classes = factory.GetClasses(IPlaylistItem::IID);
    for (size_t i = 0; i < classes.size(); ++i)
        if (classes[i]->GetClassID() == iClassID)
            return ScriptObjectOf(factory.CreateObject(IPlaylistItem::IID, static_cast<int>(i)));
    throw Exception("No playlist item class " + iClassID);
}

const TScriptMethodTable* TScriptDatabaseObject::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IDatabaseGuid)
        return &ki::IDatabaseTable<TScriptDatabaseObject, IDatabase>();
    return TScriptConfigObject::FindInterface(iGuid);
}

void TScriptDatabaseObject::FillDatabaseTree(const TNativeRef& iTree, uint32_t iParent, const TScriptDatabaseNodeData& iParentData)
{
    TRef<IDatabaseTree> tree = NativeOf<IDatabaseTree>(iTree);
    if (!tree)
        ThrowNotSupported();
    TDatabaseNodeData data;
    data.Database = NativeOf<IDatabase>(iParentData.Database);
    data.NodeType = iParentData.NodeType;
    data.Caption = iParentData.Caption;
    data.Duration = iParentData.Duration;
    data.ExpectChildren = iParentData.ExpectChildren;
    data.Data = iParentData.Data;
    D().FillDatabaseTree(tree, iParent, data);
}

const TScriptMethodTable* TScriptPersistentList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IPersistentListGuid)
        return &ki::IPersistentListTable<TScriptPersistentList, IPersistentList>();
    return TScriptFactoryObjectList::FindInterface(iGuid);
}

void TScriptPersistentList::LoadFromXML(const TNativeRef& iXML)
{
    As<IPersistentList>().LoadFromXML(XmlOf<IXMLNode>(iXML));
}

TNativeRef TScriptPersistentList::SaveAsXML(const TNativeRef& iDocument, bool iWithMetadata)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(As<IPersistentList>().SaveAsXML(XmlOf<IXMLDocument>(iDocument), iWithMetadata).Get()));
}

TNativeRef TScriptPersistentList::SaveAsXMLRenamed(const TNativeRef& iDocument, const std::string& iNodeName, bool iWithMetadata)
{
    return TScriptXmlNode::Of(
        TRef<IXMLNode>(As<IPersistentList>().SaveAsXMLRenamed(XmlOf<IXMLDocument>(iDocument), iNodeName, iWithMetadata).Get()));
}

const TScriptMethodTable* TScriptStrings::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IStringsGuid ? &ki::IStringsTable<TScriptStrings, IStrings>() : nullptr;
}



namespace {

TScriptFont& FontOf(const TNativeRef& iFont)
{
    auto* font = dynamic_cast<TScriptFont*>(iFont.Get());
    if (!font)
        ThrowScript(StandardClasses().Exception, iFont ? "The object is not a font of this program" : "The font is nil");
    return *font;
}

TFontDesc DescOf(TScriptFont& iFont)
{
    return {iFont.GetName(), iFont.GetSize(), iFont.GetStyle(), iFont.GetColor()};
}

void SetFont(TScriptFont& ioFont, const TFontDesc& iDesc)
{
    ioFont.SetName(iDesc.Name);
    ioFont.SetSize(iDesc.Size);
    ioFont.SetStyle(iDesc.Style);
    ioFont.SetColor(iDesc.Color);
}


} // namespace

const TScriptMethodTable* TScriptConfiguration::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IConfigurationGuid ? &ki::IConfigurationTable<TScriptConfiguration, IConfiguration>() : nullptr;
}

void TScriptConfiguration::ReadFont(const std::string& iCategory, const std::string& iSection, const std::string& iFontID, const TNativeRef& iFont)
{
    TScriptFont& font = FontOf(iFont);
    TFontDesc desc = DescOf(font);
    C().ReadFont(iCategory, iSection, iFontID, desc);
    SetFont(font, desc);
}

void TScriptConfiguration::ReadFontEx(const std::string& iCategory, const TStrs& iSections, const std::string& iFontID, const TNativeRef& iFont)
{
    TScriptFont& font = FontOf(iFont);
    TFontDesc desc = DescOf(font);
    C().ReadFontEx(iCategory, iSections, iFontID, desc);
    SetFont(font, desc);
}

void TScriptConfiguration::WriteFont(const std::string& iCategory, const std::string& iSection, const std::string& iFontID, const TNativeRef& iFont)
{
    C().WriteFont(iCategory, iSection, iFontID, DescOf(FontOf(iFont)));
}


void TScriptConfiguration::WriteSectionValues(const std::string& iCategory, const std::string& iSection, const TNativeRef& iValues)
{
    TRef<IStrings> values = NativeOf<IStrings>(iValues);
    if (!values)
        ThrowScript(StandardClasses().Exception, "The string list is nil");
    std::vector<std::string> lines;
    for (int i = 0; i < values->GetCount(); ++i)
        lines.push_back(values->GetItem(i));
    C().WriteSectionValues(iCategory, iSection, lines);
}



const TScriptMethodTable* TScriptLogger::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::ILoggerGuid)
        return &ki::ILoggerTable<TScriptLogger, ILogger>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptModule::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IModuleGuid)
        return &ki::IModuleTable<TScriptModule, IModule>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptModuleList::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IModuleListGuid ? &ki::IModuleListTable<TScriptModuleList, IModuleList>() : nullptr;
}

void TScriptModuleList::Add(const TNativeRef& iModule)
{
    TRef<IModule> module = NativeOf<IModule>(iModule);
    if (!module)
        ThrowScript(StandardClasses().Exception, "The module is nil");
    As<IModuleList>().Add(module);
}

TNativeRef TScriptModuleList::GetItem(int iIndex)
{
    IModuleList& list = As<IModuleList>();
    if (iIndex < 0 || iIndex >= list.GetCount())
        ThrowScript(StandardClasses().ERangeError, "List index out of bounds (" + std::to_string(iIndex) + ")");
    return ScriptObjectOf(list.GetItem(iIndex));
}

namespace {

// A list's item at an index the script gave: outside the list is a script exception.
template <class IList>
void CheckListIndex(IList& iList, int iIndex)
{
    if (iIndex < 0 || iIndex >= iList.GetCount())
        ThrowScript(StandardClasses().ERangeError, "List index out of bounds (" + std::to_string(iIndex) + ")");
}

} // namespace

const TScriptMethodTable* TScriptLogEntry::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::ILogEntryGuid ? &ki::ILogEntryTable<TScriptLogEntry, ILogEntry>() : nullptr;
}

const TScriptMethodTable* TScriptLogEntryList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::ILogEntryListGuid)
        return &ki::ILogEntryListTable<TScriptLogEntryList, ILogEntryList>();
    return TScriptBaseList::FindInterface(iGuid);
}

TNativeRef TScriptLogEntryList::GetItem(int iIndex)
{
    CheckListIndex(As<ILogEntryList>(), iIndex);
    return ScriptObjectOf(As<ILogEntryList>().GetItem(iIndex));
}

const TScriptMethodTable* TScriptLogInterface::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::ILogInterfaceGuid)
        return &ki::ILogInterfaceTable<TScriptLogInterface, ILogInterface>();
    return TScriptConfigObject::FindInterface(iGuid);
}



const TScriptMethodTable* TScriptLogInterfaceList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::ILogInterfaceListGuid)
        return &ki::ILogInterfaceListTable<TScriptLogInterfaceList, ILogInterfaceList>();
    return TScriptConfigObjectList::FindInterface(iGuid);
}

TNativeRef TScriptLogInterfaceList::GetItem(int iIndex)
{
    CheckListIndex(As<ILogInterfaceList>(), iIndex);
    return ScriptObjectOf(As<ILogInterfaceList>().GetItem(iIndex));
}

TNativeRef StringsOf(const std::vector<std::string>& iLines)
{
    TRef<TStringsAdapter> strings = TStringsAdapter::CreateEmpty();
    for (const std::string& line : iLines)
        strings->Add(line);
    return ScriptObjectOf(strings);
}

std::bitset<256> BitsOf(const TRegions& iRegions)
{
    std::bitset<256> bits;
    for (TRegion region : iRegions)
        bits.set(region);
    return bits;
}

TRegions RegionsOf(const std::bitset<256>& iBits)
{
    TRegions regions;
    for (size_t i = 0; i < iBits.size(); ++i)
        if (iBits.test(i))
            regions.insert(TRegion(i));
    return regions;
}

TNativeRef InterfaceListOf(std::vector<TRef<IInterface>> iObjects)
{
    return TNativeRef(new TScriptInterfaceList(std::move(iObjects)));
}

const TScriptMethodTable* TScriptInterfaceList::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IInterfaceListGuid ? &ki::IInterfaceListTable<TScriptInterfaceList>() : nullptr;
}

TNativeRef TScriptInterfaceList::Get(int iIndex)
{
    if (iIndex < 0 || size_t(iIndex) >= fObjects.size())
        ThrowScript(StandardClasses().ERangeError, "List index out of bounds (" + std::to_string(iIndex) + ")");
    return ScriptObjectOf(fObjects[size_t(iIndex)]);
}

const TScriptMethodTable* TScriptClientList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IClientListGuid)
        return &ki::IClientListTable<TScriptClientList, IClientList>();
    return nullptr;
}

const TScriptMethodTable* TScriptEngineInfo::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IEngineInfoGuid)
        return &ki::IEngineInfoTable<TScriptEngineInfo, IEngineInfo>();
    return nullptr;
}

const TScriptMethodTable* TScriptAction::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IActionGuid)
        return &ki::IActionTable<TScriptAction, IAction>();
    return TScriptPersistentListItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptActionList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IActionListGuid)
        return &ki::IActionListTable<TScriptActionList, IActionList>();
    return TScriptPersistentList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptEmergencyAction::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IEmergencyActionGuid)
        return &ki::IEmergencyActionTable<TScriptEmergencyAction, IEmergencyAction>();
    return TScriptAction::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptEventListItem::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IEventListItemGuid)
        return &ki::IEventListItemTable<TScriptEventListItem, IEventListItem>();
    return TScriptPersistentListItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptEventList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IEventListGuid)
        return &ki::IEventListTable<TScriptEventList, IEventList>();
    return TScriptPersistentList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptAudioDevice::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IAudioDeviceGuid)
        return &ki::IAudioDeviceTable<TScriptAudioDevice, IAudioDevice>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptAudioDeviceConfig::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IAudioDeviceConfigGuid)
        return &ki::IAudioDeviceConfigTable<TScriptAudioDeviceConfig, IAudioDeviceConfig>();
    return nullptr;
}

const TScriptMethodTable* TScriptFileManager::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IFileManagerGuid)
        return &ki::IFileManagerTable<TScriptFileManager, IFileManager>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptSerialPortManager::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::ISerialPortManagerGuid)
        return &ki::ISerialPortManagerTable<TScriptSerialPortManager, ISerialPortManager>();
    return nullptr;
}

const TScriptMethodTable* TScriptComPort::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IComPortGuid)
        return &ki::IComPortTable<TScriptComPort, IComPort>();
    return TScriptObservable::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptAutoCueEngine::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IAutoCueEngineGuid)
        return &ki::IAutoCueEngineTable<TScriptAutoCueEngine, IAutoCueEngine>();
    return nullptr;
}

const TScriptMethodTable* TScriptRunnable::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IRunnableGuid)
        return &ki::IRunnableTable<TScriptRunnable, IRunnable>();
    return nullptr;
}

const TScriptMethodTable* TScriptDebugObject::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IDebugObjectGuid)
        return &ki::IDebugObjectTable<TScriptDebugObject, IDebugObject>();
    return nullptr;
}

// --- Lists, remotes, the dispatcher and the instance ------------------------------------

const TScriptMethodTable* TScriptAudioDeviceList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IAudioDeviceListGuid)
        return &ki::IAudioDeviceListTable<TScriptAudioDeviceList, IAudioDeviceList>();
    return TScriptBaseList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptDatabaseList::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IDatabaseListGuid)
        return &ki::IDatabaseListTable<TScriptDatabaseList, IDatabaseList>();
    return TScriptConfigObjectList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRemote::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IRemoteGuid)
        return &ki::IRemoteTable<TScriptRemote, IRemote>();
    return TScriptConfigObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRemoteController::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IRemoteControllerGuid)
        return &ki::IRemoteControllerTable<TScriptRemoteController, IRemoteController>();
    return TScriptConfigObjectList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptMessageDispatcher::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IMessageDispatcherGuid ? &ki::IMessageDispatcherTable<TScriptMessageDispatcher, IMessageDispatcher>() : nullptr;
}

uint32_t TScriptMessageDispatcher::CreateQueue(const TScriptProcedure& iProc, bool iDirect)
{
    TKorvandiScript* host = TKorvandiScript::Current();
    if (!host)
        ThrowScript(StandardClasses().Exception, "A message queue belongs to a running script");
    try {
        return host->CreateMessageQueue(D(), iProc, iDirect);
    } catch (const Exception& e) {
        ThrowScript(StandardClasses().Exception, e.what());
    }
}

void TScriptMessageDispatcher::DeleteQueue(uint32_t iHandle)
{
    TKorvandiScript* host = TKorvandiScript::Current();
    if (host && host->DeleteMessageQueue(iHandle))
        return;
    D().DeleteQueue(iHandle);
}

TRef<IBaseMessage> TScriptMessageDispatcher::MessageOf(const TNativeRef& iMessage)
{
    TRef<IBaseMessage> message = NativeOf<IBaseMessage>(iMessage);
    if (!message)
        ThrowScript(StandardClasses().Exception, "A message is needed, not nil");
    return message;
}

const TScriptMethodTable* TScriptInstanceData::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IInstanceDataGuid)
        return &ki::IInstanceDataTable<TScriptInstanceData, IInstanceData>();
    if (iGuid == ki::IKorvandiInstanceGuid)
        return Has<IKorvandiInstance>(fObject) ? &ki::IKorvandiInstanceTable<TScriptInstanceData, IKorvandiInstance>() : nullptr;
    return nullptr;
}

TNativeRef TScriptInstanceData::GetDisabledModules()
{
    return StringsOf(ModulesWithoutMaker());
}

void TScriptInstanceData::AddModule(const TNativeRef& iModule)
{
    TRef<IModule> module = NativeOf<IModule>(iModule);
    if (!module)
        ThrowScript(StandardClasses().Exception, "A module is needed, not nil");
    I().AddModule(module);
}

void TScriptInstanceData::ExecuteAsync(const TNativeRef& iCode)
{
    TRef<IRunnable> code = NativeOf<IRunnable>(iCode);
    if (!code)
        ThrowScript(StandardClasses().Exception, "Code to run is needed, not nil");
    I().ExecuteAsync(code);
}

} // namespace korvandi
