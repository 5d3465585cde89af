#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/base/strings_adapter.h"
#include "core/base/regular_file.h"
#include "core/base/text_file.h"
#include "core/base/value_conversions.h"
#include "playlist/formats/m3u_playlist_filter.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/silence_playlist_item.h"
#include "playlist/items/stream_playlist_item.h"
#include "playlist/items/url_playlist_item.h"
#include "storage_fixture.h"
#include "support/error_text.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

std::string Describe(IPlaylist& iList);

// Kind, title, duration and what else tells the item apart.
std::string Describe(const TRef<IPlaylistItem>& iItem) {
    std::string result;
    if (auto file = Supports<IFilePlaylistItem>(iItem))
        result = "File " + file->GetFilename();
    else if (Supports<IBreakPlaylistItem>(iItem))
        result = "Break";
    else if (Supports<IDummyPlaylistItem>(iItem))
        result = "Dummy";
    else if (auto command = Supports<ICommandPlaylistItem>(iItem))
        result = "Command <" + command->GetCommand() + ">";
    else if (Supports<ISilencePlaylistItem>(iItem))
        result = "Silence";
    else if (auto stream = Supports<IStreamPlaylistItem>(iItem))
        result = "Stream <" + stream->GetURL() + ">";
    else if (Supports<IContainerPlaylistItem>(iItem))
        result = "Container";
    else if (Supports<IRegionContainerPlaylistItem>(iItem))
        result = "RegionContainer";
    else
        result = "Other";
    result += " '" + iItem->GetTitle() + "'";
    if (iItem->GetDuration() != 0) result += fmt::format(" {}s", iItem->GetDuration());
    if (!iItem->GetArtistsString().empty()) result += " by " + iItem->GetArtistsString();
    if (auto container = Supports<IContainerPlaylistItem>(iItem))
        result += " [" + Describe(*container->GetPlaylist()) + "]";
    if (auto regions = Supports<IRegionContainerPlaylistItem>(iItem)) {
        result += " {";
        for (int region = 1; region <= 255; ++region)
            if (regions->HasContent(static_cast<TRegion>(region)))
                result += fmt::format("{}: [{}] ", region,
                                      Describe(*regions->GetContent(static_cast<TRegion>(region))));
        result += "}";
    }
    return result;
}

std::string Describe(IPlaylist& iList) {
    std::string result;
    for (int i = 0; i < iList.GetCount(); ++i)
        result += (i ? ", " : "") + Describe(iList.GetItem(i));
    return result;
}

std::vector<std::string> Items(IPlaylist& iList) {
    std::vector<std::string> result;
    for (int i = 0; i < iList.GetCount(); ++i)
        result.push_back(Describe(iList.GetItem(i)));
    return result;
}

std::string ErrorMessage(const TRef<IPlaylistItem>& iItem) {
    return iItem->GetAttributes()->GetValue("Error Message");
}

class M3UTest : public StorageFixture {
protected:
    TRef<IPlaylist> LoadText(const std::string& iText, const std::string& iName = "list.m3u") {
        return Load(fFolder.WriteFile(iName, iText));
    }
    std::string Path(const std::string& iName) const { return fFolder.File(iName); }
};

TEST_F(M3UTest, ReadsEveryDirective) {
    auto list = LoadText("#EXTM3U\r\n"
                         "#EXTINF:123,Some track\r\n"
                         "#Korvandi DUMMY 1:30 Station ID\r\n"
                         "#Korvandi DUMMY\r\n"
                         "  #Korvandi   SILENCE 5  \r\n"
                         "#Korvandi BREAK Top of the hour\r\n"
                         "#korvandi BREAK in lower case is a comment\r\n"
                         "#Korvandi COMMAND PLAYER 1-1 START\r\n"
                         "#Korvandi COMMAND [Start] PLAYER 1-1 START\r\n"
                         "\r\n"
                         "#Korvandi STREAM - [Live] http://host/live\r\n"
                         "#Korvandi STREAM 0:01:00 http://user:secret@host/other\r\n"
                         "#Korvandi ID 4711\r\n");
    EXPECT_EQ(Items(*list), (std::vector<std::string>{
                                "Dummy 'Station ID' 90s",
                                "Dummy 'Dummy'",
                                "Silence 'Silence' 5s",
                                "Break 'Top of the hour'",
                                "Command <PLAYER 1-1 START> 'COMMAND'",
                                "Command <PLAYER 1-1 START> 'Start'",
                                "Stream <http://host/live> 'Live'",
                                // The title made from the URL does not show its credentials.
                                "Stream <http://user:secret@host/other> 'http://host/other' 60s",
                                "Dummy 'Invalid database' by Error",
                            }));
}

