#pragma once

// The playout's objects as scripts hold them: playlists and their items, the
// on-air playlists with their players, and the engine. The adapters follow
// the pattern of script/host/script_core_objects.h (each derives from the
// adapter of its interface's ancestor and lists its methods in slot order);
// RegisterPlayoutScriptObjects hands them to ScriptObjectOf and lets the core
// plug-in declare the functions that return playlists.

#include "core/contracts/database_contracts.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/envelope.h"
#include "playlist/items/inline_data.h"
#include "playout/cart_player_control.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_control.h"
#include "playout/playback_engine.h"
#include "playout/player_control.h"
#include "playout/playlist_player_control.h"
#include "script/host/script_core_objects.h"

namespace korvandi {

// Once per process; later calls do nothing.
void RegisterPlayoutScriptObjects();

class TScriptPlaylistItem : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef SaveAsFilteredXML(const TNativeRef& iDocument, TPlaylistItemDataFilter iFilter);
    using T = TScriptPlaylistItem;

private:
    IPlaylistItem& I() const { return As<IPlaylistItem>(); }
};

class TScriptFilePlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptFilePlaylistItem;

private:
    IFilePlaylistItem& F() const { return As<IFilePlaylistItem>(); }
};

// Items of the kinds with small interfaces of their own: dummy, break,
// silence, command, URL and stream items. The object answers each of those
// interfaces only when the item has it.
class TScriptKindPlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptKindPlaylistItem;
    // Whether the item is of one of these kinds.
    static bool Covers(const TRef<IInterface>& iObject);
};

class TScriptContainerPlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptContainerPlaylistItem;

private:
    IContainerPlaylistItem& C() const { return As<IContainerPlaylistItem>(); }
};

// Its auto-fill method is the native item's auto-fill.
class TScriptRegionContainerPlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TAutoFillMethod GetAutoFillMethod() { return C().GetAutoFill(); }
    void SetAutoFillMethod(TAutoFillMethod iValue) { C().SetAutoFill(iValue); }
    using T = TScriptRegionContainerPlaylistItem;

private:
    IRegionContainerPlaylistItem& C() const { return As<IRegionContainerPlaylistItem>(); }
};

class TScriptPlaylist : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptPlaylist;

private:
    IPlaylist& P() const { return As<IPlaylist>(); }
};

// An audio source; a source of several items also answers IMultiAudioSource.
// An item's inline data; the streams are the scripts' TStream objects.
class TScriptInlineData : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void Assign(const TNativeRef& iValue);
    void WriteToStream(const TNativeRef& iStream);
    void LoadFromStream(const TNativeRef& iStream);
    void LoadFromStreamPersist(const TNativeRef& iPersist);
    using T = TScriptInlineData;

private:
    IInlineData& D() const { return As<IInlineData>(); }
};

class TScriptMultiPlaylistItemMetadata : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptMultiPlaylistItemMetadata;

private:
    IMultiPlaylistItemMetadata& M() const { return As<IMultiPlaylistItemMetadata>(); }
};

class TScriptMultiPlaylist : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void AddItem(const TNativeRef& iItem, TTimeValue iOffset, bool iExpand, uint8_t iRegion, int iLevel);
    void AddPlaylist(const TNativeRef& iList, TTimeValue iOffset, bool iExpand, uint8_t iRegion, int iLevel,
                     TTimeValue iExtraOffset);
    TNativeRef CreateCueSheet(const std::string& iFilename, TTimeValue iMinCueIn, const std::bitset<256>& iRegions,
                              TPlaylistItemTypes iItemTypes) {
        return ScriptObjectOf(L().CreateCueSheet(iFilename, iMinCueIn, RegionsOf(iRegions), iItemTypes));
    }
    using T = TScriptMultiPlaylist;

private:
    IMultiPlaylist& L() const { return As<IMultiPlaylist>(); }
};

class TScriptAudioSource : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptAudioSource;

private:
    IAudioSource& S() const { return As<IAudioSource>(); }
    IMultiAudioSource& M() const { return As<IMultiAudioSource>(); }
};

class TScriptEnvelopePoint : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptEnvelopePoint;

private:
    IEnvelopePoint& P() const { return As<IEnvelopePoint>(); }
};

class TScriptEnvelope : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef Merge(const TNativeRef& iValue, TTimeValue iDuration);
    using T = TScriptEnvelope;

private:
    IEnvelope& E() const { return As<IEnvelope>(); }
};

// Every cue point: the kinds that add no methods are answered when the point has them.
class TScriptCueDataItem : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptCueDataItem;
};

class TScriptCueData : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptRecycleBinPlaylist : public TScriptPlaylist {
public:
    using TScriptPlaylist::TScriptPlaylist;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptActivePlaylist : public TScriptPlaylist {
public:
    using TScriptPlaylist::TScriptPlaylist;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptActivePlaylist;

private:
    IActivePlaylist& A() const { return As<IActivePlaylist>(); }
};

class TScriptPlaybackControl : public TScriptActivePlaylist {
public:
    using TScriptActivePlaylist::TScriptActivePlaylist;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void LoadFromXMLEx(const TNativeRef& iXML);
    TNativeRef SaveAsXMLEx(const TNativeRef& iDocument);
    using T = TScriptPlaybackControl;

private:
    IPlaybackControl& C() const { return As<IPlaybackControl>(); }
};

class TScriptPlayerControl : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptPlayerControl;

private:
    IPlayerControl& P() const { return As<IPlayerControl>(); }
};

class TScriptPlaylistPlayerControl : public TScriptPlayerControl {
public:
    using TScriptPlayerControl::TScriptPlayerControl;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

class TScriptCartPlayerControl : public TScriptPlayerControl {
public:
    using TScriptPlayerControl::TScriptPlayerControl;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptCartPlayerControl;

private:
    ICartPlayerControl& C() const { return As<ICartPlayerControl>(); }
};

class TScriptCartWallControl : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef SaveAsXML(const TNativeRef& iDocument);
    void LoadFromXML(const TNativeRef& iXML);
    using T = TScriptCartWallControl;

private:
    ICartWallControl& W() const { return As<ICartWallControl>(); }
};

// The engine (the name TScriptEngine is the interpreter's).
class TScriptPlayoutEngine : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetActivePlayers();
    // These reach the desktop's plug-ins, windows among them: from a script
    // on another thread they run on the main thread, which the script waits for.
    void LoadDesktop(const std::string& iFilename);
    void SaveDesktop();
    void SaveDesktopAs(const std::string& iFilename);
    void NewDesktop();
    TNativeRef SaveAsXML(const TNativeRef& iDocument, bool iAsTemplate);
    void LoadFromXML(const TNativeRef& iXML);
    void Initialize();
    void Finalize();
    void AddDesktopPlugin(const TNativeRef& iPlugin);
    void RemoveDesktopPlugin(const TNativeRef& iPlugin);
    // The engine is also the instance's engine info.
    using T = TScriptPlayoutEngine;

private:
    IEngine& E() const { return As<IEngine>(); }
};

} // namespace korvandi
