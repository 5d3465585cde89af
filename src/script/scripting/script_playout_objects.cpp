#include "script/scripting/script_playout_objects.h"

#include <mutex>

#include "core/base/main_thread_call.h"
#include "script/host/script_classes.h"
#include "script/host/script_plugins.h"
#include "script/host/script_xml.h"
#include "script/script_runtime.h"
#include "script_bindings/KorvandiInterfaces.h"

namespace korvandi {

namespace ki = bindings::KorvandiInterfaces;

namespace {

template <class I>
bool Has(const TRef<IInterface>& iObject)
{
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

// Items of the kinds with small interfaces of their own: dummy, break,
// silence, command, URL and stream items. The object answers each of those
// interfaces only when the item has it.
bool IsItemOfKind(const TRef<IInterface>& iObject)
{
    return Has<IDummyPlaylistItem>(iObject) || Has<IBreakPlaylistItem>(iObject) || Has<ISilencePlaylistItem>(iObject) ||
           Has<ICommandPlaylistItem>(iObject) || Has<IURLPlaylistItem>(iObject);
}

// The most derived adapter first; nil for objects of the core's adapters.
TNativeRef PlayoutObjectOf(const TRef<IInterface>& iObject)
{
    using TItem = TScriptPlaylistItem;
    using TList = TScriptPersistentList;
    if (Has<IPlaybackControl>(iObject))
        return ScriptAdapterOf<TScriptPlaybackControl, KORVANDI_SCRIPT_ANSWER(ki, IPlaybackControl, TScriptPlaybackControl)>(iObject);
    if (Has<IActivePlaylist>(iObject))
        return ScriptAdapterOf<TList, KORVANDI_SCRIPT_ANSWER(ki, IActivePlaylist, TList)>(iObject);
    if (Has<IInlineData>(iObject))
        return ScriptAdapterOf<TScriptInlineData, KORVANDI_SCRIPT_ANSWER(ki, IInlineData, TScriptInlineData)>(iObject);
    if (Has<IMultiPlaylist>(iObject))
        return ScriptAdapterOf<TScriptMultiPlaylist, KORVANDI_SCRIPT_ANSWER(ki, IMultiPlaylist, TScriptMultiPlaylist)>(iObject);
    if (Has<IMultiPlaylistItemMetadata>(iObject))
        return ScriptAdapterOf<TScriptPersistentListItem, KORVANDI_SCRIPT_ANSWER(ki, IMultiPlaylistItemMetadata, TScriptPersistentListItem)>(iObject);
    // A source of several items also answers IMultiAudioSource.
    if (Has<IAudioSource>(iObject))
        return ScriptAdapterOf<TScriptCoreObject, KORVANDI_SCRIPT_ANSWER(ki, IAudioSource, TScriptCoreObject),
                               KORVANDI_SCRIPT_ANSWER(ki, IMultiAudioSource, TScriptCoreObject)>(iObject);
    if (Has<IEnvelope>(iObject))
        return ScriptAdapterOf<TScriptEnvelope, KORVANDI_SCRIPT_ANSWER(ki, IEnvelope, TScriptEnvelope)>(iObject);
    if (Has<IEnvelopePoint>(iObject))
        return ScriptAdapterOf<TScriptPersistentListItem, KORVANDI_SCRIPT_ANSWER(ki, IEnvelopePoint, TScriptPersistentListItem)>(iObject);
    if (Has<ICueData>(iObject))
        return ScriptAdapterOf<TList, KORVANDI_SCRIPT_ANSWER(ki, ICueData, TList)>(iObject);
    // Every cue point: the kinds that add no methods are answered when the point has them.
    if (Has<ICueDataItem>(iObject)) {
        using T = TScriptPersistentListItem;
        return ScriptAdapterOf<T, KORVANDI_SCRIPT_ANSWER(ki, ICueDataItem, T), KORVANDI_SCRIPT_ANSWER(ki, ITrackCueDataItem, T),
                               KORVANDI_SCRIPT_ANSWER(ki, IBaseMarkerCueDataItem, T), KORVANDI_SCRIPT_ANSWER(ki, IMarkerCueDataitem, T),
                               KORVANDI_SCRIPT_ANSWER(ki, IEOFWarningCueDataItem, T)>(iObject);
    }
    if (Has<IRecycleBinPlaylist>(iObject))
        return ScriptAdapterOf<TList, KORVANDI_SCRIPT_ANSWER(ki, IRecycleBinPlaylist, TList)>(iObject);
    if (Has<IPlaylist>(iObject))
        return ScriptAdapterOf<TList, KORVANDI_SCRIPT_ANSWER(ki, IPlaylist, TList)>(iObject);
    if (Has<IFilePlaylistItem>(iObject))
        return ScriptAdapterOf<TItem, KORVANDI_SCRIPT_ANSWER(ki, IFilePlaylistItem, TItem)>(iObject);
    if (Has<IContainerPlaylistItem>(iObject))
        return ScriptAdapterOf<TItem, KORVANDI_SCRIPT_ANSWER(ki, IContainerPlaylistItem, TItem)>(iObject);
    if (Has<IRegionContainerPlaylistItem>(iObject))
        return ScriptAdapterOf<TScriptRegionContainerPlaylistItem,
                               KORVANDI_SCRIPT_ANSWER(ki, IRegionContainerPlaylistItem, TScriptRegionContainerPlaylistItem)>(iObject);
    if (IsItemOfKind(iObject))
        return ScriptAdapterOf<TItem, KORVANDI_SCRIPT_ANSWER(ki, IDummyPlaylistItem, TItem), KORVANDI_SCRIPT_ANSWER(ki, IBreakPlaylistItem, TItem),
                               KORVANDI_SCRIPT_ANSWER(ki, ISilencePlaylistItem, TItem), KORVANDI_SCRIPT_ANSWER(ki, ICommandPlaylistItem, TItem),
                               KORVANDI_SCRIPT_ANSWER(ki, IURLPlaylistItem, TItem), KORVANDI_SCRIPT_ANSWER(ki, IStreamPlaylistItem, TItem),
                               KORVANDI_SCRIPT_ANSWER(ki, IPlaylistItem, TItem)>(iObject);
    if (Has<IPlaylistItem>(iObject))
        return ScriptAdapterOf<TItem, KORVANDI_SCRIPT_ANSWER(ki, IPlaylistItem, TItem)>(iObject);
    if (Has<ICartWallControl>(iObject))
        return ScriptAdapterOf<TScriptCartWallControl, KORVANDI_SCRIPT_ANSWER(ki, ICartWallControl, TScriptCartWallControl)>(iObject);
    if (Has<ICartPlayerControl>(iObject))
        return ScriptAdapterOf<TScriptCoreObject, KORVANDI_SCRIPT_ANSWER(ki, ICartPlayerControl, TScriptCoreObject)>(iObject);
    if (Has<IPlaylistPlayerControl>(iObject))
        return ScriptAdapterOf<TScriptCoreObject, KORVANDI_SCRIPT_ANSWER(ki, IPlaylistPlayerControl, TScriptCoreObject)>(iObject);
    if (Has<IPlayerControl>(iObject))
        return ScriptAdapterOf<TScriptCoreObject, KORVANDI_SCRIPT_ANSWER(ki, IPlayerControl, TScriptCoreObject)>(iObject);
    // The engine is also the instance's engine info.
    if (Has<IEngine>(iObject))
        return ScriptAdapterOf<TScriptPlayoutEngine, KORVANDI_SCRIPT_ANSWER(ki, IEngineInfo, TScriptPlayoutEngine),
                               KORVANDI_SCRIPT_ANSWER(ki, IEngine, TScriptPlayoutEngine)>(iObject);
    return {};
}

TRef<IInterface> PlaybackControlOf(IEngine& iEngine, int iIndex)
{
    return TRef<IInterface>(iEngine.GetPlaybackControl(iIndex).Get());
}

TRef<IInterface> CartwallControlOf(IEngine& iEngine)
{
    return TRef<IInterface>(iEngine.GetCartwallControl().Get());
}

const TScriptPlayoutAccess kPlayoutAccess{&PlaybackControlOf, &CartwallControlOf};

} // namespace

void RegisterPlayoutScriptObjects()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScriptAdapterMaker(&PlayoutObjectOf);
        SetScriptPlayoutAccess(&kPlayoutAccess);
    });
}

