// The file commands of a playback control read their files on the playlist's
// reading thread: automation goes on while a file is read, the reads join
// the list in the order the commands came and where each command puts its
// items, and a stop cancels the read between rows and drops the rest.
//
// The playlists are read by an importer of the test's own ".rows" files,
// which makes one item a row and can halt at a row until the test lets it go
// on, so a test sees exactly what happens while a read is under way.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "core/base/errors.h"
#include "core/base/read_cancel.h"
#include "core/base/system_log.h"
#include "core/base/text_file.h"
#include "core/object/factory.h"
#include "playlist/formats/playlist_filter_class.h"
#include "playlist/formats/playlist_storage.h"
#include "playout/playback_control.h"
#include "playout_fixture.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// What the importer of ".rows" files shares with the test.
struct TRowsGate {
    // Set when the importer reached the halting row; it waits for Go then.
    TEvent Halted{true};
    TEvent Go{true};
    // Rows the importer made an item of.
    std::atomic<int> Rows{0};
};

// A ".rows" file: "<rows> <halting row, -1 for none>"; its items are tones
// named "<file's stem><row>".
class TRowsImporter final : public TInstanceObject, public virtual IPlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    static inline TRowsGate* sGate = nullptr;
    explicit TRowsImporter(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>&,
                                 const TRef<IProgressIndicator>&) override {
        std::ifstream file(iFilename);
        int rows = 0;
        int halt = -1;
        if (!(file >> rows >> halt)) throw EMessage("not a rows file");
        const std::string stem = ExtractFileNameNoExt(iFilename);
        TRef<IPlaylist> list = GetInstance()->GetFactory()->CreatePlaylist();
        TUpdateBracket bracket(*list);
        for (int row = 0; row < rows; ++row) {
            CheckReadCanceled();
            if (row == halt) {
                sGate->Halted.Set();
                sGate->Go.WaitFor(TEvent::kInfinite);
            }
            TRef<TToneItem> item = CreateObject<TToneItem>(GetInstance());
            item->SetTitle(stem + std::to_string(row));
            list->Add(item);
            ++sGate->Rows;
        }
        return list;
    }
};
const TClassInfo TRowsImporter::ClassInfo = TClassInfo::Of<TRowsImporter>("TRowsImporter");

class FileReadTest : public PlayoutTest {
protected:
    FileReadTest() {
        TRowsImporter::sGate = &fGate;
        IFactory& factory = *fInstance->GetFactory();
        RegisterPlaylistFilters(factory);
        factory.RegisterClass(IPlaylistImporter::IID,
                              MakeRef<TPlaylistFilterClass>(TRowsImporter::ClassInfo, std::vector<std::string>{"ROWS"},
                                                            "Rows", "*.rows"),
                              0);
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            if (iCategory == lcInfo || iCategory == lcError)
                fLogLines.Add((iCategory == lcError ? "error: " : "info: ") + iText);
        });
        fControl = TPlaybackControl::Create(Instance(), 0);
    }
    ~FileReadTest() override {
        SetSystemLogProc(nullptr);
        // A halted read is let go: the stop waits for the reading thread.
        fGate.Go.Set();
        fControl.Reset();
        RunUntilIdle();
        TRowsImporter::sGate = nullptr;
    }
    TPlaybackControl& Control() { return *fControl; }
    void Send(const std::string& iCommand) { fInstance->fRemote->ExecuteCommand(iCommand); }
    // A ".rows" file of iRows rows that halts at iHalt (-1: never).
    std::string Rows(const std::string& iStem, int iRows, int iHalt = -1) {
        const std::string path = fFolder.Path() + iStem + ".rows";
        std::ofstream(path) << iRows << ' ' << iHalt << '\n';
        return path;
    }
    // A text file, which the file commands make a dummy item of, titled iStem.
    std::string Text(const std::string& iStem) {
        const std::string path = fFolder.Path() + iStem + ".txt";
        std::ofstream(path) << "#TITLE " << iStem << '\n';
        return path;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (int i = 0; i < Control().GetCount(); ++i)
            titles.push_back(Control().GetItem(i)->GetTitle());
        return titles;
    }
    TRef<TToneItem> Named(const std::string& iTitle, TTimeValue iSeconds = 2) {
        TRef<TToneItem> item = Tone(iSeconds);
        item->SetTitle(iTitle);
        return item;
    }
    // The titles of the items the players of the list play now.
    std::vector<std::string> Playing() {
        std::vector<std::string> result;
        for (int p = 0; p < Control().GetPlayerCount(); ++p) {
            TRef<IPlaylistPlayerControl> player = Control().GetPlayer(p);
            if (player->GetState() == psPlaying) result.push_back(player->GetItem()->GetTitle());
        }
        return result;
    }

    TRowsGate fGate;
    TTempFolder fFolder;
    TRef<TPlaybackControl> fControl;
    TRecorder<> fLogLines;
};

