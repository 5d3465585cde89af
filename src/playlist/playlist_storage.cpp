/*
 * Reads and writes playlists as files and makes single items from files. The importers parse an
 * XML file and let a new playlist load itself from the right element; the exporter goes the other
 * way. Each format's traits list its extensions and dialog filters, from which the shared adapter
 * answers questions about file types. RegisterPlaylistFilters enters the formats in a factory,
 * with importers and exporters under separate interfaces.
 */
#include "playlist/playlist_storage.h"

#include <algorithm>
#include <filesystem>

#include "core/errors.h"
#include "core/factory.h"
#include "core/korvandi_reg_expr.h"
#include "core/string_list.h"
#include "core/strings_adapter.h"
#include "core/time_value.h"
#include "core/xml_document.h"
#include "playlist/command_playlist_item.h"
#include "playlist/custom_text_playlist_exporter.h"
#include "playlist/html_playlist_exporter.h"
#include "playlist/m3u_playlist_filter.h"

namespace korvandi {

namespace {

constexpr const char* kSinglePlaylistFilter = "Korvandi single playlist";

// Lines of a ".txt" note that set the dummy item's fields.
constexpr const char* kNoteTitlePattern = "^#TITLE\\s+(.*)";
constexpr const char* kNoteArtistPattern = "^#ARTIST\\s+(.*)";
// White space after the keyword is required: "#DURATION 3:00" captures "3:00", while
// "#DURATION3:00" does not match and ends up in the comment.
constexpr const char* kNoteDurationPattern = "^#DURATION\\s+(.*)";

std::string UpperCase(std::string iText) {
    // The cast to unsigned char matters because toupper is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    std::transform(iText.begin(), iText.end(), iText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return iText;
}

// Turns a text note into a dummy item: recognised lines set fields, and the remaining text becomes
// the item's comment. The file is read before the item is created, and the bracket gathers all the
// field changes into one update.
TRef<IPlaylistItem> CreateNoteItem(IInstanceData& iInstance, const std::string& iFilename) {
    TStringList lines;
    lines.LoadFromFile(iFilename);
    TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(TRef<IInstanceData>(&iInstance));
    TUpdateBracket bracket(*item);
    // The file name serves as the title until a title line replaces it, so "news.txt" starts out
    // as "news".
    item->SetTitle(std::filesystem::path(iFilename).stem().string());
    TKorvandiRegExpr expression;
    std::string comment;
    for (const TStringList::TEntry& entry : lines.Entries()) {
        const std::string& line = entry.Text;
        if (MatchRegExpr(expression, kNoteTitlePattern, line)) {
            item->SetTitle(expression.Match(1));
        } else if (MatchRegExpr(expression, kNoteArtistPattern, line)) {
            TRef<IStrings> artists = item->GetArtists();
            // Clearing first means that the last artist line wins instead of adding to the earlier
            // ones.
            artists->Clear();
            artists->Add(expression.Match(1));
        } else if (MatchRegExpr(expression, kNoteDurationPattern, line)) {
            item->SetDuration(StrToSeconds(expression.Match(1)));
        } else {
            // Blank lines are kept as well, and every line gets its own line end: "a" and "b"
            // become "a\r\nb\r\n". A note without such lines has an empty comment.
            comment += line + "\r\n";
        }
    }
    item->SetComment(comment);
    return item;
}

} // namespace

// --- the filter classes ------------------------------------------------------

bool TFileStorageAdapter::SupportsExtension(const std::string& iExtension) {
    // Only the argument is converted, so the extensions in the traits must already be upper-case.
    // "kvp" finds "KVP", but ".kvp" finds nothing because the dot is not removed.
    const std::string key = UpperCase(iExtension);
    return std::find(fTraits.Extensions.begin(), fTraits.Extensions.end(), key) != fTraits.Extensions.end();
}

TRef<IStrings> TFileStorageAdapter::GetFileFilter() {
    TRef<TStringsAdapter> result = TStringsAdapter::CreateEmpty();
    // The description is the name and the pattern the value of each entry, in the order the traits
    // give them.
    for (const auto& [description, pattern] : fTraits.FileFilters)
        result->SetValue(description, pattern);
    return result;
}

// --- single playlist document ------------------------------------------------

const TClassInfo TKVPPlaylistImporter::ClassInfo =
    FileStorageClassInfo<TKVPPlaylistImporter>("TKVPPlaylistImporter", "KVPImport", "KVP Import", true);
const TFileStorageTraits TKVPPlaylistImporter::Storage = {{"KVP"}, {{kSinglePlaylistFilter, "*.kvp"}}};

TRef<IPlaylist> TKVPPlaylistImporter::LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>&,
                                                   const TRef<IProgressIndicator>&) {
    TRef<IPlaylist> result = GetInstance()->GetFactory()->CreatePlaylist();
    // Errors from reading or parsing are not caught here and reach the caller, who then gets no
    // playlist. The database and the progress indicator are not used.
    result->LoadFromXML(LoadXMLFromFile(iFilename)->GetDocumentElement());
    return result;
}

