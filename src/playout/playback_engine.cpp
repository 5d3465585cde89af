/*
 * Runs the playout engine's life, its message handling and its desktop documents. Initialize
 * builds the parts, takes the content baseline and then subscribes to them; Finalize unsubscribes,
 * saves event lists and lets the parts go, and BeforeDestruction repeats the teardown for an
 * engine that was not finalised. Change messages from the parts raise a counter, and GetModified
 * serialises the desktop and compares it with the baseline once that counter has moved. Loading,
 * saving and clearing set the baseline anew through Rebase. Subscribing and teardown copy or swap
 * out the part references under the lock and then work on them outside it.
 */
#include "playout/playback_engine.h"

#include <algorithm>
#include <filesystem>

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "playlist/formats/playlist_storage.h"

namespace korvandi {

namespace {

// The last extension decides: "show.old.KVT" gives ".KVT", dot included, as in the constant. A
// name without an extension gives an empty string and counts as an ordinary desktop.
bool IsTemplateFile(const std::string& iFilename) {
    return SameText(std::filesystem::path(iFilename).extension().string(), kDesktopTemplateExtension);
}

} // namespace

const TClassInfo TPlaybackEngine::ClassInfo =
    TClassInfo::Of<TPlaybackEngine>("TPlaybackEngine").Queue(TQueueKind::qkDefault);

TPlaybackEngine::TPlaybackEngine(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
    SetChangeMessageType(kMsgEngineChange);
}

// Reads the options only; the playback controls and the cart wall are made later, by Initialize.
// Without a configuration the default options stay.
TRef<TPlaybackEngine> TPlaybackEngine::Create(const TRef<IInstanceData>& iInstance) {
    TRef<TPlaybackEngine> engine = CreateObject<TPlaybackEngine>(iInstance);
    if (TRef<IConfiguration> config = iInstance->GetConfig()) {
        TUpdateBracket bracket(*engine);
        engine->fOptions = ReadEngineOptions(*config, ccMain, kEngineSection, TEngineOptions{});
    }
    return engine;
}

// --- life --------------------------------------------------------------------

void TPlaybackEngine::Initialize() {
    SystemLog(lcStatus, kStartingEngine);
    // No parts exist yet, so this baseline is that of an empty desktop; the Rebase below replaces
    // it.
    SetModified(false);
    SystemLog(lcStatus, kInitializingPlayers);
    TRef<IConfiguration> config = GetInstance()->GetConfig();
    // One playlist when there is no configuration or no such key. Zero or a negative number makes
    // none, as the loop below does not run.
    const int count =
        config ? config->ReadInteger(ccMain, kEngineGeneralSection, kEnginePlaylistCountKey, 1) : 1;
    // Built in locals and swapped in under one bracket, so another thread sees either no parts or
    // the whole set.
    std::vector<TRef<TPlaybackControl>> controls;
    for (int i = 0; i < count; ++i)
        controls.push_back(TPlaybackControl::Create(GetInstance(), i));
    TRef<TCartWallControl> wall;
    if (!config || config->ReadOnOff(ccMain, kCartwallSection, kEngineCartwallEnabledKey, true)) {
        SystemLog(lcStatus, kInitializingCartwall);
        wall = TCartWallControl::Create(GetInstance());
    }
    {
        TUpdateBracket bracket(*this);
        fPlaybackControls.swap(controls);
        fCartWall = wall;
        // Must follow the swap: DesktopContent reads the members, and a baseline taken earlier
        // would lack the parts and make a fresh engine look modified.
        Rebase(DesktopContent());
        AddChangeFlags(kAllChangeFlags);
    }
    // Comes after the members are set, because SubscribeAll copies the parts to observe from them.
    SubscribeAll();
}

void TPlaybackEngine::Finalize() {
    // Runs while the members still hold the parts, since it looks them up there to remove the
    // observers.
    UnsubscribeAll();
    std::vector<TRef<TPlaybackControl>> controls;
    {
        TUpdateBracket bracket(*this);
        fActivePlayers.clear();
        controls = fPlaybackControls;
    }
    // Works on the copy, so the files are written without the engine's lock. Controls without an
    // event list, without plcoAutoSaveEvents or without a file name are passed over.
    for (const TRef<TPlaybackControl>& control : controls) {
        if (!control->GetEventList() || !control->GetOptions().Contains(plcoAutoSaveEvents)) continue;
        const std::string filename = control->EventListSaveFile();
        if (filename.empty()) continue;
        // A failure is logged per file and the loop goes on, so one unwritable list neither loses
        // the others nor stops the shutdown.
        try {
            control->GetEventList()->SaveToFile(filename);
        } catch (...) {
            SystemLogError(fmt::sprintf(kErrorSavingEventList, filename, FailureText()));
        }
    }
    // Drops the copies first; otherwise they would keep the controls alive beyond ReleaseParts,
    // until this method returns.
    controls.clear();
    ReleaseParts();
}

// May run twice, from Finalize and from BeforeDestruction: the first call empties the members, so
// the second finds nothing to stop or release.
void TPlaybackEngine::ReleaseParts() {
    std::vector<TRef<TPlaybackControl>> controls;
    TRef<TCartWallControl> wall;
    std::vector<TRef<IPlayerControl>> active;
    {
        TUpdateBracket bracket(*this);
        controls.swap(fPlaybackControls);
        wall = std::move(fCartWall);
        active.swap(fActivePlayers);
    }
    // A file read ends before the instance it uses: whoever else still
    // holds a playback control (a message being handled does) may release
    // it only after the instance has gone.
    for (const TRef<TPlaybackControl>& control : controls)
        control->CancelFileReads();
    // A second pass, so that each control has been told to cancel before the first one is stopped.
    for (const TRef<TPlaybackControl>& control : controls)
        control->StopFileReads();
    // Released here, outside the lock: a playback control ends its threads.
    active.clear();
    controls.clear();
    wall.Reset();
}

void TPlaybackEngine::BeforeDestruction() {
    // An engine that was never finalised still leaves the client list, so
    // the instance never hands out a dangling engine.
    UnsubscribeAll();
    ReleaseParts();
    {
        TUpdateBracket bracket(*this);
        // Plug-ins are dropped here and not in Finalize, so they stay registered when the engine
        // is merely finalised.
        fDesktopPlugins.clear();
    }
    // Goes last, because the steps above still use the lock and the message handle inherited from
    // the base.
    TUpdateObject::BeforeDestruction();
}

void TPlaybackEngine::SubscribeAll() {
    std::vector<TRef<TPlaybackControl>> controls;
    TRef<TCartWallControl> wall;
    {
        TUpdateBracket bracket(*this);
        // Testing and setting the flag in one bracket lets only one of two concurrent calls go on,
        // so the observers are not added twice.
        if (fSubscribed) return;
        fSubscribed = true;
        controls = fPlaybackControls;
        wall = fCartWall;
    }
    const TMessageHandle handle = GetMessageHandle();
    if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController()) remote->AddObserver(handle);
    for (const TRef<TPlaybackControl>& control : controls) {
        control->AddObserver(handle);
        for (int p = 0; p < control->GetPlayerCount(); ++p)
            control->GetPlayer(p)->AddObserver(handle);
    }
    if (wall) {
        wall->AddObserver(handle);
        for (int c = 0; c < wall->GetPlayerCount(); ++c)
            wall->GetPlayer(c)->AddObserver(handle);
    }
    // Done last, so whoever finds the engine through the client list finds one that already
    // observes its parts. UnsubscribeAll removes it first for the same reason, with the same
    // IEngine pointer.
    if (TRef<IClientList> clients = GetInstance()->GetClients()) clients->Add(static_cast<IEngine*>(this));
}

