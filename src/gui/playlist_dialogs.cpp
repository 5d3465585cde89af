/*
 * Runs the open and save dialogs for playlists and passes the chosen files through the import and
 * export filters. The open variants all go through ExecuteOpenPlaylistDialog, which asks for the
 * files, remembers the filter and hands both to LoadChosenPlaylists; LoadPlaylistFiles then merges
 * the loaded playlists into one target. A filter index counts from 1 in the dialog and in the
 * configuration, so a lookup in a class list shifts it: by 2 when opening, where filter 1 has no
 * class, and by 1 when saving. Loading and importing stop their progress on failure too, while the
 * failure itself reaches the caller.
 */
#include "gui/playlist_dialogs.h"

#include <algorithm>

#include "core/base/enums_system.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"
#include "gui/form_base.h"
#include "gui/modal_prompts.h"
#include "gui/progress_window.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/item_helpers.h"

namespace korvandi {

namespace {

// Keeps empty pieces and returns at least one, so front() on the result is valid even for an empty
// text: "a;;b" gives "a", "" and "b".
std::vector<std::string> SplitAt(const std::string& iText, char iSeparator) {
    std::vector<std::string> result;
    size_t start = 0;
    for (;;) {
        const size_t found = iText.find(iSeparator, start);
        // For the last piece found is npos; npos - start is still longer than the rest, and substr
        // cuts it at the end of the text.
        result.push_back(iText.substr(start, found - start));
        if (found == std::string::npos) return result;
        start = found + 1;
    }
}

std::string FolderOf(IInstanceData& iInstance, TDefaultDirectory iKind) {
    TRef<IConfiguration> config = iInstance.GetConfig();
    return config ? ReadDefaultDirectory(*config, iKind, "") : std::string();
}

// Answers 1 without a configuration. The stored value is not checked against the filters
// registered now; ExecuteSavePlaylistDialog clamps it for that reason.
int ReadFilterIndex(IInstanceData& iInstance, const char* iSection) {
    TRef<IConfiguration> config = iInstance.GetConfig();
    return config ? config->ReadInteger(kPreferencesCategory, iSection, kFilterIndexKey, 1) : 1;
}

void WriteFilterIndex(IInstanceData& iInstance, const char* iSection, int iValue) {
    if (TRef<IConfiguration> config = iInstance.GetConfig())
        config->WriteInteger(kPreferencesCategory, iSection, kFilterIndexKey, iValue);
}

// "*.m3u;*.m3u8" gives "m3u".
std::string ExtensionOf(const std::string& iPattern) {
    const std::string first = SplitAt(iPattern, ';').front();
    const size_t dot = first.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string extension = first.substr(dot + 1);
    // A wildcard is no extension to append to a name: "*.*" leaves "*", which gives an empty
    // string, as does a pattern without a dot.
    return extension.find_first_of("*?") == std::string::npos ? extension : std::string();
}

// Stops the progress when the loading ends, however it ends.
class TStopProgress {
public:
    explicit TStopProgress(IProgressIndicator& iProgress) : fProgress(iProgress) {}
    ~TStopProgress() { fProgress.StopProgress(); }

private:
    // Only a reference, so the indicator must outlive this object. LoadChosenPlaylists declares
    // its TRef before the guard and therefore releases it after.
    IProgressIndicator& fProgress;
};

} // namespace

bool LoadChosenPlaylists(const TRef<IInstanceData>& iInstance, const std::vector<std::string>& iFiles,
                         int iFilterIndex, const std::vector<TRef<IFactoryClass>>& iClasses,
                         std::vector<std::string>* oFileNames, const TRef<IDatabase>& iReferenceDatabase,
                         const TRef<IProgressIndicator>& iProgress,
                         std::vector<TRef<IPlaylist>>& ioPlaylists) {
    // The dummy spares the loop a null test at each report.
    TRef<IProgressIndicator> progress = iProgress ? iProgress : TDummyProgressIndicator::Create();
    progress->SetMax(static_cast<int>(iFiles.size()));
    progress->StartProgress();
    TStopProgress stop(*progress);

    TRef<IPlaylistImporter> importer;
    // With three classes, indexes 2 to 4 pick classes 0 to 2, while 1 and 5 leave importer null.
    // One importer then serves all the files.
    if (iFilterIndex >= 2 && iFilterIndex - 2 < static_cast<int>(iClasses.size()))
        importer = Required<IPlaylistImporter>(iClasses[iFilterIndex - 2]->CreateInstance(iInstance));
    for (const std::string& file : iFiles) {
        progress->SetCurrentItem(file);
        // Noted before the loading, so the list also names a file whose loading fails, and a
        // cancel does not take the names back.
        if (oFileNames) oFileNames->push_back(file);
        TRef<IPlaylist> playlist;
        if (importer) {
            playlist = importer->LoadPlaylist(file, iReferenceDatabase, progress->CreateSubIndicator());
        } else {
            playlist = iInstance->GetFactory()->CreateTemporaryPlaylist();
            playlist->LoadFromFileEx(file, iReferenceDatabase, progress->CreateSubIndicator());
        }
        ioPlaylists.push_back(playlist);
        progress->StepIt();
        // Tested after each file, the last one included, so a late cancel still discards
        // everything. The clear also drops playlists that the caller had in the list before the
        // call.
        if (progress->WasCanceled()) {
            ioPlaylists.clear();
            return false;
        }
    }
    return true;
}

bool ExecuteOpenPlaylistDialog(const TRef<IInstanceData>& iInstance,
                               std::vector<TRef<IPlaylist>>& ioPlaylists, const std::string& iTitle,
                               std::vector<std::string>* oFileNames,
                               const TRef<IDatabase>& iReferenceDatabase, TRef<IProgressIndicator> iProgress,
                               bool iMultiSelect) {
    const TPlaylistFilterList filters = GetPlaylistFilterList(*iInstance);
    TFileDialogRequest request;
    request.Title = iTitle;
    request.Filter = filters.Filter;
    request.InitialFolder = FolderOf(*iInstance, ddOpenPlaylist);
    request.FilterIndex = ReadFilterIndex(*iInstance, kOpenPlaylistSection);
    request.MultiSelect = iMultiSelect;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer) return false;
    // Stored before the loading, so the choice is remembered even if the loading is cancelled or
    // fails.
    WriteFilterIndex(*iInstance, kOpenPlaylistSection, answer->FilterIndex);
    // The index is only meaningful for the class list that came with the filter text shown, so
    // both are taken from the same filters object.
    return LoadChosenPlaylists(iInstance, answer->Files, answer->FilterIndex, filters.Classes, oFileNames,
                               iReferenceDatabase, iProgress, ioPlaylists);
}