TEST_F(M3UTest, TypeColourAndFixedTimeGoToTheNextItem) {
    auto list = LoadText("#Korvandi TYPE Jingle\n"
                         "#Korvandi COLOR #FF8000\n"
                         "#Korvandi FIXTIME 14:00:00\n"
                         // A region container leaves them for the next item.
                         "#Korvandi BEGINREGIONCONTAINER Regional\n"
                         "#Korvandi BEGINREGION 2\n"
                         "#Korvandi SILENCE 3 two\n"
                         "#Korvandi ENDREGION\n"
                         "#Korvandi BEGINREGION 0\n"
                         "#Korvandi SILENCE 3 no region\n"
                         "#Korvandi ENDREGION\n"
                         "#Korvandi BEGINREGION 300\n"
                         "#Korvandi SILENCE 3 no region either\n"
                         "#Korvandi ENDREGION\n"
                         "#Korvandi ENDREGIONCONTAINER\n"
                         "a.mp3\n"
                         "b.mp3\n"
                         "#Korvandi TYPE NoSuchType\n"
                         "c.mp3\n");
    ASSERT_EQ(list->GetCount(), 4);
    EXPECT_EQ(Describe(list->GetItem(0)), "RegionContainer 'Regional' 3s {2: [Silence 'two' 3s] }");
    for (int i : {0, 2, 3}) {
        TRef<IPlaylistItem> item = list->GetItem(i);
        EXPECT_NE(item->GetItemType(), pitJingle) << i;
        EXPECT_FALSE(item->GetColored()) << i;
        EXPECT_EQ(item->GetTiming(), timNormal) << i;
    }
    TRef<IPlaylistItem> item = list->GetItem(1);
    EXPECT_EQ(Describe(item), "File " + Path("a.mp3") + " 'a'");
    EXPECT_EQ(item->GetItemType(), pitJingle);
    EXPECT_TRUE(item->GetColored());
    EXPECT_EQ(item->GetColor(), StrToColorSafe("#FF8000", 0));
    EXPECT_EQ(item->GetTiming(), timHard);
    EXPECT_NEAR(item->GetFixTime(), 14.0 / 24, 1e-9);
}

TEST_F(M3UTest, FailingLinesBecomeErrorItemsAndReadingGoesOn) {
    AddDatabase("first");
    AddDatabase("second");
    auto list = LoadText(" #Korvandi FIXTIME 25:00:00 \n"
                         "#Korvandi ID 7\n"
                         "#Korvandi ID 7 second\n"
                         "#Korvandi ID 7 nobody\n"
                         "#Korvandi ID missing\n"
                         "#Korvandi INCLUDE nowhere.m3u\n"
                         "after.mp3\n");
    EXPECT_EQ(Items(*list), (std::vector<std::string>{
                                "Dummy 'M3U IMPORT ERROR:  #Korvandi FIXTIME 25:00:00 ' by Error",
                                "Dummy 'first:7'",
                                "Dummy 'second:7'",
                                "Dummy 'Invalid database' by Error",
                                "Dummy 'No item missing' by Error",
                                "Dummy 'M3U IMPORT ERROR: #Korvandi INCLUDE nowhere.m3u' by Error",
                                "File " + Path("after.mp3") + " 'after'",
                            }));
    EXPECT_EQ(ErrorMessage(list->GetItem(0)), "Invalid argument to time encode");
    EXPECT_EQ(ErrorMessage(list->GetItem(5)), "Error loading playlist: Error loading " + Path("nowhere.m3u"));
}

