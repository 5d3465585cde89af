#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/instance_adapter.h"
#include "app/program_assembly.h"
#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/encode_fixture.h"
#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/mixdown.h"
#include "core/factory.h"
#include "core/module.h"
#include "playlist/mp3_file_type_handler.h"
#include "playlist/playlist_storage.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// The instance as `main` makes it: every module of the product's order that
// the program carries is loaded, in that order, and has registered its
// classes, so what the program imports reads as it does in the module's own tests.
TEST(ProgramInstance, EveryModuleTheProgramCarriesIsLoadedInOrderAndRegistersItsClasses) {
    RegisterProgram();
    test::TTempFolder data;
    std::filesystem::create_directory(data.Path() + "config");
    const auto adapter = MakeKorvandiInstance(data.Path());
    const TRef<IInstanceData> instance = adapter->GetInstance();

    const TRef<IModuleList> modules = instance->GetModules();
    std::vector<std::string> ids;
    for (int i = 0; i < modules->GetCount(); ++i)
        ids.push_back(modules->GetItem(i)->GetID());
    EXPECT_EQ(ids, (std::vector<std::string>{"Core", "BassAudio", "BassASIO", "AutoCue", "Mixdown", "DigAS",
                                             "AudioFileTypes", "Regions", "PlaylistExport", "Events",
                                             "MixEditor", "MultiInstance"}));
    const auto module = [&](const std::string& iID) -> TRef<IModule> {
        for (int i = 0; i < modules->GetCount(); ++i)
            if (modules->GetItem(i)->GetID() == iID) return modules->GetItem(i);
        return nullptr;
    };
    // Modules that register no class are there for the lookups of those that use them.
    EXPECT_TRUE(Supports<IBassAudioModule>(module("BassAudio")));
    EXPECT_TRUE(Supports<IBassASIOModule>(module("BassASIO")));
    EXPECT_TRUE(Supports<IAutoCueModule>(module("AutoCue")));
    EXPECT_TRUE(Supports<IMixdownModule>(module("Mixdown")));
    EXPECT_TRUE(Supports<IEventsModule>(module("Events")));
    EXPECT_TRUE(Supports<IMixEditorModule>(module("MixEditor")));
    EXPECT_TRUE(Supports<IMultiInstanceModule>(module("MultiInstance")));

    IFactory& factory = *instance->GetFactory();
    const auto registered = [&](const TGUID& iCategory) {
        std::vector<std::string> result;
        for (const TRef<IFactoryClass>& c : factory.GetClasses(iCategory))
            result.push_back(c->GetClassID());
        return result;
    };
    const auto has = [](const std::vector<std::string>& iIDs, const std::string& iID) {
        return std::find(iIDs.begin(), iIDs.end(), iID) != iIDs.end();
    };
    EXPECT_TRUE(has(registered(IPlaylistItem::IID), "File"));
    EXPECT_TRUE(has(registered(IPlaylistItem::IID), "RegionContainer"));
    EXPECT_TRUE(has(registered(IAutoCueEngine::IID), "TBassAutoCueEngine"));
    EXPECT_TRUE(has(registered(IPlaylistImporter::IID), "DigASImport"));
    EXPECT_TRUE(has(registered(IPlaylistExporter::IID), "KVPEExport"));
    // The decoder's handler answers every file; the MPEG handlers follow it.
    EXPECT_EQ(
        registered(IFileTypeHandler::IID),
        (std::vector<std::string>{"TBassFileTypeHandler", "TMP3FileTypeHandler", "TMP2FileTypeHandler"}));

    // An MP3 the program imports gets what its ID3 tag says.
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / 44100));
    const std::string song = data.Path() + "song.mp3";
    test::EncodeFile(song, 44100, 1, tone, {{"title", "Tagged Title"}, {"artist", "Tagged Artist"}});
    const TRef<IFilePlaylistItem> item =
        Supports<IFilePlaylistItem>(factory.CreatePlaylistItemFromFile(song, TFileImportTasks::All()));
    ASSERT_TRUE(item);
    EXPECT_NE(dynamic_cast<TMP3FileTypeHandler*>(item->GetFileTypeHandler().Get()), nullptr);
    EXPECT_EQ(item->GetTitle(), "Tagged Title");
    EXPECT_EQ(item->GetArtistsString(), "Tagged Artist");

    adapter->Initialize();
    adapter->Finalize();
}

} // namespace
} // namespace korvandi
