/*
 * Carries native objects, variants, region sets and string lists between the system and running
 * scripts. A native object leaves through ScriptObjectOf, which wraps it; the script then asks the
 * wrapper for an interface by GUID, and FindInterface answers with a method table if the native
 * object supports that interface. The static adapter functions take the native interface first,
 * check or convert what the script passed, make the native call and wrap the result. Bad indexes
 * and nil arguments are mostly turned into script exceptions before the native call. The list of
 * adapter makers is shared state: it must be filled before objects are wrapped, since a wrapper
 * made earlier keeps the adapter it was given.
 */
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
#include "script_bindings/KorvandiInterfacesAnswers.h"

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
    // A null reference gives false here, since dynamic_cast of a null pointer is null.
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

// Every declared interface whose native interface the core holds, bound to it
// (generated from the declarations and KorvandiInterfaces.map); the adapter
// holds the methods with logic of their own (its static functions, which take
// the native interface first). Each table takes the interface's ancestors and
// their slots from the declaration.
struct TCoreInterface {
    // Compared as text with the GUID asked for, so both must be spelled the same way, letter case
    // included.
    const char* Guid;
    bool (*Supported)(const TRef<IInterface>&);
    const TScriptMethodTable& (*Table)();
};

#define KORVANDI_CORE_INTERFACE(D, I, N, A) {D::I##Guid, &Has<N>, &D::I##Table<TScriptCoreObject, N, A>},
const TCoreInterface kCoreInterfaces[] = {KORVANDI_CORE_ANSWERS(KORVANDI_CORE_INTERFACE)};
#undef KORVANDI_CORE_INTERFACE

} // namespace

const TScriptMethodTable* TScriptCoreObject::FindInterface(const std::string& iGuid) const
{
    // The first row with the GUID decides: if the native object lacks that interface the answer is
    // nullptr at once, without trying later rows. Comparing text first means at most one cast is
    // made per lookup.
    for (const TCoreInterface& core : kCoreInterfaces)
        if (iGuid == core.Guid)
            return core.Supported(fObject) ? &core.Table() : nullptr;
    return nullptr;
}

namespace {

// Registered once each at start-up and never removed: readers go without a lock.
constexpr size_t kMaxAdapterMakers = 8;
// Slots below gAdapterMakerCount are filled and do not change again; the slots from there on are
// still null and must not be called.
std::array<std::atomic<TScriptAdapterMaker>, kMaxAdapterMakers> gAdapterMakers{};
std::atomic<size_t> gAdapterMakerCount{0};
std::mutex gAdapterMakerMutex;

} // namespace

void RegisterScriptAdapterMaker(TScriptAdapterMaker iMaker)
{
    // Keeps two registrations from choosing the same slot. Readers do not take this lock; they
    // rely on the order of the two stores at the end.
    std::lock_guard lock(gAdapterMakerMutex);
    const size_t count = gAdapterMakerCount.load(std::memory_order_relaxed);
    // Registering a maker again changes nothing, so a repeated call neither uses up a slot nor
    // makes ScriptObjectOf ask it twice.
    for (size_t i = 0; i < count; ++i)
        if (gAdapterMakers[i].load(std::memory_order_relaxed) == iMaker)
            return;
    if (count == kMaxAdapterMakers)
        throw Exception("Too many script adapter makers");
    // The slot is written before the count that makes it visible. With two makers present, slot 2
    // is filled first and then the count becomes 3; the release store pairs with the acquire load
    // in ScriptObjectOf, so a reader that sees 3 also sees the pointer in slot 2.
    gAdapterMakers[count].store(iMaker, std::memory_order_relaxed);
    gAdapterMakerCount.store(count + 1, std::memory_order_release);
}

// Makers are asked in the order they were registered and the first adapter returned wins, so an
// earlier maker hides later ones for objects both know. The fallback builds a new wrapper on each
// call: two script values for one native object can therefore be different script objects.
TNativeRef ScriptObjectOf(const TRef<IInterface>& iObject)
{
    if (!iObject)
        return {};
    const size_t makers = gAdapterMakerCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < makers; ++i)
        if (TNativeRef adapter = gAdapterMakers[i].load(std::memory_order_relaxed)(iObject))
            return adapter;
    return TNativeRef(new TScriptCoreObject(iObject));
}