void TPlaybackEngine::UnsubscribeAll() {
    std::vector<TRef<TPlaybackControl>> controls;
    TRef<TCartWallControl> wall;
    {
        TUpdateBracket bracket(*this);
        if (!fSubscribed) return;
        fSubscribed = false;
        // The parts to leave come from the members, so this has to run before ReleaseParts empties
        // them.
        controls = fPlaybackControls;
        wall = fCartWall;
    }
    if (TRef<IClientList> clients = GetInstance()->GetClients()) clients->Remove(static_cast<IEngine*>(this));
    const TMessageHandle handle = GetMessageHandle();
    if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController()) remote->RemoveObserver(handle);
    for (const TRef<TPlaybackControl>& control : controls) {
        control->RemoveObserver(handle);
        for (int p = 0; p < control->GetPlayerCount(); ++p)
            control->GetPlayer(p)->RemoveObserver(handle);
    }
    if (wall) {
        wall->RemoveObserver(handle);
        for (int c = 0; c < wall->GetPlayerCount(); ++c)
            wall->GetPlayer(c)->RemoveObserver(handle);
    }
}

// --- parts -------------------------------------------------------------------

int TPlaybackEngine::GetPlaybackControlCount() {
    TReadLock lock(*GetLock());
    return static_cast<int>(fPlaybackControls.size());
}