TEST_F(M3UTest, IncludesReadRelativeToTheirOwnFolderAndNeverTheirIncluder) {
    fFolder.WriteFile("sub/inner.m3u", "#Korvandi DUMMY 10 inner\n"
                                       "song.mp3\n"
                                       "#Korvandi INCLUDE ../main.m3u\n");
    auto list = LoadText("first.mp3\n"
                         "#Korvandi INCLUDE sub/inner.m3u\n"
                         "#Korvandi INCLUDE main.m3u\n"
                         "last.mp3\n",
                         "main.m3u");
    EXPECT_EQ(Items(*list), (std::vector<std::string>{
                                "File " + Path("first.mp3") + " 'first'",
                                "Dummy 'inner' 10s",
                                "File " + Path("sub/song.mp3") + " 'song'",
                                "Dummy 'M3U IMPORT ERROR: #Korvandi INCLUDE ../main.m3u' by Error",
                                "Dummy 'M3U IMPORT ERROR: #Korvandi INCLUDE main.m3u' by Error",
                                "File " + Path("last.mp3") + " 'last'",
                            }));
    const std::string loop = "The playlist " + Path("main.m3u") + " includes itself";
    EXPECT_EQ(ErrorMessage(list->GetItem(3)), loop);
    EXPECT_EQ(ErrorMessage(list->GetItem(4)), loop);
}

TEST_F(M3UTest, NestingIsCappedAndStrayEndLinesEndNothing) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "#Korvandi BEGINCONTAINER level\n";
    text += "#Korvandi SILENCE 1 deep\n";
    for (int i = 0; i < 200; ++i)
        text += "#Korvandi ENDCONTAINER\n";
    text += "#Korvandi ENDREGION\n"
            "after.mp3\n";
    auto list = LoadText(text);

    // The refused levels are reported after the outermost container.
    const int refused = 200 - kMaxM3UNesting;
    ASSERT_EQ(list->GetCount(), 1 + refused + 1);
    for (int i = 1; i <= refused; ++i)
        ASSERT_EQ(ErrorMessage(list->GetItem(i)),
                  fmt::format("Playlists are nested more than {} levels deep", kMaxM3UNesting));
    EXPECT_EQ(Describe(list->GetItem(refused + 1)), "File " + Path("after.mp3") + " 'after'");

    int depth = 0;
    TRef<IPlaylistItem> item = list->GetItem(0);
    while (auto container = Supports<IContainerPlaylistItem>(item)) {
        ++depth;
        ASSERT_EQ(container->GetPlaylist()->GetCount(), 1);
        item = container->GetPlaylist()->GetItem(0);
    }
    EXPECT_EQ(depth, kMaxM3UNesting);
    EXPECT_EQ(Describe(item), "Silence 'deep' 1s");
}

TEST_F(M3UTest, ContentThatAContainerRefusesIsReportedAfterIt) {
    auto list = LoadText("#Korvandi BEGINCONTAINER Block\n"
                         "#Korvandi SILENCE 2 ok\n"
                         "#Korvandi FIXTIME 99:00:00\n"
                         "#Korvandi DUMMY 5 not cueable\n"
                         "#Korvandi ENDCONTAINER\n"
                         "after.mp3\n");
    EXPECT_EQ(Items(*list), (std::vector<std::string>{
                                "Container 'Block' 2s [Silence 'ok' 2s]",
                                "Dummy 'M3U IMPORT ERROR: #Korvandi FIXTIME 99:00:00' by Error",
                                "Dummy 'M3U IMPORT ERROR: #Korvandi DUMMY 5 not cueable' by Error",
                                "File " + Path("after.mp3") + " 'after'",
                            }));
    EXPECT_EQ(ErrorMessage(list->GetItem(2)),
              "The item 'Dummy (not cueable)' has an invalid type and cannot be added to this playlist.");
}