bool LoadPlaylistFiles(const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iTarget,
                       const std::string& iTitle, std::vector<std::string>* oFileNames,
                       const TRef<IDatabase>& iReferenceDatabase, const TRef<IProgressIndicator>& iProgress,
                       bool iMultiSelect) {
    std::vector<TRef<IPlaylist>> playlists;
    if (!ExecuteOpenPlaylistDialog(iInstance, playlists, iTitle, oFileNames, iReferenceDatabase, iProgress,
                                   iMultiSelect))
        return false;
    // iTarget is first touched here, after all files are loaded: a cancel or a failing filter
    // leaves its content as it was.
    for (size_t i = 0; i < playlists.size(); ++i) {
        if (i == 0)
            iTarget->Assign(playlists[i]);
        else
            iTarget->Append(playlists[i], true);
    }
    return true;
}

bool OpenPlaylistWithProgress(const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iTarget,
                              const std::string& iTitle, std::vector<std::string>* oFileNames,
                              const TRef<IDatabase>& iReferenceDatabase, bool iMultiSelect) {
    return LoadPlaylistFiles(iInstance, iTarget, iTitle, oFileNames, iReferenceDatabase,
                             MakeRef<TProgressFormWrapper>(), iMultiSelect);
}

bool OpenPlaylistWithProgressEx(const TRef<IInstanceData>& iInstance,
                                std::vector<TRef<IPlaylist>>& ioPlaylists, const std::string& iTitle,
                                std::vector<std::string>* oFileNames,
                                const TRef<IDatabase>& iReferenceDatabase, bool iMultiSelect) {
    return ExecuteOpenPlaylistDialog(iInstance, ioPlaylists, iTitle, oFileNames, iReferenceDatabase,
                                     MakeRef<TProgressFormWrapper>(), iMultiSelect);
}