TRef<IPlaybackControl> TPlaybackEngine::GetPlaybackControl(int iIndex) {
    TReadLock lock(*GetLock());
    // With two controls, 0 and 1 pass while -1 and 2 raise. The returned reference keeps the
    // control alive after the lock is gone.
    if (iIndex < 0 || iIndex >= static_cast<int>(fPlaybackControls.size()))
        throw ERangeError(fmt::sprintf(kPlaybackControlIndexOutOfRange, iIndex));
    return fPlaybackControls[static_cast<size_t>(iIndex)];
}

int TPlaybackEngine::GetPlayerCount(int iPlaybackControl) {
    // The engine's lock is already released when the control is asked; a bad index raises
    // ERangeError from GetPlaybackControl.
    return GetPlaybackControl(iPlaybackControl)->GetPlayerCount();
}

int TPlaybackEngine::GetCartPlayerCount() {
    TReadLock lock(*GetLock());
    return fCartWall ? fCartWall->GetPlayerCount() : 0;
}

void TPlaybackEngine::SetCartPlayerCount(int) {
    // Raises for any value, even the current count.
    throw Exception(kCartPlayerCountAtRuntime);
}

void TPlaybackEngine::AddDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) {
    TUpdateBracket bracket(*this);
    fDesktopPlugins.push_back(iPlugin);
}

void TPlaybackEngine::RemoveDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) {
    TUpdateBracket bracket(*this);
    // An unknown plug-in is ignored. Of one that was added twice, only the first entry goes.
    auto found = std::find(fDesktopPlugins.begin(), fDesktopPlugins.end(), iPlugin);
    if (found != fDesktopPlugins.end()) fDesktopPlugins.erase(found);
}

// --- messages ------------------------------------------------------------------

TRef<IPlayerControl> TPlaybackEngine::PlayerOf(IBaseMessage& iMessage) {
    // The data are kind, playlist and player: ptOrdinaryPlayer, 1, 0 means the first player of the
    // second playlist. For a cart the playlist number is not used.
    if (iMessage.GetDataCount() < 3) throw Exception(kInvalidSender);
    const auto kind = iMessage.GetData(0).AsInteger();
    const int playlist = static_cast<int>(iMessage.GetData(1).AsInteger());
    const int player = static_cast<int>(iMessage.GetData(2).AsInteger());
    if (kind == ptOrdinaryPlayer) return GetPlaybackControl(playlist)->GetPlayer(player);
    // Null without a cart wall, which HandleMessage takes as nothing to do; an unknown kind raises
    // instead.
    if (kind == ptCartPlayer) return fCartWall ? TRef<IPlayerControl>(fCartWall->GetPlayer(player)) : nullptr;
    throw Exception(kInvalidSender);
}

void TPlaybackEngine::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    if (IsDestroying()) return;
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgPlayerControlStart || type == kMsgPlayerControlStop) {
        TRef<IPlayerControl> player = PlayerOf(*iMessage);
        if (!player) return;
        // A player stands in the list once, however its starts and stops
        // were interleaved on the way here.
        std::erase(fActivePlayers, player);
        // The latest start stands first: with A playing, a start of B gives B, A, and a new start
        // of A gives A, B. For a stop, the erase above was all there is to do.
        if (type == kMsgPlayerControlStart) fActivePlayers.insert(fActivePlayers.begin(), player);
        Notify(kMsgEngineActivePlayers);
    } else if (type == kMsgPlaylistChange || type == kMsgPlaylistListItemChange ||
               type == kMsgPlayerControlChange || type == kMsgCartWallControlChange) {
        // Possibly an edit: GetModified compares the content. Most of these
        // only report the parts' own work (carts and players loading, the
        // prebuffer thread building sources, recalculations), which changes
        // nothing a save would write.
        ++fChanges;
    } else if (type == kMsgEngineDesktopNotChanged) {
        // The baseline was taken when the desktop was loaded or cleared; what
        // changed since is still told by the content.
        if (fModified) {
            fModified = false;
            AddChangeFlags(kAllChangeFlags);
        }
    }
}

