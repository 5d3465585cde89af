// The hour playlists the database program edits: customized items against
// their stored content, the fixed-time waiting of the start times and empty
// copies of the same connection.

#include <gtest/gtest.h>

#include "core/base/date_time_format.h"
#include "dbadmin/database_playlist.h"
#include "playlist/playlist_fixture.h"
#include "support/idle.h"

namespace korvandi::test {
namespace {

// Checks the hour playlist that belongs to a database connection: when its items count as
// customized, how waiting for fixed times moves its start times, and what an empty copy keeps. An
// item's original hash is held in the playlist's metadata and compared with the hash of its
// present content. The tests call RunUntilIdle before they look at hashes, while start times are
// expected to be right at once.
constexpr const char* kUniqueID = "KorvandiDB:00112233445566778899AABBCCDDEEFF";

class DatabasePlaylistTest : public PlaylistFixture {
protected:
    TRef<TDatabasePlaylist> fPlaylist = TDatabasePlaylist::Create(fInstance, kUniqueID);

    // Releases the playlist and lets pending work finish while the base fixture, whose destructor
    // runs afterwards, still exists.
    ~DatabasePlaylistTest() override {
        fPlaylist.Reset();
        RunUntilIdle();
    }
    bool Customized(int iIndex) { return IsCustomizedItem(*fPlaylist, iIndex); }
};

TEST_F(DatabasePlaylistTest, AnItemIsCustomizedWhileItsContentDiffersFromWhatWasLoaded) {
    TRef<TTestFileItem> item = File("Stored title", 60);
    fPlaylist->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
    RunUntilIdle();
    const std::string original = fPlaylist->GetMetadata(0)->GetOriginalHash();
    EXPECT_EQ(original, item->GetHash());
    EXPECT_FALSE(Customized(0));

    item->SetTitle("Changed title");
    RunUntilIdle();
    EXPECT_TRUE(Customized(0));
    EXPECT_EQ(fPlaylist->GetMetadata(0)->GetOriginalHash(), original);

    // Customized is a comparison and not a flag that stays set: with the stored title back, the
    // hashes agree again.
    item->SetTitle("Stored title");
    RunUntilIdle();
    EXPECT_FALSE(Customized(0));
}

TEST_F(DatabasePlaylistTest, AnOriginalHashThatCameWithTheItemIsKept) {
    TRef<TPlaylist> source = NewList();
    TRef<TTestFileItem> item = File("Title", 60);
    source->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
    source->GetMetadata(0)->SetOriginalHash("stored elsewhere");
    // Assign brings the metadata along, so the hash already there is not replaced by that of the
    // present content.
    fPlaylist->Assign(TRef<IBaseList>(source));
    RunUntilIdle();
    EXPECT_EQ(fPlaylist->GetMetadata(0)->GetOriginalHash(), "stored elsewhere");
    // Any change then shows the item as customized against that content.
    item->SetDuration(61);
    RunUntilIdle();
    EXPECT_TRUE(Customized(0));
    source.Reset();
}

TEST_F(DatabasePlaylistTest, WaitingForHardFixedTimesChangesTheStartTimesAtOnce) {
    fPlaylist->SetBaseTime(Day(11, 55));
    fPlaylist->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(File("before", 180).Get())));
    fPlaylist->Add(
        TRef<IInterface>(static_cast<IPlaylistItem*>(File("news", 60, timHard, Day(12) - 46368).Get())));
    const auto start = [this] {
        return FormatDateTime("hh:nn:ss", fPlaylist->GetMetadata(1)->GetStartTime(sttCalculated),
                              InvariantFormatSettings());
    };
    EXPECT_EQ(fPlaylist->GetFixedTimeWait(), 0);
    // 11:55 plus the 180 seconds of the first item gives 11:58:00. With waiting switched on, the
    // hard item holds until 12:00:00.
    EXPECT_EQ(start(), "11:58:00");
    const int32_t state = fPlaylist->GetUpdateState();
    fPlaylist->SetFixedTimeWait(kWaitForHardFixedTime);
    EXPECT_EQ(start(), "12:00:00");
    EXPECT_NE(fPlaylist->GetUpdateState(), state) << "observers hear of the change";
    // The same value again changes nothing.
    const int32_t after = fPlaylist->GetUpdateState();
    fPlaylist->SetFixedTimeWait(kWaitForHardFixedTime);
    EXPECT_EQ(fPlaylist->GetUpdateState(), after);
    // Soft waiting alone does not wait for a hard item.
    fPlaylist->SetFixedTimeWait(kWaitForSoftFixedTime);
    // The new value replaces the hard waiting instead of adding to it, so the start returns to
    // 11:58.
    EXPECT_EQ(start(), "11:58:00");
}

TEST_F(DatabasePlaylistTest, AnEmptyCopyBelongsToTheSameConnection) {
    const TRef<IBaseList> empty = fPlaylist->CreateEmpty();
    // The cast gives null when the copy is of another class, and the assertion below then stops
    // the test before the copy is used.
    const TRef<TDatabasePlaylist> copy(dynamic_cast<TDatabasePlaylist*>(empty.Get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDatabaseUniqueID(), kUniqueID);
    EXPECT_EQ(copy->GetCount(), 0);
    EXPECT_NE(Supports<IDatabasePlaylist>(empty), nullptr);
}

} // namespace
} // namespace korvandi::test