TNativeRef TScriptPlaylistItem::SaveAsFilteredXML(const TNativeRef& iDocument, TPlaylistItemDataFilter iFilter)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(I().SaveAsFilteredXML(XmlOf<IXMLDocument>(iDocument), iFilter).Get()));
}

void TScriptInlineData::Assign(const TNativeRef& iValue)
{
    TRef<IInlineData> value = NativeOf<IInlineData>(iValue);
    if (!value)
        ThrowScript(StandardClasses().Exception, "Assign needs inline data, not nil");
    D().Assign(value);
}

void TScriptInlineData::WriteToStream(const TNativeRef& iStream)
{
    D().WriteToStream(ScriptStreamOf(iStream).Stream());
}

void TScriptInlineData::LoadFromStream(const TNativeRef& iStream)
{
    D().LoadFromStream(ScriptStreamOf(iStream).Stream());
}

void TScriptInlineData::LoadFromStreamPersist(const TNativeRef& iPersist)
{
    TRef<IStreamPersist> persist = NativeOf<IStreamPersist>(iPersist);
    if (!persist)
        ThrowScript(StandardClasses().Exception, "LoadFromStreamPersist needs an object, not nil");
    D().LoadFromStreamPersist(persist);
}

void TScriptMultiPlaylist::AddItem(const TNativeRef& iItem, TTimeValue iOffset, bool iExpand, uint8_t iRegion, int iLevel)
{
    TRef<IPlaylistItem> item = NativeOf<IPlaylistItem>(iItem);
    if (!item)
        ThrowScript(StandardClasses().Exception, "AddItem needs an item, not nil");
    L().AddItem(item, iOffset, iExpand, iRegion, iLevel);
}