void TPlaybackEngine::PostDesktopNotChanged() {
    GetInstance()->GetMessageDispatcher()->PostMessage(
        GetMessageHandle(), TBaseMessage::Create(kMsgEngineDesktopNotChanged, GetObjectID()));
}

void TPlaybackEngine::SetModified(bool iValue) {
    // Declared unmodified: what the desktop holds now is what edits are told from.
    std::string content = iValue ? std::string() : DesktopContent();
    TUpdateBracket bracket(*this);
    // Before the early return on purpose: a second SetModified(false) changes no flag but must
    // still move the baseline to the present content.
    if (!iValue) Rebase(std::move(content));
    if (fModified == iValue) return;
    fModified = iValue;
    AddChangeFlags(kAllChangeFlags);
}

bool TPlaybackEngine::GetModified() {
    uint64_t changes = 0;
    {
        TReadLock lock(*GetLock());
        // The flag set by hand wins without any comparison.
        if (fModified) return true;
        // With both counters at 7 the last result still holds. One change message makes fChanges
        // 8, and the next call compares again.
        if (fComparedAt == fChanges) return fDiffers;
        changes = fChanges;
    }
    // Serialised outside the engine's lock: the dispatch thread hands the
    // engine its messages meanwhile.
    const std::string content = DesktopContent();
    TWriteLock lock(*GetLock());
    const bool differs = content != fBaseline;
    // Kept unless a message or a rebasing came in meanwhile.
    if (fChanges == changes) {
        // If the count was 8 before serialising and a message made it 9 meanwhile, the result is
        // returned but not kept, so the next call compares anew.
        fComparedAt = changes;
        fDiffers = differs;
    }
    // The flag is read again, since SetModified(true) may have come in while the content was being
    // serialised.
    return fModified || differs;
}

// Serves comparison, not files: it leaves out the version attributes and takes in the cart wall
// whatever its save options say. Both sides of a comparison must come from here.
std::string TPlaybackEngine::DesktopContent() {
    std::vector<TRef<TPlaybackControl>> controls;
    TRef<TCartWallControl> wall;
    {
        TReadLock lock(*GetLock());
        controls = fPlaybackControls;
        wall = fCartWall;
    }
    TRef<IXMLDocument> document = GetInstance()->GetFactory()->CreateXMLDocument();
    TRef<IXMLElement> root = document->CreateElement(kDesktopRootNode);
    for (const TRef<TPlaybackControl>& control : controls)
        root->AppendChild(control->SaveAsXMLEx(document));
    if (wall) root->AppendChild(wall->SaveAsXML(document));
    document->SetDocumentElement(root);
    return document->GetXML();
}

void TPlaybackEngine::Rebase(std::string iContent) {
    fBaseline = std::move(iContent);
    // Raising the count does two things. A GetModified that is serialising right now finds it
    // moved and does not keep its outdated result, and the next call sees equal counters and
    // answers false without serialising.
    fComparedAt = ++fChanges;
    fDiffers = false;
}

// --- the desktop -------------------------------------------------------------

TRef<IXMLElement> TPlaybackEngine::SaveAsXML(const TRef<IXMLDocument>& iDocument, bool iAsTemplate) {
    // Held for the whole build, with the parts' own locks taken inside it, in the order the header
    // gives.
    TReadLock lock(*GetLock());
    TRef<IXMLElement> root = iDocument->CreateElement(kDesktopRootNode);
    root->SetAttribute(kDesktopVersionAttribute, kDesktopVersion);
    int major = 0, minor = 0, release = 0, build = 0;
    std::string beta;
    GetInstance()->GetProductVersion(major, minor, release, build, beta);
    root->SetAttribute(kDesktopProgramVersionAttribute,
                       FormatVersionString(major, minor, release, build, true, true));
    for (const TRef<TPlaybackControl>& control : fPlaybackControls)
        root->AppendChild(control->SaveAsXMLEx(iDocument));
    if (fCartWall) {
        const TCartwallControlOptions options = fCartWall->GetOptions();
        // The two options are independent: with only cwcoSaveWithTemplate set, a template gets the
        // cart wall and an ordinary desktop does not.
        if (options.Contains(iAsTemplate ? cwcoSaveWithTemplate : cwcoSaveWithDesktop))
            root->AppendChild(fCartWall->SaveAsXML(iDocument));
    }
    // Plug-ins come last, so their children follow the playlists and the cart wall under the root.
    for (const TRef<IEngineDesktopPlugin>& plugin : fDesktopPlugins)
        plugin->SaveDesktopData(iDocument, root, iAsTemplate);
    return root;
}

