#pragma once

// The nodes of the database program's library browser and what they do on
// the database: the children each node kind reads when it opens, the item
// query and membership check a chosen node hands to the item list, the
// folder operations (create, rename, move, delete) and the drops of item
// rows onto folders and item types. Everything here runs on the caller's
// thread inside the connection's brackets; the tree window in
// dbadmin/gui/db_library_browser.h stays thin over it.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/variant.h"
#include "database/korvandi_db.h"

namespace korvandi {

class IProgressIndicator;

// Node kinds; the numbers are part of what the main window reads from the tree.
enum TDBBrowserNodeKind : int {
    bnNone = 0,
    bnDatabase = 1,
    bnUnsorted = 3,
    bnFolderRoot = 4,
    bnFolder = 5,
    bnAttributeRoot = 101,
    bnAttribute = 102,
    bnAttributeValue = 103,
    bnStorageRoot = 104,
    bnStorage = 105,
    bnArtistRoot = 107,
    bnArtist = 109,
    bnTypeRoot = 110,
    bnTypeNotSet = 111,
    bnType = 112,
};

// Texts shown (translated; "%s" filled after translation). "Folders",
// "Unsorted", "Artists", "Types" and "Attributes" are the music database's own.
inline constexpr const char* kStoragesNode = "Storages";
inline constexpr const char* kTypeNotSetNode = "(not set)";
inline constexpr const char* kNewFolderName = "New Folder";
inline constexpr const char* kInvalidNodeType = "Invalid node type";
inline constexpr const char* kFolderHasSubFolders =
    "The folder \"%s\" still holds %d sub-folder(s). Move or delete them first.";
inline constexpr const char* kFolderIntoItself =
    "A folder cannot be moved into itself or one of its sub-folders.";

struct TDBBrowserNodeData {
    int Kind = bnNone;
    // Folder or storage number, item type ordinal; 0 where the kind has none.
    int ID = 0;
    std::string Text;
    // Shows an expand button before the node was opened.
    bool HasChildren = false;

    bool operator==(const TDBBrowserNodeData&) const = default;
};

// The node of the whole database, captioned with the connection's caption.
TDBBrowserNodeData BrowserRootNode(IKorvandiDB& iDB);

// The children of a node as they are now, in the order shown: folders,
// artists, attribute names and values and storages in natural order,
// "Unsorted" after the top-level folders, the item types in ordinal order.
// Runs in the connection's read bracket; nodes without children give none.
std::vector<TDBBrowserNodeData> ReadBrowserChildren(IKorvandiDB& iDB, const TDBBrowserNodeData& iParent);

// What a chosen node hands to the item list: the prepared item query (rows of
// idx, externalid, title, artists, type, duration, color, last and next
// scheduled slot of the connection's station around iNow) and the membership
// check the list runs with an item id after editing it. Both are null for
// nodes that list no items; a storage has a query but no check.
struct TDBNodeQuery {
    TRef<ISQLPreparedStatement> Query;
    TRef<ISQLPreparedStatement> Check;
};
// iParentText is the attribute name above an attribute value node.
TDBNodeQuery PrepareBrowserItemQuery(IKorvandiDB& iDB, const TDBBrowserNodeData& iNode,
                                     const std::string& iParentText, TDateTime iNow);

// Folder operations. Each runs in the connection's update bracket and one
// transaction, rolled back when it fails (and the failure raised again).
// Renames a folder.
void RenameBrowserFolder(IKorvandiDB& iDB, int iFolder, const std::string& iName);
// The number of folders whose parent is iFolder.
int CountSubFolders(IKorvandiDB& iDB, int iFolder);
// Deletes a folder that has no sub-folders, with its memberships and its
// settings; the items stay (those in no other folder become unsorted). A
// folder that still holds sub-folders in the database is refused with
// kFolderHasSubFolders, whatever a tree has shown of it.
void DeleteBrowserFolder(IKorvandiDB& iDB, int iFolder);
// The parent folder's number, 0 for a top-level folder.
int ReadFolderParent(IKorvandiDB& iDB, int iFolder);
// Whether iFolder is iAncestor or lies below it.
bool IsFolderWithin(IKorvandiDB& iDB, int iFolder, int iAncestor);
// Moves a folder under iNewParent (0: to the top level). Refused with
// kFolderIntoItself when the target is the folder or lies below it.
void MoveBrowserFolder(IKorvandiDB& iDB, int iFolder, int iNewParent);

// Drop rules. A dragged folder may go onto "Folders" or another folder, but
// not onto its current parent, itself or a folder below it (read from the
// database).
bool CanDropFolderOn(IKorvandiDB& iDB, int iFolder, const TDBBrowserNodeData& iTarget);
// Item rows may go onto a node other than the focused one: "Unsorted" and
// folders from ulFolderManager on, "(not set)" and item types from ulManager on.
bool CanDropItemsOn(TDBUserLevel iLevel, const TDBBrowserNodeData& iTarget, bool iTargetIsFocused);

// Files the items of iIDs (in that order) as a drop on iTarget does, the
// browser showing iFocused: onto "Unsorted" or a folder they leave the shown
// folder (iCopy: stay where they are; focused node not a folder: leave every
// folder) and join the target folder once; onto "(not set)" or an item type
// their type changes. One transaction, one progress step per item; raises
// kInvalidNodeType for any other target. True when the dropped rows no
// longer belong to the list of the focused node.
bool DropItemsOn(IKorvandiDB& iDB, const std::vector<int>& iIDs, const TDBBrowserNodeData& iTarget,
                 const TDBBrowserNodeData& iFocused, bool iCopy, IProgressIndicator& iProgress);

} // namespace korvandi
