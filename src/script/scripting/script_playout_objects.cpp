/*
 * Connects the playout's native objects to scripts. A maker picks the script adapter for a native
 * object by asking which interfaces it has, and two accessors let the core plug-in reach playback
 * and cart wall controls through an engine. The adapter methods below share one path: turn the
 * script's references into native ones, call the native object, and wrap any result for the script
 * again. Engine calls that can touch the desktop also hop to the main thread.
 * RegisterPlayoutScriptObjects must have run before scripts can be handed these adapters.
 */
#include "script/scripting/script_playout_objects.h"

#include <mutex>

#include "core/base/main_thread_call.h"
#include "script/host/script_classes.h"
#include "script/host/script_plugins.h"
#include "script/host/script_xml.h"
#include "script/script_runtime.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/KorvandiInterfacesAnswers.h"

namespace korvandi {

namespace ki = bindings::KorvandiInterfaces;

namespace {

// Asks the object itself by a run-time cast, so the answer depends on its real class and not on
// the type of the reference. A null reference gives false.
template <class I>
bool Has(const TRef<IInterface>& iObject)
{
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

// The adapter of the first declared interface of the playout the object has,
// derived before base (generated from the declarations and
// KorvandiInterfaces.map), answering every interface of that adapter the
// object has; nil for objects of the core's adapters.
#define KORVANDI_PLAYOUT_ANSWER(D, I, N, A) , KORVANDI_SCRIPT_ANSWER_AS(D, I, A, N)
#define KORVANDI_PLAYOUT_ADAPTER(D, I, N, A)                                              \
    if (Has<N>(iObject))                                                                 \
        return ScriptAdapterOf<A KORVANDI_PLAYOUT_ANSWERS_OF_##A(KORVANDI_PLAYOUT_ANSWER)>(iObject);
// The list expands to a chain of tests in which the first match returns, so its order decides the
// adapter. An object having both a derived interface and its base gets the derived adapter only
// while the derived one is tested first.
TNativeRef PlayoutObjectOf(const TRef<IInterface>& iObject)
{
    KORVANDI_PLAYOUT_ANSWERS(KORVANDI_PLAYOUT_ADAPTER)
    return {};
}
#undef KORVANDI_PLAYOUT_ADAPTER
#undef KORVANDI_PLAYOUT_ANSWER

TRef<IInterface> PlaybackControlOf(IEngine& iEngine, int iIndex)
{
    return TRef<IInterface>(iEngine.GetPlaybackControl(iIndex).Get());
}

TRef<IInterface> CartwallControlOf(IEngine& iEngine)
{
    return TRef<IInterface>(iEngine.GetCartwallControl().Get());
}

// Has static storage because its address is handed over at registration and not a copy.
const TScriptPlayoutAccess kPlayoutAccess{&PlaybackControlOf, &CartwallControlOf};

} // namespace

void RegisterPlayoutScriptObjects()
{
    static std::once_flag once;
    // Threads that arrive during the first registration wait here until it is done, so none
    // returns with only the maker or only the access table in place.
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
    // Checked before the native call, so a nil from the script becomes a script exception it can
    // handle and the present data is left as it was.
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
    // The merged envelope is a native object, so it goes through ScriptObjectOf to reach the
    // script as an adapter.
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
    // InterfaceListOf takes plain interface references, so each player is added again under the
    // base type; with no active players the script gets an empty list.
    std::vector<TRef<IInterface>> players;
    for (const TRef<IPlayerControl>& player : E().GetActivePlayers())
        players.emplace_back(player.Get());
    return InterfaceListOf(std::move(players));
}

TNativeRef TScriptPlayoutEngine::SaveAsXML(const TNativeRef& iDocument, bool iAsTemplate)
{
    TRef<IXMLDocument> document = XmlOf<IXMLDocument>(iDocument);
    TRef<IXMLElement> root;
    // The lambda fills root by reference, which is sound because this thread waits for the main
    // thread to finish. The document is unwrapped before the hop and the result wrapped after it,
    // so only the native call runs over there.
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
    // The file name is captured by reference and not copied: the caller's string outlives the call
    // because the script waits here.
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
    // Converted on the script's own thread, so the main thread deals only with the native plug-in.
    TRef<IEngineDesktopPlugin> plugin = NativeOf<IEngineDesktopPlugin>(iPlugin);
    CallOnMainThread([&] { E().AddDesktopPlugin(plugin); });
}

void TScriptPlayoutEngine::RemoveDesktopPlugin(const TNativeRef& iPlugin) {
    TRef<IEngineDesktopPlugin> plugin = NativeOf<IEngineDesktopPlugin>(iPlugin);
    CallOnMainThread([&] { E().RemoveDesktopPlugin(plugin); });
}

} // namespace korvandi
