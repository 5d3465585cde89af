/*
 * Turns a playlist into a portable folder and reads such a folder back. SavePlaylist works on a
 * clone in two walks: the first collects the local files, TCopyPlan then settles a name for each,
 * and the second writes those names into the items. The files are copied after that, and the
 * document is saved last. LoadPlaylist goes the other way by putting the document's folder in
 * front of each local file name. TPlaylistExportModule registers both filters with the factory.
 */
#include "playlist/formats/kvpe_playlist_exporter.h"

#include <fmt/printf.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "core/base/read_cancel.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/factory.h"
#include "platform/platform.h"
#include "playlist/formats/playlist_filter_class.h"
#include "playlist/nested_playlists.h"

namespace korvandi {

const TClassInfo TKVPEPlaylistExporter::ClassInfo =
    TClassInfo::Of<TKVPEPlaylistExporter>("TKVPEPlaylistExporter")
        .ClassID("KVPEExport")
        .Description("KVPE Export")
        .TypeDescription("Playlist export filter");
// The id has been "KPVE" since the first version; stored settings may name it.
const TClassInfo TKVPEPlaylistImporter::ClassInfo =
    TClassInfo::Of<TKVPEPlaylistImporter>("TKVPEPlaylistImporter")
        .ClassID("KPVEImport")
        .Description("KVPE Import")
        .TypeDescription("Playlist import filter");
const TClassInfo TPlaylistExportModule::ClassInfo =
    TClassInfo::Of<TPlaylistExportModule>("TPlaylistExportModule");

namespace {

// The folder of a file, absolute and with a trailing delimiter.
std::string FolderOf(const std::string& iFilename) {
    // Made absolute first, so that a bare name such as "list.kvpe" gives the current folder and
    // not an empty path. The trailing delimiter lets callers append a file name directly, as in
    // target + name.
    return IncludeTrailingPathDelimiter(
        std::filesystem::path(ExpandFileName(iFilename)).parent_path().string());
}

std::string NameOf(const std::string& iFilename) {
    return std::filesystem::path(iFilename).filename().string();
}

// Items from a music database keep no link to it: the ids mean nothing elsewhere.
void DropDatabaseLink(const TRef<IPlaylistItem>& iItem) {
    iItem->SetDatabase("");
    iItem->SetDatabaseID("");
}

TRef<IFilePlaylistItem> LocalFileItem(const TRef<IPlaylistItem>& iItem) {
    // Null both for items that are no file items and for file items that are not local, so callers
    // test the result and leave the names of those items alone.
    auto file = Supports<IFilePlaylistItem>(iItem);
    return file && file->GetLocationType() == fltLocal ? file : nullptr;
}

// Names compared as a file system that ignores letter case would, so the
// exported folder works on any medium.
struct TIgnoreCaseLess {
    bool operator()(const std::string& iA, const std::string& iB) const {
        return CompareTextIgnoreCase(iA, iB) < 0;
    }
};

// Which files go into the target folder and under which names. A file that
// already lies there keeps its name; the others take theirs unless that name
// is taken by another file, in which case a number is added.
class TCopyPlan {
public:
    TCopyPlan(const std::string& iTarget, const std::vector<std::string>& iFiles) {
        std::set<std::string> toCopy;
        // Files already in the target are entered before any copy gets its name. Otherwise a copy
        // of "/a/Song.mp3" could be given the name of a "Song.mp3" that the playlist already uses
        // there.
        for (const std::string& file : iFiles) {
            // The two are compared as plain strings, so iTarget has to come from FolderOf as well,
            // delimiter included.
            if (FolderOf(file) == iTarget) {
                fNames[file] = NameOf(file);
                fTaken.insert(NameOf(file));
            } else {
                // A set, so a file that the playlist names several times is copied once and its
                // items share one name.
                toCopy.insert(file);
            }
        }
        // Sorted so the names given out do not depend on the playlist's order.
        std::vector<std::string> sorted(toCopy.begin(), toCopy.end());
        // Paths that differ only in letter case compare equal here; the stable sort then leaves
        // them in the set's own order, so the outcome is still fixed.
        std::stable_sort(sorted.begin(), sorted.end(), TIgnoreCaseLess());
        for (const std::string& file : sorted) {
            // With "/a/Song.mp3" and "/b/song.mp3", the first takes "Song.mp3". The second finds
            // that name taken, as fTaken ignores case, and becomes "song (2).mp3".
            std::string name = FreeName(NameOf(file));
            fTaken.insert(name);
            fNames[file] = name;
            fCopies.emplace_back(file, name);
        }
    }

    // Throws std::out_of_range for a file that was not in the constructor's list, so ask with
    // exactly the strings given there.
    const std::string& NameFor(const std::string& iFile) const { return fNames.at(iFile); }
    // Source file and target name, in copy order.
    const std::vector<std::pair<std::string, std::string>>& Copies() const { return fCopies; }

private:
    // Counts up from 2 until a name is free: with "Song.mp3" and "Song (2).mp3" taken, "Song.mp3"
    // becomes "Song (3).mp3". The number goes before the extension, which stays intact.
    std::string FreeName(const std::string& iName) const {
        if (!fTaken.count(iName)) return iName;
        const std::filesystem::path path(iName);
        const std::string stem = path.stem().string();
        const std::string extension = path.extension().string();
        for (int n = 2;; ++n) {
            std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
            if (!fTaken.count(candidate)) return candidate;
        }
    }

