#include <gtest/gtest.h>

#include <thread>

#include <taglib/textidentificationframe.h>

#include "core/base/strings_adapter.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/database_list.h"
#include "file_item_fixture.h"
#include "playlist/items/cue_data.h"
#include "support/fake_database.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr TFileImportTasks kAllTasks = {fitKMD,   fitTags,    fitNativeTags,    fitDuration,
                                        fitTilde, fitAutoCue, fitDatabaseLookup};

class FileImportTest : public FileItemTest {
protected:
    void SetUp() override {
        FileItemTest::SetUp();
        fInstance->Factory().RegisterClass(IAutoCueEngine::IID,
                                           TRecordingAutoCue::ClassInfo.GetFactoryClass(), 0);
        fInstance->Factory().SetDefaultItemType(pitJingle);
        TRecordingAutoCue::Reset();
    }
    TRef<IFilePlaylistItem> Import(const std::string& iName, TFileImportTasks iTasks = kAllTasks) {
        return fInstance->Factory().CreateFilePlaylistItem(Path(iName), iTasks);
    }
    static std::string Artists(const TRef<IFilePlaylistItem>& iItem) { return iItem->GetArtistsString(); }
};

TEST_F(FileImportTest, ArtistAndTitleFromTheFileName) {
    struct {
        const char* Name;
        const char* Artist;
        const char* Title;
    } cases[] = {{"Artist Name -- Song Title~12.5.mp3", "Artist Name", "Song Title"},
                 {"01 (Artist) Song.mp3", "Artist", "Song"},
                 {"A - B - C.mp3", "A - B", "C"},
                 {"Plain.Name.mp3", "", "Plain.Name"}};
    for (const auto& c : cases) {
        TRef<IFilePlaylistItem> item = Import(c.Name, {});
        EXPECT_EQ(Artists(item), c.Artist) << c.Name;
        EXPECT_EQ(item->GetTitle(), c.Title) << c.Name;
        EXPECT_EQ(item->GetFilename(), Path(c.Name));
    }
    SetOptions({fioFilenameAsExternalID});
    TRef<IFilePlaylistItem> item = Import("A - B.mp3", {});
    EXPECT_EQ(item->GetTitle(), "A - B");
    EXPECT_EQ(item->GetExternalID(), "A - B");
}

TEST_F(FileImportTest, CredentialsOfADatabaseServerNameStayOutOfTheTitle) {
    TRef<IFilePlaylistItem> item =
        fInstance->Factory().CreateFilePlaylistItem("dbserver://admin:secret@host:8080", kAllTasks);
    EXPECT_EQ(item->GetTitle().find("secret"), std::string::npos);
    EXPECT_EQ(item->GetSummary().find("secret"), std::string::npos);
    EXPECT_EQ(item->GetLocationType(), fltDBServer);
}

TEST_F(FileImportTest, NativeTagsThenDefaultTypeTildeAutoCueAndCueSheet) {
    const std::string name = "Band - Jingle~0.5.mp3";
    WriteAudio(Path(name));
    EditTags(Path(name), [](TagLib::ID3v2::Tag& v2, TagLib::ID3v1::Tag&) {
        v2.setTitle("Tagged");
        v2.setGenre("Music");
    });
    WriteFileText(Path(name) + ".cue",
                  "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n  TITLE \"Part\"\n  INDEX 01 00:01:00\n");
    TRef<IFilePlaylistItem> item = Import(name);
    EXPECT_EQ(item->GetTitle(), "Tagged");
    EXPECT_EQ(Artists(item), "Band");
    EXPECT_EQ(item->GetDuration(), 2);
    EXPECT_EQ(item->GetItemType(), pitJingle);
    EXPECT_EQ(item->GetCuePosition(ptFadeOut), 1.5);
    EXPECT_EQ(TRecordingAutoCue::asked, (TCuePositionTypes{ptCueIn, ptCueOut}));
    EXPECT_EQ(item->GetCueData()->GetCount(), 1);
}

TEST_F(FileImportTest, AMetadataDocumentStopsEveryOtherTask) {
    const std::string name = "Song~0.5.mp3";
    WriteAudio(Path(name));
    EditTags(Path(name), [](TagLib::ID3v2::Tag& v2, TagLib::ID3v1::Tag&) { v2.setTitle("Tagged"); });
    WriteFileText(Path(name) + ".kmd",
                  "<PlaylistItem Class=\"File\"><Title>From KMD</Title><Type>Music</Type></PlaylistItem>");
    WriteFileText(Path(name) + ".cue", "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n  INDEX 01 00:01:00\n");
    TRef<IFilePlaylistItem> item = Import(name);
    EXPECT_EQ(item->GetTitle(), "From KMD");
    EXPECT_EQ(item->GetItemType(), pitMusic);
    EXPECT_EQ(item->GetDuration(), 0);
    EXPECT_EQ(item->GetCuePosition(ptFadeOut), 0);
    EXPECT_EQ(item->GetCueData()->GetCount(), 0);
    EXPECT_EQ(TRecordingAutoCue::calls, 0);
}

