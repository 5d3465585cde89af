#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/base/system_log.h"
#include "core/object/factory.h"
#include "playlist/file_item_fixture.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/playlist.h"
#include "playout/playback_control.h"
#include "playout_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A playback control whose next index can be forced.
class TCommandProbe final : public TPlaybackControl {
public:
    static const TClassInfo ClassInfo;
    using TPlaybackControl::TPlaybackControl;
    static TRef<TCommandProbe> Create(const TRef<IInstanceData>& iInstance, int iIndex) {
        TRef<TCommandProbe> result = CreateObject<TCommandProbe>(iInstance);
        result->Setup(iIndex);
        return result;
    }
    int GetNextIndex() override {
        return fForcedNextIndex ? *fForcedNextIndex : TPlaybackControl::GetNextIndex();
    }

    std::optional<int> fForcedNextIndex;
};
const TClassInfo TCommandProbe::ClassInfo =
    TClassInfo::Of<TCommandProbe>("TCommandProbe").Queue(TQueueKind::qkThread);

class CommandTest : public PlayoutTest {
protected:
    CommandTest() {
        IFactory& factory = *fInstance->GetFactory();
        RegisterFilePlaylistItemClass(factory);
        RegisterAudioFileTypeHandlers(factory);
        RegisterPlaylistFilters(factory);
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            if (iCategory == lcInfo || iCategory == lcError)
                fLogLines.Add((iCategory == lcError ? "error: " : "info: ") + iText);
        });
    }
    ~CommandTest() override {
        SetSystemLogProc(nullptr);
        for (TRef<TCommandProbe>& control : fControls)
            control.Reset();
        RunUntilIdle();
    }
    // Playlists 1 to iCount (indexes from 0).
    void Playlists(int iCount) {
        for (int i = 0; i < iCount; ++i)
            fControls.push_back(TCommandProbe::Create(Instance(), i));
    }
    TCommandProbe& Control(int iIndex = 0) { return *fControls[static_cast<size_t>(iIndex)]; }
    // The players of every playlist are loaded by hand: none fills itself.
    void ManualPlayers() {
        for (const TRef<TCommandProbe>& control : fControls)
            for (int i = 0; i < control->GetPlayerCount(); ++i) {
                TRef<IPlaylistPlayerControl> player = control->GetPlayer(i);
                player->SetOptions(player->GetOptions() - TPlayerControlOptions{poAutoLoad});
            }
    }
    // The playlists (from 0) whose players reported a stop, in order.
    // Two playlists whose first players play a tone each, started by hand.
    void TwoPlaylistsPlaying() {
        Playlists(2);
        ManualPlayers();
        for (int i = 0; i < 2; ++i) {
            TRef<TToneItem> item = Tone(60);
            Control(i).Add(item);
            Control(i).GetPlayer(0)->AddObserver(fLog.Handle());
            Control(i).GetPlayer(0)->Open(item, nullptr);
        }
        // Loads run on threads of their own.
        RunUntilIdle();
        ASSERT_TRUE(Control(0).GetPlayer(0)->GetState() == psLoaded &&
                    Control(1).GetPlayer(0)->GetState() == psLoaded);
        Run(50);
        Command("ALL PLAYERS START");
        Run(50);
    }
    std::vector<int64_t> StoppedPlaylists() {
        std::vector<int64_t> result;
        for (const TRef<IBaseMessage>& m : fLog.Of(kMsgPlayerControlStop))
            result.push_back(m->GetData(1).AsInteger());
        return result;
    }
    // Sends the text as a remote does and runs until every playlist has dealt with it.
    void Command(const std::string& iCommand) {
        Send(iCommand);
        RunUntilIdle();
    }
    void Send(const std::string& iCommand) { fInstance->fRemote->ExecuteCommand(iCommand); }
    std::vector<std::string> Log() { return fLogLines.Items(); }
    std::vector<std::string> Titles(int iIndex = 0) {
        std::vector<std::string> titles;
        for (int i = 0; i < Control(iIndex).GetCount(); ++i)
            titles.push_back(Control(iIndex).GetItem(i)->GetTitle());
        return titles;
    }
    TRef<TToneItem> Named(const std::string& iTitle) {
        TRef<TToneItem> item = Tone();
        item->SetTitle(iTitle);
        return item;
    }
    // An audio file of a second; its item's title is the file's name.
    std::string AudioFile(const std::string& iName) {
        const std::string path = fFolder.Path() + iName + ".mp3";
        WriteAudio(path, 1.0);
        return path;
    }
    // A playlist document of file items for the named files.
    std::string PlaylistFile(const std::string& iName, std::initializer_list<const char*> iFiles) {
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        for (const char* file : iFiles)
            list->Add(fInstance->GetFactory()->CreatePlaylistItemFromFile(AudioFile(file), {}));
        const std::string path = fFolder.Path() + iName + ".kvp";
        list->SaveToFile(path);
        return path;
    }
    // One playlist with items "a" and "b", loaded by hand into players iA and iB.
    std::pair<TRef<TToneItem>, TRef<TToneItem>> TwoLoaded(int iA, int iB) {
        Playlists(1);
        ManualPlayers();
        TRef<TToneItem> a = Named("a");
        TRef<TToneItem> b = Named("b");
        Control().Add(a);
        Control().Add(b);
        EXPECT_TRUE(LoadPlayer(iA, a));
        EXPECT_TRUE(LoadPlayer(iB, b));
        return {a, b};
    }
    bool LoadPlayer(int iPlayer, const TRef<IPlaylistItem>& iItem) {
        TRef<IPlaylistPlayerControl> player = Control().GetPlayer(iPlayer);
        player->Open(iItem, nullptr);
        RunUntilIdle();
        return player->GetState() == psLoaded;
    }

    TTempFolder fFolder;
    std::vector<TRef<TCommandProbe>> fControls;
    TRecorder<> fLogLines;
};