    std::map<std::string, std::string> fNames;
    std::set<std::string, TIgnoreCaseLess> fTaken;
    std::vector<std::pair<std::string, std::string>> fCopies;
};

// Copies one file, asking the user what to do when it fails.
void CopyAsking(const std::string& iSource, const std::string& iTarget, IProgressIndicator& iProgress) {
    // Each pass is one attempt. The loop ends by a successful copy, by a skip, or by the exception
    // of an abort.
    for (;;) {
        try {
            CopyFileChecked(iSource, iTarget, true);
            return;
        } catch (const std::exception& e) {
            const std::string message =
                fmt::sprintf(Translate(kErrorCopyingFile), iSource, iTarget, std::string(e.what()));
            switch (iProgress.SkipRetryAbort(message)) {
            case TSkipRetryAbort::srtRetry:
                continue;
            case TSkipRetryAbort::srtSkip:
                return;
            case TSkipRetryAbort::srtAbort:
                // Thrown inside the handler, so the try above does not catch it again. It leaves
                // through SavePlaylist, which stops the progress on the way.
                throw EAbort(Translate(kProcessAborted));
            }
        }
    }
}

} // namespace

void TKVPEPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                                         const TRef<IProgressIndicator>& iProgressIndicator) {
    const std::string target = FolderOf(iFilename);
    TRef<IPlaylist> copy = Supports<IPlaylist>(iPlaylist->Clone(true));

    std::vector<std::string> files;
    ForEachItemDeep(copy, [&](const TRef<IPlaylistItem>& iItem) {
        if (TRef<IFilePlaylistItem> file = LocalFileItem(iItem)) files.push_back(file->GetFilename());
    });
    const TCopyPlan plan(target, files);
    // The same walk: the n-th local file is the n-th name.
    size_t next = 0;
    // This walk must visit the items in the order of the first one, and no item may become or
    // cease to be a local file in between, or next runs out of step with files.
    ChangeItemsDeep(copy, [&](const TRef<IPlaylistItem>& iItem) {
        DropDatabaseLink(iItem);
        if (TRef<IFilePlaylistItem> file = LocalFileItem(iItem)) file->SetFilename(plan.NameFor(files.at(next++)));
    });

    TRef<IProgressIndicator> progress =
        iProgressIndicator ? iProgressIndicator : TDummyProgressIndicator::Create();
    // Counts copies, not items: files that already lie in the target folder take no step.
    progress->SetMax(static_cast<int>(plan.Copies().size()));
    progress->SetTitle(Translate(kCopyFilesTitle));
    progress->StartProgress();
    try {
        for (const auto& [source, name] : plan.Copies()) {
            progress->SetCurrentItem(source);
            CopyAsking(source, target + name, *progress);
            // A skipped file is a step too, since CopyAsking returns normally for it.
            progress->StepIt();
        }
    } catch (...) {
        // Stopped on the failing path as well, so that an abort does not leave the indicator
        // running. Files copied up to then stay in the folder.
        progress->StopProgress();
        throw;
    }
    progress->StopProgress();

    // Built from the clone, whose local file items carry bare names by now.
    TRef<IXMLDocument> document = GetInstance()->GetFactory()->CreateXMLDocument();
    document->SetDocumentElement(copy->SaveAsXML(document, false));
    document->Save(iFilename, ofIndent);
}

TRef<IPlaylist> TKVPEPlaylistImporter::LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>&,
                                                    const TRef<IProgressIndicator>&) {
    const std::string source = FolderOf(iFilename);
    IFactory& factory = *GetInstance()->GetFactory();
    TRef<IPlaylist> playlist = factory.CreatePlaylist();
    playlist->LoadFromXML(LoadXMLFromFile(iFilename)->GetDocumentElement());
    ChangeItemsDeep(playlist, [&](const TRef<IPlaylistItem>& iItem) {
        CheckReadCanceled();
        // Dropped on import too, so a document that still holds such links does not bring them
        // into the loaded playlist.
        DropDatabaseLink(iItem);
        if (TRef<IFilePlaylistItem> file = LocalFileItem(iItem))
            file->SetFilename(source + file->GetFilename());
    });
    return playlist;
}

std::string TPlaylistExportModule::GetDescription() {
    return Translate(kPlaylistExportModuleDescription);
}

void TPlaylistExportModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    // Both filters share extension and pattern; the interface id each is registered under tells
    // saving from loading.
    factory.RegisterClass(IPlaylistExporter::IID,
                          MakeRef<TPlaylistFilterClass>(TKVPEPlaylistExporter::ClassInfo,
                                                        std::vector<std::string>{kKVPEExtension},
                                                        kKVPEFilterDescription, kKVPEFilterPattern),
                          0);
    factory.RegisterClass(IPlaylistImporter::IID,
                          MakeRef<TPlaylistFilterClass>(TKVPEPlaylistImporter::ClassInfo,
                                                        std::vector<std::string>{kKVPEExtension},
                                                        kKVPEFilterDescription, kKVPEFilterPattern),
                          0);
}

} // namespace korvandi
