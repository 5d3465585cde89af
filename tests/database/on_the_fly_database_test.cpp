// The folder database on a real folder of files: the first scan, the cache
// file, rescans after files come and go, saving items (also after a rescan
// has moved them), search, the browse tree, a link loop and its failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "../audio/encode_fixture.h"
#include "core/base/strings_adapter.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/foreign/playlist_database.h"
#include "music_db_fixture.h"
#include "support/noting_tree.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

class OnTheFlyTest : public MusicDBFixture {
protected:
    ~OnTheFlyTest() override {
        for (TRef<TOnTheFlyDatabase>& db : fOpened)
            db->SetActive(false);
        fOpened.clear();
    }

    std::string Folder() const { return fFiles.Path() + "music"; }

    // Files that no decoder reads: the item's title is the file's name.
    void Touch(const std::string& iName) { fFiles.WriteFile("music/" + iName, "not audio"); }

    // A connection to the folder, connected on the caller's thread as a restart would.
    TRef<TOnTheFlyDatabase> Open(bool iCached = true, bool iAutoRescan = true) {
        TRef<TOnTheFlyDatabase> db = CreateObject<TOnTheFlyDatabase>(fInstance);
        db->SetDirectory(Folder());
        db->SetCached(iCached);
        db->SetAutoRescan(iAutoRescan);
        db->SetActiveSync();
        fOpened.push_back(db);
        return db;
    }

    static Texts Titles(const TRef<IPlaylist>& iList) {
        Texts result;
        for (int i = 0; i < iList->GetCount(); ++i)
            result.push_back(iList->GetItem(i)->GetTitle());
        return result;
    }

    std::string Cache() { return ReadWholeFile(Folder() + "/OnTheFlyCache.kvp"); }

    std::vector<std::string> AddingLines() {
        RunUntilIdle();
        std::vector<std::string> result;
        for (const std::string& line : fLog.Items())
            if (line.starts_with("Adding to database: ")) result.push_back(line);
        return result;
    }

    TTempFolder fFiles;
    std::vector<TRef<TOnTheFlyDatabase>> fOpened;
};

TEST_F(OnTheFlyTest, TheFirstScanTakesSupportedFilesInTheOrderOfTheSortedEntriesAndWritesTheCache) {
    Touch("a.mp3");
    Touch("B.MP3");
    Touch("c.txt");
    Touch("sub/b.mp3");
    Touch("sub/deeper/z.ogg");
    Touch("Y.wav");
    TRef<TOnTheFlyDatabase> db = Open();
    // Letter case ignored in the order, also of the extension.
    EXPECT_EQ(Titles(db->GetContent()), (Texts{"a", "B", "b", "z", "Y"}));
    EXPECT_EQ(AddingLines(), (Texts{"Adding to database: a.mp3", "Adding to database: B.MP3",
                                    "Adding to database: b.mp3", "Adding to database: z.ogg",
                                    "Adding to database: Y.wav"}));
    EXPECT_NE(Cache().find(Folder() + "/sub/deeper/z.ogg"), std::string::npos);

    EXPECT_EQ(db->GetUniqueID(), "OnTheFly: " + Folder());
    EXPECT_EQ(db->GetCaption(), Folder() + " (on the fly)");
    db->SetCustomCaption("Archive");
    EXPECT_EQ(db->GetCaption(), "Archive");
    EXPECT_TRUE(db->GetCapabilities().Contains(dcUpdateItem));

    // An item is a copy that carries the connection and its position.
    TRef<IPlaylistItem> item = db->CreatePlaylistItem("2");
    EXPECT_EQ(item->GetTitle(), "b");
    EXPECT_EQ(item->GetDatabase(), "OnTheFly: " + Folder());
    EXPECT_EQ(item->GetDatabaseID(), "2");
    EXPECT_NE(item.Get(), db->GetContent()->GetItem(2).Get());
    EXPECT_EQ(db->GetContent()->GetItem(2)->GetDatabaseID(), "");
    for (const char* outside : {"5", "-1"}) {
        try {
            db->CreatePlaylistItem(outside);
            ADD_FAILURE() << outside;
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("List index out of bounds (") + outside + ")");
        }
    }
    // Disconnecting lets go of the content.
    db->SetActive(false);
    EXPECT_EQ(db->GetContent()->GetCount(), 0);
}

