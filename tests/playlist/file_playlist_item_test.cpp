#include <gtest/gtest.h>

#include "support/stub_audio.h"

#include "core/base/interfaced_object.h"
#include "core/contracts/audio_contracts.h"
#include "file_item_fixture.h"
#include "support/error_text.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TEST(FileLocationType, FollowsTheStartOfTheName) {
    EXPECT_EQ(GetFileLocationType("HTTP://host/a.mp3"), fltNetwork);
    EXPECT_EQ(GetFileLocationType("https://host/a.mp3"), fltNetwork);
    EXPECT_EQ(GetFileLocationType("ftp:host/a.mp3"), fltNetwork);
    EXPECT_EQ(GetFileLocationType("DBServer://u:p@h:1/42"), fltDBServer);
    EXPECT_EQ(GetFileLocationType("C:/Music/a.mp3"), fltLocal);
    EXPECT_EQ(GetFileLocationType("/music/http:a.mp3"), fltLocal);
}

TEST(DBServerFileURL, MapsToTheFileRouteAndHidesCredentialsInItsError) {
    EXPECT_EQ(DBServerFileURL("dbserver://user:pw@host:8080/main/42"),
              "http://user:pw@host:8080/database/main/file/42");
    EXPECT_EQ(DBServerFileURL("dbserver://user:pw@host:8080/42"),
              "http://user:pw@host:8080/database/file/42");
    EXPECT_EQ(ErrorText([] { DBServerFileURL("dbserver://h/42"); }), "Invalid DBServer URL: dbserver://h/42");
    const std::string error = ErrorText([] { DBServerFileURL("dbserver://user:secret@host/42"); });
    EXPECT_EQ(error, "Invalid DBServer URL: dbserver://host/42");
}

TEST(TildeSeconds, OnlyANumberRightBeforeTheExtension) {
    EXPECT_EQ(GetTildeSeconds("/jingles/Jingle~3.5.mp3"), 3.5);
    EXPECT_EQ(GetTildeSeconds("Jingle~12.mp3"), 12.0);
    EXPECT_EQ(GetTildeSeconds("Mix~x.mp3"), std::nullopt);
    EXPECT_EQ(GetTildeSeconds("Mix~3.mp3.bak"), std::nullopt);
    EXPECT_EQ(GetTildeSeconds("/a~1.d/Mix.mp3"), std::nullopt);
}

using FilePlaylistItemTest = FileItemTest;

TEST_F(FilePlaylistItemTest, UpdateTildeSetsWhatTheOptionsAsk) {
    struct {
        TFileImportOptions Options;
        TCuePositionTypes Expected;
    } cases[] = {
        {{fioTildeAsFadeOut}, {ptFadeOut}},
        {{}, {}},
        {{fioTildeAsStartNext, fioTildeAsOutro, fioTildeAsFadeOut}, {ptStartNext, ptOutro, ptFadeOut}},
    };
    for (const auto& c : cases) {
        SetOptions(c.Options);
        TRef<TFilePlaylistItem> item = MakeItem("Jingle~3.5.mp3");
        item->SetDuration(20);
        EXPECT_EQ(item->UpdateTilde(), c.Expected);
        for (TCuePositionType type : {ptStartNext, ptOutro, ptFadeOut})
            EXPECT_EQ(item->GetCuePosition(type), c.Expected.Contains(type) ? 16.5 : 0.0);
    }
    SetOptions({fioTildeAsFadeOut});
    EXPECT_TRUE(MakeItem("Mix~3.mp3.bak")->UpdateTilde().Empty());
}

TEST_F(FilePlaylistItemTest, XMLCarriesTheFileNameUnlessFiltered) {
    TRef<TFilePlaylistItem> item = MakeItem("/music/a.mp3");
    EXPECT_NE(item->GetFilteredXML({}).find("<Filename>/music/a.mp3</Filename>"), std::string::npos);
    EXPECT_EQ(item->GetFilteredXML(kFileItemDataFilter).find("Filename"), std::string::npos);

    TRef<IXMLDocument> document =
        LoadXMLFromString("<PlaylistItem Class=\"File\"><Title>T</Title><Filename>a.mp3</Filename>"
                          "<Filename>http://host/b.mp3</Filename></PlaylistItem>");
    item->LoadFromXML(document->GetDocumentElement());
    EXPECT_EQ(item->GetFilename(), "http://host/b.mp3");
    EXPECT_EQ(item->GetLocationType(), fltNetwork);

    TRef<TFilePlaylistItem> copy = MakeItem("c.mp3");
    copy->Assign(item);
    EXPECT_EQ(copy->GetFilename(), "http://host/b.mp3");
    EXPECT_EQ(copy->GetLocationType(), fltNetwork);
    EXPECT_EQ(copy->GetTitle(), "T");
}

TEST_F(FilePlaylistItemTest, SummaryAndCapabilities) {
    EXPECT_EQ(MakeItem("dbserver://admin:secret@h:1/main/42")->GetSummary(), "dbserver://h:1/main/42");
    EXPECT_EQ(MakeItem("/music/a.mp3")->GetSummary(), "/music/a.mp3");
    EXPECT_TRUE(MakeItem("/a.mp3")->GetCapabilities().Contains(picAutoCue));
    EXPECT_TRUE(MakeItem("/a.mp3")->IsCueable());
}

