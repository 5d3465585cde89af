/*
 * Loads and saves the system's own playlist documents as XML and registers the filter classes with
 * the factory. An importer has the instance's factory create a playlist, which then fills itself
 * from an XML element; the exporter asks the playlist for such an element and writes it as a
 * document. The static ClassInfo and Storage of each filter are what registration wraps into a
 * class object. Two helpers independent of the filters create items by class id and turn a caught
 * exception into text.
 */
#include "playlist/formats/playlist_storage.h"

#include <fmt/format.h>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/object/factory.h"
#include "playlist/formats/custom_text_playlist_exporter.h"
#include "playlist/formats/html_playlist_exporter.h"
#include "playlist/formats/m3u_playlist_filter.h"

namespace korvandi {

namespace {

constexpr const char* kSinglePlaylistFilter = "Korvandi single playlist";

} // namespace

// --- single playlist document ------------------------------------------------

const TClassInfo TKVPPlaylistImporter::ClassInfo =
    FileStorageClassInfo<TKVPPlaylistImporter>("TKVPPlaylistImporter", "KVPImport", "KVP Import", true);
const TFileStorageTraits TKVPPlaylistImporter::Storage = {{"KVP"}, {{kSinglePlaylistFilter, "*.kvp"}}};

TRef<IPlaylist> TKVPPlaylistImporter::LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>&,
                                                   const TRef<IProgressIndicator>&) {
    TRef<IPlaylist> result = GetInstance()->GetFactory()->CreatePlaylist();
    result->LoadFromXML(LoadXMLFromFile(iFilename)->GetDocumentElement());
    return result;
}

const TClassInfo TKVPPlaylistExporter::ClassInfo =
    FileStorageClassInfo<TKVPPlaylistExporter>("TKVPPlaylistExporter", "KVPExport", "KVP Export", false);
const TFileStorageTraits TKVPPlaylistExporter::Storage = {{"KVP"}, {{kSinglePlaylistFilter, "*.kvp"}}};

void TKVPPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                                        const TRef<IProgressIndicator>&) {
    TRef<IXMLDocument> document = GetInstance()->GetFactory()->CreateXMLDocument();
    document->SetDocumentElement(iPlaylist->SaveAsXML(document, false));
    SaveXMLToFile(document, iFilename, ofIndent);
}

// --- desktop -----------------------------------------------------------------

const TClassInfo TKVDPlaylistImporter::ClassInfo =
    FileStorageClassInfo<TKVDPlaylistImporter>("TKVDPlaylistImporter", "KVDImport", "KVD Import", true);
// One class with two dialog entries: GetPlaylistFilterList makes a line of each and lists the
// class twice.
const TFileStorageTraits TKVDPlaylistImporter::Storage = {
    {"KVD", "KVT"}, {{"Korvandi desktop", "*.kvd"}, {"Korvandi desktop template", "*.kvt"}}};

TRef<IPlaylist> TKVDPlaylistImporter::LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>&,
                                                   const TRef<IProgressIndicator>&) {
    TRef<IPlaylist> result = GetInstance()->GetFactory()->CreatePlaylist();
    TRef<IXMLDocument> document = LoadXMLFromFile(iFilename);
    // The path starts at the document root and the first match is taken, so the playlists of
    // further PlaybackControl elements are not loaded.
    TRef<IXMLNode> playlist = document->GetDocumentElement()->SelectSingleNode(kDesktopPlaylistPath);
    if (!playlist) throw EMessage(kNoPlaylistInDesktop);
    result->LoadFromXML(playlist);
    return result;
}

// --- helpers ---------------------------------------------------------------

TRef<IPlaylistItem> CreateItemOfClass(const TRef<IInstanceData>& iInstance, const std::string& iClassID) {
    // A class with the right id whose object does not offer IPlaylistItem is passed over and the
    // search goes on. The exception below therefore covers both an unknown id and one that yields
    // no usable item.
    for (const TRef<IFactoryClass>& candidate : iInstance->GetFactory()->GetClasses(IPlaylistItem::IID)) {
        if (candidate->GetClassID() != iClassID) continue;
        if (auto item = Supports<IPlaylistItem>(candidate->CreateInstance(iInstance))) return item;
    }
    throw EMessage(fmt::format(fmt::runtime(Translate(std::string(kInvalidPlaylistItemClass))), iClassID));
}

std::string FailureText() {
    try {
        // Rethrowing recovers the type of the exception being handled. Outside a catch block there
        // is nothing to rethrow, and the bare throw would end the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// --- registration ------------------------------------------------------------

void RegisterPlaylistFilters(IFactory& iFactory) {
    // The order of the registrations below matters beyond the choice of a filter by extension: the
    // open dialog lists the importers in the order the factory returns them, and that is
    // registration order among equal priorities.
    RegisterPlaylistExportTemplates();
    iFactory.RegisterClass(IPlaylistImporter::IID, TPlaylistFilterClass::Of<TKVPPlaylistImporter>(), 0);
    iFactory.RegisterClass(IPlaylistExporter::IID, TPlaylistFilterClass::Of<TKVPPlaylistExporter>(), 0);
    iFactory.RegisterClass(IPlaylistImporter::IID, TPlaylistFilterClass::Of<TKVDPlaylistImporter>(), 0);
    iFactory.RegisterClass(IPlaylistImporter::IID, TPlaylistFilterClass::Of<TM3UPlaylistImporter>(), 0);
    iFactory.RegisterClass(IPlaylistExporter::IID, TPlaylistFilterClass::Of<TM3UPlaylistExporter>(), 0);
    iFactory.RegisterClass(IPlaylistExporter::IID, TPlaylistFilterClass::Of<THTMLPlaylistExporter>(), 0);
    iFactory.RegisterClass(IPlaylistExporter::IID, TPlaylistFilterClass::Of<TCustomTextPlaylistExporter>(),
                           0);
}

} // namespace korvandi
