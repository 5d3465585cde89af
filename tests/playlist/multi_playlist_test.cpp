/*
 * Checks how a multi playlist lays items out on one time line and writes them as a cue sheet.
 * Tests build playlists from cued items, add them whole or one by one, and read back the entries'
 * offsets and the total duration. For the cue sheet, the entries are filtered by region and item
 * type and their positions turned into index times.
 */
#include <gtest/gtest.h>

#include "container_fixture.h"
#include "core/base/strings_adapter.h"
#include "support/error_text.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class MultiPlaylistTest : public ContainerFixture {
protected:
    TRef<TMultiPlaylist> NewMulti() { return CreateObject<TMultiPlaylist>(fInstance); }
    TRef<IPlaylist> ListOf(std::initializer_list<TRef<IPlaylistItem>> iItems) {
        TRef<IPlaylist> result = NewList();
        for (const TRef<IPlaylistItem>& item : iItems)
            result->Add(item);
        return result;
    }
    static std::vector<std::string> Lines(const TRef<IStrings>& iLines) {
        std::vector<std::string> result;
        for (int i = 0; i < iLines->GetCount(); ++i)
            result.push_back(iLines->GetItem(i));
        return result;
    }
};

TEST_F(MultiPlaylistTest, PlaylistsChainAudibleStartsToEnds) {
    // The first ends at 180 s, the second's audio is heard from 2 s on.
    TRef<IPlaylist> list = ListOf({Cued("a", 200, {{ptCueOut, 180}}), Cued("b", 60, {{ptCueIn, 2}})});
    struct TCase {
        TTimeValue offset, extra;
        TTimeValue second, duration;
    };
    // The second offset is offset + 180 - 2 + extra, so 10 + 180 - 2 = 188. The extra second goes
    // between the items and is not added again at the end: 179 + 60 = 239.
    for (const TCase& c : {TCase{0, 0, 178, 238}, TCase{0, 1, 179, 239}, TCase{10, 0, 188, 248}}) {
        SCOPED_TRACE(c.extra);
        TRef<TMultiPlaylist> multi = NewMulti();
        multi->AddPlaylist(list, c.offset, false, 4, 2, c.extra);
        ASSERT_EQ(multi->GetCount(), 2);
        EXPECT_EQ(multi->GetMetadata(0)->GetOffset(), c.offset);
        EXPECT_EQ(multi->GetMetadata(1)->GetOffset(), c.second);
        EXPECT_EQ(multi->GetMetadata(1)->GetRegion(), 4);
        EXPECT_EQ(multi->GetMetadata(1)->GetLevel(), 2);
        EXPECT_FALSE(multi->GetMetadata(1)->GetExpanded());
        // The line ends where the second item's audio ends, 60 s after its offset.
        EXPECT_EQ(multi->GetDuration(), c.duration);
        EXPECT_EQ(multi->GetRegions(), TRegions{4});
    }
    // The entries are the items themselves.
    TRef<TMultiPlaylist> multi = NewMulti();
    // AddItem takes the offset as given and does not subtract the cue-in of 2 s: 5 + 60 = 65.
    multi->AddItem(list->GetItem(1), 5, true, 0, 0);
    EXPECT_EQ(multi->GetItem(0).Get(), list->GetItem(1).Get());
    EXPECT_EQ(multi->GetDuration(), 65);
}

TEST_F(MultiPlaylistTest, NonCueableItemStopsTheAddingAndKeepsWhatCameBefore) {
    TRef<IPlaylist> list = ListOf({Cued("a", 10), Make<TTestStreamItem>("live"), Cued("c", 10)});
    TRef<TMultiPlaylist> multi = NewMulti();
    // Entries are added one at a time without being undone, so "a" stays when the stream raises
    // the error, and "c" is never reached.
    EXPECT_EQ(ErrorText([&] { multi->AddPlaylist(list, 0, true, 0, 0, 0); }),
              "Item 'Stream (live)' is not cueable.");
    EXPECT_EQ(multi->GetCount(), 1);
    EXPECT_EQ(multi->GetDuration(), 10);
}

TEST_F(MultiPlaylistTest, CueSheetListsTheChosenEntries) {
    // Quotes or a line break would break up the quoted field, so the sheet shows apostrophes and a
    // space instead.
    TRef<IPlaylistItem> first = Cued("Say \"Hi\"\nREM", 3725.5);
    first->GetArtists()->Add("The \"Band\"");
    first->SetItemType(pitMusic);
    TRef<IPlaylistItem> jingle = Cued("Jingle", 5);
    jingle->SetItemType(pitJingle);
    TRef<IPlaylistItem> late = Cued("Late", 30, {{ptCueIn, 0.5}});
    late->SetItemType(pitMusic);
    TRef<IPlaylistItem> regional = Cued("Regional", 30);
    regional->SetItemType(pitMusic);

    TRef<TMultiPlaylist> multi = NewMulti();
    multi->AddItem(first, 0, false, 0, 0);
    multi->AddItem(jingle, 20, false, 0, 0);
    multi->AddItem(late, 3725.5, false, 0, 0);
    multi->AddItem(regional, 40, false, 2, 0);
    // The jingle fails the type filter and the regional item the region filter; tracks are
    // numbered without gaps. The index is offset + cue-in - 10: 3725.5 + 0.5 - 10 = 3716 s, or
    // 61:56:00. The first entry would be at -10 and is held at zero.
    EXPECT_EQ(
        Lines(multi->CreateCueSheet("/shows/monday/show.wav", 10, {0}, {pitMusic})),
        (std::vector<std::string>{"FILE \"show.wav\" WAVE", "  TRACK 01 AUDIO", "    TITLE \"Say 'Hi' REM\"",
                                  "    PERFORMER \"The 'Band'\"", "    INDEX 01 00:00:00", "  TRACK 02 AUDIO",
                                  "    TITLE \"Late\"", "    PERFORMER \"\"", "    INDEX 01 61:56:00"}));
    // With no entry in region 1, only the file line remains.
    EXPECT_EQ(Lines(multi->CreateCueSheet("mix.Mp3", 0, {1}, {pitMusic})),
              std::vector<std::string>{"FILE \"mix.Mp3\" MP3"});
    EXPECT_EQ(Lines(multi->CreateCueSheet("noext", 0, {}, {})), std::vector<std::string>{"FILE \"noext\" "});
}

// Index times are minutes, seconds and frames, 75 to the second, and minutes run past 99. 3725.5 s
// is 279412.5 frames and gives 279412, while 59.9999 s is 4499.99 frames and becomes 4500, a full
// minute.
TEST_F(MultiPlaylistTest, IndexTimes) {
    struct TCase {
        TTimeValue position;
        const char* text;
    } cases[] = {{0, "00:00:00"},
                 {3725.5, "62:05:37"},
                 {59.9999, "01:00:00"},
                 {6000.04, "100:00:03"},
                 {-3, "00:00:00"}};
    for (const TCase& c : cases)
        EXPECT_EQ(CueSheetIndexTime(c.position), c.text) << c.position;
}

} // namespace