// Empty and Null stay distinct: Empty becomes a nil reference, while Null becomes an object of
// kind Null. NativeVariantOf relies on this to restore each of them.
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
    // Scripts have no separate date kind here, so a date-time travels as its floating-point
    // number. Passed back through NativeVariantOf, it is built from a plain double and its
    // date-time kind is lost.
    case TVariant::TKind::vkDouble:
    case TVariant::TKind::vkDateTime:
        value = make(TVariantObject::Float);
        value->D = iValue.AsDouble();
        break;
    case TVariant::TKind::vkString:
        value = make(TVariantObject::String);
        value->S = iValue.AsString();
        break;
    // Null itself and every kind without a case above end here, which is how interfaces and arrays
    // arrive as Null.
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
    // Booleans share the integer field I; the comparison gives a real bool, so the native variant
    // is built from a bool and not from a number.
    case TVariantObject::Boolean: return TVariant(iValue->I != 0);
    }
    return {};
}

// --- The tables -----------------------------------------------------------------------

TVariantRef TScriptBaseMessage::GetData(IBaseMessage& iSelf, int iIndex)
{
    IBaseMessage& message = iSelf;
    // Valid indexes run from 0 to the count less one: with two data values, 0 and 1 pass, while -1
    // and 2 raise ERangeError before the message is touched.
    if (iIndex < 0 || iIndex >= message.GetDataCount())
        ThrowScript(StandardClasses().ERangeError, "Message data index out of bounds (" + std::to_string(iIndex) + ")");
    return ScriptVariantOf(message.GetData(iIndex));
}





void TScriptPersistentListItem::LoadFromXML(IPersistentListItem& iSelf, const TNativeRef& iXML)
{
    iSelf.LoadFromXML(XmlOf<IXMLNode>(iXML));
}

TNativeRef TScriptPersistentListItem::SaveAsXML(IPersistentListItem& iSelf, const TNativeRef& iDocument)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(iSelf.SaveAsXML(XmlOf<IXMLDocument>(iDocument)).Get()));
}

TNativeRef TScriptFactory::CreatePlaylistItemFromXML(IFactory& iSelf, const TNativeRef& iNode)
{
    return ScriptObjectOf(iSelf.CreatePlaylistItemFromXML(XmlOf<IXMLNode>(iNode)));
}

TNativeRef TScriptFactory::GetClasses(IFactory& iSelf, const TGUID& iGUID)
{
    // The references are copied as plain IInterface references, the element type InterfaceListOf
    // holds. The script gets a snapshot: classes registered later do not show up in a list it
    // already has.
    std::vector<TRef<IInterface>> classes;
    for (const TRef<IFactoryClass>& c : iSelf.GetClasses(iGUID))
        classes.emplace_back(c.Get());
    return InterfaceListOf(std::move(classes));
}

TNativeRef TScriptFactory::CreateXMLDocument(IFactory& iSelf)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(iSelf.CreateXMLDocument().Get()));
}

TNativeRef TScriptFactory::CreateXMLDocumentFromString(IFactory& iSelf, const std::string& iString)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(iSelf.CreateXMLDocumentFromString(iString).Get()));
}

void TScriptFactory::RegisterClass(IFactory& iSelf, const TGUID& iGUID, const TNativeRef& iClass, int iPriority)
{
    // NativeOf raises by itself for an object of the wrong kind but returns null for nil, so the
    // test below is what rejects nil, with the same exception.
    TRef<IFactoryClass> factoryClass = NativeOf<IFactoryClass>(iClass);
    if (!factoryClass)
        ThrowNotSupported();
    iSelf.RegisterClass(iGUID, factoryClass, iPriority);
}

// The factory creates by position, not by class id, so the id is first looked up in the class list
// for IPlaylistItem. If the third class matches, index 2 goes to CreateObject with the same IID;
// an index found under another IID would pick an unrelated class. With duplicate ids the first one
// wins.
TNativeRef TScriptFactory::CreateItemOfClass(IFactory& iSelf, const std::string& iClassID)
{
    IFactory& factory = iSelf;
    const TFactoryClassList classes = factory.GetClasses(IPlaylistItem::IID);
    for (size_t i = 0; i < classes.size(); ++i)
        if (classes[i]->GetClassID() == iClassID)
            return ScriptObjectOf(factory.CreateObject(IPlaylistItem::IID, static_cast<int>(i)));
    throw Exception("No playlist item class " + iClassID);
}

