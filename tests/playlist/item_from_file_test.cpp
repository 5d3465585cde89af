#include <gtest/gtest.h>

#include "core/instance/korvandi_instance.h"
#include "core/instance/playlist_makers.h"
#include "file_item_fixture.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/playlist.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class ItemFromFileTest : public FileItemTest {
protected:
    TRef<IPlaylistItem> FromFile(const std::string& iPath) {
        return fInstance->Factory().CreatePlaylistItemFromFile(iPath, TFileImportTasks::All());
    }
};

TEST_F(ItemFromFileTest, ATextFileBecomesADummyItemWithItsDirectives) {
    const std::string path = fFolder.WriteFile(
        "notes.txt", "#TITLE Weather\r\n#ARTIST Studio\r\nSunny\n#DURATION 1:30\n  #TITLE indented\n");
    TRef<IPlaylistItem> item = FromFile(path);
    ASSERT_TRUE(Supports<IDummyPlaylistItem>(item));
    EXPECT_EQ(item->GetTitle(), "Weather");
    EXPECT_EQ(item->GetArtistsString(), "Studio");
    EXPECT_EQ(item->GetDuration(), 90.0);
    // Directives count only at the start of a line; the other lines are the comment.
    EXPECT_EQ(item->GetComment(), "Sunny\r\n  #TITLE indented\r\n");
}

TEST_F(ItemFromFileTest, WithoutDirectivesTheFileNameIsTheTitle) {
    // The extension is compared without regard to case; a later #ARTIST replaces an earlier one.
    const std::string path = fFolder.WriteFile("Morning Show.TXT", "#ARTIST A\n#ARTIST B\n");
    TRef<IPlaylistItem> item = FromFile(path);
    ASSERT_TRUE(Supports<IDummyPlaylistItem>(item));
    EXPECT_EQ(item->GetTitle(), "Morning Show");
    EXPECT_EQ(item->GetArtistsString(), "B");
    EXPECT_EQ(item->GetComment(), "");
}

TEST_F(ItemFromFileTest, AMissingTextFileFailsAndAMissingAudioFileStillGivesAnItem) {
    EXPECT_THROW(FromFile(Path("gone.txt")), EStringListError);
    TRef<IPlaylistItem> item = FromFile(Path("gone.mp3"));
    ASSERT_TRUE(Supports<IFilePlaylistItem>(item));
    EXPECT_EQ(item->GetTitle(), "gone");
}

TEST(RepositoryItem, TheInstanceMakesItemsFromTheConfiguredFiles) {
    TTempFolder folder;
    const std::string opener = folder.Path() + "opener.mp3";
    WriteAudio(opener, 1.0);
    folder.WriteFile("config/Korvandi.ini", "[Repository]\nHookOpener=" + opener +
                                                "\nHookCloser=" + folder.Path() + "missing.mp3\n");
    auto instance = TKorvandiInstance::Create(folder.Path());
    RegisterFilePlaylistItemClass(*instance->GetFactory());
    RegisterAudioFileTypeHandlers(*instance->GetFactory());

    TRef<IPlaylistItem> item = instance->GetRepositoryItem(riHookOpener);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->AsFile()->GetFilename(), opener);
    EXPECT_NEAR(item->GetDuration(), 1.0, 0.2);
    // A new item on every call.
    EXPECT_NE(instance->GetRepositoryItem(riHookOpener), item);
    EXPECT_EQ(instance->GetRepositoryItem(riHookSweeper), nullptr);
    // A file that is gone still gives an item, as any file import does.
    EXPECT_EQ(instance->GetRepositoryItem(riHookCloser)->GetTitle(), "missing");

    item.Reset();
    instance->Finalize();
    TInstanceData::Release(std::move(instance));
}

} // namespace
