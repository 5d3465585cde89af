#include <filesystem>
#include <mutex>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/text_file.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist_fixture.h"
#include "support/error_text.h"
#include "support/temp_folder.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kPlaylistDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// A filter for "*.tst" files holding a playlist element, as the single playlist
// document filters work.
class TTestFilter final : public TInterfacedObject, public IPlaylistImporter, public IPlaylistExporter {
public:
    explicit TTestFilter(TRef<IInstanceData> iInstance) : fInstance(std::move(iInstance)) {}
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>&,
                                 const TRef<IProgressIndicator>&) override {
        TRef<IPlaylist> result = fInstance->GetFactory()->CreatePlaylist();
        result->LoadFromXML(LoadXMLFromFile(iFilename)->GetDocumentElement());
        return result;
    }
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>&) override {
        TRef<IXMLDocument> document = CreateXMLDocument();
        document->SetDocumentElement(iPlaylist->SaveAsXML(document, false));
        SaveXMLToFile(document, iFilename, ofIndent);
    }

private:
    TRef<IInstanceData> fInstance;
};

class TTestFilterClass final : public TInterfacedObject, public IFileStorageClass {
public:
    std::string GetClassID() override { return "TSTFilter"; }
    std::string GetClassDescription() override { return "TST"; }
    std::string GetClassTypeDescription() override { return "Playlist filter"; }
    std::string GetClassCategory() override { return {}; }
    int GetClassPriority() override { return 0; }
    void InitializeClass(IInstanceData*) override {}
    TRef<IInterface> CreateInstance(const TRef<IInstanceData>& iInstance) override {
        return MakeRef<TTestFilter>(iInstance);
    }
    TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>& iInstance,
                                                  const TVariantArray&) override {
        return CreateInstance(iInstance);
    }
    bool SupportsExtension(const std::string& iExtension) override { return iExtension == "TST"; }
    TRef<IStrings> GetFileFilter() override { return TStringsAdapter::CreateEmpty(); }
};

// Collects system log entries of every category while it lives.
class TSystemLogCapture {
public:
    TSystemLogCapture() {
        SetSystemLogProc([this](TLogCategory, const std::string& iText) {
            std::lock_guard lock(fLock);
            fEntries.push_back(iText);
        });
    }
    ~TSystemLogCapture() { SetSystemLogProc(nullptr); }
    std::vector<std::string> Entries() {
        std::lock_guard lock(fLock);
        return fEntries;
    }

private:
    std::mutex fLock;
    std::vector<std::string> fEntries;
};

class PlaylistTest : public PlaylistFixture {
protected:
    PlaylistTest() {
        auto filter = MakeRef<TTestFilterClass>();
        fInstance->GetFactory()->RegisterClass(IPlaylistImporter::IID, filter, 0);
        fInstance->GetFactory()->RegisterClass(IPlaylistExporter::IID, filter, 0);
    }
    TRef<TPlaylist> Load(const std::string& iXML) {
        auto list = NewList();
        list->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return list;
    }
    static std::string Body(const std::string& iText) {
        return iText.substr(std::string(kPlaylistDeclaration).size());
    }
    std::vector<std::string> Titles(IPlaylist& iList) {
        std::vector<std::string> result;
        for (int i = 0; i < iList.GetCount(); ++i)
            result.push_back(iList.GetItem(i)->GetTitle());
        return result;
    }
};

} // namespace

TEST_F(PlaylistTest, DocumentRoundTripIsExact) {
    auto a = File("a", 60), b = File("b", 30);
    fList->SetTitle("Morning");
    fList->SetBaseTime(Day(6, 30));
    fList->SetTag(7);
    fList->Add(a);
    fList->Add(b);
    fList->Add(Make<TTestBreakItem>("stop"));
    auto first = fList->GetMetadata(0);
    first->SetOriginalHash("ABC");
    first->SetState(pisHistory);
    auto second = fList->GetMetadata(1);
    second->SetOriginalHash("DEF");
    second->SetFlags({pifCustomized});

    const std::string written = fList->GetXMLUTF8(ofNone, true);
    const std::string body = Body(written);
    EXPECT_EQ(body.rfind("<Playlist Title=\"Morning\" BaseTime=\"2026-12-12 06:30:00\" Tag=\"7\">", 0), 0u)
        << body;
    EXPECT_NE(body.find("<PlaylistItem Class=\"File\" ID=\"" + first->GetUniqueID() +
                        "\" OriginalHash=\"ABC\" State=\"History\">"),
              std::string::npos)
        << body;
    // A customized item keeps no original hash.
    EXPECT_NE(body.find("ID=\"" + second->GetUniqueID() + "\" Customized=\"true\">"), std::string::npos)
        << body;
    EXPECT_EQ(body.find("\"DEF\""), std::string::npos) << body; // an ID may hold the letters
    EXPECT_EQ(body.find("<Metadata"), std::string::npos);

    auto loaded = Load(written);
    EXPECT_EQ(loaded->GetXMLUTF8(ofNone, true), written);
    EXPECT_EQ(loaded->GetTitle(), "Morning");
    EXPECT_EQ(loaded->GetTag(), 7);
    EXPECT_EQ(loaded->GetMetadata(0)->GetState(), pisHistory);

    // Without metadata the items carry only their own content.
    const std::string plain = fList->GetXMLUTF8(ofIndent, false);
    EXPECT_EQ(plain.find("ID="), std::string::npos);
    EXPECT_EQ(Load(plain)->GetXMLUTF8(ofIndent, false), plain);
}

