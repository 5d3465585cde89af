/*
 * Turns a music database into the browser tree and carries out the edits made there. A node is a
 * kind, a number, a text and a flag for having children; its children are read from the parent
 * node, and its items come from a prepared query built from the same fields, so number and text
 * must stay what the database holds. Reads run inside a TReadBracket, while changes to folders and
 * items go through InUpdateTransaction. The folder functions share one walk up the stored parents,
 * which keeps a folder from being moved below itself.
 */
#include "dbadmin/db_browser_nodes.h"

#include <fmt/printf.h>

#include <algorithm>
#include <set>

#include "core/base/enums_item.h"
#include "core/base/natural_order.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/base_list.h"
#include "database/update_transaction.h"

namespace korvandi {

namespace {

// ---------------------------------------------------------------------------
// Natural order

// Sorts nodes by their texts in natural order, on the keys the item list's
// rows sort on; equal texts keep their order.
void SortNaturally(std::vector<TDBBrowserNodeData>& ioNodes) {
    // Each key is computed once and paired with the node's old position, so the sort moves small
    // pairs and the comparison never rebuilds a key.
    std::vector<std::pair<std::u32string, size_t>> keys;
    keys.reserve(ioNodes.size());
    for (size_t i = 0; i < ioNodes.size(); ++i)
        keys.emplace_back(NaturalSortKey(ioNodes[i].Text), i);
    // Compares the key alone: with the position left out of the comparison, the stable sort leaves
    // equal texts in the order the query delivered them.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& iA, const auto& iB) { return iA.first < iB.first; });
    std::vector<TDBBrowserNodeData> sorted;
    sorted.reserve(ioNodes.size());
    for (auto& key : keys)
        sorted.push_back(std::move(ioNodes[key.second]));
    // Every position occurs once among the keys, so each node was moved out exactly once and the
    // old vector can be replaced.
    ioNodes = std::move(sorted);
}

// ---------------------------------------------------------------------------
// Queries

// The columns every item query of the browser lists; the station and the
// time are parameters 1 to 4.
constexpr const char* kItemColumns =
    "SELECT i.idx, i.externalid, i.title, i.artists, i.type, i.duration, i.color, (SELECT MAX(slot) FROM "
    "playlist WHERE station=? AND item=i.idx AND slot <= ?), (SELECT MIN(slot) FROM playlist WHERE station=? "
    "AND item=i.idx AND slot >= ?) FROM items i ";
// The joins can deliver an item several times, for example when it has two values for one
// attribute name; grouping by all the plain item columns brings it back to one row.
constexpr const char* kItemGroupBy =
    " GROUP BY i.idx, i.externalid, i.title, i.artists, i.type, i.duration, i.color";

// Rows of (number, name, sub-folder count) as folder nodes.
void ReadFolderRows(const TRef<ISQLResultSet>& iRows, std::vector<TDBBrowserNodeData>& oNodes) {
    // The third column counts the joined child folders. COUNT skips the NULL that the LEFT JOIN
    // yields for a folder without children, so such a folder gets 0 and no expander.
    while (iRows->Next())
        oNodes.push_back({bnFolder, iRows->GetInt(1), iRows->GetString(2), iRows->GetLong(3) > 0});
}

// One node per row of the first column.
void ReadTextRows(const TRef<ISQLResultSet>& iRows, int iKind, bool iHasChildren,
                  std::vector<TDBBrowserNodeData>& oNodes) {
    // The number stays 0 because these nodes are identified by their text, which is later bound as
    // a query parameter.
    while (iRows->Next())
        oNodes.push_back({iKind, 0, iRows->GetString(1), iHasChildren});
}

// Items store their type as text while type nodes carry the enum's ordinal. Both the item query
// and the drop convert through here, so what a drop writes is what the type node finds.
std::string TypeName(int iOrdinal) {
    return PlaylistItemTypeToStr(static_cast<TPlaylistItemType>(iOrdinal));
}

// Gives 0 both for a top-level folder, whose parent is NULL, and for a folder that does not exist;
// oFound tells the two apart.
int QueryFolderParent(ISQLConnection& iConnection, int iFolder, bool& oFound) {
    TRef<ISQLPreparedStatement> query =
        iConnection.PrepareStatement("SELECT parent FROM folders WHERE idx=?");
    query->SetInt(1, iFolder);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    oFound = rows->Next();
    return oFound && !rows->IsNull(1) ? rows->GetInt(1) : 0;
}

// Whether iFolder is iAncestor or lies below it; a loop in the stored parents
// ends the walk.
bool FolderWithin(ISQLConnection& iConnection, int iFolder, int iAncestor) {
    // With parents 7 -> 4 -> 2 -> NULL, asking whether 7 is within 2 visits 7, 4 and 2 and answers
    // true; asking for 9 goes on to 0 and answers false.
    std::set<int> seen;
    // The insert fails for a folder already visited, which is what stops a loop such as 3 -> 5 ->
    // 3.
    for (int folder = iFolder; folder > 0 && seen.insert(folder).second;) {
        if (folder == iAncestor) return true;
        bool found = false;
        folder = QueryFolderParent(iConnection, folder, found);
        if (!found) return false;
    }
    return false;
}

} // namespace

TDBBrowserNodeData BrowserRootNode(IKorvandiDB& iDB) {
    return {bnDatabase, 0, iDB.GetCaption(), true};
}

// Works in two steps: the first switch answers the fixed nodes without touching the database and
// returns an empty list for kinds that have no children; only the kinds that need a query go on to
// the second.
std::vector<TDBBrowserNodeData> ReadBrowserChildren(IKorvandiDB& iDB, const TDBBrowserNodeData& iParent) {
    std::vector<TDBBrowserNodeData> nodes;
    switch (iParent.Kind) {
    case bnDatabase:
        nodes = {{bnFolderRoot, 0, _(kFoldersNode), true},
                 {bnArtistRoot, 0, _(kArtistsNode), true},
                 {bnTypeRoot, 0, _(kTypesNode), true},
                 {bnAttributeRoot, 0, _(kAttributesNode), true},
                 {bnStorageRoot, 0, _(kStoragesNode), true}};
        return nodes;
    case bnTypeRoot:
        nodes.push_back({bnTypeNotSet, 0, _(kTypeNotSetNode), false});
        // Starts after pitUnknown, since items without a type are reached through the node added
        // above. The ordinal becomes the node's number, which TypeName turns back into the stored
        // text.
        for (int type = pitUnknown + 1; type < EnumCount<TPlaylistItemType>; ++type)
            nodes.push_back(
                {bnType, type, PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(type)), false});
        return nodes;
    case bnFolderRoot:
    case bnFolder:
    case bnAttributeRoot:
    case bnAttribute:
    case bnStorageRoot:
    case bnArtistRoot:
        break;
    default:
        return nodes;
    }