TEST_F(OnTheFlyTest, ReconnectingRescansOrTakesTheCacheAsTheSettingsSay) {
    Touch("a.mp3");
    Touch("b.mp3");
    Touch("c.mp3");
    Open()->SetActive(false);
    const size_t scanned = AddingLines().size();

    // Rescan: a gone file's entry goes, a new one comes at the end, the
    // entries of the others stay (not read again) and the cache follows.
    fs::remove(Folder() + "/a.mp3");
    Touch("0.mp3");
    TRef<TOnTheFlyDatabase> rescanned = Open();
    EXPECT_EQ(Titles(rescanned->GetContent()), (Texts{"b", "c", "0"}));
    EXPECT_EQ(AddingLines().size(), scanned + 1);
    EXPECT_EQ(Cache().find(Folder() + "/a.mp3"), std::string::npos);
    EXPECT_NE(Cache().find(Folder() + "/0.mp3"), std::string::npos);
    rescanned->SetActive(false);

    // Without the rescan the cache is taken as it is, new files or not; it is written back as read.
    Touch("d.mp3");
    const std::string before = Cache();
    TRef<TOnTheFlyDatabase> cached = Open(true, false);
    EXPECT_EQ(Titles(cached->GetContent()), (Texts{"b", "c", "0"}));
    EXPECT_EQ(Cache(), before);
    cached->SetActive(false);

    // Without the cache every connect scans, and no cache file is written.
    fs::remove(Folder() + "/OnTheFlyCache.kvp");
    TRef<TOnTheFlyDatabase> uncached = Open(false);
    EXPECT_EQ(Titles(uncached->GetContent()), (Texts{"0", "b", "c", "d"}));
    EXPECT_FALSE(fs::exists(Folder() + "/OnTheFlyCache.kvp"));
    EXPECT_TRUE(uncached->GetCapabilities().Empty());
}