TEST_F(PlaylistTest, PlaylistAttributesOnlyWhenSet) {
    struct TCase {
        TDateTime BaseTime;
        int Tag;
        std::string Element;
    } const cases[] = {
        {0, 0, "<Playlist/>"},
        {0, -5, "<Playlist/>"},
        {-2, 3, "<Playlist Tag=\"3\"/>"},
        {Day(0), 0, "<Playlist BaseTime=\"2026-12-12\"/>"}, // midnight: the date alone
        {Day(0, 0, 1), 0, "<Playlist BaseTime=\"2026-12-12 00:00:01\"/>"},
    };
    for (const TCase& c : cases) {
        auto list = NewList();
        list->SetBaseTime(c.BaseTime);
        list->SetTag(c.Tag);
        const std::string written = list->GetXMLUTF8(ofNone, true);
        EXPECT_EQ(Body(written), c.Element);
        EXPECT_EQ(Load(written)->GetXMLUTF8(ofNone, true), written);
    }
}

TEST_F(PlaylistTest, BaseTimeReadsStoredAndLocaleFormsAndSurvivesGarbage) {
    TSystemLogCapture log;
    EXPECT_DOUBLE_EQ(Load("<Playlist BaseTime=\"2026-12-12 06:30:00\"/>")->GetBaseTime(), Day(6, 30));
    EXPECT_DOUBLE_EQ(Load("<Playlist BaseTime=\"2026-12-12\"/>")->GetBaseTime(), Day(0));
    const std::string localeForm = FormatDateTime("ddddd tt", Day(6, 30), LocaleFormatSettings());
    EXPECT_DOUBLE_EQ(Load("<Playlist BaseTime=\"" + localeForm + "\"/>")->GetBaseTime(), Day(6, 30))
        << localeForm;
    EXPECT_TRUE(log.Entries().empty());

    // Unreadable: a warning, no base time, and the rest of the document still loads.
    auto list = Load("<Playlist Title=\"T\" BaseTime=\"half past six\" Tag=\"x9\">"
                     "<PlaylistItem Class=\"File\"><Title>kept</Title></PlaylistItem></Playlist>");
    EXPECT_EQ(list->GetBaseTime(), 0);
    EXPECT_EQ(list->GetTag(), 0);
    EXPECT_EQ(list->GetTitle(), "T");
    EXPECT_EQ(Titles(*list), std::vector<std::string>{"kept"});
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("half past six"), std::string::npos);
}

