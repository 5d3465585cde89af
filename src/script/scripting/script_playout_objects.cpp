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

// The most derived adapter first; nil for objects of the core's adapters.
TNativeRef PlayoutObjectOf(const TRef<IInterface>& iObject)
{
    if (Has<IPlaybackControl>(iObject))
        return TNativeRef(new TScriptPlaybackControl(iObject));
    if (Has<IActivePlaylist>(iObject))
        return TNativeRef(new TScriptActivePlaylist(iObject));
    if (Has<IInlineData>(iObject))
        return TNativeRef(new TScriptInlineData(iObject));
    if (Has<IMultiPlaylist>(iObject))
        return TNativeRef(new TScriptMultiPlaylist(iObject));
    if (Has<IMultiPlaylistItemMetadata>(iObject))
        return TNativeRef(new TScriptMultiPlaylistItemMetadata(iObject));
    if (Has<IAudioSource>(iObject))
        return TNativeRef(new TScriptAudioSource(iObject));
    if (Has<IEnvelope>(iObject))
        return TNativeRef(new TScriptEnvelope(iObject));
    if (Has<IEnvelopePoint>(iObject))
        return TNativeRef(new TScriptEnvelopePoint(iObject));
    if (Has<ICueData>(iObject))
        return TNativeRef(new TScriptCueData(iObject));
    if (Has<ICueDataItem>(iObject))
        return TNativeRef(new TScriptCueDataItem(iObject));
    if (Has<IRecycleBinPlaylist>(iObject))
        return TNativeRef(new TScriptRecycleBinPlaylist(iObject));
    if (Has<IPlaylist>(iObject))
        return TNativeRef(new TScriptPlaylist(iObject));
    if (Has<IFilePlaylistItem>(iObject))
        return TNativeRef(new TScriptFilePlaylistItem(iObject));
    if (Has<IContainerPlaylistItem>(iObject))
        return TNativeRef(new TScriptContainerPlaylistItem(iObject));
    if (Has<IRegionContainerPlaylistItem>(iObject))
        return TNativeRef(new TScriptRegionContainerPlaylistItem(iObject));
    if (TScriptKindPlaylistItem::Covers(iObject))
        return TNativeRef(new TScriptKindPlaylistItem(iObject));
    if (Has<IPlaylistItem>(iObject))
        return TNativeRef(new TScriptPlaylistItem(iObject));
    if (Has<ICartWallControl>(iObject))
        return TNativeRef(new TScriptCartWallControl(iObject));
    if (Has<ICartPlayerControl>(iObject))
        return TNativeRef(new TScriptCartPlayerControl(iObject));
    if (Has<IPlaylistPlayerControl>(iObject))
        return TNativeRef(new TScriptPlaylistPlayerControl(iObject));
    if (Has<IPlayerControl>(iObject))
        return TNativeRef(new TScriptPlayerControl(iObject));
    if (Has<IEngine>(iObject))
        return TNativeRef(new TScriptPlayoutEngine(iObject));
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

const TScriptMethodTable* TScriptPlaylistItem::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IPlaylistItemGuid)
        return &ki::IPlaylistItemTable<TScriptPlaylistItem, IPlaylistItem>();
    return TScriptPersistentListItem::FindInterface(iGuid);
}

TNativeRef TScriptPlaylistItem::SaveAsFilteredXML(const TNativeRef& iDocument, TPlaylistItemDataFilter iFilter)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(I().SaveAsFilteredXML(XmlOf<IXMLDocument>(iDocument), iFilter).Get()));
}

const TScriptMethodTable* TScriptFilePlaylistItem::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IFilePlaylistItemGuid)
        return &ki::IFilePlaylistItemTable<TScriptFilePlaylistItem, IFilePlaylistItem>();
    return TScriptPlaylistItem::FindInterface(iGuid);
}

bool TScriptKindPlaylistItem::Covers(const TRef<IInterface>& iObject)
{
    return Has<IDummyPlaylistItem>(iObject) || Has<IBreakPlaylistItem>(iObject) || Has<ISilencePlaylistItem>(iObject) ||
           Has<ICommandPlaylistItem>(iObject) || Has<IURLPlaylistItem>(iObject);
}

