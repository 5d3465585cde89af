// Keeping a storage in step with the music database (a real SQLite file).
// Targets: reading the rows and scanning a storage of 150,000 files against
// 150,000 rows within 15 s with a warm file cache; importing files into a
// storage's import folder, copied and registered, at 50 files/s or more
// (automatic cueing off; copies are synced to disk, and so are the database's
// commits in SQLite's default synchronous mode). The tree of empty files is made once per run and
// deleted after it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/audio/encode_fixture.h"
#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "database/korvandi_db_lite.h"
#include "dbadmin/storage_import_files.h"
#include "dbadmin/storage_sync.h"
#include "started_instance.h"
#include "support/music_database.h"

namespace {

using namespace korvandi;
namespace fs = std::filesystem;

constexpr int kFolders = 1500;
constexpr int kFilesPerFolder = 100;

// 150,000 files in 1,500 folders of three levels; the database knows all but
// the last of each folder and has one row per folder whose file is gone.
struct TScanRig : bench::TStartedInstance {
    TScanRig() {
        instance->GetSupportedFileExtensions()->Add(".mp3");
        root = folder.Path() + "store/";
        for (int f = 0; f < kFolders; ++f) {
            const std::string dir = FolderName(f);
            fs::create_directories(root + dir);
            for (int i = 0; i < kFilesPerFolder; ++i)
                std::ofstream(root + dir + FileName(i));
        }
        music = test::ConnectMusicDatabase(TRef<IInstanceData>(instance.Get()), folder.File("music.db"));
        music->ExecuteSQL("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '" + root +
                          "')");
        music->UpdateStorages();
        // One row per file of FolderName and FileName; the last file of each
        // folder is new, and in its place a row whose file is gone.
        music->ExecuteSQL(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kFolders * kFilesPerFolder - 1) +
            ") INSERT INTO item_filenames (item, storage, filename) SELECT i + 1, 1, "
            "'Artist ' || (i / 10000) || '/Album ' || (i / 1000) || '/Disc ' || (i / 100) || '/' || "
            "CASE WHEN i % 100 = 99 THEN 'Gone.mp3' ELSE (i % 100) || ' - Title.MP3' END FROM n");
    }
    ~TScanRig() override {
        music.Reset();
        fs::remove_all(root);
    }
    static std::string FolderName(int iFolder) {
        return "Artist " + std::to_string(iFolder / 100) + "/Album " + std::to_string(iFolder / 10) +
               "/Disc " + std::to_string(iFolder) + "/";
    }
    static std::string FileName(int iFile) { return std::to_string(iFile) + " - Title.MP3"; }

    std::string root;
    TRef<TKorvandiDBLite> music;
};

void BM_StorageSync_Scan150000Files(benchmark::State& state) {
    TScanRig rig;
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        TStorageSync sync(*rig.music, *rig.instance, 1);
        sync.ReadKnownFiles();
        sync.Scan(stop, {});
        if (sync.NewFiles().size() != kFolders || sync.MissingFiles().size() != kFolders)
            state.SkipWithError("the scan did not find the new and missing files");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_StorageSync_Scan150000Files)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kImportFiles = 200;

// Short MP3 files to import, read as the import window reads them (every
// task but automatic cueing), into storage 1's import folder.
struct TImportRig : bench::TStartedInstance {
    // iSynchronous: SQLite's synchronous mode as a station may set it, or its default (FULL).
    explicit TImportRig(const std::string& iSynchronous = {}) {
        instance->GetSupportedFileExtensions()->Add(".mp3");
        std::vector<float> tone(44100 * 5);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / 44100));
        const std::string source = folder.Path() + "source/";
        fs::create_directories(source);
        test::EncodeFile(source + "0.mp3", 44100, 1, tone);
        for (int i = 1; i < kImportFiles; ++i)
            fs::copy_file(source + "0.mp3", source + std::to_string(i) + ".mp3");
        fs::create_directories(folder.Path() + "store");
        music = test::ConnectMusicDatabase(TRef<IInstanceData>(instance.Get()), folder.File("music.db"));
        music->ExecuteSQL(
            "INSERT INTO storages (idx, name, defaultLocation, importfolder) VALUES (1, 'Music', '" +
            folder.Path() + "store/', 'incoming/%Y')");
        music->UpdateStorages();
        instance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(music.Get())));
        music->SetActive(false);
        // Configured as the program configures a station's database: with transactions.
        IConfiguration& config = *instance->GetConfig();
        config.WriteString("database", "Database0", kFilenameKey, folder.File("music.db"));
        config.WriteString("database", "Database0", kDatabaseIDKey, test::kMusicDatabaseID);
        music->LoadConfig("database", "Database0");
        music->SetSynchronousMode(iSynchronous);
        music->SetActiveSync();
    }
    ~TImportRig() override {
        instance->GetDatabases()->Clear();
        music.Reset();
    }

    TRef<TKorvandiDBLite> music;
};

// Argument 0: SQLite's default synchronous mode (FULL); 1: NORMAL.
void BM_StorageImport_CopyAndRegister(benchmark::State& state) {
    TImportRig rig(state.range(0) == 1 ? "NORMAL" : "");
    std::atomic<bool> stop{false};
    TFileImportTasks tasks = kAllImportTasks;
    tasks.Exclude(fitAutoCue);
    const TStorageImportSettings options =
        ImportSettings(*rig.music, ReadImportStorages(*rig.music).at(0), pitMusic, 0);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(rig.folder.Path() + "store/incoming");
        rig.music->ExecuteSQL("DELETE FROM item_filenames");
        std::deque<std::string> queue{rig.folder.Path() + "source"};
        TRef<IPlaylist> preview = rig.instance->GetFactory()->CreatePlaylist();
        CollectImportFiles(*rig.instance, queue, tasks, stop,
                           [&](const TRef<IPlaylistItem>& iItem) { preview->Add(iItem); });
        state.ResumeTiming();
        if (RunFileImport(*rig.music, *rig.instance, *preview, options, stop) || preview->GetCount() != 0)
            state.SkipWithError("a file was not imported");
    }
    fs::remove_all(rig.folder.Path() + "store/incoming");
    state.SetItemsProcessed(state.iterations() * kImportFiles);
}
BENCHMARK(BM_StorageImport_CopyAndRegister)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Reading the files handed over into the preview (every task but automatic
// cueing), the import window's first step.
void BM_StorageImport_ReadFiles(benchmark::State& state) {
    TImportRig rig;
    std::atomic<bool> stop{false};
    TFileImportTasks tasks = kAllImportTasks;
    tasks.Exclude(fitAutoCue);
    for (auto _ : state) {
        std::deque<std::string> queue{rig.folder.Path() + "source"};
        int items = 0;
        CollectImportFiles(*rig.instance, queue, tasks, stop, [&](const TRef<IPlaylistItem>&) { ++items; });
        if (items != kImportFiles) state.SkipWithError("a file was not read");
    }
    state.SetItemsProcessed(state.iterations() * kImportFiles);
}
BENCHMARK(BM_StorageImport_ReadFiles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