TEST_F(PlaylistTest, ItemElementsOfEveryVintageAndTheirMetadata) {
    auto list = Load("<Playlist>"
                     "<MP3File><Title>old</Title></MP3File>"
                     "<PlaylistItem Class=\"File\" State=\"Playing\" ID=\"{X}\"/>"
                     "<PlaylistItem Class=\"File\" State=\"History\" ID=\"{X}\" Customized=\"true\"/>"
                     "<PlaylistItem Class=\"File\" State=\"Sleeping\" Customized=\"TRUE\"/>"
                     "</Playlist>");
    ASSERT_EQ(list->GetCount(), 4);
    EXPECT_NE(dynamic_cast<TTestFileItem*>(list->GetItem(0).Get()), nullptr);
    EXPECT_EQ(list->GetItem(0)->GetTitle(), "old");
    const TPlaylistItemState states[] = {pisNormal, pisNormal, pisHistory, pisNormal};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->GetMetadata(i)->GetState(), states[i]) << i;
    EXPECT_EQ(list->GetMetadata(1)->GetUniqueID(), "{X}");
    // The second "{X}" is taken: a fresh GUID.
    const std::string renewed = list->GetMetadata(2)->GetUniqueID();
    EXPECT_NE(renewed, "{X}");
    EXPECT_TRUE(ParseGUID(renewed).has_value()) << renewed;
    EXPECT_TRUE(list->GetMetadata(2)->GetFlags().Contains(pifCustomized));
    EXPECT_FALSE(list->GetMetadata(3)->GetFlags().Contains(pifCustomized));
    EXPECT_EQ(list->GetHistoryCount(), 0);
    EXPECT_EQ(list->GetTotalHistoryCount(), 1);

    // IDs stay unique when items come in from another list or their ID is changed by hand.
    fList->Add(File("x", 1));
    fList->GetMetadata(0)->SetUniqueID("{Y}");
    fList->InsertList(0, list, true);
    fList->GetMetadata(0)->SetUniqueID("{Y}");
    fList->Add(File("y", 1));
    std::set<std::string> ids;
    for (int i = 0; i < fList->GetCount(); ++i)
        ids.insert(fList->GetMetadata(i)->GetUniqueID());
    EXPECT_EQ(static_cast<int>(ids.size()) + 1, fList->GetCount()); // only the hand-made duplicate
    fList->InsertList(0, list, true);
    ids.clear();
    for (int i = 0; i < fList->GetCount(); ++i)
        ids.insert(fList->GetMetadata(i)->GetUniqueID());
    EXPECT_EQ(static_cast<int>(ids.size()) + 1, fList->GetCount());
}

TEST_F(PlaylistTest, AnIDInLowerCaseIsNotTheSameAsItsUpperCaseForm) {
    const std::string upper = "{0A1B2C3D-4E5F-0000-ABCD-00000000000F}";
    const std::string lower = "{0a1b2c3d-4e5f-0000-abcd-00000000000f}";
    std::string document = "<Playlist>";
    for (const std::string& id : {upper, lower, upper, lower})
        document += "<PlaylistItem Class=\"File\" ID=\"" + id + "\"/>";
    auto list = Load(document + "</Playlist>");
    ASSERT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetMetadata(0)->GetUniqueID(), upper);
    EXPECT_EQ(list->GetMetadata(1)->GetUniqueID(), lower);
    EXPECT_NE(list->GetMetadata(2)->GetUniqueID(), upper);
    EXPECT_NE(list->GetMetadata(3)->GetUniqueID(), lower);
}

TEST_F(PlaylistTest, BadDocumentsFailAndKeepWhatWasLoaded) {
    fList->SetTitle("before");
    fList->Add(File("kept", 60));
    const std::string before = fList->GetXMLUTF8(ofNone, true);
    const std::string unknownClass = "<Playlist Title=\"new\"><PlaylistItem Class=\"File\"/>"
                                     "<PlaylistItem Class=\"Nope\"/></Playlist>";
    EXPECT_EQ(ErrorText([&] { fList->LoadFromXML(LoadXMLFromString(unknownClass)->GetDocumentElement()); }),
              "Unknown class: Nope");
    EXPECT_EQ(fList->GetXMLUTF8(ofNone, true), before);

    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<Playlist>";
    for (int i = 0; i < 100; ++i)
        deep += "</Playlist>";
    // Not item elements of a known class: refused at once, the list as it was.
    EXPECT_EQ(ErrorText([&] { fList->LoadFromXML(LoadXMLFromString(deep)->GetDocumentElement()); }),
              "Unknown class: Playlist");
    EXPECT_EQ(fList->GetXMLUTF8(ofNone, true), before);

    // A foreign element with other attributes and children loads what it knows.
    auto foreign = Load("<Playlist Owner=\"x\"><!-- note --><PlaylistItem Class=\"File\" Colour=\"red\">"
                        "<Unknown><Deep/></Unknown><Title>t</Title></PlaylistItem></Playlist>");
    EXPECT_EQ(Titles(*foreign), std::vector<std::string>{"t"});
    EXPECT_EQ(Body(foreign->GetXMLUTF8(ofNone, false)),
              "<Playlist><PlaylistItem Class=\"File\"><Title>t</Title></PlaylistItem></Playlist>");
}

