/*
 * Builds a text from the line template, expanded once per playlist item in playlist order, and
 * writes the file in a single step at the end.
 */
#include "playlist/formats/custom_text_playlist_exporter.h"

#include "core/base/text_file.h"
#include "core/config/configuration.h"
#include "core/instance/placeholders.h"

namespace korvandi {

const TClassInfo TCustomTextPlaylistExporter::ClassInfo = FileStorageClassInfo<TCustomTextPlaylistExporter>(
    "TCustomTextPlaylistExporter", "CustomText", "Custom Text File Export", false);
const TFileStorageTraits TCustomTextPlaylistExporter::Storage = {{"TXT"}, {{"Custom Text File", "*.txt"}}};

void TCustomTextPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                                               const TRef<IProgressIndicator>&) {
    std::string format;
    // Without a configuration, or without the key in it, the template stays empty.
    if (TRef<IConfiguration> config = GetInstance()->GetConfig())
        format = config->ReadString(ccMain, kCustomTextExportSection, kCustomTextExportFormatKey, "");
    std::string text;
    {
        // Keeps the count, items and start times consistent during the loop. It closes before the
        // file is written, so disk access does not hold up the playlist.
        TReadBracket lock(*iPlaylist);
        for (int i = 0, count = iPlaylist->GetCount(); i < count; ++i) {
            TRef<IPlaylistItem> item = iPlaylist->GetItem(i);
            text += ExpandVariables(format, *GetInstance(), item.Get(),
                                    iPlaylist->GetStartTime(i, sttCalculated), item->GetDuration(), "");
            text += "\r\n";
        }
    }
    WriteFileAtomic(iFilename, text);
}

} // namespace korvandi
