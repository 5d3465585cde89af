// Feeds arbitrary bytes to the iTunes library reader as the library file:
// keys missing or repeated, dictionaries nested deep, numbers past 64 bits,
// bad percent escapes and bytes that are not UTF-8 in locations. Connecting
// either reads the library or fails with a message; it never crashes. A
// library that was read answers for its items, playlists and every level of
// its browse tree, and the node data it writes splits back into its fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/errors.h"
#include "core/base/interfaced_object.h"
#include "core/object/factory.h"
#include "database/foreign/itunes_database.h"
#include "fuzz_support.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Fills each node's children right away, depth first, to a bounded depth.
class TWalkingTree final : public TInterfacedObject, public IDatabaseTree {
public:
    void AddNode(uint32_t, const TRef<IDatabase>& iDatabase, TDatabaseTreeNodeType iNodeType,
                 const std::string& iCaption, bool iExpectChildren, double iDuration,
                 const std::string& iData) override {
        if (iNodeType >= ntCustom && JoinNodeFields(SplitNodeFields(iData)) != iData)
            Fail("node data does not read back", iData);
        if (iNodeType == ntItem && iExpectChildren) Fail("an item node expects children", iCaption);
        (void)iDuration;
        if (!iExpectChildren || fDepth >= 4 || ++fNodes > 2000) return;
        TDatabaseNodeData node{iDatabase, iNodeType, iCaption, iDuration, iExpectChildren, iData};
        ++fDepth;
        iDatabase->FillDatabaseTree(TRef<IDatabaseTree>(this), 0, node);
        --fDepth;
    }
    TDatabaseNodeData GetDataOfNode(uint32_t) override { return {}; }

private:
    int fDepth = 0;
    int fNodes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    TFakeInstance& instance = OneInstance([](TFakeInstance& iInstance) {
        RegisterPlaylistItemClasses(*iInstance.GetFactory());
        RegisterFilePlaylistItemClass(*iInstance.GetFactory());
        RegisterCueDataItemClasses(*iInstance.GetFactory());
    });
    const std::string file = RunFolder() + "iTunes Music Library.xml";
    WriteBytes(file, std::string_view(reinterpret_cast<const char*>(iData), iSize));
    TRef<TiTunesDatabase> db = CreateObject<TiTunesDatabase>(TRef<IInstanceData>(&instance));
    db->SetMusicLibrary(file);
    db->SetSubstPathFrom("C:/Music/");
    db->SetSubstPathTo("/srv/music/");
    try {
        db->SetActiveSync();
    } catch (const Exception&) {
        if (db->GetState() != dsDisconnected || db->TrackCount() != 0) Fail("a failed connect kept tracks", "");
        return 0;
    }
    TRef<IPlaylist> found = instance.GetFactory()->CreatePlaylist();
    db->SearchItems("a", found);
    for (int i = 0; i < found->GetCount() && i < 20; ++i) {
        const std::string id = found->GetItem(i)->GetDatabaseID();
        if (db->CreatePlaylistItem(id)->GetDatabaseID() != id) Fail("an item does not come back by its id", id);
    }
    try {
        db->GetPlaylistByID("0");
    } catch (const EMessage&) {
        if (db->PlaylistCount() != 0) Fail("the first playlist is missing", "");
    }
    db->GetPlaylist(40000.5, 0);
    TRef<TWalkingTree> tree = MakeRef<TWalkingTree>();
    db->FillDatabaseTree(tree, 0, {TRef<IDatabase>(db.Get()), ntRoot, "", 0, true, ""});
    db->SetActive(false);
    return 0;
}
