#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/errors.h"
#include "core/contracts/progress_indicator.h"
#include "file_item_fixture.h"
#include "playlist/formats/kvpe_playlist_exporter.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/items/stream_playlist_item.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/playlist.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Answers failed copies from a script and records what it was told.
class TScriptedProgress final : public TInterfacedObject, public IProgressIndicator {
public:
    explicit TScriptedProgress(std::vector<TSkipRetryAbort> iAnswers) : fAnswers(std::move(iAnswers)) {}
    void StartProgress() override { ++starts; }
    void StopProgress() override { ++stops; }
    void SetMax(int iValue) override { max = iValue; }
    void StepIt() override { ++steps; }
    void SetTitle(const std::string& iValue) override { title = iValue; }
    void SetCurrentItem(const std::string& iValue) override { items.push_back(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override {
        questions.push_back(iMessage);
        TSkipRetryAbort answer = fAnswers.front();
        fAnswers.erase(fAnswers.begin());
        return answer;
    }
    bool WasCanceled() override { return false; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return nullptr; }

    int starts = 0, stops = 0, max = -1, steps = 0;
    std::string title;
    std::vector<std::string> items, questions;

private:
    std::vector<TSkipRetryAbort> fAnswers;
};

class KVPETest : public FileItemTest {
protected:
    void SetUp() override {
        FileItemTest::SetUp();
        RegisterPlaylistItemClasses(fInstance->Factory());
        fModule = CreateObject<TPlaylistExportModule>(fInstance);
        fModule->Initialize();
    }
    void TearDown() override {
        fModule.Reset();
        FileItemTest::TearDown();
    }

    TRef<IPlaylist> NewPlaylist() { return fInstance->Factory().CreatePlaylist(); }
    TRef<IFilePlaylistItem> AddFile(const TRef<IPlaylist>& iList, const std::string& iFilename) {
        TRef<IFilePlaylistItem> item = MakeItem(iFilename);
        iList->Add(item);
        return item;
    }
    std::string FileOf(const TRef<IPlaylist>& iList, int iIndex) {
        return iList->GetItem(iIndex)->AsFile()->GetFilename();
    }
    void Export(const TRef<IPlaylist>& iList, const std::string& iFilename,
                const TRef<IProgressIndicator>& iProgress) {
        CreateObject<TKVPEPlaylistExporter>(fInstance)->SavePlaylist(iList, iFilename, iProgress);
    }

    TTempFolder fSource, fTarget, fTransfer;
    TRef<TPlaylistExportModule> fModule;
};

TEST_F(KVPETest, FilesTravelBesideTheDocumentAndComeBackWithItsFolder) {
    TRef<IPlaylist> list = NewPlaylist();
    TRef<IFilePlaylistItem> song = AddFile(list, fSource.WriteFile("Song.mp3", "song"));
    song->SetDatabase("music");
    song->SetDatabaseID("4711");
    AddFile(list, fTarget.WriteFile("Jingle.mp3", "jingle"));
    AddFile(list, "http://media.example/news.mp3");
    TRef<IStreamPlaylistItem> stream = CreateObject<TStreamPlaylistItem>(fInstance);
    stream->SetURL("http://radio.example/live");
    list->Add(stream);

    // The playlist picks the exporter by the extension, in any letter case.
    list->SaveToFile(fTarget.Path() + "Show.KVPE");
    EXPECT_EQ(ReadFileText(fTarget.Path() + "Song.mp3"), "song");
    EXPECT_EQ(ReadFileText(fTarget.Path() + "Jingle.mp3"), "jingle");
    // The playlist given keeps its folders and its database link.
    EXPECT_EQ(FileOf(list, 0), fSource.Path() + "Song.mp3");
    EXPECT_EQ(song->GetDatabaseID(), "4711");
    const std::string document = ReadFileText(fTarget.Path() + "Show.KVPE");
    EXPECT_EQ(document.find(fSource.Path()), std::string::npos);
    EXPECT_EQ(document.find(fTarget.Path()), std::string::npos);
    EXPECT_EQ(document.find(">4711<"), std::string::npos) << document; // an ID may hold the digits

    for (const char* name : {"Show.KVPE", "Song.mp3", "Jingle.mp3"})
        std::filesystem::copy_file(fTarget.Path() + name, fTransfer.Path() + name);
    TRef<IPlaylist> loaded = NewPlaylist();
    loaded->LoadFromFile(fTransfer.Path() + "Show.KVPE");
    ASSERT_EQ(loaded->GetCount(), 4);
    EXPECT_EQ(FileOf(loaded, 0), fTransfer.Path() + "Song.mp3");
    EXPECT_EQ(loaded->GetItem(0)->GetDatabase(), "");
    EXPECT_EQ(FileOf(loaded, 1), fTransfer.Path() + "Jingle.mp3");
    EXPECT_EQ(FileOf(loaded, 2), "http://media.example/news.mp3");
    EXPECT_EQ(Supports<IStreamPlaylistItem>(loaded->GetItem(3))->GetURL(), "http://radio.example/live");
}

TEST_F(KVPETest, ADatabaseLinkStoredInADocumentIsDroppedOnImport) {
    const std::string path = fTransfer.WriteFile(
        "old.kvpe", "<Playlist><PlaylistItem Class=\"File\"><Filename>a.mp3</Filename>"
                    "<Database>music</Database><DatabaseID>7</DatabaseID></PlaylistItem></Playlist>");
    TRef<IPlaylist> loaded =
        CreateObject<TKVPEPlaylistImporter>(fInstance)->LoadPlaylist(path, nullptr, nullptr);
    ASSERT_EQ(loaded->GetCount(), 1);
    EXPECT_EQ(FileOf(loaded, 0), fTransfer.Path() + "a.mp3");
    EXPECT_EQ(loaded->GetItem(0)->GetDatabase(), "");
    EXPECT_EQ(loaded->GetItem(0)->GetDatabaseID(), "");
}

TEST_F(KVPETest, AnUnreadableDocumentFailsTheLoadAndLeavesThePlaylist) {
    TRef<IPlaylist> list = NewPlaylist();
    AddFile(list, "/music/kept.mp3");
    for (const char* content : {"", "<Playlist><PlaylistItem", "\xff\xfe garbage"}) {
        const std::string path = fTransfer.WriteFile("bad.kvpe", content);
        try {
            list->LoadFromFile(path);
            ADD_FAILURE() << "loaded: " << content;
        } catch (const EMessage& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Error loading playlist: ")) << e.what();
        }
        EXPECT_EQ(FileOf(list, 0), "/music/kept.mp3");
    }
    EXPECT_THROW(list->LoadFromFile(fTransfer.Path() + "missing.kvpe"), EMessage);
}

TEST_F(KVPETest, FailedCopiesAreSkippedRetriedOrAbortTheExport) {
    struct {
        std::vector<TSkipRetryAbort> Answers;
        bool Written;
    } cases[] = {{{TSkipRetryAbort::srtRetry, TSkipRetryAbort::srtSkip}, true},
                 {{TSkipRetryAbort::srtAbort}, false}};
    for (const auto& c : cases) {
        TTempFolder target;
        TRef<IPlaylist> list = NewPlaylist();
        AddFile(list, fSource.WriteFile("c.mp3", "c"));
        AddFile(list, fSource.Path() + "b.mp3"); // missing
        AddFile(list, fSource.WriteFile("a.mp3", "a"));
        auto progress = MakeRef<TScriptedProgress>(c.Answers);
        const std::string document = target.Path() + "show.kvpe";
        if (c.Written) {
            Export(list, document, progress);
        } else {
            try {
                Export(list, document, progress);
                ADD_FAILURE() << "not aborted";
            } catch (const EAbort& e) {
                EXPECT_STREQ(e.what(), "Process aborted.");
            }
        }
        // Copied in sorted order: what came before the failure is there either way.
        std::vector<std::string> tried{fSource.Path() + "a.mp3", fSource.Path() + "b.mp3"};
        if (c.Written) tried.push_back(fSource.Path() + "c.mp3");
        EXPECT_EQ(progress->items, tried);
        EXPECT_TRUE(FileExists(target.Path() + "a.mp3"));
        EXPECT_EQ(FileExists(target.Path() + "c.mp3"), c.Written);
        EXPECT_EQ(FileExists(document), c.Written);
        EXPECT_EQ(progress->questions.size(), c.Answers.size());
        EXPECT_TRUE(progress->questions.front().starts_with("Error copying " + fSource.Path() + "b.mp3 to " +
                                                            target.Path() + "b.mp3: "))
            << progress->questions.front();
        EXPECT_EQ(progress->max, 3);
        EXPECT_EQ(progress->title, "Copy files...");
        EXPECT_EQ(progress->starts, 1);
        EXPECT_EQ(progress->stops, 1);
        EXPECT_EQ(progress->steps, c.Written ? 3 : 1);
    }
}

TEST_F(KVPETest, FilesOfOneNameFromDifferentFoldersKeepTheirOwnAudio) {
    TRef<IPlaylist> list = NewPlaylist();
    AddFile(list, fSource.WriteFile("x/Song.mp3", "x"));
    AddFile(list, fTarget.WriteFile("song.mp3", "already there"));
    AddFile(list, fSource.WriteFile("y/Song.mp3", "y"));
    AddFile(list, fSource.Path() + "x/Song.mp3");
    Export(list, fTarget.Path() + "show.kvpe", nullptr);

    TRef<IPlaylist> loaded = CreateObject<TKVPEPlaylistImporter>(fInstance)->LoadPlaylist(
        fTarget.Path() + "show.kvpe", nullptr, nullptr);
    ASSERT_EQ(loaded->GetCount(), 4);
    EXPECT_EQ(ReadFileText(FileOf(loaded, 0)), "x");
    EXPECT_EQ(ReadFileText(FileOf(loaded, 1)), "already there");
    EXPECT_EQ(ReadFileText(FileOf(loaded, 2)), "y");
    EXPECT_EQ(FileOf(loaded, 3), FileOf(loaded, 0));
    EXPECT_EQ(FileOf(loaded, 1), fTarget.Path() + "song.mp3");
}

TEST_F(KVPETest, RenamesReachNoListAndReachIntoContainers) {
    // A rename inside a list reaches the list as a message, and the list
    // works out its times again for each: a file of a million rows took hours.
    TRef<IPlaylist> flat = NewPlaylist();
    AddFile(flat, fSource.WriteFile("One.mp3", "one"))->SetDatabaseID("4711");
    AddFile(flat, fSource.WriteFile("Two.mp3", "two"));
    RunUntilIdle();
    TTestObserver heard(*fInstance->GetMessageDispatcher());
    fInstance->GetMessageDispatcher()->SetCatchAllFilter(
        heard.Handle(), std::make_shared<const TMessageTypeFilter>(TMessageTypeFilter{kMsgPlaylistListItemChange}));
    fInstance->GetMessageDispatcher()->SetCatchAll(heard.Handle(), true);
    Export(flat, fTarget.Path() + "flat.kvpe", nullptr);
    TRef<IPlaylist> loaded = CreateObject<TKVPEPlaylistImporter>(fInstance)->LoadPlaylist(
        fTarget.Path() + "flat.kvpe", nullptr, nullptr);
    RunUntilIdle();
    fInstance->GetMessageDispatcher()->SetCatchAll(heard.Handle(), false);
    EXPECT_EQ(heard.Count(), 0u) << testing::PrintToString(heard.Got());
    ASSERT_EQ(loaded->GetCount(), 2);
    EXPECT_EQ(FileOf(loaded, 0), fTarget.Path() + "One.mp3");
    EXPECT_EQ(loaded->GetItem(0)->GetDatabaseID(), "");
    EXPECT_EQ(FileOf(loaded, 1), fTarget.Path() + "Two.mp3");

    TRef<IPlaylist> list = NewPlaylist();
    TRef<IContainerPlaylistItem> block =
        Supports<IContainerPlaylistItem>(CreateItemOfClass(fInstance, kContainerClassID));
    ASSERT_TRUE(block);
    AddFile(block->GetPlaylist(), fSource.WriteFile("Inner.mp3", "inner"));
    list->Add(block);
    Export(list, fTarget.Path() + "block.kvpe", nullptr);
    loaded = CreateObject<TKVPEPlaylistImporter>(fInstance)->LoadPlaylist(fTarget.Path() + "block.kvpe", nullptr,
                                                                          nullptr);
    ASSERT_EQ(loaded->GetCount(), 1);
    TRef<IContainerPlaylistItem> loadedBlock = Supports<IContainerPlaylistItem>(loaded->GetItem(0));
    ASSERT_TRUE(loadedBlock);
    ASSERT_EQ(loadedBlock->GetPlaylist()->GetCount(), 1);
    EXPECT_EQ(FileOf(loadedBlock->GetPlaylist(), 0), fTarget.Path() + "Inner.mp3");
    EXPECT_EQ(ReadFileText(FileOf(loadedBlock->GetPlaylist(), 0)), "inner");
    // The playlist given keeps its own names.
    EXPECT_EQ(FileOf(block->GetPlaylist(), 0), fSource.Path() + "Inner.mp3");
}

} // namespace