TEST_F(CommandTest, AutomationWordsReachTheirPlaylistOnlyAndAreComparedExactly) {
    Playlists(2);
    Command("AUTOMATION 1 ON");
    EXPECT_TRUE(Control(0).GetAutomation());
    EXPECT_FALSE(Control(1).GetAutomation());

    Command("AUTOMATION 2 ON/OFF;AUTOMATION 1 PLAY");
    EXPECT_TRUE(Control(1).GetAutomation());
    EXPECT_TRUE(Control(0).GetAutomationPlaying());
    Command("AUTOMATION 1 BREAK");
    EXPECT_FALSE(Control(0).GetAutomationPlaying());

    // The blank before ";" stays with the first part: "OFF " is no word.
    Command("AUTOMATION 1 OFF ;AUTOMATION 2 OFF");
    EXPECT_TRUE(Control(0).GetAutomation());
    EXPECT_FALSE(Control(1).GetAutomation());
    // Neither lower case nor another playlist's number counts.
    Command("AUTOMATION 1 off;AUTOMATION 11 OFF;AUTOMATION 1 NOTHING");
    EXPECT_TRUE(Control(0).GetAutomation());
}

TEST_F(CommandTest, OptionsByNameInAnyCaseButNeverAllowAutomation) {
    Playlists(2);
    struct TCase {
        const char* Command;
        TPlaybackControlOptions Expected;
    };
    const TPlaybackControlOptions defaults = kDefaultPlaybackControlOptions;
    const TCase cases[] = {
        {"PLAYLIST 1 OPTION cleanuphistory OFF", defaults - TPlaybackControlOptions{plcoCleanUpHistory}},
        {"PLAYLIST 1 OPTION AllowAutomation OFF", defaults - TPlaybackControlOptions{plcoCleanUpHistory}},
        {"PLAYLIST 1 OPTION LIVEBACKTIMING ON/OFF", (defaults - TPlaybackControlOptions{plcoCleanUpHistory}) |
                                                        TPlaybackControlOptions{plcoLiveBacktiming}},
        {"PLAYLIST 1 OPTION CleanUpHistory ON/OFF", defaults | TPlaybackControlOptions{plcoLiveBacktiming}},
        {"PLAYLIST 1 OPTION Nonsense ON", defaults | TPlaybackControlOptions{plcoLiveBacktiming}},
        {"PLAYLIST 1 OPTION SaveEvents on", defaults | TPlaybackControlOptions{plcoLiveBacktiming}},
    };
    for (const TCase& c : cases) {
        Command(c.Command);
        EXPECT_EQ(Control(0).GetOptions(), c.Expected) << c.Command;
    }
    EXPECT_EQ(Control(1).GetOptions(), defaults);
}

