/*
 * Turns two playlists into one list of rows. Compare first takes a snapshot of each list with its
 * checksums, then merges the two sequences around their common part into deleted, added and
 * unchanged rows. A second pass over the finished rows joins added and deleted ones with equal
 * checksums into moved rows. That pass reads back the change kinds and checksums the first one
 * stored in the row metadata, so these must be set when a row is added.
 */
#include "playlist/playlist_comparer.h"

#include <zlib.h>

#include <vector>

#include "core/base/diff_lists.h"
#include "core/object/base_list.h"

namespace korvandi {

const TClassInfo TPlaylistComparerItemMetadata::ClassInfo =
    TClassInfo::Of<TPlaylistComparerItemMetadata>("TPlaylistComparerItemMetadata");
const TClassInfo TPlaylistComparer::ClassInfo = TClassInfo::Of<TPlaylistComparer>("TPlaylistComparer");

int32_t ComputeItemHash(IPlaylistItem& iItem) {
    const std::string summary = iItem.GetSummary();
    // An empty summary gives 0, so items without summary text all match each other. The cast keeps
    // the bits, so a value such as 0xFFFFFFFF becomes -1.
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(summary.data()), static_cast<uInt>(summary.size()));
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

void TPlaylistComparerItemMetadata::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPlaylistItemMetadata::AssignContent(iItem);
    TRef<IPlaylistComparerItemMetadata> source = Supports<IPlaylistComparerItemMetadata>(iItem);
    // Ordinary playlist metadata has no row fields; the row then keeps its own.
    if (!source) return;
    fOldItem = source->GetOldItem();
    fNewItem = source->GetNewItem();
    fOldMetadata = source->GetOldMetadata();
    fNewMetadata = source->GetNewMetadata();
    fChangeKind = source->GetChangeKind();
    fFlagged = source->GetFlagged();
}

// Compare uses the row interface of its metadata without a null check, so rows must be created
// with this class.
TRef<IInterface> TPlaylistComparer::CreateMetadata(const TRef<IInterface>&) {
    return CreateOwnedMetadata<TPlaylistComparerItemMetadata>();
}

namespace {

// A list's items, their metadata and their checksums, read under the list's
// lock alone.
struct TListSnapshot {
    // The three vectors run parallel: one index names the same item in each.
    std::vector<TRef<IPlaylistItem>> Items;
    std::vector<TRef<IPlaylistItemMetadata>> Metadata;
    std::vector<int32_t> Hashes;
};

TListSnapshot SnapshotOf(IPlaylist& iPlaylist) {
    TListSnapshot result;
    TReadBracket read(iPlaylist);
    const int count = iPlaylist.GetCount();
    for (int i = 0; i < count; ++i) {
        result.Items.push_back(iPlaylist.GetItem(i));
        result.Metadata.push_back(iPlaylist.GetMetadata(i));
        result.Hashes.push_back(ComputeItemHash(*result.Items.back()));
    }
    return result;
}

} // namespace

void TPlaylistComparer::Compare(const TRef<IPlaylist>& iOld, const TRef<IPlaylist>& iNew) {
    // One list at a time: holding both would order their locks against a
    // copy between the two.
    const TListSnapshot older = SnapshotOf(*iOld);
    const TListSnapshot newer = SnapshotOf(*iNew);
    TUpdateBracket bracket(*this);
    Clear();
    int added = 0;
    int deleted = 0;
    const std::vector<int32_t>& oldHashes = older.Hashes;
    const std::vector<int32_t>& newHashes = newer.Hashes;
    const std::vector<int32_t> common = DiffLists(oldHashes, newHashes);

    // Appends the item with a copy of its metadata; the row's fields are the caller's.
    auto addRow = [&](const TListSnapshot& iFrom, size_t iIndex, TPlaylistChangeKind iKind,
                      int32_t iHash) -> TRef<IPlaylistComparerItemMetadata> {
        const int row = AddWithMetadata(iFrom.Items[iIndex], iFrom.Metadata[iIndex]);
        auto metadata = Supports<IPlaylistComparerItemMetadata>(GetMetadata(row));
        metadata->SetChangeKind(iKind);
        metadata->SetItemHash(iHash);
        return metadata;
    };

    // Between two matched items the deleted rows come first, then the
    // added ones, then the matched one; after the last match the rest.
    size_t a = 0;
    size_t b = 0;
    // Runs one round more than there are matches, so that what follows the last match is added
    // too. Old A B C against new A C B, with A C in common, gives A, B deleted, C, B added.
    for (size_t k = 0; k <= common.size(); ++k) {
        const bool matchLeft = k < common.size();
        for (; a < oldHashes.size() && (!matchLeft || oldHashes[a] != common[k]); ++a, ++deleted) {
            auto row = addRow(older, a, pckDeleted, oldHashes[a]);
            row->SetOldItem(older.Items[a]);
            row->SetOldMetadata(older.Metadata[a]);
        }
        for (; b < newHashes.size() && (!matchLeft || newHashes[b] != common[k]); ++b, ++added) {
            auto row = addRow(newer, b, pckAdded, newHashes[b]);
            row->SetNewItem(newer.Items[b]);
            row->SetNewMetadata(newer.Metadata[b]);
        }
        if (!matchLeft) break;
        auto row = addRow(newer, b, pckUnchanged, common[k]);
        row->SetOldItem(older.Items[a]);
        row->SetOldMetadata(older.Metadata[a]);
        row->SetNewItem(newer.Items[b]);
        row->SetNewMetadata(newer.Metadata[b]);
        ++a;
        ++b;
    }

    // An added row with the checksum of a deleted one is the same item moved:
    // the two rows become one.
    auto rowAt = [this](int iIndex) { return Supports<IPlaylistComparerItemMetadata>(GetMetadata(iIndex)); };
    int i = 0;
    // Both counts only end the search early: added counts the added rows not yet looked at,
    // deleted the deleted rows still unpaired. In the example above, the added B at 3 takes over
    // the old item of the deleted B at 1, leaving A, C, B moved.
    while (i < GetCount() && added > 0 && deleted > 0) {
        TRef<IPlaylistComparerItemMetadata> row = rowAt(i);
        if (row->GetChangeKind() != pckAdded) {
            ++i;
            continue;
        }
        bool removedAbove = false;
        for (int n = 0; n < GetCount(); ++n) {
            if (n == i) continue;
            TRef<IPlaylistComparerItemMetadata> other = rowAt(n);
            if (other->GetItemHash() != row->GetItemHash() || other->GetChangeKind() != pckDeleted) continue;
            row->SetOldItem(other->GetOldItem());
            row->SetOldMetadata(other->GetOldMetadata());
            row->SetChangeKind(pckMoved);
            Delete(n);
            --deleted;
            removedAbove = n < i;
            // One deleted row serves one added row, so with duplicates the surplus rows stay added
            // or deleted.
            break;
        }
        --added;
        // Deleting a row above shifts this one to i - 1, so i already points at the next row;
        // stepping on would skip it.
        if (!removedAbove) ++i;
    }
}

} // namespace korvandi