    // Declared before the connection and the statements, so it is destroyed after them.
    TReadBracket bracket(iDB);
    TRef<ISQLConnection> connection = iDB.GetConnection();
    switch (iParent.Kind) {
    case bnFolderRoot:
        ReadFolderRows(connection->CreateStatement()->ExecuteQuery(
                           "SELECT f.idx, f.name, COUNT(cf.idx) FROM folders f LEFT JOIN folders cf ON "
                           "cf.parent=f.idx WHERE f.parent IS NULL GROUP BY f.idx, f.name ORDER BY f.name"),
                       nodes);
        SortNaturally(nodes);
        // Added after the sort so that it stays last whatever the folders are called.
        nodes.push_back({bnUnsorted, 0, _(kUnsorted), false});
        break;
    case bnFolder: {
        TRef<ISQLPreparedStatement> query =
            connection->PrepareStatement("SELECT f.idx, f.name, COUNT(cf.idx) FROM folders f LEFT JOIN "
                                         "folders cf ON cf.parent=f.idx WHERE "
                                         "f.parent=? GROUP BY f.idx, f.name ORDER BY f.name");
        query->SetInt(1, iParent.ID);
        ReadFolderRows(query->ExecuteQuery(), nodes);
        SortNaturally(nodes);
        break;
    }
    case bnAttributeRoot:
        ReadTextRows(connection->CreateStatement()->ExecuteQuery(
                         "SELECT DISTINCT name FROM item_attributes ORDER BY name"),
                     bnAttribute, true, nodes);
        SortNaturally(nodes);
        break;
    case bnAttribute: {
        TRef<ISQLPreparedStatement> query = connection->PrepareStatement(
            "SELECT DISTINCT value FROM item_attributes WHERE name=? ORDER BY value");
        // The value nodes read here carry only their value, not the attribute's name, so the item
        // query for such a node needs its parent's text as well.
        query->SetString(1, iParent.Text);
        ReadTextRows(query->ExecuteQuery(), bnAttributeValue, false, nodes);
        SortNaturally(nodes);
        break;
    }
    case bnStorageRoot: {
        TRef<ISQLResultSet> rows = connection->CreateStatement()->ExecuteQuery(
            "SELECT s.idx, s.name FROM storages s ORDER BY s.name");
        while (rows->Next())
            nodes.push_back({bnStorage, rows->GetInt(1), rows->GetString(2), false});
        SortNaturally(nodes);
        break;
    }
    case bnArtistRoot:
        ReadTextRows(connection->CreateStatement()->ExecuteQuery(
                         "SELECT DISTINCT artist FROM item_artists ORDER BY artist"),
                     bnArtist, false, nodes);
        SortNaturally(nodes);
        break;
    default:
        break;
    }
    return nodes;
}