const TScriptMethodTable* TScriptKindPlaylistItem::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IDummyPlaylistItemGuid)
        return Has<IDummyPlaylistItem>(fObject) ? &ki::IDummyPlaylistItemTable<T, IDummyPlaylistItem>() : nullptr;
    if (iGuid == ki::IBreakPlaylistItemGuid)
        return Has<IBreakPlaylistItem>(fObject) ? &ki::IBreakPlaylistItemTable<T, IBreakPlaylistItem>() : nullptr;
    if (iGuid == ki::ISilencePlaylistItemGuid)
        return Has<ISilencePlaylistItem>(fObject) ? &ki::ISilencePlaylistItemTable<T, ISilencePlaylistItem>() : nullptr;
    if (iGuid == ki::ICommandPlaylistItemGuid)
        return Has<ICommandPlaylistItem>(fObject) ? &ki::ICommandPlaylistItemTable<T, ICommandPlaylistItem>() : nullptr;
    if (iGuid == ki::IURLPlaylistItemGuid)
        return Has<IURLPlaylistItem>(fObject) ? &ki::IURLPlaylistItemTable<T, IURLPlaylistItem>() : nullptr;
    if (iGuid == ki::IStreamPlaylistItemGuid)
        return Has<IStreamPlaylistItem>(fObject) ? &ki::IStreamPlaylistItemTable<T, IStreamPlaylistItem>() : nullptr;
    return TScriptPlaylistItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptPlaylist::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IPlaylistGuid)
        return &ki::IPlaylistTable<TScriptPlaylist, IPlaylist>();
    return TScriptPersistentList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptContainerPlaylistItem::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IContainerPlaylistItemGuid)
        return &ki::IContainerPlaylistItemTable<TScriptContainerPlaylistItem, IContainerPlaylistItem>();
    return TScriptPlaylistItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRegionContainerPlaylistItem::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IRegionContainerPlaylistItemGuid)
        return &ki::IRegionContainerPlaylistItemTable<TScriptRegionContainerPlaylistItem, IRegionContainerPlaylistItem>();
    return TScriptPlaylistItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptInlineData::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IInlineDataGuid)
        return &ki::IInlineDataTable<TScriptInlineData, IInlineData>();
    return TScriptCoreObject::FindInterface(iGuid);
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

const TScriptMethodTable* TScriptMultiPlaylistItemMetadata::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IMultiPlaylistItemMetadataGuid)
        return &ki::IMultiPlaylistItemMetadataTable<TScriptMultiPlaylistItemMetadata, IMultiPlaylistItemMetadata>();
    return TScriptPersistentListItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptMultiPlaylist::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IMultiPlaylistGuid)
        return &ki::IMultiPlaylistTable<TScriptMultiPlaylist, IMultiPlaylist>();
    return TScriptPersistentList::FindInterface(iGuid);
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

const TScriptMethodTable* TScriptAudioSource::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IAudioSourceGuid)
        return &ki::IAudioSourceTable<TScriptAudioSource, IAudioSource>();
    if (iGuid == ki::IMultiAudioSourceGuid)
        return Has<IMultiAudioSource>(fObject) ? &ki::IMultiAudioSourceTable<TScriptAudioSource, IMultiAudioSource>() : nullptr;
    return TScriptCoreObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptEnvelopePoint::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IEnvelopePointGuid)
        return &ki::IEnvelopePointTable<TScriptEnvelopePoint, IEnvelopePoint>();
    return TScriptPersistentListItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptEnvelope::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IEnvelopeGuid)
        return &ki::IEnvelopeTable<TScriptEnvelope, IEnvelope>();
    return TScriptPersistentList::FindInterface(iGuid);
}

TNativeRef TScriptEnvelope::Merge(const TNativeRef& iValue, TTimeValue iDuration)
{
    TRef<IEnvelope> other = NativeOf<IEnvelope>(iValue);
    if (!other)
        ThrowScript(StandardClasses().Exception, "Merge needs an envelope, not nil");
    return ScriptObjectOf(E().Merge(other, iDuration));
}