TEST_F(M3UTest, AFixedTimeThatAContainerRefusesIsNotKept) {
    auto list = LoadText("#Korvandi BEGINCONTAINER Block\n"
                         "#Korvandi FIXTIME 14:00:00\n"
                         "#Korvandi DUMMY 5 not cueable\n"
                         "#Korvandi FIXTIME 15:00:00\n"
                         "#Korvandi SILENCE 2 fixed\n"
                         "#Korvandi ENDCONTAINER\n");
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItem(1)->GetTiming(), timNormal);
    TRef<IPlaylistItem> fixed = Supports<IContainerPlaylistItem>(list->GetItem(0))->GetPlaylist()->GetItem(0);
    EXPECT_EQ(fixed->GetTiming(), timHard);
    EXPECT_NEAR(fixed->GetFixTime(), 15.0 / 24, 1e-9);
}

TEST_F(M3UTest, FileLinesTakeAnyLineEndAndEncoding) {
    auto list = LoadText("a.mp3\rsub/b.mp3\r\n/music/c.mp3\nhttp://host/d.mp3\ncaf\xE9.mp3");
    EXPECT_EQ(Items(*list), (std::vector<std::string>{
                                "File " + Path("a.mp3") + " 'a'",
                                "File " + Path("sub/b.mp3") + " 'b'",
                                "File /music/c.mp3 'c'",
                                "File http://host/d.mp3 'd'",
                                "File " + Path("caf\xC3\xA9.mp3") + " 'caf\xC3\xA9'",
                            }));
}

TEST_F(M3UTest, AFileNamedOnSeveralRowsGivesEachRowItsOwnItemAsRead) {
    fFolder.WriteFile("news.txt", "#TITLE News\n#ARTIST Desk\n#DURATION 0:30\nLead story\n");
    auto list = LoadText("news.txt\n"
                         "#Korvandi COLOR #FF8000\n"
                         "#Korvandi FIXTIME 14:00:00\n"
                         "news.txt\n"
                         "./news.txt\n");
    ASSERT_EQ(list->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        TRef<IPlaylistItem> item = list->GetItem(i);
        EXPECT_EQ(Describe(item), "Dummy 'News' 30s by Desk") << i;
        EXPECT_EQ(item->GetComment(), "Lead story\r\n") << i;
        // The row's own directives stay with its item.
        EXPECT_EQ(item->GetColored(), i == 1) << i;
        EXPECT_EQ(item->GetTiming(), i == 1 ? timHard : timNormal) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(item.Get(), list->GetItem(j).Get()) << i << " " << j;
    }
    // An item changed later leaves the others alone.
    list->GetItem(2)->SetTitle("Changed");
    EXPECT_EQ(list->GetItem(0)->GetTitle(), "News");
}

TEST_F(M3UTest, UnreadableFilesFailAsAWholeAndLeaveTheListAlone) {
    auto list = LoadText("kept.mp3\n");
    const std::string garbage("\x7F"
                              "ELF\x02\x01\x01\x00\x00\x00\nsong.mp3\n\xFF\xFE\x00",
                              20);
    for (const std::string& file : {Path("missing.m3u"), fFolder.WriteFile("binary.m3u", garbage)})
        EXPECT_EQ(ErrorText([&] { list->LoadFromFile(file); }),
                  "Error loading playlist: Error loading " + file);
    // A read that fails keeps its cause, at the top and in an include.
    fFolder.WriteFile("folder.m3u/x");
    const std::string folder = Path("folder.m3u");
    const std::string cause =
        "Error loading " + folder + ": " + ErrorText([&] { ReadRegularFileIfExists(folder); });
    EXPECT_EQ(ErrorText([&] { list->LoadFromFile(folder); }), "Error loading playlist: " + cause);
    EXPECT_EQ(Items(*list), std::vector<std::string>{"File " + Path("kept.mp3") + " 'kept'"});
    auto including = LoadText("#Korvandi INCLUDE folder.m3u\n", "including.m3u");
    ASSERT_EQ(including->GetCount(), 1);
    EXPECT_EQ(ErrorMessage(including->GetItem(0)), "Error loading playlist: " + cause);
}

