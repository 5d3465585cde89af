/*
 * Builds a bare program instance on a temporary folder, initializes the core module in it and
 * checks what the factory then knows. The fixture sets up folder, instance and module in that
 * order and takes them down in reverse. The test reads the factory category by category through
 * IDs(), comparing full lists where order matters and counts elsewhere. It ends by reading an M3U
 * document and saving it in a second format, so that registered classes are also put to use and
 * not just listed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/factory.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/items/cue_data.h"
#include "playlist/playlist.h"
#include "playout/core_module.h"
#include "support/temp_folder.h"

namespace korvandi::test {
namespace {

using Texts = std::vector<std::string>;

// The program's instance without the product's modules, so that the factory
// holds what the core module registers and nothing else.
class TInstanceWithoutModules final : public TKorvandiInstance {
private:
    // The constructor is private, and TInstanceData::Create has to reach it to build the instance.
    friend class TInstanceData;
    explicit TInstanceWithoutModules(std::string iDataFolder) : TKorvandiInstance(std::move(iDataFolder)) {}
    void CreateModules() override {}
};

class CoreModuleTest : public testing::Test {
protected:
    CoreModuleTest() {
        // Created first, so that the configuration folder is there from the moment the instance
        // starts on this path.
        std::filesystem::create_directory(fData.Path() + kConfigFolderName);
        fInstance = TInstanceData::Create<TInstanceWithoutModules>(fData.Path());
        fModule = CreateObject<TCoreModule>(fInstance);
        fModule->Initialize();
    }
    ~CoreModuleTest() override {
        // The module is let go while its instance is still whole. Release takes over the fixture's
        // own reference, so fInstance must not be used after it.
        fModule.Reset();
        fInstance->Finalize();
        TInstanceData::Release(std::move(fInstance));
    }
    // Keeps the order in which the factory returns the classes, which lets a test check the order
    // and not only the set of names.
    Texts IDs(const TGUID& iCategory) {
        Texts result;
        for (const TRef<IFactoryClass>& c : fInstance->GetFactory()->GetClasses(iCategory))
            result.push_back(c->GetClassID());
        return result;
    }

    // Declared first and therefore destroyed last: the folder outlives the references below it.
    TTempFolder fData;
    TRef<TKorvandiInstance> fInstance;
    TRef<TCoreModule> fModule;
};

TEST_F(CoreModuleTest, RegistersTheCoreClassesInOrder) {
    EXPECT_EQ(fModule->GetID(), "Core");
    EXPECT_EQ(fModule->GetDescription(), "Korvandi Core Module");
    EXPECT_EQ(fModule->GetVersion(), "built-in");
    // An exact list: an action class that is added, dropped or moved in the registration fails
    // here and has to be entered at its place.
    EXPECT_EQ(IDs(IAction::IID), (Texts{"ComPortSend",
                                        "ExecuteCommand",
                                        "ActionContainer",
                                        "EmergencyActionContainer",
                                        "DummyAction",
                                        "PlayFile",
                                        "InsertFile",
                                        "PlayNetworkFile",
                                        "InsertNetworkFile",
                                        "PlayStream",
                                        "InsertStream",
                                        "LoadPlaylist",
                                        "LoadAndPlayPlaylist",
                                        "InsertPlaylist",
                                        "InsertAndPlayPlaylist",
                                        "AppendPlaylist",
                                        "AutomationOn",
                                        "AutomationOff",
                                        "AutomationPlay",
                                        "AutomationNext",
                                        "AutomationStop",
                                        "DatabaseLoadPlaylist",
                                        "DatabaseLoadAndPlayPlaylist",
                                        "DatabaseInsertPlaylist",
                                        "DatabaseInsertAndPlayPlaylist",
                                        "DatabaseAppendPlaylist"}));
    const Texts items = IDs(IPlaylistItem::IID);
    // An assertion that ends the test, because front() and back() are undefined on an empty
    // vector.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items.front(), "Break");
    EXPECT_EQ(items.back(), "File");
    const Texts addable = IDs(IAddablePlaylistItem::IID);
    const Texts dbAddable = IDs(IDBAddablePlaylistItem::IID);
    EXPECT_EQ(addable.size(), 9u);
    ASSERT_EQ(dbAddable.size(), 8u);
    Texts withoutSilence = addable;
    // Silence is the one ID that the two categories do not share: nine less this one leaves eight,
    // and the comparison also demands the same order.
    std::erase(withoutSilence, "Silence");
    EXPECT_EQ(dbAddable, withoutSilence);
    EXPECT_EQ(IDs(ICueDataItem::IID), Texts{"Track"});
    EXPECT_EQ(IDs(IAddableCueDataItem::IID), Texts{"Track"});
    EXPECT_EQ(IDs(IPlaylistImporter::IID).size(), 3u);
    EXPECT_EQ(IDs(IPlaylistExporter::IID).size(), 4u);

    // The playlist documents of the system read with what it registered.
    TTempFolder files;
    // Three lines but one entry: #EXTINF only describes the address that follows it, hence the
    // count of 1 below.
    files.WriteFile("a.m3u", "#EXTM3U\n#EXTINF:5,Artist - Song\nhttp://host/song.mp3\n");
    TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylistFromFile(files.File("a.m3u"));
    ASSERT_EQ(list->GetCount(), 1);
    // A round trip: what was read from M3U is written out and read again, and the number of items
    // must survive.
    list->SaveToFile(files.File("b.kvp"));
    EXPECT_EQ(fInstance->GetFactory()->CreatePlaylistFromFile(files.File("b.kvp"))->GetCount(), 1);
}

} // namespace
} // namespace korvandi::test