TEST_F(FilePlaylistItemTest, KMDBesideTheFileRoundTripsWithoutFileName) {
    const std::string audio = Path("song.mp3");
    TRef<TFilePlaylistItem> item = MakeItem(audio);
    item->SetTitle("Saved");
    item->SetItemType(pitJingle);
    item->SetDatabase("db");
    item->SaveKMD();
    const std::string text = ReadFileText(audio + ".kmd");
    EXPECT_NE(text.find("Saved"), std::string::npos);
    EXPECT_EQ(text.find("Filename"), std::string::npos);
    EXPECT_EQ(text.find("<Database>"), std::string::npos);

    TRef<TFilePlaylistItem> loaded = MakeItem(audio);
    EXPECT_TRUE(loaded->LoadKMD());
    EXPECT_EQ(loaded->GetTitle(), "Saved");
    EXPECT_EQ(loaded->GetItemType(), pitJingle);
    EXPECT_EQ(loaded->GetFilename(), audio);
}

TEST_F(FilePlaylistItemTest, CentralKMDFolderWinsAndTakesEverySave) {
    const std::string audio = Path("song.mp3");
    std::filesystem::create_directory(Path("central"));
    WriteFileText(audio + ".kmd", "<PlaylistItem Class=\"File\"><Title>Beside</Title></PlaylistItem>");
    fInstance->kmdFolder = Path("central");
    TRef<TFilePlaylistItem> item = MakeItem(audio);
    EXPECT_TRUE(item->LoadKMD());
    EXPECT_EQ(item->GetTitle(), "Beside");

    WriteFileText(
        Path("central/song.mp3.kmd"),
        "<PlaylistItem Class=\"File\"><Title>Central</Title><Filename>/other.mp3</Filename></PlaylistItem>");
    EXPECT_TRUE(item->LoadKMD());
    EXPECT_EQ(item->GetTitle(), "Central");
    EXPECT_EQ(item->GetFilename(), audio);

    item->SetTitle("Again");
    std::filesystem::remove(Path("central/song.mp3.kmd"));
    item->SaveKMD();
    EXPECT_NE(ReadFileText(Path("central/song.mp3.kmd")).find("Again"), std::string::npos);
    EXPECT_EQ(ReadFileText(audio + ".kmd").find("Again"), std::string::npos);
}

TEST_F(FilePlaylistItemTest, KMDOnlyForLocalFilesAndBrokenOnesRaise) {
    TRef<TFilePlaylistItem> remote = MakeItem("http://host/song.mp3");
    EXPECT_FALSE(remote->LoadKMD());
    remote->SaveKMD();
    EXPECT_FALSE(MakeItem(Path("missing.mp3"))->LoadKMD());

    const std::string audio = Path("broken.mp3");
    WriteFileText(audio + ".kmd", "<PlaylistItem Class=\"File\"><Title>x</Tit");
    TRef<TFilePlaylistItem> item = MakeItem(audio);
    EXPECT_NE(ErrorText([&] { item->LoadKMD(); }).find("XML Error"), std::string::npos);
    EXPECT_EQ(item->GetFilename(), audio);
}

// A device that records which source it was asked to build.
class TFileItemRecordingDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
    TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>&, const std::string& iFilename) override {
        built = "file " + iFilename;
        return nullptr;
    }
    TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>&, const TRef<IKorvandiStream>&) override {
        built = "stream";
        return nullptr;
    }
    TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>&, const std::string& iURL) override {
        built = "network " + iURL;
        return nullptr;
    }
    std::string built;
};
const TClassInfo TFileItemRecordingDevice::ClassInfo = TClassInfo::Of<TFileItemRecordingDevice>("TRecordingDevice");

TEST_F(FilePlaylistItemTest, BuildSourceByLocation) {
    TRef<TFileItemRecordingDevice> device = CreateObject<TFileItemRecordingDevice>(fInstance);
    struct {
        const char* Name;
        const char* Built;
    } cases[] = {
        {"/music/a.mp3", "file /music/a.mp3"},
        {"http://host/a.mp3", "network http://host/a.mp3"},
        {"dbserver://u:p@h:9/main/7", "network http://u:p@h:9/database/main/file/7"},
    };
    for (const auto& c : cases) {
        MakeItem(c.Name)->BuildSource(device, nullptr);
        EXPECT_EQ(device->built, c.Built);
    }
    EXPECT_NE(
        ErrorText([&] { MakeItem("dbserver://h/7")->BuildSource(device, nullptr); }).find("Invalid DBServer"),
        std::string::npos);
    // Without a device mapping the check fails quietly.
    EXPECT_FALSE(MakeItem("/music/a.mp3")->ErrorCheck());
}

TEST_F(FilePlaylistItemTest, AutoSearchPositionNeedsAnEngine) {
    TRef<TFilePlaylistItem> item = MakeItem("/music/a.mp3");
    EXPECT_EQ(ErrorText([&] { item->AutoSearchPosition(ptCueIn); }), kAutoCueNotAvailable);
    fInstance->Factory().RegisterClass(IAutoCueEngine::IID, TRecordingAutoCue::ClassInfo.GetFactoryClass(),
                                       0);
    item->AutoSearchPosition(ptCueOut);
    EXPECT_EQ(TRecordingAutoCue::asked, TCuePositionTypes{ptCueOut});
    EXPECT_EQ(item->GetCuePosition(ptCueIn), 1.25);
}

} // namespace