bool ExecuteSavePlaylistDialog(const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iPlaylist,
                               const std::string& iTitle, TRef<IProgressIndicator> iProgress,
                               std::string& ioFileName) {
    if (!iProgress) iProgress = MakeRef<TProgressFormWrapper>();
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<TRef<IFactoryClass>> classes;
    std::vector<std::string> extensions;
    // The three lists run in parallel, one element per file type and not per class: an exporter
    // with two types gives two entries that share its class. Skipping an element in one list would
    // make the dialog's index pick the wrong exporter.
    for (const TRef<IFactoryClass>& candidate : iInstance->GetFactory()->GetClasses(IPlaylistExporter::IID)) {
        TRef<IFileStorageClass> storage = Supports<IFileStorageClass>(candidate);
        TRef<IStrings> types = storage ? storage->GetFileFilter() : nullptr;
        // A class without file storage or without a filter list leaves types null and adds no
        // entry.
        for (int i = 0; types && i < types->GetCount(); ++i) {
            const std::string pattern = types->GetValueFromIndex(i);
            entries.emplace_back(Translate(types->GetName(i)), pattern);
            classes.push_back(candidate);
            extensions.push_back(ExtensionOf(pattern));
        }
    }
    // Without any export type no dialog appears and the answer is false. This also keeps the
    // clamps below valid, whose upper bound must not fall under 1.
    if (entries.empty()) return false;

    TFileDialogRequest request;
    request.Title = iTitle;
    // Builds "description|pattern" pairs joined by "|", in the order of entries, so that position
    // n in the dialog is element n - 1 of the lists.
    for (const auto& [description, pattern] : entries)
        request.Filter += (request.Filter.empty() ? "" : "|") + description + "|" + pattern;
    request.InitialFolder = FolderOf(*iInstance, ddSavePlaylist);
    // The stored index may come from a time with more exporters: 7 with three entries becomes 3.
    request.FilterIndex =
        std::clamp(ReadFilterIndex(*iInstance, kSavePlaylistSection), 1, static_cast<int>(entries.size()));
    request.FileName = ioFileName;
    request.DefaultExtensions = extensions;
    request.Save = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return false;

    const int index = std::clamp(answer->FilterIndex, 1, static_cast<int>(entries.size()));
    WriteFilterIndex(*iInstance, kSavePlaylistSection, index);
    TRef<IPlaylistExporter> exporter =
        Required<IPlaylistExporter>(classes[index - 1]->CreateInstance(iInstance));
    exporter->SavePlaylist(iPlaylist, answer->Files.front(), iProgress);
    // Reached only when SavePlaylist returned, so a failed save leaves the caller's name
    // unchanged.
    ioFileName = answer->Files.front();
    return true;
}

TRef<IPlaylist> ImportFilesWithProgress(const TRef<IInstanceData>& iInstance, const TRef<IStrings>& iFiles) {
    const TRef<IPlaylist> imported = iInstance->GetFactory()->CreateTemporaryPlaylist();
    // A null list counts as empty and gives an empty playlist.
    const int count = iFiles ? iFiles->GetCount() : 0;
    const TRef<TProgressFormWrapper> progress = MakeRef<TProgressFormWrapper>();
    progress->SetMax(count);
    progress->StartProgress();
    try {
        // One file at a time, so no list is locked while the progress window
        // lets events run (and the windows paint other lists meanwhile).
        for (int i = 0; i < count; ++i) {
            const std::string file = iFiles->GetItem(i);
            progress->SetCurrentItem(file);
            const TRef<TStringsAdapter> one = TStringsAdapter::CreateEmpty();
            one->Add(file);
            // The insert position is read anew each time, because a folder can add a number of
            // items other than one, so i would not be the end of the list.
            imported->InsertFiles(imported->GetCount(), one);
            progress->StepIt();
            // Leaves the loop only: the file just read stays, and the progress is stopped below as
            // after a full run.
            if (progress->WasCanceled()) break;
        }
    } catch (...) {
        // Stops the progress before the failure travels on, so it does not keep running behind the
        // caller's error handling.
        progress->StopProgress();
        throw;
    }
    progress->StopProgress();
    return imported;
}

} // namespace korvandi