// Builds two statements: Query lists the node's items and is fully bound on return, while Check
// tells whether one item belongs to the node and leaves its parameter 1, the item id, to the
// caller. A node kind that lists no items gives an empty result.
TDBNodeQuery PrepareBrowserItemQuery(IKorvandiDB& iDB, const TDBBrowserNodeData& iNode,
                                     const std::string& iParentText, TDateTime iNow) {
    std::string query;
    std::string check;
    // The values after the station and time parameters, and those after the
    // item id of the check.
    std::vector<TVariant> queryValues;
    std::vector<TVariant> checkValues;
    const std::string items = kItemColumns;
    switch (iNode.Kind) {
    case bnUnsorted:
        // The LEFT JOIN keeps items without any folder row, and the IS NULL test then keeps only
        // those.
        query =
            items + "LEFT JOIN item_folders ifd ON ifd.item=i.idx WHERE ifd.folder IS NULL" + kItemGroupBy;
        check = "SELECT idx FROM items WHERE idx=? AND idx NOT IN   (SELECT DISTINCT item FROM item_folders)";
        break;
    case bnFolder:
        // Not grouped, so an item shows once only while item_folders holds a single row for it and
        // this folder. DropItemsOn keeps to that by deleting the pair before inserting it.
        query = items + "JOIN item_folders ifo ON ifo.item=i.idx AND ifo.folder=?";
        queryValues = {TVariant(static_cast<int64_t>(iNode.ID))};
        check = "SELECT * FROM item_folders WHERE item=? AND folder=?";
        checkValues = queryValues;
        break;
    case bnAttribute:
        query = items + "JOIN item_attributes ia ON i.idx=ia.item WHERE ia.name=?" + kItemGroupBy;
        queryValues = {TVariant(iNode.Text)};
        check = "SELECT * FROM item_attributes WHERE item=? AND name=?";
        checkValues = queryValues;
        break;
    case bnAttributeValue:
        query =
            items + "JOIN item_attributes ia ON i.idx=ia.item WHERE ia.name=? and ia.value=?" + kItemGroupBy;
        // The order follows the placeholders: the attribute's name from the parent node first,
        // then this node's value.
        queryValues = {TVariant(iParentText), TVariant(iNode.Text)};
        check = "SELECT * FROM item_attributes WHERE item=? AND name=? AND value=?";
        checkValues = queryValues;
        break;
    // No check text is set for a storage, so Check stays empty and a caller has to test for it.
    case bnStorage:
        query = items + "JOIN item_filenames ifo ON i.idx=ifo.item WHERE ifo.storage=?" + kItemGroupBy;
        queryValues = {TVariant(static_cast<int64_t>(iNode.ID))};
        break;
    case bnArtist:
        query = items + "JOIN item_artists ia ON ia.item=i.idx WHERE ia.artist=?" + kItemGroupBy;
        queryValues = {TVariant(iNode.Text)};
        check = "SELECT * FROM item_artists WHERE item=? AND artist=?";
        checkValues = queryValues;
        break;
    case bnTypeNotSet:
        query = items + "WHERE i.type IS NULL" + kItemGroupBy;
        check = "SELECT idx FROM items WHERE idx=? AND type IS NULL";
        break;
    case bnType:
        query = items + "WHERE i.type=?" + kItemGroupBy;
        queryValues = {TVariant(TypeName(iNode.ID))};
        check = "SELECT idx FROM items WHERE idx=? AND type=?";
        checkValues = queryValues;
        break;
    default:
        return {};
    }

    const uint32_t station = iDB.GetStation();
    TReadBracket bracket(iDB);
    TRef<ISQLConnection> connection = iDB.GetConnection();
    TDBNodeQuery result;
    result.Query = connection->PrepareStatement(query);
    // Station and time are bound twice because the two subqueries, for the latest slot up to now
    // and the earliest from now on, have placeholders of their own.
    result.Query->SetInt(1, station);
    result.Query->SetTimestamp(2, iNow);
    result.Query->SetInt(3, station);
    result.Query->SetTimestamp(4, iNow);
    // The node's own values follow the four shared ones. For an attribute value the name goes to
    // parameter 5 and the value to 6; in the check the same two go to 2 and 3, after the item id.
    for (size_t i = 0; i < queryValues.size(); ++i)
        result.Query->SetValue(static_cast<int>(i) + 5, queryValues[i]);
    if (!check.empty()) {
        result.Check = connection->PrepareStatement(check);
        for (size_t i = 0; i < checkValues.size(); ++i)
            result.Check->SetValue(static_cast<int>(i) + 2, checkValues[i]);
    }
    return result;
}

