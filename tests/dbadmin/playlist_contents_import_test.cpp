// Saving a contents import on a real SQLite music database: the blocks of an
// hour go to the selected categories by their tags, and a category group
// selects only its own categories.

#include <gtest/gtest.h>

#include "core/object/factory.h"
#include "database/music_db_fixture.h"
#include "dbadmin/configured_music_db.h"
#include "dbadmin/playlist_contents_import.h"
#include "playlist/items/command_playlist_item.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// 6 / 24.0 is a quarter of a day, that is 06:00; with two integers the division would give 0 and
// the slot would fall on midnight.
constexpr TDateTime kSlot = 46370 + 6 / 24.0; // 2026-12-14 06:00

class PlaylistContentsImportTest : public ConfiguredMusicDBFixture {
protected:
    PlaylistContentsImportTest() {
        ConnectConfigured();
        // Ads has no group and Far shares the group of News and Weather but has an id above 255,
        // so a selection that ignored either the group or the limit would return the wrong ids.
        RunSQLite(fDatabase->GetFilename(),
                  "INSERT INTO playlist_categories (idx, name, groupname) VALUES "
                  "(1, 'News', 'News'), (2, 'Ads', NULL), (3, 'Weather', 'News'), (300, 'Far', 'News')");
    }
    TRef<IPlaylist> Block(int iTag, const std::string& iTitle, TDateTime iSlot = kSlot) {
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        TRef<TDummyPlaylistItem> item = CreateObject<TDummyPlaylistItem>(fInstance);
        item->SetTitle(iTitle);
        list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
        list->SetBaseTime(iSlot);
        list->SetTag(iTag);
        return list;
    }
    // Reads the slot back from the database and gives the first item's title; "" stands for a
    // playlist without items, which is how the tests see that nothing was stored.
    std::string Stored(int iCategory, TDateTime iSlot = kSlot) {
        const TRef<IPlaylist> list = fDatabase->GetPlaylistEx(iSlot, 1, iCategory);
        return list->GetCount() > 0 ? list->GetItem(0)->GetTitle() : "";
    }
};

TEST_F(PlaylistContentsImportTest, TheNthBlockGoesIntoTheNthSelectedCategoryAndLaterBlocksAreSkipped) {
    // With two categories selected, tag 0 goes to category 1 and tag 1 to category 3, while tags 2
    // and 3 have no category left. The last block has tag 0 again in the next hour, so three of
    // the five blocks are saved.
    const std::vector<TRef<IPlaylist>> blocks = {Block(0, "First"), Block(1, "Second"), Block(2, "Third"),
                                                 Block(3, "Fourth"), Block(0, "Next hour", kSlot + 1 / 24.0)};
    // Selected in any order, used in ascending order.
    EXPECT_EQ(SavePlaylistContents(*fDatabase, blocks, {3, 1}, nullptr), 3);
    EXPECT_EQ(Stored(1), "First");
    EXPECT_EQ(Stored(3), "Second");
    EXPECT_EQ(Stored(1, kSlot + 1 / 24.0), "Next hour");
    for (int category : {0, 2}) EXPECT_EQ(Stored(category), "") << category;
    // Each block holds one item, so three saved blocks make three rows; a skipped block stored
    // anywhere else would raise the count.
    EXPECT_EQ(QuerySQLite(fDatabase->GetFilename(), "SELECT count(*) FROM playlist"), "3");
}

TEST_F(PlaylistContentsImportTest, AGroupSelectsItsOwnCategoriesUpTo255) {
    EXPECT_EQ(CategoryGroupSelection(*fDatabase, "News"), (std::vector<int>{1, 3}));
    EXPECT_EQ(CategoryGroupSelection(*fDatabase, "Sports"), std::vector<int>{});
    const std::vector<TRef<IPlaylist>> blocks = {Block(0, "Headlines"), Block(1, "Forecast")};
    EXPECT_EQ(SavePlaylistContents(*fDatabase, blocks, CategoryGroupSelection(*fDatabase, "News"), nullptr), 2);
    EXPECT_EQ(Stored(1), "Headlines");
    EXPECT_EQ(Stored(3), "Forecast");
    EXPECT_EQ(Stored(0), "");
    EXPECT_EQ(Stored(2), "");
}

} // namespace
