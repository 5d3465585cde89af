#pragma once

// The playout's objects as scripts hold them: playlists and their items, the
// on-air playlists with their players, and the engine. Only the adapters with
// logic of their own are classes (each derives from the adapter of its
// interface's ancestor); the maker hands every object to scripts as the
// adapter it needs, answering the declared interfaces its native object has
// (TScriptAnswering). RegisterPlayoutScriptObjects hands them to
// ScriptObjectOf and lets the core plug-in declare the functions that return
// playlists.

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
    TNativeRef SaveAsFilteredXML(const TNativeRef& iDocument, TPlaylistItemDataFilter iFilter);

private:
    IPlaylistItem& I() const { return As<IPlaylistItem>(); }
};

// Its auto-fill method is the native item's auto-fill.
class TScriptRegionContainerPlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    TAutoFillMethod GetAutoFillMethod() { return C().GetAutoFill(); }
    void SetAutoFillMethod(TAutoFillMethod iValue) { C().SetAutoFill(iValue); }

private:
    IRegionContainerPlaylistItem& C() const { return As<IRegionContainerPlaylistItem>(); }
};

// An item's inline data; the streams are the scripts' TStream objects.
class TScriptInlineData : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    void Assign(const TNativeRef& iValue);
    void WriteToStream(const TNativeRef& iStream);
    void LoadFromStream(const TNativeRef& iStream);
    void LoadFromStreamPersist(const TNativeRef& iPersist);

private:
    IInlineData& D() const { return As<IInlineData>(); }
};

class TScriptMultiPlaylist : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    void AddItem(const TNativeRef& iItem, TTimeValue iOffset, bool iExpand, uint8_t iRegion, int iLevel);
    void AddPlaylist(const TNativeRef& iList, TTimeValue iOffset, bool iExpand, uint8_t iRegion, int iLevel,
                     TTimeValue iExtraOffset);

private:
    IMultiPlaylist& L() const { return As<IMultiPlaylist>(); }
};

class TScriptEnvelope : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    TNativeRef Merge(const TNativeRef& iValue, TTimeValue iDuration);

private:
    IEnvelope& E() const { return As<IEnvelope>(); }
};

class TScriptPlaybackControl : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    void LoadFromXMLEx(const TNativeRef& iXML);
    TNativeRef SaveAsXMLEx(const TNativeRef& iDocument);

private:
    IPlaybackControl& C() const { return As<IPlaybackControl>(); }
};

class TScriptCartWallControl : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    TNativeRef SaveAsXML(const TNativeRef& iDocument);
    void LoadFromXML(const TNativeRef& iXML);

private:
    ICartWallControl& W() const { return As<ICartWallControl>(); }
};

// The engine (the name TScriptEngine is the interpreter's).
class TScriptPlayoutEngine : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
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

private:
    IEngine& E() const { return As<IEngine>(); }
};

} // namespace korvandi