// Changes the name only; parent, items and number stay. A number that no folder has matches no row
// and raises nothing here.
void RenameBrowserFolder(IKorvandiDB& iDB, int iFolder, const std::string& iName) {
    InUpdateTransaction(iDB, [&](ISQLConnection& iConnection) {
        TRef<ISQLPreparedStatement> update =
            iConnection.PrepareStatement("UPDATE folders SET name=? WHERE idx=?");
        update->SetString(1, iName);
        update->SetInt(2, iFolder);
        update->ExecuteUpdate();
    });
}

// Counts direct children only; folders further down are not included.
int CountSubFolders(IKorvandiDB& iDB, int iFolder) {
    TReadBracket bracket(iDB);
    TRef<ISQLPreparedStatement> query =
        iDB.GetConnection()->PrepareStatement("SELECT COUNT(*) FROM folders WHERE parent=?");
    query->SetInt(1, iFolder);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    return rows->Next() ? rows->GetInt(1) : 0;
}

void DeleteBrowserFolder(IKorvandiDB& iDB, int iFolder) {
    InUpdateTransaction(iDB, [&](ISQLConnection& iConnection) {
        // Checked inside the transaction: sub-folders left behind would point
        // to a parent that no longer exists, out of the browser's reach.
        TRef<ISQLPreparedStatement> children =
            iConnection.PrepareStatement("SELECT COUNT(*) FROM folders WHERE parent=?");
        children->SetInt(1, iFolder);
        TRef<ISQLResultSet> count = children->ExecuteQuery();
        const int subFolders = count->Next() ? count->GetInt(1) : 0;
        // Lets go of the result set before further statements run on the same connection.
        count.Reset();
        if (subFolders > 0) {
            TRef<ISQLPreparedStatement> name =
                iConnection.PrepareStatement("SELECT name FROM folders WHERE idx=?");
            name->SetInt(1, iFolder);
            TRef<ISQLResultSet> rows = name->ExecuteQuery();
            // The message falls back to the folder's number when its row cannot be found.
            const std::string text = rows->Next() ? rows->GetString(1) : std::to_string(iFolder);
            throw EMessage(fmt::sprintf(_(kFolderHasSubFolders), text, subFolders));
        }
        // Rows that refer to the folder go first and the folder itself last. The items are kept:
        // they lose this assignment, and those left without any folder appear under the unsorted
        // node.
        for (const char* sql :
             {"DELETE FROM item_folders WHERE folder=?", "DELETE FROM folder_config WHERE folder=?",
              "DELETE FROM folders WHERE idx=?"}) {
            TRef<ISQLPreparedStatement> statement = iConnection.PrepareStatement(sql);
            statement->SetInt(1, iFolder);
            statement->ExecuteUpdate();
        }
    });
}

