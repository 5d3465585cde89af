#pragma once

// What the tests of file items and their handlers share: an instance with a
// factory and a central KMD folder the test sets, and short audio files made
// at test time (an encoded tone, tags written with TagLib).

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "audio/encode_fixture.h"
#include "core/contracts/audio_contracts.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "playlist/formats/mp3_file_type_handler.h"
#include "playlist/items/file_playlist_item.h"
#include "support/idle.h"
#include "support/null_instance.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class TFileItemInstance final : public TNullInstanceData {
public:
    static TRef<TFileItemInstance> Create() { return MakeRef<TFileItemInstance>(); }
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    std::string GetKMDFolder() override { return kmdFolder; }
    TFactory& Factory() { return fFactory; }
    std::string kmdFolder;

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

// An automatic cueing engine that records what it was asked and sets cue-in to 1.25 s.
class TRecordingAutoCue final : public TInstanceObject, public IAutoCueEngine {
public:
    static inline const TClassInfo ClassInfo = TClassInfo::Of<TRecordingAutoCue>("TRecordingAutoCue");
    explicit TRecordingAutoCue(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}
    void PerformAutoCue(const TRef<IFilePlaylistItem>&) override {}
    void PerformAutoCueSelective(const TRef<IFilePlaylistItem>& iItem, TCuePositionTypes iTypes) override {
        iItem->SetCuePosition(ptCueIn, 1.25);
        asked = iTypes;
        ++calls;
    }
    static void Reset() {
        asked = {};
        calls = 0;
    }
    static inline TCuePositionTypes asked;
    static inline int calls = 0;
};

// A sine tone, mono.
inline std::vector<float> Tone(double iSeconds, int iRate = 44100) {
    std::vector<float> samples(static_cast<size_t>(iSeconds * iRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / iRate));
    return samples;
}

// A copy of a tone of the given length encoded once per process for each extension.
inline void WriteAudio(const std::string& iPath, double iSeconds = 2.0) {
    static std::map<std::pair<std::string, double>, std::string> encoded;
    static TTempFolder cache;
    const std::string extension = std::filesystem::path(iPath).extension().string();
    std::string& source = encoded[{extension, iSeconds}];
    if (source.empty()) {
        source = cache.Path() + "tone" + std::to_string(encoded.size()) + extension;
        EncodeFile(source, 44100, 1, Tone(iSeconds));
    }
    std::filesystem::copy_file(source, iPath, std::filesystem::copy_options::overwrite_existing);
}

// Edits the tags of an MPEG file and saves both.
inline void EditTags(const std::string& iPath,
                     const std::function<void(TagLib::ID3v2::Tag&, TagLib::ID3v1::Tag&)>& iEdit,
                     TagLib::ID3v2::Version iVersion = TagLib::ID3v2::v4) {
    TagLib::MPEG::File file(iPath.c_str(), false);
    iEdit(*file.ID3v2Tag(true), *file.ID3v1Tag(true));
    file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, iVersion, TagLib::File::DoNotDuplicate);
}

inline TagLib::String U(const std::string& iText) {
    return TagLib::String(iText, TagLib::String::UTF8);
}

inline std::string ReadFileText(const std::string& iPath) {
    std::ifstream stream(iPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

inline void WriteFileText(const std::string& iPath, const std::string& iText) {
    std::ofstream(iPath, std::ios::binary) << iText;
}

// Every test gets a folder, an instance with the file item class and the
// audio file type handlers registered, and items made for its files.
class FileItemTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterFilePlaylistItemClass(fInstance->Factory());
        RegisterAudioFileTypeHandlers(fInstance->Factory());
    }
    void TearDown() override { RunUntilIdle(); }

    std::string Path(const std::string& iName) const { return fFolder.Path() + iName; }
    TRef<TFilePlaylistItem> MakeItem(const std::string& iFilename = {}) {
        TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(fInstance);
        if (!iFilename.empty()) item->SetFilename(iFilename);
        return item;
    }
    void SetOptions(TFileImportOptions iOptions) { fInstance->Factory().SetFileImportOptions(iOptions); }

    TTempFolder fFolder;
    TRef<TFileItemInstance> fInstance = TFileItemInstance::Create();
};

} // namespace korvandi::test