const TScriptMethodTable* TScriptCueDataItem::FindInterface(const std::string& iGuid) const
{
    using T = TScriptCueDataItem;
    if (iGuid == ki::ICueDataItemGuid)
        return &ki::ICueDataItemTable<T, ICueDataItem>();
    if (iGuid == ki::ITrackCueDataItemGuid)
        return Has<ITrackCueDataItem>(fObject) ? &ki::ITrackCueDataItemTable<T, ITrackCueDataItem>() : nullptr;
    if (iGuid == ki::IBaseMarkerCueDataItemGuid)
        return Has<IBaseMarkerCueDataItem>(fObject) ? &ki::IBaseMarkerCueDataItemTable<T, IBaseMarkerCueDataItem>() : nullptr;
    if (iGuid == ki::IMarkerCueDataitemGuid)
        return Has<IMarkerCueDataitem>(fObject) ? &ki::IMarkerCueDataitemTable<T, IMarkerCueDataitem>() : nullptr;
    if (iGuid == ki::IEOFWarningCueDataItemGuid)
        return Has<IEOFWarningCueDataItem>(fObject) ? &ki::IEOFWarningCueDataItemTable<T, IEOFWarningCueDataItem>() : nullptr;
    return TScriptPersistentListItem::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptCueData::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::ICueDataGuid)
        return &ki::ICueDataTable<TScriptCueData, ICueData>();
    return TScriptPersistentList::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptRecycleBinPlaylist::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IRecycleBinPlaylistGuid)
        return &ki::IRecycleBinPlaylistTable<TScriptRecycleBinPlaylist, IRecycleBinPlaylist>();
    return TScriptPlaylist::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptActivePlaylist::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IActivePlaylistGuid)
        return &ki::IActivePlaylistTable<TScriptActivePlaylist, IActivePlaylist>();
    return TScriptPlaylist::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptPlaybackControl::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IPlaybackControlGuid)
        return &ki::IPlaybackControlTable<TScriptPlaybackControl, IPlaybackControl>();
    return TScriptActivePlaylist::FindInterface(iGuid);
}

void TScriptPlaybackControl::LoadFromXMLEx(const TNativeRef& iXML)
{
    C().LoadFromXMLEx(XmlOf<IXMLNode>(iXML));
}

TNativeRef TScriptPlaybackControl::SaveAsXMLEx(const TNativeRef& iDocument)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(C().SaveAsXMLEx(XmlOf<IXMLDocument>(iDocument)).Get()));
}

const TScriptMethodTable* TScriptPlayerControl::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IPlayerControlGuid)
        return &ki::IPlayerControlTable<TScriptPlayerControl, IPlayerControl>();
    return TScriptCoreObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptPlaylistPlayerControl::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IPlaylistPlayerControlGuid)
        return &ki::IPlaylistPlayerControlTable<TScriptPlaylistPlayerControl, IPlaylistPlayerControl>();
    return TScriptPlayerControl::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptCartPlayerControl::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::ICartPlayerControlGuid)
        return &ki::ICartPlayerControlTable<TScriptCartPlayerControl, ICartPlayerControl>();
    return TScriptPlayerControl::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptCartWallControl::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::ICartWallControlGuid)
        return &ki::ICartWallControlTable<TScriptCartWallControl, ICartWallControl>();
    return TScriptCoreObject::FindInterface(iGuid);
}

TNativeRef TScriptCartWallControl::SaveAsXML(const TNativeRef& iDocument)
{
    return TScriptXmlNode::Of(TRef<IXMLNode>(W().SaveAsXML(XmlOf<IXMLDocument>(iDocument)).Get()));
}

void TScriptCartWallControl::LoadFromXML(const TNativeRef& iXML)
{
    W().LoadFromXML(XmlOf<IXMLNode>(iXML));
}

const TScriptMethodTable* TScriptPlayoutEngine::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IEngineInfoGuid)
        return Has<IEngineInfo>(fObject) ? &ki::IEngineInfoTable<TScriptPlayoutEngine, IEngineInfo>() : nullptr;
    if (iGuid == ki::IEngineGuid)
        return &ki::IEngineTable<TScriptPlayoutEngine, IEngine>();
    return TScriptCoreObject::FindInterface(iGuid);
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