// A result of 0 means top level or no such folder; the caller cannot tell which.
int ReadFolderParent(IKorvandiDB& iDB, int iFolder) {
    TReadBracket bracket(iDB);
    bool found = false;
    return QueryFolderParent(*iDB.GetConnection(), iFolder, found);
}

// A folder counts as lying within itself, so equal numbers give true for any positive number.
bool IsFolderWithin(IKorvandiDB& iDB, int iFolder, int iAncestor) {
    TReadBracket bracket(iDB);
    return FolderWithin(*iDB.GetConnection(), iFolder, iAncestor);
}

// A new parent of 0 or less moves the folder to the top level.
void MoveBrowserFolder(IKorvandiDB& iDB, int iFolder, int iNewParent) {
    InUpdateTransaction(iDB, [&](ISQLConnection& iConnection) {
        // Walks up from the new parent: if folder 5 lies in folder 2, moving 2 under 5 visits 5,
        // then 2, and is refused. Without this the two would become each other's parent and
        // neither could be reached from the root.
        if (iNewParent > 0 && FolderWithin(iConnection, iNewParent, iFolder))
            throw EMessage(_(kFolderIntoItself));
        TRef<ISQLPreparedStatement> update =
            iConnection.PrepareStatement("UPDATE folders SET parent=? WHERE idx=?");
        if (iNewParent > 0)
            update->SetInt(1, iNewParent);
        else
            update->SetNull(1, stInteger);
        update->SetInt(2, iFolder);
        update->ExecuteUpdate();
    });
}

// Answers true only where the move would change something and is allowed: a top-level folder
// cannot go to the root again, nor a folder to the parent it already has, to itself or to anything
// below it.
bool CanDropFolderOn(IKorvandiDB& iDB, int iFolder, const TDBBrowserNodeData& iTarget) {
    if (iTarget.Kind != bnFolderRoot && iTarget.Kind != bnFolder) return false;
    TReadBracket bracket(iDB);
    ISQLConnection& connection = *iDB.GetConnection();
    bool found = false;
    const int parent = QueryFolderParent(connection, iFolder, found);
    if (!found) return false;
    if (iTarget.Kind == bnFolderRoot) return parent != 0;
    return iTarget.ID != parent && !FolderWithin(connection, iTarget.ID, iFolder);
}

// Levels are compared by order, so a higher level passes too. Moving between folders and changing
// the type ask for different levels, because the first changes only the assignment and the second
// the item itself.
bool CanDropItemsOn(TDBUserLevel iLevel, const TDBBrowserNodeData& iTarget, bool iTargetIsFocused) {
    if (iTargetIsFocused) return false;
    switch (iTarget.Kind) {
    case bnUnsorted:
    case bnFolder:
        return iLevel >= ulFolderManager;
    case bnTypeNotSet:
    case bnType:
        return iLevel >= ulManager;
    default:
        return false;
    }
}