// Items the writer knows, and one it leaves out.
TRef<IPlaylist> MakeMixedList(const TRef<IInstanceData>& iInstance) {
    IFactory& factory = *iInstance->GetFactory();
    TRef<IPlaylist> list = factory.CreatePlaylist();
    list->Add(factory.CreateFilePlaylistItem("/music/a.mp3", {}));
    auto brk = CreateObject<TBreakPlaylistItem>(iInstance);
    brk->SetTitle("Top");
    list->Add(brk);
    auto dummy = CreateObject<TDummyPlaylistItem>(iInstance);
    dummy->SetTitle("Station ID");
    dummy->SetDuration(90.7);
    list->Add(dummy);
    auto command = CreateObject<TCommandPlaylistItem>(iInstance);
    command->SetTitle("Start");
    command->SetCommand("PLAYER 1-1 START");
    list->Add(command);
    auto stream = CreateObject<TStreamPlaylistItem>(iInstance);
    stream->SetTitle("Live");
    stream->SetDuration(60);
    stream->SetURL("http://host/live");
    list->Add(stream);
    TRef<IContainerPlaylistItem> container = factory.CreateContainerPlaylistItem();
    container->SetTitle("Block");
    auto silence = CreateObject<TSilencePlaylistItem>(iInstance);
    silence->SetTitle("Pause");
    silence->SetDuration(5);
    container->GetPlaylist()->Add(silence);
    container->GetPlaylist()->Add(factory.CreateFilePlaylistItem("/music/b.mp3", {}));
    list->Add(container);
    TRef<IRegionContainerPlaylistItem> regions = factory.CreateRegionContainerPlaylistItem();
    regions->SetTitle("Regional");
    regions->GetContent(5)->Add(factory.CreateFilePlaylistItem("/music/five.mp3", {}));
    regions->GetContent(2)->Add(factory.CreateFilePlaylistItem("/music/two.mp3", {}));
    regions->GetContent(9); // empty: not written
    list->Add(regions);
    return list;
}

TEST_F(M3UTest, WritesEachKindAsItsLine) {
    TRef<IPlaylist> list = MakeMixedList(fInstance);
    auto url = CreateObject<TURLPlaylistItem>(fInstance);
    url->SetURL("http://host/left-out");
    list->Add(url);
    auto twoLines = CreateObject<TDummyPlaylistItem>(fInstance);
    twoLines->SetTitle("two\r\n#Korvandi INCLUDE /etc/x.m3u");
    list->Add(twoLines);
    list->SaveToFile(Path("out.m3u"));
    EXPECT_EQ(ReadWholeFile(Path("out.m3u")), "/music/a.mp3\r\n"
                                              "#Korvandi BREAK Top\r\n"
                                              "#Korvandi DUMMY 90 Station ID\r\n"
                                              "#Korvandi COMMAND [Start] PLAYER 1-1 START\r\n"
                                              "#Korvandi STREAM 60 [Live] http://host/live\r\n"
                                              "#Korvandi BEGINCONTAINER Block\r\n"
                                              "#Korvandi SILENCE 5 Pause\r\n"
                                              "/music/b.mp3\r\n"
                                              "#Korvandi ENDCONTAINER\r\n"
                                              "#Korvandi BEGINREGIONCONTAINER Regional\r\n"
                                              "#Korvandi BEGINREGION 2\r\n"
                                              "/music/two.mp3\r\n"
                                              "#Korvandi ENDREGION\r\n"
                                              "#Korvandi BEGINREGION 5\r\n"
                                              "/music/five.mp3\r\n"
                                              "#Korvandi ENDREGION\r\n"
                                              "#Korvandi ENDREGIONCONTAINER\r\n"
                                              "#Korvandi DUMMY 0 two  #Korvandi INCLUDE /etc/x.m3u\r\n");
}

TEST_F(M3UTest, WrittenListsReadBackTheSame) {
    TRef<IPlaylist> list = MakeMixedList(fInstance);
    list->GetItem(2)->SetDuration(90); // whole seconds survive
    list->SaveToFile(Path("round.m3u"));
    TRef<IPlaylist> loaded = Load(Path("round.m3u"));
    EXPECT_EQ(Describe(*loaded), Describe(*list));
}

} // namespace