TEST_F(PlaylistTest, FilesGoThroughTheFilterForTheirExtension) {
    TTempFolder folder;
    fList->SetTitle("show");
    fList->SetTag(4);
    fList->Add(File("a", 60));
    fList->Add(File("b", 60));
    fList->SaveToFile(folder.File("show.TST"));

    auto loaded = NewList();
    loaded->Add(File("old", 1));
    loaded->LoadFromFile(folder.File("show.TST"));
    EXPECT_EQ(Titles(*loaded), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(loaded->GetTitle(), "show");
    EXPECT_EQ(loaded->GetTag(), 0); // the tag belongs to the owner, not to the file
    EXPECT_EQ(Titles(*fInstance->GetFactory()->CreatePlaylistFromFile(folder.File("show.TST"))),
              (std::vector<std::string>{"a", "b"}));

    EXPECT_EQ(ErrorText([&] { loaded->LoadFromFile(folder.File("show.xyz")); }),
              "Error loading playlist: Unknown file extension: .xyz");
    folder.WriteFile("broken.tst", "<Playlist><PlaylistItem");
    EXPECT_EQ(ErrorText([&] {
                  loaded->LoadFromFile(folder.File("broken.tst"));
              }).rfind("Error loading playlist: XML Error", 0),
              0u);
    EXPECT_EQ(Titles(*loaded), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ErrorText([&] { fList->SaveToFile(folder.File("show.xyz")); }),
              "Error saving playlist: Unknown file extension.");

    // A playlist file inserted into a list brings all its items.
    auto target = NewList();
    target->Add(File("top", 1));
    target->Add(File("bottom", 1));
    EXPECT_EQ(target->InsertFile(1, folder.File("show.TST")), 2);
    EXPECT_EQ(Titles(*target), (std::vector<std::string>{"top", "a", "b", "bottom"}));
}

TEST_F(PlaylistTest, InsertingADirectoryEndsAtLinkLoops) {
    TTempFolder folder;
    folder.WriteFile("music/1.tst",
                     "<Playlist><PlaylistItem Class=\"File\"><Title>one</Title></PlaylistItem></Playlist>");
    folder.WriteFile("music/sub/2.tst",
                     "<Playlist><PlaylistItem Class=\"File\"><Title>two</Title></PlaylistItem></Playlist>");
    std::filesystem::create_directory_symlink(folder.File("music"), folder.File("music/sub/back"));
    std::filesystem::create_directory_symlink(folder.File("music/sub"), folder.File("music/again"));

    EXPECT_EQ(fList->InsertDirectory(0, folder.File("music")), 2);
    EXPECT_EQ(Titles(*fList), (std::vector<std::string>{"one", "two"}));

    // A plain file goes to the file import, which keeps at least its name.
    folder.WriteFile("song.mp3", "");
    auto files = TStringsAdapter::CreateEmpty();
    files->Add(folder.File("music"));
    files->Add(folder.File("song.mp3"));
    EXPECT_EQ(fList->InsertFiles(2, files), 3);
    EXPECT_EQ(Titles(*fList), (std::vector<std::string>{"one", "two", "one", "two", "song"}));
}

TEST_F(PlaylistTest, SkipToTimeDropsWhatHasPlayed) {
    fList->SetBaseTime(TimeValueToDateTime(10 * 3600));
    for (const char* title : {"a", "b", "c"})
        fList->Add(File(title, 600));
    // Before the first start: only recalculated.
    fList->SkipToTime(Day(9, 59));
    EXPECT_EQ(Titles(*fList), (std::vector<std::string>{"a", "b", "c"}));

    fList->SkipToTime(Day(10, 12));
    EXPECT_EQ(Titles(*fList), (std::vector<std::string>{"b", "c"}));
    EXPECT_NEAR(fList->GetItem(0)->GetCuePosition(ptCueIn), 120, 1e-6);

    // Items without a start time are passed over: one left out of backtiming,
    // and those after a stream of unknown length.
    auto list = NewList();
    list->SetBaseTime(TimeValueToDateTime(10 * 3600));
    list->Add(File("a", 600));
    list->Add(File("command", 0, timExcluded));
    list->Add(File("b", 600));
    list->Add(Make<TTestStreamItem>("live"));
    list->Add(File("c", 600));
    list->Add(File("command", 0, timExcluded));
    ASSERT_EQ(list->GetStartTime(1, sttCalculated), kUnknownStartTime);
    list->SkipToTime(Day(10, 5));
    EXPECT_EQ(Titles(*list), (std::vector<std::string>{"a", "command", "b", "live", "c", "command"}));
    EXPECT_NEAR(list->GetItem(0)->GetCuePosition(ptCueIn), 300, 1e-6);
    list->SkipToTime(Day(10, 12));
    EXPECT_EQ(Titles(*list), (std::vector<std::string>{"b", "live", "c", "command"}));
    list->SkipToTime(Day(10, 30));
    EXPECT_EQ(Titles(*list), (std::vector<std::string>{"live", "c", "command"}));
    // Relative start times say nothing about the clock either.
    auto relative = NewList();
    relative->Add(File("a", 600));
    relative->Add(File("b", 600));
    EXPECT_FALSE(ErrorText([&] { relative->SkipToTime(Day(10)); }).empty());
    EXPECT_EQ(relative->GetCount(), 2);
}

TEST_F(PlaylistTest, ListOperations) {
    auto a = File("a", 60), b = File("b", 60);
    fList->Add(a);
    fList->Add(b);
    fList->Add(Make<TTestDummyItem>("broken"));
    EXPECT_EQ(fList->GetNext(a), b);
    EXPECT_EQ(fList->GetNext(fList->GetItem(2)), nullptr);
    EXPECT_EQ(fList->GetNext(File("absent", 1)), nullptr);
    EXPECT_EQ(fList->GetMetadataOfItem(b), fList->GetMetadata(1));
    EXPECT_EQ(fList->GetMetadataOfItem(File("absent", 1)), nullptr);

    // Moving keeps each item with its own metadata.
    const std::string idOfA = fList->GetMetadata(0)->GetUniqueID();
    fList->Move(0, 2);
    EXPECT_EQ(fList->GetItem(2), a);
    EXPECT_EQ(fList->GetMetadata(2)->GetUniqueID(), idOfA);
    EXPECT_EQ(fList->GetNext(fList->GetItem(1)), a);
    fList->Move(2, 0);
    EXPECT_EQ(fList->GetItem(0), a);
    EXPECT_EQ(fList->GetMetadata(0)->GetUniqueID(), idOfA);

    EXPECT_FALSE(fList->ErrorCheck());
    EXPECT_FALSE(fList->GetMetadata(0)->GetStatusFlags().Contains(pisfError));
    EXPECT_TRUE(fList->GetMetadata(2)->GetStatusFlags().Contains(pisfError));
    fList->GetItem(2)->SetTitle("fixed");
    EXPECT_TRUE(fList->ErrorCheck());
    EXPECT_FALSE(fList->GetMetadata(2)->GetStatusFlags().Contains(pisfError));

    // Assign takes title, base time and tag; a copy takes the title and the base time only.
    fList->SetTitle("T");
    fList->SetBaseTime(Day(8));
    fList->SetTag(3);
    auto assigned = NewList();
    assigned->Assign(fList);
    EXPECT_EQ(assigned->GetTag(), 3);
    EXPECT_EQ(assigned->GetItem(0), a); // the same item objects
    auto clone = Supports<IPlaylist>(fList->Clone(true));
    EXPECT_EQ(clone->GetTitle(), "T");
    EXPECT_DOUBLE_EQ(clone->GetBaseTime(), Day(8));
    EXPECT_EQ(clone->GetTag(), 0);
    EXPECT_NE(clone->GetItem(0), a);

    // Cueable-only lists refuse the rest and stay as they were.
    auto cueable = NewList<TOnlyCueablePlaylist>();
    cueable->Add(a);
    EXPECT_EQ(ErrorText([&] { cueable->Add(Make<TTestStreamItem>("live")); }),
              "The item 'Stream (live)' has an invalid type and cannot be added to this playlist.");
    EXPECT_EQ(cueable->GetCount(), 1);
    EXPECT_EQ(ErrorText([&] { fList->Add(fList); }), kNotAPlaylistItem);
}

TEST_F(PlaylistTest, TheFactoryMakesPlaylistsThroughTheRegisteredModel) {
    IFactory& factory = *fInstance->GetFactory();
    TRef<IPlaylist> playlist = factory.CreatePlaylist();
    TRef<IPlaylist> temporary = factory.CreateTemporaryPlaylist();
    EXPECT_NE(dynamic_cast<TPlaylist*>(playlist.Get()), nullptr);
    EXPECT_NE(dynamic_cast<TTemporaryPlaylist*>(temporary.Get()), nullptr);
    EXPECT_EQ(playlist->GetClipboardFormatName(), "Korvandi Playlist");
    EXPECT_EQ(playlist->GetXMLNodeName(), "Playlist");
}