// The read halts in the middle of the file; meanwhile the first item ends
// and automation starts the next one on time, and commands that read no
// file are obeyed. The rows join at the end once the read is finished.
TEST_F(FileReadTest, AutomationGoesOnWhileAFileIsRead) {
    Control().Add(Named("A", 1));
    Control().Add(Named("B", 60));
    Control().SetAutomation(true);
    Control().AutomationPlay();
    Run(100);
    ASSERT_EQ(Playing(), std::vector<std::string>{"A"});

    Send("PLAYLIST 1 APPEND " + Rows("r", 5, 2));
    ASSERT_TRUE(fGate.Halted.WaitFor(TEvent::kInfinite));
    Run(1500);
    EXPECT_EQ(Playing(), std::vector<std::string>{"B"});
    Send("PLAYLIST 1 OPTION SaveEvents ON");
    RunUntilIdle();
    EXPECT_TRUE(Control().GetOptions().Contains(plcoSaveEvents));
    EXPECT_EQ(fGate.Rows, 2);

    // Played items may have gone to the recycle bin meanwhile.
    std::vector<std::string> expected = Titles();
    ASSERT_EQ(expected.back(), "B");
    fGate.Go.Set();
    RunUntilIdle();
    for (const char* row : {"r0", "r1", "r2", "r3", "r4"})
        expected.push_back(row);
    EXPECT_EQ(Titles(), expected);
    EXPECT_EQ(fLogLines.Items(), std::vector<std::string>{"info: Appended " + fFolder.Path() + "r.rows"});
}

// Commands given while a file is read wait behind it: each joins the list
// when the reads before it have, where its command puts it then (before the
// next player's item, or at the end), in the order they came, each logged.
// A large file joins in slices, each after the one before. A file that fails
// to read is logged in its turn and holds up nothing.
TEST_F(FileReadTest, ReadsJoinInTheOrderTheCommandsCame) {
    for (int i = 0; i < Control().GetPlayerCount(); ++i) {
        TRef<IPlaylistPlayerControl> player = Control().GetPlayer(i);
        player->SetOptions(player->GetOptions() - TPlayerControlOptions{poAutoLoad});
    }
    TRef<TToneItem> b = Named("b");
    Control().Add(Named("a"));
    Control().Add(b);
    Control().GetPlayer(1)->Open(b, nullptr);
    RunUntilIdle();
    ASSERT_EQ(Control().GetPlayer(1)->GetState(), psLoaded);
    Control().GetPlayer(1)->SetIsNext(true);
    ASSERT_EQ(Control().GetNextIndex(), 1);

    constexpr int kBlock = 4500;
    const std::string block = Rows("x", kBlock, 1);
    const std::string gone = fFolder.Path() + "gone.rows";
    const std::string tail = Rows("z", 2);
    Send("PLAYLIST 1 INSERT " + block);
    ASSERT_TRUE(fGate.Halted.WaitFor(TEvent::kInfinite));
    for (const std::string& command : {"PLAYLIST 1 INSERTFILE " + Text("jingle"), "PLAYLIST 1 ADDFILE " + Text("last"),
                                       "PLAYLIST 1 APPEND " + gone, "PLAYLIST 1 APPEND " + tail})
        Send(command);
    RunUntilIdle();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b"}));

    fGate.Go.Set();
    RunUntilIdle();
    std::vector<std::string> expected{"a"};
    for (int row = 0; row < kBlock; ++row)
        expected.push_back("x" + std::to_string(row));
    for (const char* title : {"jingle", "b", "last", "z0", "z1"})
        expected.push_back(title);
    EXPECT_EQ(Titles(), expected);
    const std::vector<std::string> log = fLogLines.Items();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "info: Inserted " + block);
    EXPECT_EQ(log[1], "info: Inserted " + fFolder.Path() + "jingle.txt");
    EXPECT_EQ(log[2], "info: Added " + fFolder.Path() + "last.txt");
    EXPECT_EQ(log[3].rfind("error: Error appending " + gone + ": ", 0), 0u) << log[3];
    EXPECT_EQ(log[4], "info: Appended " + tail);
    Control().GetPlayer(1)->Close();
}

// A stop cancels the read under way at its next row and drops the reads
// queued behind it: nothing joins the list, nothing is logged, the reading
// thread ends, and a file command after it reads nothing.
TEST_F(FileReadTest, AStopCancelsTheReadBetweenRowsAndDropsTheRest) {
    Control().Add(Named("a"));
    Send("PLAYLIST 1 LOAD " + Rows("big", 100000, 3));
    Send("PLAYLIST 1 ADDFILE " + Text("later"));
    ASSERT_TRUE(fGate.Halted.WaitFor(TEvent::kInfinite));
    Control().CancelFileReads();
    fGate.Go.Set();
    Control().StopFileReads();
    RunUntilIdle();
    // The halting row was made; the next one was not begun.
    EXPECT_EQ(fGate.Rows, 4);
    EXPECT_EQ(Titles(), std::vector<std::string>{"a"});
    EXPECT_TRUE(fLogLines.Items().empty());
    // A command after the stop reads nothing.
    Send("PLAYLIST 1 ADDFILE " + Text("after"));
    RunUntilIdle();
    EXPECT_EQ(Titles(), std::vector<std::string>{"a"});
}

} // namespace