TEST_F(CommandTest, CheckLogsWhetherTheItemsPassed) {
    Playlists(1);
    Control().Add(Named("fine"));
    Command("PLAYLIST 1 CHECK");
    Control().Add(fInstance->GetFactory()->CreatePlaylistItemFromFile(fFolder.Path() + "gone.mp3", {}));
    Command("PLAYLIST 1 CHECK");
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"info: No errors found.", "error: Some items caused errors."}));
    EXPECT_EQ(Control().GetCount(), 2);
}

TEST_F(CommandTest, LoadReplacesTheListAndReportsAFileThatIsNotThere) {
    Playlists(1);
    Control().Add(Named("old"));
    // A player that is loading holds on to its item; a loaded one lets it go.
    RunUntilIdle();
    ASSERT_EQ(Control().GetPlayer(0)->GetState(), psLoaded);
    const std::string document = PlaylistFile("show", {"one", "two"});
    Command("PLAYLIST 1 LOAD " + document);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"one", "two"}));

    const std::string missing = fFolder.Path() + "gone.kvp";
    Command("PLAYLIST 1 LOAD " + missing);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"one", "two"}));
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "info: Loaded " + document);
    EXPECT_EQ(log[1].rfind("error: Error loading " + missing + ": ", 0), 0u) << log[1];
}

TEST_F(CommandTest, FilesAndPlaylistsGoBeforeTheNextPlayersItemOrAtTheEnd) {
    Playlists(1);
    ManualPlayers();
    TRef<TToneItem> b = Named("b");
    Control().Add(Named("a"));
    Control().Add(b);
    ASSERT_TRUE(LoadPlayer(1, b));
    Control().GetPlayer(1)->SetIsNext(true);
    ASSERT_EQ(Control().GetNextIndex(), 1);

    Command("PLAYLIST 1 INSERTFILE " + AudioFile("jingle"));
    Command("PLAYLIST 1 ADDFILE " + AudioFile("last"));
    Command("PLAYLIST 1 INSERT " + PlaylistFile("block", {"x", "y"}));
    Command("PLAYLIST 1 APPEND " + PlaylistFile("tail", {"z"}));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "jingle", "x", "y", "b", "last", "z"}));
    // The file items were read: a second of audio each.
    EXPECT_NEAR(Control().GetItem(1)->GetDuration(), 1.0, 0.2);

    // A next player whose item is not in the list leaves no place: the top.
    Control().fForcedNextIndex = -1;
    Command("PLAYLIST 1 INSERTFILE " + AudioFile("top"));
    Command("PLAYLIST 1 INSERT " + PlaylistFile("first", {"w"}));
    EXPECT_EQ(Titles()[0], "w");
    EXPECT_EQ(Titles()[1], "top");
    Control().GetPlayer(1)->Close();
}

TEST_F(CommandTest, FileCommandsLogWhatTheyDidAndEveryFailure) {
    Playlists(1);
    const std::string audio = AudioFile("spot");
    const std::string document = PlaylistFile("hour", {"one"});
    const std::string gone = fFolder.Path() + "gone";
    for (const std::string& command :
         {"PLAYLIST 1 ADDFILE " + audio, "PLAYLIST 1 INSERTFILE " + audio, "PLAYLIST 1 INSERT " + document,
          "PLAYLIST 1 APPEND " + document, "PLAYLIST 1 ADDFILE " + gone + ".txt",
          "PLAYLIST 1 INSERTFILE " + gone + ".txt", "PLAYLIST 1 INSERT " + gone + ".kvp",
          "PLAYLIST 1 APPEND " + gone + ".kvp", "PLAYLIST 2 ADDFILE " + audio})
        Command(command);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "info: Added " + audio);
    EXPECT_EQ(log[1], "info: Inserted " + audio);
    EXPECT_EQ(log[2], "info: Inserted " + document);
    EXPECT_EQ(log[3], "info: Appended " + document);
    const char* failures[] = {"Error adding ", "Error inserting ", "Error inserting ", "Error appending "};
    const char* extensions[] = {".txt", ".txt", ".kvp", ".kvp"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(log[4 + i].rfind(std::string("error: ") + failures[i] + gone + extensions[i] + ": ", 0), 0u)
            << log[4 + i];
    EXPECT_EQ(Control().GetCount(), 4);
}

