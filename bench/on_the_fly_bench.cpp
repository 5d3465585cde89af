// The folder database on the program's own assembly. Targets: the first scan
// of a folder of tagged MP3 files at least 500 files/s (tags read, automatic
// cueing switched off); connecting again to a folder of 10,000 files whose
// cache is up to date (the cache read, the folder walked, the cache written
// back) within 1 s.

#include <benchmark/benchmark.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/audio/encode_fixture.h"
#include "audio/tools/auto_cue_engine.h"
#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/module.h"
#include "database/foreign/playlist_database.h"
#include "support/temp_folder.h"

namespace {

using namespace korvandi;
using namespace korvandi::test;
namespace fs = std::filesystem;

// kCount tagged MP3 files of a tenth of a second in 100 folders of a tree.
struct TTaggedFolder {
    explicit TTaggedFolder(int iCount) {
        // 4,410 samples at 44,100 Hz make the tenth of a second.
        std::vector<float> tone(4410);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / 44100));
        // The source lies beside Root(), not inside it, so it is never one of the files a scan of
        // the tree finds. It is encoded once and then copied, so the set-up pays for one encoding
        // however many files are asked for.
        const std::string source = Folder.Path() + "source.mp3";
        EncodeFile(source, 44100, 1, tone);
        for (int i = 0; i < iCount; ++i) {
            // Files 0, 100, 200 and so on share "Artist 0": 1,000 files put 10 in each folder,
            // 10,000 put 100.
            const std::string folder = Root() + "/Artist " + std::to_string(i % 100);
            fs::create_directories(folder);
            const std::string name = folder + "/Song " + std::to_string(i) + ".mp3";
            fs::copy_file(source, name);
            // The false skips reading the audio properties, as only the tag is written here.
            TagLib::MPEG::File file(name.c_str(), false);
            // The true creates the ID3v2 tag if the copy has none, so the pointer can be used
            // straight away.
            TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
            tag->setTitle("Song " + std::to_string(i));
            tag->setArtist("Artist " + std::to_string(i % 100));
            tag->setAlbum("Album");
            file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
        }
        fs::remove(source);
    }
    std::string Root() const { return Folder.Path() + "music"; }
    TTempFolder Folder;
};

struct TFolderBench {
    TFolderBench() {
        // The configuration folder has to be there before the instance is created on its parent
        // path.
        fs::create_directory(Data.Path() + kConfigFolderName);
        Instance = TKorvandiInstance::Create(Data.Path());
        const TRef<IModuleList> modules = Instance->GetModules();
        for (int i = 0; i < modules->GetCount(); ++i)
            if (auto autoCue = Supports<IAutoCueModule>(modules->GetItem(i)))
                for (const TCuePositionType type : {ptCueIn, ptFadeOut, ptCueOut})
                    autoCue->SetEnabled(type, false);
    }
    ~TFolderBench() {
        Instance->Finalize();
        TInstanceData::Release(std::move(Instance));
    }
    // The directory is set before activation. Callers read the content as soon as this returns, so
    // they rely on the activation being synchronous.
    TRef<TOnTheFlyDatabase> Connect(const std::string& iFolder) {
        TRef<TOnTheFlyDatabase> db = CreateObject<TOnTheFlyDatabase>(Instance);
        db->SetDirectory(iFolder);
        db->SetActiveSync();
        return db;
    }

    // Declared before Instance because the constructor needs its path first; members go in reverse
    // order, so the folder also outlives the instance.
    TTempFolder Data;
    TRef<TKorvandiInstance> Instance;
};

void BM_OnTheFlyFirstScan(benchmark::State& state) {
    TTaggedFolder files(1000);
    // Declared after the files, so the instance is finalized before their folder goes.
    TFolderBench bench;
    double seconds = 0;
    int64_t scanned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, later rounds would find the cache of the round before and no longer be
        // first scans. In the first round there is nothing to remove, which fs::remove reports
        // without throwing.
        fs::remove(files.Root() + "/" + kOnTheFlyCacheFileName);
        state.ResumeTiming();
        // A separate clock around Connect alone feeds files_per_s: three rounds of 1,000 files in
        // 6 s in total would give 500.
        const auto start = std::chrono::steady_clock::now();
        TRef<TOnTheFlyDatabase> db = bench.Connect(files.Root());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (db->GetContent()->GetCount() != 1000) state.SkipWithError("not every file was taken");
        if (db->GetContent()->GetItem(0)->GetArtistsString() != "Artist 0") state.SkipWithError("tags not read");
        scanned += db->GetContent()->GetCount();
        state.PauseTiming();
        db->SetActive(false);
        db.Reset();
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = seconds > 0 ? static_cast<double>(scanned) / seconds : 0;
}
BENCHMARK(BM_OnTheFlyFirstScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OnTheFlyReconnectWithUnchangedCache(benchmark::State& state) {
    TTaggedFolder files(10000);
    TFolderBench bench;
    // An untimed first connection leaves the cache behind; the rounds below never delete it, so
    // each one starts from it.
    bench.Connect(files.Root())->SetActive(false);
    for (auto _ : state) {
        TRef<TOnTheFlyDatabase> db = bench.Connect(files.Root());
        if (db->GetContent()->GetCount() != 10000) state.SkipWithError("not every file was kept");
        state.PauseTiming();
        db->SetActive(false);
        db.Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OnTheFlyReconnectWithUnchangedCache)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
