#pragma once

// A plain text file with one line per item, each the configured template
// with its placeholders expanded for the item (its calculated start time
// and its duration among them).

#include <string_view>

#include "playlist/formats/playlist_storage.h"

namespace korvandi {

// Category "Korvandi", section and key of the line template (default empty).
inline constexpr std::string_view kCustomTextExportSection = "CustomTextExport";
inline constexpr std::string_view kCustomTextExportFormatKey = "Format";

class TCustomTextPlaylistExporter final : public TBasePlaylistExporter {
public:
    static const TClassInfo ClassInfo;
    static const TFileStorageTraits Storage;
    explicit TCustomTextPlaylistExporter(const TCreateArgs& iArgs) : TBasePlaylistExporter(iArgs) {}
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace korvandi
