/*
 * Builds a playlist from a DigAS show file and registers the importer that does so. The module's
 * Initialize hands the factory a filter class for the XML extension; the importer checks the root
 * element, walks its direct children and turns ITEM elements into playlist items in document
 * order. Title and author from the XML are applied after the item has been created, so they take
 * precedence over what the import of its audio file set.
 */
#include "playlist/formats/digas_playlist_importer.h"

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/read_cancel.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/object/factory.h"
#include "playlist/formats/playlist_filter_class.h"

namespace korvandi {

const TClassInfo TDigASPlaylistImporter::ClassInfo =
    TClassInfo::Of<TDigASPlaylistImporter>("TDigASPlaylistImporter")
        .ClassID("DigASImport")
        .Description("DigAS Import")
        .TypeDescription("Playlist import filter");
const TClassInfo TDigASModule::ClassInfo = TClassInfo::Of<TDigASModule>("TDigASModule");

namespace {

constexpr const char* kShowElement = "SHOW";
constexpr const char* kItemElement = "ITEM";
constexpr const char* kFilenamePath = "AUDIO/FILENAME";
constexpr const char* kTitlePath = "TITLE";
constexpr const char* kAuthorPath = "AUTHOR";
constexpr const char* kStartTypePath = "FLAGS/STARTTYPE";
// The start type of an item that follows the one before it without a gap.
constexpr const char* kLinkedStartType = "0";

} // namespace

TRef<IPlaylist> TDigASPlaylistImporter::LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>&,
                                                     const TRef<IProgressIndicator>&) {
    IFactory& factory = *GetInstance()->GetFactory();
    TRef<IPlaylist> playlist = factory.CreatePlaylist();
    TRef<IXMLElement> show = LoadXMLFromFile(iFilename)->GetDocumentElement();
    // The extension alone does not identify a show, so other XML is rejected before any item is
    // created.
    if (show->GetNodeName() != kShowElement)
        throw EMessage(fmt::sprintf(kInvalidDigASShow, show->GetNodeName()));

    TUpdateBracket bracket(*playlist);
    for (const TRef<IXMLNode>& node : show->GetChildNodes()) {
        // White space and comments between elements are nodes too and are skipped here.
        if (node->GetNodeType() != ELEMENT_NODE || node->GetNodeName() != kItemElement) continue;
        // Sits before the file import, which may take long, so a canceled load can stop between
        // items.
        CheckReadCanceled();
        TRef<IPlaylistItem> item;
        // The presence of the element decides, not its text: an empty FILENAME still takes the
        // file route.
        if (TRef<IXMLNode> filename = node->SelectSingleNode(kFilenamePath))
            item = factory.CreatePlaylistItemFromFile(filename->GetText(), TFileImportTasks::All());
        else
            item = CreateItemOfClass(GetInstance(), kContainerClassID);
        if (TRef<IXMLNode> title = node->SelectSingleNode(kTitlePath)) item->SetTitle(title->GetText());
        if (TRef<IXMLNode> author = node->SelectSingleNode(kAuthorPath))
            item->GetArtists()->SetText(author->GetText());
        TRef<IXMLNode> startType = node->SelectSingleNode(kStartTypePath);
        // A missing STARTTYPE adds no link, the same as a value other than 0.
        if (startType && startType->GetText() == kLinkedStartType)
            item->SetOptions(item->GetOptions().Include(pioLinked));
        playlist->Add(item);
    }
    return playlist;
}

std::string TDigASModule::GetDescription() {
    return Translate(kDigASModuleDescription);
}

void TDigASModule::Initialize() {
    TBaseModule::Initialize();
    // Filed under the importer interface's IID, so that a lookup by that interface can find this
    // filter.
    GetInstance()->GetFactory()->RegisterClass(
        IPlaylistImporter::IID,
        MakeRef<TPlaylistFilterClass>(TDigASPlaylistImporter::ClassInfo,
                                      std::vector<std::string>{kDigASExtension}, kDigASFilterDescription,
                                      kDigASFilterPattern),
        0);
}

} // namespace korvandi