TEST_F(OnTheFlyTest, SavingAnItemChangesItsEntryAndTheCacheAlsoAfterARescanHasMovedIt) {
    Touch("a.mp3");
    Touch("b.mp3");
    Touch("c.mp3");
    TRef<TOnTheFlyDatabase> db = Open();
    TRef<IPlaylistItem> b = db->CreatePlaylistItem("1");
    TRef<IPlaylistItem> c = db->CreatePlaylistItem("2");
    b->SetTitle("Edited b");
    db->SavePlaylistItem(b);
    EXPECT_EQ(Titles(db->GetContent()), (Texts{"a", "Edited b", "c"}));
    EXPECT_NE(Cache().find("Edited b"), std::string::npos);
    // The entry takes the properties, not the copy's position.
    EXPECT_EQ(db->GetContent()->GetItem(1)->GetDatabaseID(), "");
    EXPECT_EQ(Cache().find("OnTheFly: "), std::string::npos);

    // a goes: c now stands at 1, where its id does not point any more.
    fs::remove(Folder() + "/a.mp3");
    db->Rescan();
    EXPECT_EQ(Titles(db->GetContent()), (Texts{"Edited b", "c"}));
    c->SetTitle("Edited c");
    db->SavePlaylistItem(c);
    EXPECT_EQ(Titles(db->GetContent()), (Texts{"Edited b", "Edited c"}));
    // b's id 1 holds another file now: b's own entry takes the change.
    b->SetTitle("Edited b again");
    db->SavePlaylistItem(b);
    EXPECT_EQ(Titles(db->GetContent()), (Texts{"Edited b again", "Edited c"}));

    // An item whose file has left the list is refused with the list's error; nothing changes.
    TRef<IPlaylistItem> gone = db->CreatePlaylistItem("0");
    fs::remove(Folder() + "/b.mp3");
    db->Rescan();
    gone->SetTitle("Lost");
    try {
        db->SavePlaylistItem(gone);
        ADD_FAILURE() << "saved";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    EXPECT_EQ(Titles(db->GetContent()), (Texts{"Edited c"}));
    db->SetActive(false);

    // The change lives on in the cache and survives the next rescan.
    EXPECT_EQ(Titles(Open()->GetContent()), (Texts{"Edited c"}));
}

TEST_F(OnTheFlyTest, SearchAndTheBrowseTreeGoByTitlesArtistsAndAttributes) {
    std::vector<float> tone(4410);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / 44100));
    fs::create_directories(Folder());
    EncodeFile(Folder() + "/1.mp3", 44100, 1, tone, {{"title", "Zebra"}, {"artist", "abba"}});
    EncodeFile(Folder() + "/2.mp3", 44100, 1, tone, {{"title", "Alpha"}, {"artist", "ABBA"}});
    EncodeFile(Folder() + "/3.mp3", 44100, 1, tone, {{"title", "Mid"}, {"artist", "Cher"}});
    Touch("4.mp3");
    Touch("sub/4.mp3");
    TRef<TOnTheFlyDatabase> db = Open();
    ASSERT_EQ(Titles(db->GetContent()), (Texts{"Zebra", "Alpha", "Mid", "4", "4"}));
    // An attribute's value is searched too.
    TRef<IPlaylistItem> mid = db->CreatePlaylistItem("2");
    mid->GetAttributes()->SetValue("Mood", "Sunny");
    db->SavePlaylistItem(mid);

    const auto search = [&](const std::string& iText) {
        TRef<IPlaylist> result = fInstance->GetFactory()->CreatePlaylist();
        EXPECT_FALSE(db->SearchItems(iText, result)->IsActive());
        Texts found;
        for (int i = 0; i < result->GetCount(); ++i)
            found.push_back(result->GetItem(i)->GetTitle() + "@" + result->GetItem(i)->GetDatabaseID());
        return found;
    };
    EXPECT_EQ(search(""), (Texts{"Zebra@0", "Alpha@1", "Mid@2", "4@3", "4@4"}));
    EXPECT_EQ(search("bBa"), (Texts{"Zebra@0", "Alpha@1"}));
    EXPECT_EQ(search("sunny"), (Texts{"Mid@2"}));
    EXPECT_EQ(search("nothing"), Texts{});

    const auto fill = [&](TDatabaseTreeNodeType iType, const std::string& iCaption = "") {
        TRef<TNotingTree> tree = MakeRef<TNotingTree>();
        TDatabaseNodeData parent;
        parent.NodeType = iType;
        parent.Caption = iCaption;
        db->FillDatabaseTree(tree, 0, parent);
        return tree->Nodes;
    };
    EXPECT_EQ(fill(ntRoot), (Texts{"129:Artists||0+", "130:All Files||0+"}));
    // Artists differing only in case are one; items without one gather under "(no artist)".
    // The first spelling met names the artist.
    EXPECT_EQ(fill(129), (Texts{"131:(no artist)||0+", "131:abba||0+", "131:Cher||0+"}));
    EXPECT_EQ(fill(131, "Abba"), (Texts{"1:Alpha|1|0", "1:Zebra|0|0"}));
    EXPECT_EQ(fill(131, "(no artist)"), (Texts{"1:4|3|0", "1:4|4|0"}));
    EXPECT_EQ(fill(130), (Texts{"1:4|3|0", "1:4|4|0", "1:Alpha - ABBA|1|0", "1:Mid - Cher|2|0",
                                "1:Zebra - abba|0|0"}));
}

