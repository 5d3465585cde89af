#include "playlist/playlist_comparer.h"

#include <zlib.h>

#include <vector>

#include "core/base_list.h"
#include "core/diff_lists.h"

namespace korvandi {

const TClassInfo TPlaylistComparerItemMetadata::ClassInfo =
    TClassInfo::Of<TPlaylistComparerItemMetadata>("TPlaylistComparerItemMetadata");
const TClassInfo TPlaylistComparer::ClassInfo = TClassInfo::Of<TPlaylistComparer>("TPlaylistComparer");

int32_t ComputeItemHash(IPlaylistItem& iItem) {
    const std::string summary = iItem.GetSummary();
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(summary.data()), static_cast<uInt>(summary.size()));
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

void TPlaylistComparerItemMetadata::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPlaylistItemMetadata::AssignContent(iItem);
    TRef<IPlaylistComparerItemMetadata> source = Supports<IPlaylistComparerItemMetadata>(iItem);
    if (!source) return;
    fOldItem = source->GetOldItem();
    fNewItem = source->GetNewItem();
    fOldMetadata = source->GetOldMetadata();
    fNewMetadata = source->GetNewMetadata();
    fChangeKind = source->GetChangeKind();
    fFlagged = source->GetFlagged();
}

TRef<IInterface> TPlaylistComparer::CreateMetadata(const TRef<IInterface>&) {
    return CreateOwnedMetadata<TPlaylistComparerItemMetadata>();
}

namespace {

std::vector<int32_t> HashesOf(IPlaylist& iPlaylist) {
    std::vector<int32_t> result(static_cast<size_t>(iPlaylist.GetCount()));
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = ComputeItemHash(*iPlaylist.GetItem(static_cast<int>(i)));
    return result;
}

} // namespace

void TPlaylistComparer::Compare(const TRef<IPlaylist>& iOld, const TRef<IPlaylist>& iNew) {
    TUpdateBracket bracket(*this);
    Clear();
    int added = 0;
    int deleted = 0;
    {
        TReadBracket oldLock(*iOld);
        TReadBracket newLock(*iNew);
        const std::vector<int32_t> oldHashes = HashesOf(*iOld);
        const std::vector<int32_t> newHashes = HashesOf(*iNew);
        const std::vector<int32_t> common = DiffLists(oldHashes, newHashes);

        // Appends the item with a copy of its metadata; the row's fields are the caller's.
        auto addRow = [&](IPlaylist& iFrom, size_t iIndex, TPlaylistChangeKind iKind,
                          int32_t iHash) -> TRef<IPlaylistComparerItemMetadata> {
            const int index = static_cast<int>(iIndex);
            const int row = AddWithMetadata(iFrom.GetItem(index), iFrom.GetMetadata(index));
            auto metadata = Supports<IPlaylistComparerItemMetadata>(GetMetadata(row));
            metadata->SetChangeKind(iKind);
            metadata->SetItemHash(iHash);
            return metadata;
        };

        // Between two matched items the deleted rows come first, then the
        // added ones, then the matched one; after the last match the rest.
        size_t a = 0;
        size_t b = 0;
        for (size_t k = 0; k <= common.size(); ++k) {
            const bool matchLeft = k < common.size();
            for (; a < oldHashes.size() && (!matchLeft || oldHashes[a] != common[k]); ++a, ++deleted) {
                auto row = addRow(*iOld, a, pckDeleted, oldHashes[a]);
                row->SetOldItem(iOld->GetItem(static_cast<int>(a)));
                row->SetOldMetadata(iOld->GetMetadata(static_cast<int>(a)));
            }
            for (; b < newHashes.size() && (!matchLeft || newHashes[b] != common[k]); ++b, ++added) {
                auto row = addRow(*iNew, b, pckAdded, newHashes[b]);
                row->SetNewItem(iNew->GetItem(static_cast<int>(b)));
                row->SetNewMetadata(iNew->GetMetadata(static_cast<int>(b)));
            }
            if (!matchLeft) break;
            auto row = addRow(*iNew, b, pckUnchanged, common[k]);
            row->SetOldItem(iOld->GetItem(static_cast<int>(a)));
            row->SetOldMetadata(iOld->GetMetadata(static_cast<int>(a)));
            row->SetNewItem(iNew->GetItem(static_cast<int>(b)));
            row->SetNewMetadata(iNew->GetMetadata(static_cast<int>(b)));
            ++a;
            ++b;
        }
    }

    // An added row with the checksum of a deleted one is the same item moved:
    // the two rows become one.
    auto rowAt = [this](int iIndex) { return Supports<IPlaylistComparerItemMetadata>(GetMetadata(iIndex)); };
    int i = 0;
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
            break;
        }
        --added;
        if (!removedAbove) ++i;
    }
}

} // namespace korvandi