// A file a command names must be a regular file: a FIFO or a device named as
// a playlist or an item is refused at once, without waiting for a writer,
// and the error is logged with the file's name.
TEST_F(CommandTest, ACommandRefusesAFileThatIsNoRegularFileAtOnce) {
    Playlists(1);
    int index = 0;
    // Playlists for the first three, an item's text file for the others.
    for (const char* word : {"LOAD", "INSERT", "APPEND", "ADDFILE", "INSERTFILE"}) {
        const std::string path =
            fFolder.Path() + "fifo" + std::to_string(index++) + (std::string(word).ends_with("FILE") ? ".txt" : ".kvp");
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        const int before = Control().GetCount();
        const size_t logged = Log().size();
        Send(std::string("PLAYLIST 1 ") + word + " " + path);
        RunUntilIdle();
        EXPECT_EQ(Control().GetCount(), before) << word;
        ASSERT_EQ(Log().size(), logged + 1) << word;
        EXPECT_NE(Log().back().find("Cannot open file \"" + path + "\". Not a regular file"), std::string::npos)
            << Log().back();
        // Nobody holds it open for reading: a writer that does not wait finds no reader.
        EXPECT_EQ(open(path.c_str(), O_WRONLY | O_NONBLOCK), -1) << word;
        EXPECT_EQ(errno, ENXIO) << word;
    }
}

// A stopped player reports the stop and lets its item go at once.
TEST_F(CommandTest, AllPlayersStopReachesThePlayersOfEveryPlaylist) {
    ASSERT_NO_FATAL_FAILURE(TwoPlaylistsPlaying());
    EXPECT_EQ(Control(0).GetPlayer(0)->GetState(), psPlaying);
    EXPECT_EQ(Control(1).GetPlayer(0)->GetState(), psPlaying);
    // A word must end the text.
    Command("ALL PLAYERS STOP NOW");
    Run(50);
    EXPECT_EQ(Control(1).GetPlayer(0)->GetState(), psPlaying);
    EXPECT_TRUE(StoppedPlaylists().empty());
    Command("ALL PLAYERS STOP");
    Run(50);
    // The playlists let the items go on their own threads.
    RunUntilIdle();
    EXPECT_TRUE(Control(0).GetPlayer(0)->GetState() == psEmpty &&
                Control(1).GetPlayer(0)->GetState() == psEmpty);
    std::vector<int64_t> stopped = StoppedPlaylists();
    std::sort(stopped.begin(), stopped.end());
    EXPECT_EQ(stopped, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(Control(0).GetPlayer(0)->GetState(), psEmpty);
    EXPECT_EQ(Control(1).GetPlayer(0)->GetState(), psEmpty);
}

// Players in automation leave manual commands to automation.
TEST_F(CommandTest, AllPlayersStopIsIgnoredInAutomation) {
    ASSERT_NO_FATAL_FAILURE(TwoPlaylistsPlaying());
    Command("AUTOMATION 2 ON");
    Command("ALL PLAYERS STOP");
    Run(50);
    RunUntilIdle();
    EXPECT_EQ(Control(0).GetPlayer(0)->GetState(), psEmpty);
    // The first playlist's player stopped and let its item go.
    EXPECT_EQ(StoppedPlaylists(), std::vector<int64_t>{0});
    EXPECT_EQ(Control(0).GetPlayer(0)->GetState(), psEmpty);
    EXPECT_EQ(Control(1).GetPlayer(0)->GetState(), psPlaying);
    Control(1).GetPlayer(0)->Close();
}

TEST_F(CommandTest, SwapExchangesTwoPlayersItems) {
    const auto [a, b] = TwoLoaded(0, 1);
    Command("PLAYLIST 1 SWAP 1 2");
    Run(50);
    EXPECT_EQ(Control().GetPlayer(0)->GetItem(), TRef<IPlaylistItem>(b));
    EXPECT_EQ(Control().GetPlayer(1)->GetItem(), TRef<IPlaylistItem>(a));
    Command("PLAYLIST 1 SWAP 1 1;PLAYLIST 1 SWAP 2 99999999999");
    Run(50);
    EXPECT_EQ(Control().GetPlayer(0)->GetItem(), TRef<IPlaylistItem>(b));
    EXPECT_EQ(Control().GetPlayer(1)->GetItem(), TRef<IPlaylistItem>(a));
}

TEST_F(CommandTest, NextStartsTheLoadedPlayerOfTheEarliestItem) {
    TwoLoaded(1, 0);
    Command("PLAYLIST 1 NEXT");
    Run(50);
    EXPECT_EQ(Control().GetPlayer(1)->GetState(), psPlaying);
    EXPECT_EQ(Control().GetPlayer(0)->GetState(), psLoaded);
    Control().GetPlayer(1)->Close();
}

} // namespace