const TClassInfo TKVPPlaylistExporter::ClassInfo =
    FileStorageClassInfo<TKVPPlaylistExporter>("TKVPPlaylistExporter", "KVPExport", "KVP Export", false);
const TFileStorageTraits TKVPPlaylistExporter::Storage = {{"KVP"}, {{kSinglePlaylistFilter, "*.kvp"}}};

void TKVPPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                                        const TRef<IProgressIndicator>&) {
    TRef<IXMLDocument> document = GetInstance()->GetFactory()->CreateXMLDocument();
    // The document has to exist first, because the playlist builds its element with the document
    // that will hold it.
    document->SetDocumentElement(iPlaylist->SaveAsXML(document, false));
    SaveXMLToFile(document, iFilename, ofIndent);
}

// --- desktop -----------------------------------------------------------------

const TClassInfo TKVDPlaylistImporter::ClassInfo =
    FileStorageClassInfo<TKVDPlaylistImporter>("TKVDPlaylistImporter", "KVDImport", "KVD Import", true);
// A desktop and its template share one importer, so both extensions are listed, each with a dialog
// filter of its own.
const TFileStorageTraits TKVDPlaylistImporter::Storage = {
    {"KVD", "KVT"}, {{"Korvandi desktop", "*.kvd"}, {"Korvandi desktop template", "*.kvt"}}};

TRef<IPlaylist> TKVDPlaylistImporter::LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>&,
                                                   const TRef<IProgressIndicator>&) {
    TRef<IPlaylist> result = GetInstance()->GetFactory()->CreatePlaylist();
    TRef<IXMLDocument> document = LoadXMLFromFile(iFilename);
    TRef<IXMLNode> playlist = document->GetDocumentElement()->SelectSingleNode(kDesktopPlaylistPath);
    // A desktop file holds the playlist as one node inside a larger document. When that node is
    // missing the import fails with a message instead of returning an empty playlist.
    if (!playlist) throw EMessage(kNoPlaylistInDesktop);
    result->LoadFromXML(playlist);
    return result;
}

// --- items from files --------------------------------------------------------

TRef<IPlaylistItem> CreatePlaylistItemFromFile(IInstanceData& iInstance, const std::string& iFilename,
                                               TFileImportTasks iTasks) {
    // The path's extension includes the dot, hence ".TXT" here and not "TXT" as in the traits.
    // Case does not matter. The import tasks apply only to files passed on to the factory.
    if (UpperCase(std::filesystem::path(iFilename).extension().string()) == ".TXT")
        return CreateNoteItem(iInstance, iFilename);
    return iInstance.GetFactory()->CreateFilePlaylistItem(iFilename, iTasks);
}

// Call this only from inside a catch handler: it rethrows the exception being handled to find its
// type, and with none active the bare throw ends the program.
std::string FailureText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// --- registration ------------------------------------------------------------

void RegisterPlaylistFilters(IFactory& iFactory) {
    RegisterPlaylistExportTemplates();
    // KVP and M3U are entered for both directions, the desktop format for import only, and HTML
    // and custom text for export only.
    iFactory.RegisterClass(IPlaylistImporter::IID, TFileStorageAdapter::Of<TKVPPlaylistImporter>(), 0);
    iFactory.RegisterClass(IPlaylistExporter::IID, TFileStorageAdapter::Of<TKVPPlaylistExporter>(), 0);
    iFactory.RegisterClass(IPlaylistImporter::IID, TFileStorageAdapter::Of<TKVDPlaylistImporter>(), 0);
    iFactory.RegisterClass(IPlaylistImporter::IID, TFileStorageAdapter::Of<TM3UPlaylistImporter>(), 0);
    iFactory.RegisterClass(IPlaylistExporter::IID, TFileStorageAdapter::Of<TM3UPlaylistExporter>(), 0);
    iFactory.RegisterClass(IPlaylistExporter::IID, TFileStorageAdapter::Of<THTMLPlaylistExporter>(), 0);
    iFactory.RegisterClass(IPlaylistExporter::IID, TFileStorageAdapter::Of<TCustomTextPlaylistExporter>(), 0);
}

} // namespace korvandi
