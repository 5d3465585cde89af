/*
 * Fills the instance's factory with the classes the core provides, each filed under the interface
 * it is looked up by. Initialize does this in one pass, category by category, and keeps nothing
 * itself: the result lives in the factory. One class may stand under several interfaces, since
 * being loadable, being offered to a user and being allowed in a database template are separate
 * lists. A new item kind therefore needs an entry in each list where it should appear.
 */
#include "playout/core_module.h"

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/container_playlist_item.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/network_file_playlist_item.h"
#include "playlist/items/silence_playlist_item.h"
#include "playlist/items/stream_playlist_item.h"
#include "playout/built_in_actions.h"
#include "playout/database_playlist_actions.h"

namespace korvandi {

const TClassInfo TCoreModule::ClassInfo = TClassInfo::Of<TCoreModule>("TCoreModule");

// The constant holds the untranslated text; the translation is looked up at each call and not
// stored.
std::string TCoreModule::GetDescription() {
    return _(kCoreModuleDescription);
}

// The base class is initialized first, then the categories are registered one after another.
void TCoreModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    // Registers the given classes under one category, in the order of the list. The list holds
    // pointers to the static ClassInfo objects, so nothing is copied.
    const auto add = [&](const TGUID& iCategory, std::initializer_list<const TClassInfo*> iClasses) {
        for (const TClassInfo* info : iClasses)
            factory.RegisterClass(iCategory, info->GetFactoryClass(), 0);
    };
    // The order is what menus and filter lists show, and lookups take the first match.
    add(IPlaylistItem::IID,
        {&TBreakPlaylistItem::ClassInfo, &TCommandPlaylistItem::ClassInfo, &TContainerPlaylistItem::ClassInfo,
         &TDummyPlaylistItem::ClassInfo, &TSilencePlaylistItem::ClassInfo,
         &TInfiniteSilencePlaylistItem::ClassInfo, &TStreamPlaylistItem::ClassInfo,
         &TInfiniteStreamPlaylistItem::ClassInfo, &TNetworkFilePlaylistItem::ClassInfo});
    // The file item's adapter also answers which extensions it plays.
    RegisterFilePlaylistItemClass(factory);
    // The same nine classes as under IPlaylistItem, in another order: streams lead and the
    // container comes last. Changing the order here does not affect the lookup order of the first
    // list.
    add(IAddablePlaylistItem::IID,
        {&TStreamPlaylistItem::ClassInfo, &TInfiniteStreamPlaylistItem::ClassInfo,
         &TNetworkFilePlaylistItem::ClassInfo, &TBreakPlaylistItem::ClassInfo, &TDummyPlaylistItem::ClassInfo,
         &TCommandPlaylistItem::ClassInfo, &TSilencePlaylistItem::ClassInfo,
         &TInfiniteSilencePlaylistItem::ClassInfo, &TContainerPlaylistItem::ClassInfo});
    // A database template cannot hold plain silence.
    add(IDBAddablePlaylistItem::IID,
        {&TStreamPlaylistItem::ClassInfo, &TInfiniteStreamPlaylistItem::ClassInfo,
         &TNetworkFilePlaylistItem::ClassInfo, &TBreakPlaylistItem::ClassInfo, &TDummyPlaylistItem::ClassInfo,
         &TCommandPlaylistItem::ClassInfo, &TInfiniteSilencePlaylistItem::ClassInfo,
         &TContainerPlaylistItem::ClassInfo});
    RegisterPlaylistFilters(factory);
    // The database actions close the list and follow the same sequence as the plain playlist
    // actions before them: load, load and play, insert, insert and play, append.
    add(IAction::IID, {&TComPortAction::ClassInfo,
                       &TExecuteCommandAction::ClassInfo,
                       &TActionListAction::ClassInfo,
                       &TEmergencyActionListAction::ClassInfo,
                       &TDummyAction::ClassInfo,
                       &TPlayFileAction::ClassInfo,
                       &TInsertFileAction::ClassInfo,
                       &TPlayNetworkFileAction::ClassInfo,
                       &TInsertNetworkFileAction::ClassInfo,
                       &TPlayStreamAction::ClassInfo,
                       &TInsertStreamAction::ClassInfo,
                       &TLoadPlaylistAction::ClassInfo,
                       &TLoadAndPlayPlaylistAction::ClassInfo,
                       &TInsertPlaylistAction::ClassInfo,
                       &TInsertAndPlayPlaylistAction::ClassInfo,
                       &TAppendPlaylistAction::ClassInfo,
                       &TAutomationOnAction::ClassInfo,
                       &TAutomationOffAction::ClassInfo,
                       &TAutomationPlayAction::ClassInfo,
                       &TAutomationNextAction::ClassInfo,
                       &TAutomationStopAction::ClassInfo,
                       &TDatabaseLoadPlaylistAction::ClassInfo,
                       &TDatabaseLoadAndPlayPlaylistAction::ClassInfo,
                       &TDatabaseInsertPlaylistAction::ClassInfo,
                       &TDatabaseInsertAndPlayPlaylistAction::ClassInfo,
                       &TDatabaseAppendPlaylistAction::ClassInfo});
    // The track marker is registered twice on purpose: the entry under ICueDataItem does not put
    // it into the category of markers that can be added.
    add(ICueDataItem::IID, {&TTrackCueDataItem::ClassInfo});
    add(IAddableCueDataItem::IID, {&TTrackCueDataItem::ClassInfo});
}

} // namespace korvandi
