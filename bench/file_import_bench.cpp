// Importing tagged MP3 files as file items (metadata document and CUE sheet
// look-ups, tags, duration, native tags, tilde markers; no automatic cueing)
// against reading the same tags and duration with TagLib alone. The files
// are written once and then read from a warm cache.

#include <benchmark/benchmark.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/audio/encode_fixture.h"
#include "platform/clock.h"
#include "../tests/support/temp_folder.h"
#include "playlist/formats/mp3_file_type_handler.h"
#include "playlist/items/file_playlist_item.h"
#include "support/fake_instance.h"

namespace {

using namespace korvandi;

constexpr int kFiles = 1000;

// A temporary folder with kFiles tagged copies of one encoded tone, and their full paths. The
// folder is a member, so the files exist as long as this object does.
struct TTaggedFiles {
    test::TTempFolder Folder;
    std::vector<std::string> Names;

    TTaggedFiles() {
        // 44100 samples at 44100 Hz make exactly one second, the duration the import benchmark
        // checks for.
        std::vector<float> tone(44100);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / 44100));
        // The tone is encoded once and then copied, which spares a thousand encoder runs.
        const std::string source = Folder.Path() + "source.mp3";
        test::EncodeFile(source, 44100, 1, tone);
        for (int i = 0; i < kFiles; ++i) {
            // Gives names such as "Artist 7 - Title~0.5.mp3"; the part after the tilde is there
            // for the fitTilde task.
            const std::string name = Folder.Path() + "Artist " + std::to_string(i) + " - Title~0.5.mp3";
            std::filesystem::copy_file(source, name);
            // false skips reading the audio properties, which writing tags does not need.
            TagLib::MPEG::File file(name.c_str(), false);
            // true creates the tag if the file has none, so the pointer can be used without a
            // check.
            TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
            tag->setTitle("Title " + std::to_string(i));
            tag->setArtist("Artist " + std::to_string(i));
            tag->setAlbum("Album");
            tag->setComment("A comment");
            tag->setGenre("Rock");
            tag->setYear(2000 + i % 20);
            // The tag takes ownership of the frame, so it is not deleted here.
            tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
                "REPLAYGAIN_TRACK_GAIN", TagLib::StringList("-6.5 dB"), TagLib::String::UTF8));
            // Writes the ID3v2 tag only and leaves other tags in the file as they are.
            file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
            // Every tenth file has a CUE sheet beside it.
            if (i % 10 == 0)
                std::ofstream(name + ".cue")
                    << "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:10\n";
            Names.push_back(name);
        }
    }
};

// The files are made on the first call and shared by both benchmarks, so the two read the same
// data. Each calls this before its timed loop.
TTaggedFiles& Files() {
    static TTaggedFiles files;
    return files;
}

void BM_ImportTaggedMP3(benchmark::State& state) {
    auto& files = Files();
    auto instance = test::TFakeInstance::Create();
    // The factory needs the item class and the type handlers before it is asked for file items
    // below.
    RegisterFilePlaylistItemClass(*instance->GetFactory());
    RegisterAudioFileTypeHandlers(*instance->GetFactory());
    const TFileImportTasks tasks = {fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde};
    for (auto _ : state) {
        for (const std::string& name : files.Names) {
            TRef<IFilePlaylistItem> item = instance->GetFactory()->CreateFilePlaylistItem(name, tasks);
            // Guards against timing an import that read nothing. The error does not leave the
            // inner loop; the remaining names are still imported.
            if (item->GetDuration() != 1) state.SkipWithError("duration not read");
            benchmark::DoNotOptimize(item);
        }
    }
    state.SetItemsProcessed(state.iterations() * files.Names.size());
    // Waits while the instance still exists, and after the loop so that the wait is not timed.
    WaitUntilIdle(TVirtualClock::kIdleLimit);
}
BENCHMARK(BM_ImportTaggedMP3)->Unit(benchmark::kMillisecond);

void BM_TagLibOnly(benchmark::State& state) {
    auto& files = Files();
    for (auto _ : state) {
        for (const std::string& name : files.Names) {
            // Unlike the tagging above, this asks for the audio properties too, because the length
            // is part of the comparison.
            TagLib::MPEG::File file(name.c_str(), true, TagLib::AudioProperties::Average);
            TagLib::Tag* tag = file.tag();
            // Converting every field to UTF-8 and joining them makes sure each one is really read.
            std::string text = tag->title().to8Bit(true) + tag->artist().to8Bit(true) +
                               tag->album().to8Bit(true) + tag->comment().to8Bit(true) +
                               tag->genre().to8Bit(true);
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(file.audioProperties()->lengthInSeconds());
        }
    }
    state.SetItemsProcessed(state.iterations() * files.Names.size());
}
BENCHMARK(BM_TagLibOnly)->Unit(benchmark::kMillisecond);

} // namespace