void TScriptDatabaseObject::FillDatabaseTree(IDatabase& iSelf, const TRef<IDatabaseTree>& iTree, uint32_t iParent, const TDatabaseNodeData& iParentData)
{
    if (!iTree)
        ThrowNotSupported();
    iSelf.FillDatabaseTree(iTree, iParent, iParentData);
}

void TScriptPersistentList::LoadFromXML(IPersistentList& iSelf, const TNativeRef& iXML)
{
    iSelf.LoadFromXML(XmlOf<IXMLNode>(iXML));
}

TNativeRef TScriptPersistentList::SaveAsXML(IPersistentList& iSelf, const TNativeRef& iDocument, bool iWithMetadata)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(iSelf.SaveAsXML(XmlOf<IXMLDocument>(iDocument), iWithMetadata).Get()));
}

TNativeRef TScriptPersistentList::SaveAsXMLRenamed(IPersistentList& iSelf, const TNativeRef& iDocument, const std::string& iNodeName, bool iWithMetadata)
{
    return TScriptXmlNode::Of(
        TRef<IXMLNode>(iSelf.SaveAsXMLRenamed(XmlOf<IXMLDocument>(iDocument), iNodeName, iWithMetadata).Get()));
}



namespace {

// The cast gives null both for nil and for a foreign object; iFont then selects the message. The
// result is a borrowed reference, valid only while the script value keeps the font alive.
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

// The font's present values go in as the starting description, so whatever the native read leaves
// unchanged in desc keeps the script's setting. The font is written only after the read returns;
// if that raises, the font stays as it was.
void TScriptConfiguration::ReadFont(IConfiguration& iSelf, const std::string& iCategory, const std::string& iSection, const std::string& iFontID, const TNativeRef& iFont)
{
    TScriptFont& font = FontOf(iFont);
    TFontDesc desc = DescOf(font);
    iSelf.ReadFont(iCategory, iSection, iFontID, desc);
    SetFont(font, desc);
}

void TScriptConfiguration::ReadFontEx(IConfiguration& iSelf, const std::string& iCategory, const TStrs& iSections, const std::string& iFontID, const TNativeRef& iFont)
{
    TScriptFont& font = FontOf(iFont);
    TFontDesc desc = DescOf(font);
    iSelf.ReadFontEx(iCategory, iSections, iFontID, desc);
    SetFont(font, desc);
}

void TScriptConfiguration::WriteFont(IConfiguration& iSelf, const std::string& iCategory, const std::string& iSection, const std::string& iFontID, const TNativeRef& iFont)
{
    iSelf.WriteFont(iCategory, iSection, iFontID, DescOf(FontOf(iFont)));
}


void TScriptConfiguration::WriteSectionValues(IConfiguration& iSelf, const std::string& iCategory, const std::string& iSection, const TNativeRef& iValues)
{
    TRef<IStrings> values = NativeOf<IStrings>(iValues);
    if (!values)
        ThrowScript(StandardClasses().Exception, "The string list is nil");
    // The native call takes a plain vector, so the script's lines are copied in order; an empty
    // list passes an empty vector.
    std::vector<std::string> lines;
    for (int i = 0; i < values->GetCount(); ++i)
        lines.push_back(values->GetItem(i));
    iSelf.WriteSectionValues(iCategory, iSection, lines);
}



void TScriptModuleList::Add(IModuleList& iSelf, const TNativeRef& iModule)
{
    TRef<IModule> module = NativeOf<IModule>(iModule);
    if (!module)
        ThrowScript(StandardClasses().Exception, "The module is nil");
    iSelf.Add(module);
}

TNativeRef TScriptModuleList::GetItem(IModuleList& iSelf, int iIndex)
{
    IModuleList& list = iSelf;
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

TNativeRef TScriptLogEntryList::GetItem(ILogEntryList& iSelf, int iIndex)
{
    CheckListIndex(iSelf, iIndex);
    return ScriptObjectOf(iSelf.GetItem(iIndex));
}



TNativeRef TScriptLogInterfaceList::GetItem(ILogInterfaceList& iSelf, int iIndex)
{
    CheckListIndex(iSelf, iIndex);
    return ScriptObjectOf(iSelf.GetItem(iIndex));
}

// The lines are copied into a new list, so changes the script makes to it do not reach the vector
// passed in.
TNativeRef StringsOf(const std::vector<std::string>& iLines)
{
    TRef<TStringsAdapter> strings = TStringsAdapter::CreateEmpty();
    for (const std::string& line : iLines)
        strings->Add(line);
    return ScriptObjectOf(strings);
}

// Each region's number is its bit position: regions 1 and 5 set bits 1 and 5. RegionsOf reverses
// this, so a set survives the round trip.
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
    return ki::IInterfaceListFind<TScriptInterfaceList>(iGuid);
}

TNativeRef TScriptInterfaceList::Get(int iIndex)
{
    // The sign is tested before the cast to size_t, so the comparison with the size is only made
    // for non-negative indexes.
    if (iIndex < 0 || size_t(iIndex) >= fObjects.size())
        ThrowScript(StandardClasses().ERangeError, "List index out of bounds (" + std::to_string(iIndex) + ")");
    // Items are wrapped when fetched, not when the list is made, so each Get goes through the
    // adapter makers again and a null entry comes out as nil.
    return ScriptObjectOf(fObjects[size_t(iIndex)]);
}

// --- Lists, remotes, the dispatcher and the instance ------------------------------------

uint32_t TScriptMessageDispatcher::CreateQueue(IMessageDispatcher& iSelf, const TScriptProcedure& iProc, bool iDirect)
{
    // The queue is created through the running script's host, which lets DeleteQueue find it there
    // later; without a current script there is no owner, so the call is refused.
    TKorvandiScript* host = TKorvandiScript::Current();
    if (!host)
        ThrowScript(StandardClasses().Exception, "A message queue belongs to a running script");
    try {
        return host->CreateMessageQueue(iSelf, iProc, iDirect);
    } catch (const Exception& e) {
        // A native exception from the host is raised again as a script exception with the same
        // text.
        ThrowScript(StandardClasses().Exception, e.what());
    }
}

void TScriptMessageDispatcher::DeleteQueue(IMessageDispatcher& iSelf, uint32_t iHandle)
{
    // The host is asked first because it keeps the script's own queues. Only when no script is
    // current, or the host does not report the handle as deleted, does the handle go to the
    // dispatcher.
    TKorvandiScript* host = TKorvandiScript::Current();
    if (host && host->DeleteMessageQueue(iHandle))
        return;
    iSelf.DeleteQueue(iHandle);
}

TRef<IBaseMessage> TScriptMessageDispatcher::MessageOf(const TNativeRef& iMessage)
{
    TRef<IBaseMessage> message = NativeOf<IBaseMessage>(iMessage);
    if (!message)
        ThrowScript(StandardClasses().Exception, "A message is needed, not nil");
    return message;
}

TNativeRef TScriptInstanceData::GetDisabledModules(IInstanceData&)
{
    // The instance passed in plays no part in the result; the names come from ModulesWithoutMaker
    // alone.
    return StringsOf(ModulesWithoutMaker());
}

void TScriptInstanceData::AddModule(IInstanceData& iSelf, const TNativeRef& iModule)
{
    TRef<IModule> module = NativeOf<IModule>(iModule);
    if (!module)
        ThrowScript(StandardClasses().Exception, "A module is needed, not nil");
    iSelf.AddModule(module);
}

void TScriptInstanceData::ExecuteAsync(IInstanceData& iSelf, const TNativeRef& iCode)
{
    // Nil and objects that are not IRunnable are refused here, so the script gets the error at its
    // own call, before anything is handed over to run.
    TRef<IRunnable> code = NativeOf<IRunnable>(iCode);
    if (!code)
        ThrowScript(StandardClasses().Exception, "Code to run is needed, not nil");
    iSelf.ExecuteAsync(code);
}

} // namespace korvandi
