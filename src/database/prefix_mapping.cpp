/*
 * Swaps the beginnings of file names inside playlist items; MapItemFilenames and MapList call each
 * other, so nested containers are followed down to their file items.
 */
#include "database/prefix_mapping.h"

#include "core/object/base_list.h"

namespace korvandi {

std::string MapFilenamePrefix(const std::string& iFilename, IStrings& iPrefixes) {
    for (int i = 0; i < iPrefixes.GetCount(); ++i) {
        const std::string prefix = iPrefixes.GetName(i);
        // The list's order decides, not the longest match: with "a=X" before "ab=Y", "abc" becomes
        // "Xbc". An empty prefix would begin every name, so it is passed over.
        if (!prefix.empty() && iFilename.starts_with(prefix))
            return iPrefixes.GetValueFromIndex(i) + iFilename.substr(prefix.size());
    }
    return iFilename;
}

namespace {

void MapList(const TRef<IPlaylist>& iList, IStrings& iPrefixes) {
    if (!iList) return;
    TReadBracket bracket(*iList);
    for (int i = 0; i < iList->GetCount(); ++i)
        MapItemFilenames(iList->GetItem(i), iPrefixes);
}

} // namespace

void MapItemFilenames(const TRef<IPlaylistItem>& iItem, IStrings& iPrefixes) {
    if (auto file = Supports<IFilePlaylistItem>(iItem)) {
        file->SetFilename(MapFilenamePrefix(file->GetFilename(), iPrefixes));
    } else if (auto container = Supports<IContainerPlaylistItem>(iItem)) {
        MapList(container->GetPlaylist(), iPrefixes);
    } else if (auto regions = Supports<IRegionContainerPlaylistItem>(iItem)) {
        // HasContent is asked first, so GetContent is called only for regions that hold something.
        for (int region = 1; region <= 255; ++region)
            if (regions->HasContent(static_cast<TRegion>(region)))
                MapList(regions->GetContent(static_cast<TRegion>(region)), iPrefixes);
    }
}

} // namespace korvandi
