// The music database's browse tree: folders, artists, types and attributes,
// each opening onto the items filed under it.

#include <span>

#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "database/korvandi_db.h"

namespace korvandi {

// Runs one item query and adds a leaf node per row. The query must select idx, title, artists,
// duration when iWithArtists is true, and idx, title, duration when it is false, because the
// columns are read by position.
void TKorvandiDB::AddItemNodes(const TRef<IDatabaseTree>& iTree, uint32_t iParent, const std::string& iSQL,
                               const std::vector<std::string>& iParams, bool iWithArtists) {
    TRef<ISQLPreparedStatement> query = fConnection->PrepareStatement(iSQL);
    // Parameters count from 1 in the statement but from 0 in the vector. They are bound as text,
    // so this method suits queries that filter on names or type strings.
    for (size_t i = 0; i < iParams.size(); ++i)
        query->SetString(static_cast<int>(i) + 1, iParams[i]);
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    for (TRef<ISQLResultSet> rows = query->ExecuteQuery(); rows->Next();) {
        const std::string title = rows->GetString(2);
        const std::string artists = iWithArtists ? rows->GetString(3) : std::string();
        // Without the artists column the duration moves from position 4 to position 3.
        const double duration = rows->GetFloat(iWithArtists ? 4 : 3);
        // An item "Song" by "Band" is captioned "Band - Song", and plain "Song" when the artists
        // are empty. The row's idx travels as the node's data, which identifies the item later.
        iTree->AddNode(iParent, self, ntItem, artists.empty() ? title : artists + " - " + title, false,
                       duration, rows->GetString(1));
    }
}

// Adds one level of the tree per call, chosen by the parent's node type. The data string given to
// a node here is what the query for its own children takes as parameter, so the two cases of each
// pair must agree on its format.
void TKorvandiDB::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                     const TDatabaseNodeData& iParentData) {
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    static constexpr int kFirst[] = {0};
    // These arrays pick result columns counted from 0, unlike GetString, which counts from 1. For
    // "idx, name" the span starting at element 1 gives the caption from the name, and kFirst gives
    // the node data from idx.
    static constexpr int kFirstTwo[] = {0, 1};
    static constexpr int kNameValue[] = {1, 0};
    const std::vector<TVariant> none;
    switch (iParentData.NodeType) {
    case ntRoot:
        iTree->AddNode(iParent, self, ntFolderRoot, _(kFoldersNode), true, 0, "");
        iTree->AddNode(iParent, self, ntArtistRoot, _(kArtistsNode), true, 0, "");
        iTree->AddNode(iParent, self, ntTypeRoot, _(kTypesNode), true, 0, "");
        iTree->AddNode(iParent, self, ntAttributeRoot, _(kAttributesNode), true, 0, "");
        break;
    case ntFolderRoot:
        AddTreeNodesFromSQL(iTree, iParent,
                            "SELECT idx, name FROM folders WHERE parent IS NULL ORDER BY name", none,
                            ntFolder, "%s", std::span<const int>(&kFirstTwo[1], 1), "%s", kFirst, 0, true);
        // Added after the query's folders, so the node for unfiled items follows them.
        iTree->AddNode(iParent, self, ntUnsorted, _(kUnsorted), true, 0, "");
        break;
    case ntFolder: {
        // The node data holds the folder's idx as text, written by this case or by ntFolderRoot,
        // and is turned back into a number for the comparison with parent.
        const std::vector<TVariant> folder = {
            TVariant(static_cast<int64_t>(StrToInt64Safe(iParentData.Data)))};
        AddTreeNodesFromSQL(iTree, iParent, "SELECT idx, name FROM folders WHERE parent=? ORDER BY name",
                            folder, ntFolder, "%s", std::span<const int>(&kFirstTwo[1], 1), "%s", kFirst, 0,
                            true);
        // The folder's own items come after its subfolders. The folder is bound as an integer
        // here, whereas AddItemNodes binds its parameters as text. An item filed in several
        // folders shows up under each of them.
        TRef<ISQLPreparedStatement> items =
            fConnection->PrepareStatement("SELECT i.idx, i.title, i.artists, i.duration FROM items i JOIN "
                                          "item_folders ifo ON ifo.item=i.idx "
                                          "WHERE ifo.folder=? ORDER BY i.artists, i.title");
        items->SetInt(1, StrToInt64Safe(iParentData.Data));
        for (TRef<ISQLResultSet> rows = items->ExecuteQuery(); rows->Next();) {
            const std::string title = rows->GetString(2), artists = rows->GetString(3);
            iTree->AddNode(iParent, self, ntItem, artists.empty() ? title : artists + " - " + title, false,
                           rows->GetFloat(4), rows->GetString(1));
        }
        break;
    }
    case ntUnsorted:
        // The LEFT JOIN keeps items without a row in item_folders and gives them a NULL folder,
        // which the WHERE clause then selects.
        AddItemNodes(
            iTree, iParent,
            "SELECT i.idx, i.title, i.artists, i.duration FROM items i LEFT JOIN item_folders ifo ON "
            "ifo.item=i.idx WHERE ifo.folder IS NULL ORDER BY i.artists, i.title",
            {}, true);
        break;
    case ntArtistRoot:
        // The artist's name serves as both caption and data, so ntArtist can compare it directly
        // with item_artists.artist.
        AddTreeNodesFromSQL(iTree, iParent, "SELECT DISTINCT artist FROM item_artists ORDER BY artist", none,
                            ntArtist, "%s", kFirst, "%s", kFirst, 0, true);
        break;
    case ntArtist:
        AddItemNodes(
            iTree, iParent,
            "SELECT i.idx, i.title, i.duration FROM items i JOIN item_artists ia ON ia.item=i.idx WHERE "
            "ia.artist=? ORDER BY i.title",
            {iParentData.Data}, false);
        break;
    case ntTypeRoot:
        // Counting starts after pitUnknown, so that type gets no node. The display name is for the
        // eye; the string form is the data that ntType compares with items.type, so the two must
        // not be swapped.
        for (int type = pitUnknown + 1; type < EnumCount<TPlaylistItemType>; ++type)
            iTree->AddNode(iParent, self, ntType,
                           PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(type)), true, 0,
                           PlaylistItemTypeToStr(static_cast<TPlaylistItemType>(type)));
        break;
    case ntType:
        AddItemNodes(iTree, iParent,
                     "SELECT i.idx, i.title, i.duration FROM items i WHERE i.type=? ORDER BY i.title",
                     {iParentData.Data}, false);
        break;
    case ntAttributeRoot:
        AddTreeNodesFromSQL(iTree, iParent, "SELECT DISTINCT name FROM item_attributes ORDER BY name", none,
                            ntAttribute, "%s", kFirst, "%s", kFirst, 0, true);
        break;
    case ntAttribute: {
        // The name is bound twice because the query has two placeholders: the first returns it as
        // a column beside each value, the second filters by it.
        const std::vector<TVariant> name = {TVariant(iParentData.Data), TVariant(iParentData.Data)};
        // kNameValue puts column 1, the name, before column 0, the value. Attribute "Mood" with
        // value "Calm" gets the caption "Calm" and the data "Mood===Calm", which ntAttributeValue
        // takes apart again.
        AddTreeNodesFromSQL(iTree, iParent,
                            "SELECT DISTINCT value, ? FROM item_attributes WHERE name=? ORDER BY value", name,
                            ntAttributeValue, "%s", kFirst, "%s===%s", kNameValue, 0, true);
        break;
    }
    case ntAttributeValue: {
        // The last "===" divides, as a greedy match of name and value would.
        const size_t at = iParentData.Data.rfind("===");
        // Data without the separator names no attribute value, so the node stays without children.
        if (at == std::string::npos) break;
        // In "Mood===Calm" the separator is at 4, giving "Mood" and, from position 7, "Calm".
        // "A===B===C" gives the name "A===B" and the value "C". DISTINCT lists an item once even
        // if it carries the same pair twice.
        AddItemNodes(iTree, iParent,
                     "SELECT DISTINCT i.idx, i.title, i.duration FROM items i JOIN item_attributes ia ON "
                     "ia.item=i.idx WHERE ia.name=? AND ia.value=? ORDER BY i.title",
                     {iParentData.Data.substr(0, at), iParentData.Data.substr(at + 3)}, false);
        break;
    }
    default:
        break;
    }
}

} // namespace korvandi
