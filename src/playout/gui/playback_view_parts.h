#pragma once

// Small helpers the files of the on-air playlist view share (the view,
// its rows and copies, its input and its delegate).

#include <algorithm>
#include <string>

#include "gui/list_tree_view.h"
#include "playlist/playlist_item_metadata.h"
#include "playout/gui/playback_tree_view.h"

namespace korvandi::playback_view {

inline TRef<IPlaylistItem> ItemOf(TListTreeNode* iNode) {
    return iNode ? Supports<IPlaylistItem>(iNode->Item) : nullptr;
}

inline TPlaybackNodeData& DataOf(TListTreeNode* iNode) {
    return TPlaybackTreeView::DataOf(iNode);
}

// The depth of a row: 0 for a top-level row.
inline int NodeLevel(const TListTreeNode* iNode) {
    int level = -1;
    for (const TListTreeNode* node = iNode; node && node->Parent; node = node->Parent)
        ++level;
    return std::max(level, 0);
}

// The top-level row a row stands under (the row itself at the top).
inline TListTreeNode* TopLevelAncestor(TListTreeNode* iNode) {
    TListTreeNode* node = iNode;
    while (node && node->Parent && node->Parent->Parent)
        node = node->Parent;
    return node;
}

inline TRef<IPlaylistItemMetadata> MetadataOf(TListTreeNode* iNode) {
    return iNode ? Supports<IPlaylistItemMetadata>(iNode->Metadata) : nullptr;
}

// The text with its first "%d" or "%s" replaced by iArgument.
inline std::string Fill(std::string iText, const std::string& iArgument) {
    size_t at = iText.find("%d");
    if (at == std::string::npos) at = iText.find("%s");
    if (at != std::string::npos) iText.replace(at, 2, iArgument);
    return iText;
}

inline std::string Fill(std::string iText, const std::string& iFirst, const std::string& iSecond) {
    return Fill(Fill(std::move(iText), iFirst), iSecond);
}

// An enumeration value's name without its lower-case prefix, if it has one.
inline std::string WithoutPrefix(const std::string& iName) {
    size_t start = 0;
    while (start < iName.size() && iName[start] >= 'a' && iName[start] <= 'z')
        ++start;
    return start < iName.size() ? iName.substr(start) : iName;
}

// The category of an item by the interfaces it supports (picOther for none).
TPlaylistItemCategory CategoryOf(const TRef<IPlaylistItem>& iItem);
// The ramps of a row: its player's while the player holds the row's item,
// else the row's own copy.
TRampTimeSource RampSource(const TPlaybackPlayerCopy* iPlayer, const IInterface* iItem, const TRampTimeSource& iOwn);

} // namespace korvandi::playback_view