// Returns whether the dropped items no longer belong to the focused node, so that their rows
// should leave the list on show. The target's kind is checked before the progress starts, so a
// refused drop never shows any.
bool DropItemsOn(IKorvandiDB& iDB, const std::vector<int>& iIDs, const TDBBrowserNodeData& iTarget,
                 const TDBBrowserNodeData& iFocused, bool iCopy, IProgressIndicator& iProgress) {
    switch (iTarget.Kind) {
    case bnUnsorted:
    case bnFolder:
    case bnTypeNotSet:
    case bnType:
        break;
    default:
        throw EMessage(_(kInvalidNodeType));
    }
    iProgress.SetMax(static_cast<int>(iIDs.size()));
    iProgress.StartProgress();
    // Stops the progress on every way out, including an exception from the transaction.
    struct TStop {
        IProgressIndicator& Progress;
        ~TStop() { Progress.StopProgress(); }
    } stop{iProgress};
    return InUpdateTransaction(iDB, [&](ISQLConnection& iConnection) {
        bool removeRows = false;
        if (iTarget.Kind == bnUnsorted || iTarget.Kind == bnFolder) {
            // The first statement takes the item out of where it was.
            TRef<ISQLPreparedStatement> removal;
            // A copy leaves the item's other folders alone; clearing the target first means that
            // copying twice still gives one row.
            if (iCopy) {
                removal = iConnection.PrepareStatement("DELETE FROM item_folders WHERE item=? AND folder=?");
                removal->SetInt(2, iTarget.ID);
            } else if (iFocused.Kind == bnFolder) {
                removal = iConnection.PrepareStatement("DELETE FROM item_folders WHERE item=? AND folder=?");
                removal->SetInt(2, iFocused.ID);
                removeRows = true;
            } else {
                // Other views name no source folder, so the item leaves all its folders. The rows
                // disappear only from the unsorted list, as an artist or type list does not depend
                // on folders.
                removal = iConnection.PrepareStatement("DELETE FROM item_folders WHERE item=?");
                removeRows = iFocused.Kind == bnUnsorted;
            }
            TRef<ISQLPreparedStatement> leaveTarget;
            TRef<ISQLPreparedStatement> insert;
            // Both statements stay empty for the unsorted target, which is stored as the absence
            // of rows; the loop tests for that.
            if (iTarget.Kind == bnFolder) {
                leaveTarget =
                    iConnection.PrepareStatement("DELETE FROM item_folders WHERE item=? AND folder=?");
                leaveTarget->SetInt(2, iTarget.ID);
                insert = iConnection.PrepareStatement("INSERT INTO item_folders (item, folder) VALUES (?,?)");
                insert->SetInt(2, iTarget.ID);
            }
            for (int id : iIDs) {
                removal->SetInt(1, id);
                removal->ExecuteUpdate();
                // Deleting the pair before inserting it keeps one row per item and folder, even
                // when the item was in the target already.
                if (leaveTarget) {
                    leaveTarget->SetInt(1, id);
                    leaveTarget->ExecuteUpdate();
                    insert->SetInt(1, id);
                    insert->ExecuteUpdate();
                }
                iProgress.StepIt();
            }
        } else {
            TRef<ISQLPreparedStatement> update;
            if (iTarget.Kind == bnTypeNotSet) {
                update = iConnection.PrepareStatement("UPDATE items SET type=NULL WHERE idx=?");
                removeRows = iFocused.Kind == bnType;
            } else {
                update = iConnection.PrepareStatement("UPDATE items SET type=? WHERE idx=?");
                // From the list of type 3, a drop on type 5 removes the rows, while one on type 3
                // keeps them. Lists that do not go by type keep theirs as well. iCopy plays no
                // part here, since an item has a single type.
                removeRows =
                    iFocused.Kind == bnTypeNotSet || (iFocused.Kind == bnType && iFocused.ID != iTarget.ID);
            }
            // The statement that sets NULL has the item id as its only parameter; the other has
            // the type text at 1 and the id at 2.
            const int idIndex = iTarget.Kind == bnTypeNotSet ? 1 : 2;
            if (iTarget.Kind == bnType) update->SetString(1, TypeName(iTarget.ID));
            for (int id : iIDs) {
                update->SetInt(idIndex, id);
                update->ExecuteUpdate();
                iProgress.StepIt();
            }
        }
        return removeRows;
    });
}

} // namespace korvandi