TEST_F(OnTheFlyTest, AFolderLinkBackUpTheTreeIsWalkedOnce) {
    Touch("a.mp3");
    Touch("sub/b.mp3");
    fs::create_directory_symlink("..", Folder() + "/sub/up");
    fs::create_directory_symlink(Folder() + "/sub", Folder() + "/also");
    fs::create_symlink(Folder() + "/nowhere.mp3", Folder() + "/dangling.mp3");
    TRef<TOnTheFlyDatabase> db = Open();
    // "also" comes before "sub" and leads to the same folder: its files are taken once, by that way.
    EXPECT_EQ(Titles(db->GetContent()), (Texts{"a", "b"}));
    EXPECT_NE(Cache().find(Folder() + "/also/b.mp3"), std::string::npos);
    db->Rescan();
    EXPECT_EQ(Titles(db->GetContent()), (Texts{"a", "b"}));
}

TEST_F(OnTheFlyTest, ConnectingFailsWithoutAFolderOrAWritableCacheAndABrokenCacheIsRebuilt) {
    TRef<TOnTheFlyDatabase> db = CreateObject<TOnTheFlyDatabase>(fInstance);
    try {
        db->SetActiveSync();
        ADD_FAILURE() << "connected";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Directory not set.");
    }
    EXPECT_EQ(db->GetState(), dsDisconnected);

    Touch("a.mp3");
    // A cache that does not read is rebuilt from the folder, with a warning.
    fFiles.WriteFile("music/OnTheFlyCache.kvp", "<Playlist><broken");
    TRef<TOnTheFlyDatabase> rebuilt = Open(true, false);
    EXPECT_EQ(Titles(rebuilt->GetContent()), Texts{"a"});
    EXPECT_NE(Cache().find(Folder() + "/a.mp3"), std::string::npos);
    RunUntilIdle();
    const std::vector<std::string> log = fLog.Items();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& iLine) {
        return iLine.starts_with("Error reading cache file " + Folder() + "/OnTheFlyCache.kvp, scanning the folder: ");
    }));
    rebuilt->SetActive(false);

    // A cache file that cannot be written fails the connect with the file system's message.
    fs::remove(Folder() + "/OnTheFlyCache.kvp");
    fs::create_directory(Folder() + "/OnTheFlyCache.kvp");
    TRef<TOnTheFlyDatabase> blocked = CreateObject<TOnTheFlyDatabase>(fInstance);
    blocked->SetDirectory(Folder());
    try {
        blocked->SetActiveSync();
        ADD_FAILURE() << "connected";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("OnTheFlyCache.kvp"), std::string::npos) << e.what();
    }
    EXPECT_EQ(blocked->GetState(), dsDisconnected);
}

// The station's configuration makes the connection through the module.
TEST_F(OnTheFlyTest, TheConfigurationMakesAFolderConnectionThroughTheModule) {
    Touch("a.mp3");
    IConfiguration& config = *fInstance->GetConfig();
    config.WriteString("database", "Database0", "Type", "OnTheFly");
    config.WriteString("database", "Database0", "Directory", Folder());
    config.WriteString("database", "Database0", "AutoRescan", "off");
    TRef<IDatabaseList> databases = fInstance->GetDatabases();
    databases->LoadConfig("database", "Database%d");
    ASSERT_EQ(databases->GetCount(), 1);
    databases->ConnectAllSync();
    TRef<IDatabase> db = databases->FindByUniqueID("OnTheFly: " + Folder());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetState(), dsConnected) << db->GetErrorMessage();
    auto folder = Supports<IOnTheFlyDatabase>(db);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->GetCached());
    EXPECT_FALSE(folder->GetAutoRescan());
    EXPECT_EQ(db->CreatePlaylistItem("0")->GetTitle(), "a");
    databases->SaveConfig("database", "Database%d");
    EXPECT_EQ(config.ReadString("database", "Database0", "Directory", ""), Folder());
    EXPECT_EQ(config.ReadString("database", "Database0", "Cached", ""), "on");
    EXPECT_EQ(config.ReadString("database", "Database0", "AutoRescan", ""), "off");
    databases->Clear();
}

} // namespace