void TScriptMultiPlaylist::AddPlaylist(const TNativeRef& iList, TTimeValue iOffset, bool iExpand, uint8_t iRegion,
                                       int iLevel, TTimeValue iExtraOffset)
{
    TRef<IPlaylist> list = NativeOf<IPlaylist>(iList);
    if (!list)
        ThrowScript(StandardClasses().Exception, "AddPlaylist needs a playlist, not nil");
    L().AddPlaylist(list, iOffset, iExpand, iRegion, iLevel, iExtraOffset);
}

TNativeRef TScriptEnvelope::Merge(const TNativeRef& iValue, TTimeValue iDuration)
{
    TRef<IEnvelope> other = NativeOf<IEnvelope>(iValue);
    if (!other)
        ThrowScript(StandardClasses().Exception, "Merge needs an envelope, not nil");
    return ScriptObjectOf(E().Merge(other, iDuration));
}

void TScriptPlaybackControl::LoadFromXMLEx(const TNativeRef& iXML)
{
    C().LoadFromXMLEx(XmlOf<IXMLNode>(iXML));
}

TNativeRef TScriptPlaybackControl::SaveAsXMLEx(const TNativeRef& iDocument)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(C().SaveAsXMLEx(XmlOf<IXMLDocument>(iDocument)).Get()));
}

TNativeRef TScriptCartWallControl::SaveAsXML(const TNativeRef& iDocument)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(W().SaveAsXML(XmlOf<IXMLDocument>(iDocument)).Get()));
}

void TScriptCartWallControl::LoadFromXML(const TNativeRef& iXML)
{
    W().LoadFromXML(XmlOf<IXMLNode>(iXML));
}

TNativeRef TScriptPlayoutEngine::GetActivePlayers()
{
    std::vector<TRef<IInterface>> players;
    for (const TRef<IPlayerControl>& player : E().GetActivePlayers())
        players.emplace_back(player.Get());
    return InterfaceListOf(std::move(players));
}

TNativeRef TScriptPlayoutEngine::SaveAsXML(const TNativeRef& iDocument, bool iAsTemplate)
{
    TRef<IXMLDocument> document = XmlOf<IXMLDocument>(iDocument);
    TRef<IXMLElement> root;
    CallOnMainThread([&] { root = E().SaveAsXML(document, iAsTemplate); });
    return TScriptXmlNode::Of(TRef<IXMLNode>(root.Get()));
}

void TScriptPlayoutEngine::LoadFromXML(const TNativeRef& iXML)
{
    TRef<IXMLNode> node = XmlOf<IXMLNode>(iXML);
    CallOnMainThread([&] { E().LoadFromXML(node); });
}

void TScriptPlayoutEngine::LoadDesktop(const std::string& iFilename) {
    CallOnMainThread([&] { E().LoadDesktop(iFilename); });
}

void TScriptPlayoutEngine::SaveDesktop() {
    CallOnMainThread([&] { E().SaveDesktop(); });
}

void TScriptPlayoutEngine::SaveDesktopAs(const std::string& iFilename) {
    CallOnMainThread([&] { E().SaveDesktopAs(iFilename); });
}

void TScriptPlayoutEngine::NewDesktop() {
    CallOnMainThread([&] { E().NewDesktop(); });
}

void TScriptPlayoutEngine::Initialize() {
    CallOnMainThread([&] { E().Initialize(); });
}

void TScriptPlayoutEngine::Finalize() {
    CallOnMainThread([&] { E().Finalize(); });
}

void TScriptPlayoutEngine::AddDesktopPlugin(const TNativeRef& iPlugin) {
    TRef<IEngineDesktopPlugin> plugin = NativeOf<IEngineDesktopPlugin>(iPlugin);
    CallOnMainThread([&] { E().AddDesktopPlugin(plugin); });
}

void TScriptPlayoutEngine::RemoveDesktopPlugin(const TNativeRef& iPlugin) {
    TRef<IEngineDesktopPlugin> plugin = NativeOf<IEngineDesktopPlugin>(iPlugin);
    CallOnMainThread([&] { E().RemoveDesktopPlugin(plugin); });
}

} // namespace korvandi
