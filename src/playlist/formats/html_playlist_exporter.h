#pragma once

// A printable page of a playlist: the header template, one table row per
// item (position, title and artists, duration, ramp, end type) and the
// footer template. The two templates are texts compiled into the program;
// "%PLAYLISTTITLE%" in them stands for the page title.

#include <string>
#include <string_view>

#include "playlist/formats/playlist_storage.h"

namespace korvandi {

inline constexpr const char* kPlaylistExportHeader = "PLAYLISTEXPORT_HEADER";
inline constexpr const char* kPlaylistExportFooter = "PLAYLISTEXPORT_FOOTER";
inline constexpr const char* kPlaylistExportTemplateType = "TEXT";
inline constexpr const char* kPlaylistTitlePlaceholder = "%PLAYLISTTITLE%";
// Shown translated.
inline constexpr const char* kUntitledPlaylist = "Untitled";

// Registers the two templates with the program's texts.
void RegisterPlaylistExportTemplates();

// The text with the characters that HTML reserves and the accented Latin
// letters and signs replaced by their named entities; every character is
// replaced at most once ("&" becomes "&amp;"), all others stay.
std::string HTMLEscape(std::string_view iText);

class THTMLPlaylistExporter final : public TBasePlaylistExporter {
public:
    static const TClassInfo ClassInfo;
    static const TFileStorageTraits Storage;
    explicit THTMLPlaylistExporter(const TCreateArgs& iArgs) : TBasePlaylistExporter(iArgs) {}
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

} // namespace korvandi