void TPlaybackEngine::LoadFromXML(const TRef<IXMLNode>& iXML) {
    TUpdateBracket bracket(*this);
    // Matches elements to controls by order alone. Three elements and two controls: the first two
    // are loaded and the third is skipped. With one element, the second control is left as it is.
    size_t next = 0;
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes()) {
        if (child->GetNodeType() != ELEMENT_NODE) continue;
        const std::string name = child->GetNodeName();
        if (name == kDesktopPlaybackControlNode) {
            // A desktop of more playlists than this engine has fills those there are.
            if (next < fPlaybackControls.size()) fPlaybackControls[next++]->LoadFromXMLEx(child);
        } else if (name == kCartWallNodeName) {
            if (fCartWall) fCartWall->LoadFromXML(child);
        }
    }
    // Each plug-in gets the whole root and picks out its own children, even if the document has
    // none for it.
    for (const TRef<IEngineDesktopPlugin>& plugin : fDesktopPlugins)
        plugin->LoadDesktopData(iXML);
}

void TPlaybackEngine::LoadDesktop(const std::string& iFilename) {
    try {
        // Read before the lock is taken: the dispatch thread hands the
        // engine its messages and must not wait for a disk.
        TRef<IXMLDocument> document = LoadXMLFromFile(iFilename);
        TUpdateBracket bracket(*this);
        LoadFromXML(document->GetDocumentElement());
        // A template leaves the name empty, so a later SaveDesktop raises kDesktopFilenameNotSet
        // instead of overwriting the template.
        fDesktopFilename = IsTemplateFile(iFilename) ? std::string() : iFilename;
        // Follows LoadFromXML, so the baseline holds the loaded content. If loading raises, the
        // file name and the baseline stay as they were.
        SetModified(false);
        AddChangeFlags(kAllChangeFlags);
        // Clears the flag again once the changes that loading caused have
        // reached the engine: the dispatcher delivers in order.
        PostDesktopNotChanged();
    } catch (...) {
        throw EMessage(fmt::sprintf(kErrorOpeningDesktop, iFilename, FailureText()));
    }
}

void TPlaybackEngine::SaveDesktop() {
    const std::string filename = GetDesktopFilename();
    if (filename.empty()) throw EMessage(kDesktopFilenameNotSet);
    SaveDesktopAs(filename);
}

void TPlaybackEngine::SaveDesktopAs(const std::string& iFilename) {
    TRef<IXMLDocument> document = GetInstance()->GetFactory()->CreateXMLDocument();
    // SaveAsXML takes and releases the engine's lock, so the file below is written without it.
    document->SetDocumentElement(SaveAsXML(document, IsTemplateFile(iFilename)));
    try {
        SaveXMLToFile(document, iFilename, ofIndent);
    } catch (...) {
        // The window may only say so while it is open; the log keeps it.
        SystemLogError(fmt::sprintf(kErrorSavingDesktop, iFilename, FailureText()));
        // Leaves before the state below is touched: after a failed save the old file name and
        // baseline remain, and a modified desktop still counts as modified.
        throw;
    }
    // Taken afresh and not from the saved document, which also carries version attributes and
    // plug-in data and would never equal what GetModified compares.
    std::string content = DesktopContent();
    TUpdateBracket bracket(*this);
    fDesktopFilename = iFilename;
    fModified = false;
    Rebase(std::move(content));
    AddChangeFlags(kAllChangeFlags);
}

void TPlaybackEngine::NewDesktop() {
    TUpdateBracket bracket(*this);
    // Items that busy players hold stay in their playlists.
    for (const TRef<TPlaybackControl>& control : fPlaybackControls)
        control->Clear();
    // With cwcoKeepOpen the carts stay loaded and become part of the new baseline.
    if (fCartWall && !fCartWall->GetOptions().Contains(cwcoKeepOpen)) fCartWall->CloseAll();
    for (const TRef<IEngineDesktopPlugin>& plugin : fDesktopPlugins)
        plugin->ClearDesktopData();
    // SaveDesktop raises from here on until a load or SaveDesktopAs sets a name.
    fDesktopFilename.clear();
    fModified = false;
    // Taken after the clearing, so items kept by busy players belong to the new desktop and do not
    // count as edits.
    Rebase(DesktopContent());
    PostDesktopNotChanged();
    AddChangeFlags(kAllChangeFlags);
}

} // namespace korvandi