TEST_F(FileImportTest, ItemDataInTheTagKeepsItsItemType) {
    const std::string name = "stored.mp3";
    WriteAudio(Path(name));
    TRef<IFilePlaylistItem> writer = Import(name, {});
    writer->SetTitle("Stored");
    writer->SetItemType(pitNews);
    writer->GetFileTypeHandler()->WriteTags();

    TRef<IFilePlaylistItem> item = Import(name);
    EXPECT_EQ(item->GetTitle(), "Stored");
    EXPECT_EQ(item->GetItemType(), pitNews);
    EXPECT_EQ(item->GetDuration(), 0);
    EXPECT_EQ(TRecordingAutoCue::calls, 0);
}

TEST_F(FileImportTest, AFailingTaskLeavesTheItemAsFarAsItGot) {
    WriteFileText(Path("Artist - Broken.mp3"), "this is no audio");
    WriteFileText(Path("Artist - Broken.mp3.cue"),
                  "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n  INDEX 01 00:01:00\n");
    TRef<IFilePlaylistItem> item = Import("Artist - Broken.mp3");
    EXPECT_EQ(item->GetTitle(), "Broken");
    EXPECT_EQ(Artists(item), "Artist");
    EXPECT_EQ(item->GetFilename(), Path("Artist - Broken.mp3"));

    // A file no handler claims still gets the default type and the sheet beside it.
    WriteFileText(Path("take.xyz"), "data");
    WriteFileText(Path("take.xyz.cue"), "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n  INDEX 01 00:01:00\n");
    TRef<IFilePlaylistItem> other = Import("take.xyz");
    EXPECT_EQ(other->GetItemType(), pitJingle);
    EXPECT_EQ(other->GetCueData()->GetCount(), 1);
}

// A database that knows one file.
class TKnowingDatabase final : public TFakeDatabaseBase {
public:
    static const TClassInfo ClassInfo;
    explicit TKnowingDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetUniqueID() override { return "knowing"; }
    TDatabaseCapabilities GetCapabilities() override { return {dcReverseLookup}; }
    TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) override {
        if (iFilename != known) return nullptr;
        TRef<IFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(GetInstance());
        item->SetTitle("From database");
        return item;
    }
    std::string known;
};
const TClassInfo TKnowingDatabase::ClassInfo = TClassInfo::Of<TKnowingDatabase>("TKnowingDatabase");

class TDatabaseInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IDatabaseList> GetDatabases() override { return databases; }
    TRef<TFileItemInstance> fInner = TFileItemInstance::Create();
    TRef<IDatabaseList> databases;
};

TEST(FileImportDatabase, ADatabaseThatKnowsTheFileWinsOutright) {
    TRef<TDatabaseInstance> instance = MakeRef<TDatabaseInstance>();
    RegisterFilePlaylistItemClass(instance->fInner->Factory());
    instance->databases = CreateObject<TDatabaseList>(instance);
    TRef<TKnowingDatabase> database = CreateObject<TKnowingDatabase>(instance);
    database->known = "/music/known.mp3";
    instance->databases->Add(TRef<IInterface>(static_cast<IDatabase*>(database.Get())));
    TFactory factory(instance.Get());
    RegisterFilePlaylistItemClass(factory);
    EXPECT_EQ(factory.CreateFilePlaylistItem("/music/known.mp3", kAllTasks)->GetTitle(), "From database");
    EXPECT_EQ(factory.CreateFilePlaylistItem("/music/known.mp3", {})->GetTitle(), "known");
    EXPECT_EQ(factory.CreateFilePlaylistItem("/music/other.mp3", kAllTasks)->GetTitle(), "other");
    instance->databases->Clear();
    instance->databases.Reset();
}

// The list calls into its databases while it holds its lock; a database that
// holds its own lock and makes a file item must therefore find the others
// without that lock, or the two threads would wait for each other.
TEST(FileImportDatabase, TheLookupDoesNotWaitForTheDatabaseListsLock) {
    TRef<TDatabaseInstance> instance = MakeRef<TDatabaseInstance>();
    RegisterFilePlaylistItemClass(instance->fInner->Factory());
    instance->databases = CreateObject<TDatabaseList>(instance);
    TRef<TKnowingDatabase> database = CreateObject<TKnowingDatabase>(instance);
    database->known = "/music/known.mp3";
    instance->databases->Add(TRef<IInterface>(static_cast<IDatabase*>(database.Get())));
    TFactory factory(instance.Get());
    RegisterFilePlaylistItemClass(factory);
    std::string title;
    {
        TUpdateBracket held(*instance->databases);
        std::thread other([&] { title = factory.CreateFilePlaylistItem("/music/known.mp3", kAllTasks)->GetTitle(); });
        other.join();
    }
    EXPECT_EQ(title, "From database");
    // A database taken out of the list is no longer asked.
    instance->databases->Clear();
    EXPECT_EQ(factory.CreateFilePlaylistItem("/music/known.mp3", kAllTasks)->GetTitle(), "known");
    instance->databases.Reset();
}

} // namespace
