#include <gtest/gtest.h>

#include "core/base/stream.h"
#include "core/base/time_value.h"
#include "core/base/value_conversions.h"
#include "playlist/items/cue_data.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/temp_folder.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

class CueDataTest : public testing::Test {
protected:
    void SetUp() override { RegisterCueDataItemClasses(*fInstance->GetFactory()); }
    void TearDown() override {
        fList.Reset();
        RunUntilIdle();
    }
    // The list's entries as "position|title|artist/artist".
    static std::vector<std::string> Entries(ICueData& iList) {
        std::vector<std::string> result;
        for (int i = 0; i < iList.GetCount(); ++i) {
            auto track = Supports<ITrackCueDataItem>(iList.GetItem(i));
            result.push_back(FloatToStrDot3(track->GetPosition()) + "|" + track->GetTitle() + "|" +
                             track->GetArtistsString());
        }
        return result;
    }
    void LoadSheet(const std::string& iText) {
        fList->LoadFromCueSheet(fFolder.WriteFile("sheet.cue", iText));
    }
    void LoadXML(const std::string& iXML) {
        fList->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
    }

    TTempFolder fFolder;
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TCueData> fList = CreateObject<TCueData>(fInstance);
};

} // namespace

TEST_F(CueDataTest, ReadsTheAudioTracksOfACueSheet) {
    const std::string head =
        "REM GENRE Pop\r\nPERFORMER \"Sheet\"\r\nTITLE \"Album\"\r\nFILE \"a.wav\" WAVE\r\n";
    struct TCase {
        const char* Name;
        std::string Sheet;
        std::vector<std::string> Entries;
    } cases[] = {
        {"index 01 counts, in frames of 1/75 s",
         "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 03:12:45\n",
         {"192.600||"}},
        {"performers in order",
         "  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    PERFORMER \"A\"\n\tPERFORMER \"B\"\n",
         {"0.000|Intro|A/B"}},
        {"quotes inside a title",
         "  TRACK 1 AUDIO\n    TITLE \"Say \"hi\" now\" \n",
         {"0.000|Say \"hi\" now|"}},
        {"a data track's lines change no audio track",
         "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:01:00\n  TRACK 02 MODE1/2352\n"
         "    TITLE \"Data\"\n    PERFORMER \"X\"\n    INDEX 01 09:00:00\n  TRACK 03 AUDIO\n    TITLE "
         "\"Three\"\n",
         {"1.000|One|", "0.000|Three|"}},
        {"no track", "  TITLE \"Lost\"\n    INDEX 01 01:00:00\n", {}},
        {"unindented and unknown lines",
         "TRACK 01 AUDIO\n  TRACK 02 AUDIO\nTITLE \"No\"\n  FLAGS DCP\n  garbage\n",
         {"0.000||"}},
        {"NUL characters dropped",
         std::string("  TRACK 01 AUDIO\n    PERFORMER \"\0x\"\n    TITLE \"a\0b\"\n", 52),
         {"0.000|ab|x"}},
        {"Windows-1252 text", "  TRACK 01 AUDIO\r\n    TITLE \"Caf\xE9\"\r\n", {"0.000|Caf\xC3\xA9|"}},
    };
    for (const TCase& c : cases) {
        LoadSheet(head + c.Sheet);
        EXPECT_EQ(Entries(*fList), c.Entries) << c.Name;
    }
    LoadSheet("\xEF\xBB\xBF" + head + "  TRACK 01 AUDIO\n    TITLE \"Zo\xC3\xAB\"\n"); // UTF-8 with signature
    EXPECT_EQ(Entries(*fList), std::vector<std::string>{"0.000|Zo\xC3\xAB|"});

    LoadSheet("  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    PERFORMER \"A\"\n    PERFORMER \"\"\n    PERFORMER "
              "\"B\"\n");
    auto track = Supports<ITrackCueDataItem>(fList->GetItem(0));
    EXPECT_EQ(track->GetArtists()->GetCount(), 3);
    EXPECT_EQ(track->GetArtistsString(), "A/B");
    EXPECT_EQ(track->GetParameters(), "A/B - Intro");
    track->GetArtists()->Clear();
    EXPECT_EQ(track->GetParameters(), "Intro");
    track->SetTitle("");
    track->GetArtists()->Add("Solo");
    EXPECT_EQ(track->GetParameters(), "Solo");
}

TEST_F(CueDataTest, ASheetThatFailsKeepsWhatCameBefore) {
    LoadSheet("  TRACK 01 AUDIO\n    TITLE \"Kept\"\n");
    EXPECT_THROW(fList->LoadFromCueSheet(fFolder.File("missing.cue")), EFOpenError);
    EXPECT_THROW(fList->LoadFromCueSheet(fFolder.Path()), EFOpenError); // a folder, refused when opened
    EXPECT_EQ(Entries(*fList), std::vector<std::string>{"0.000|Kept|"});

    TTestObserver observer(*fInstance->GetMessageDispatcher());
    fList->AddObserver(observer.Handle());
    try {
        LoadSheet("  TRACK 01 AUDIO\n    TITLE \"A\"\n  TRACK 02 AUDIO\n    INDEX 01 99999999999:00:00\n"
                  "  TRACK 03 AUDIO\n");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'99999999999' is not a valid integer value");
    }
    EXPECT_EQ(Entries(*fList), std::vector<std::string>{"0.000|A|"});
    EXPECT_EQ(observer.Got(), std::vector<std::string>{"LIST_CHANGE 1"}); // the bracket closed once

    LoadSheet("  TRACK 01 AUDIO\n    INDEX 01 2147483647:59:74\n"); // large, but integers
    EXPECT_EQ(fList->GetItem(0)->GetPosition(), 2147483647.0 * 60 + 59 + 74.0 / 75);
}

TEST_F(CueDataTest, XMLOfTracksAndMarkers) {
    LoadSheet("  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    PERFORMER \"A\"\n    PERFORMER \"\"\n    PERFORMER "
              "\" \"\n"
              "    INDEX 01 03:12:45\n  TRACK 02 AUDIO\n");
    const std::string saved = fList->GetXMLUTF8(ofNone, false);
    EXPECT_EQ(saved,
              std::string(kDeclaration) +
                  "<CueData><CueDataItem Position=\"192.600\" Class=\"Track\"><Artist>A</Artist><Artist/>"
                  "<Artist><![CDATA[ ]]></Artist><Title>Intro</Title></CueDataItem>"
                  "<CueDataItem Position=\"0.000\" Class=\"Track\"/></CueData>");
    auto back = CreateObject<TCueData>(fInstance);
    back->LoadFromXML(LoadXMLFromString(saved)->GetDocumentElement());
    EXPECT_EQ(back->GetXMLUTF8(ofNone, false), saved);
    EXPECT_EQ(Supports<ITrackCueDataItem>(back->GetItem(0))->GetArtists()->GetCount(), 3);

    auto marker = TMarkerCueDataItem::Create(fInstance, 12.5, ptFadeOut);
    EXPECT_EQ(marker->GetXMLUTF8(ofNone),
              std::string(kDeclaration) +
                  "<CueDataItem Position=\"12.500\" Class=\"Marker\" Type=\"FadeOut\"/>");
    EXPECT_EQ(marker->GetParameters(), "Fade Out");
    auto read = TMarkerCueDataItem::Create(fInstance, 0, ptRamp2);
    read->LoadFromXML(
        LoadXMLFromString("<CueDataItem Position=\"1\" Type=\"fadeout\"/>")->GetDocumentElement());
    EXPECT_EQ(read->GetPositionType(), ptRamp2); // no exact name: the type stays
    read->LoadFromXML(LoadXMLFromString("<CueDataItem Type=\"Anchor\"/>")->GetDocumentElement());
    EXPECT_EQ(read->GetPositionType(), ptAnchor);

    // Markers are the item's own cue positions; unknown elements are ignored.
    LoadXML(
        "<CueData><CueDataItem Position=\"5\" Class=\"Track\"><Title>T</Title><Other>x</Other></CueDataItem>"
        "<CueDataItem Position=\"7\" Class=\"Marker\" Type=\"CueOut\"/><Note Class=\"Track\"/></CueData>");
    EXPECT_EQ(Entries(*fList), std::vector<std::string>{"5.000|T|"});
    EXPECT_THROW(LoadXML("<CueData><CueDataItem Class=\"TEOFWarningCueDataItem\"/></CueData>"), Exception);
}

TEST_F(CueDataTest, ClassesDescribeThemselvesAndCopy) {
    auto track =
        Supports<ITrackCueDataItem>(TBaseCueDataItem::CreateAt(TTrackCueDataItem::ClassInfo, fInstance, 3));
    auto eof = TBaseCueDataItem::CreateAt(TEOFWarningCueDataItem::ClassInfo, fInstance, 9);
    auto marker = TMarkerCueDataItem::Create(fInstance, 0, ptCueIn);
    EXPECT_EQ(track->GetPosition(), 3);
    EXPECT_EQ(eof->GetPosition(), 9);
    EXPECT_EQ(track->GetDescription(), "Track Marker");
    EXPECT_EQ(marker->GetDescription(), "Cue Marker");
    EXPECT_EQ(eof->GetDescription(), "TEOFWarningCueDataItem");
    EXPECT_EQ(eof->GetParameters(), "");
    EXPECT_TRUE(Supports<IEOFWarningCueDataItem>(eof));
    EXPECT_FALSE(Supports<IMarkerCueDataitem>(eof));
    EXPECT_TRUE(Supports<IMarkerCueDataitem>(marker));
    EXPECT_EQ(TMarkerCueDataItem::ClassInfo.GetClassTypeDescription(), "Cue data item");
    EXPECT_EQ(TTrackCueDataItem::ClassInfo.GetClassID(), "Track");

    track->SetTitle("T");
    track->GetArtists()->Add("A");
    auto copy = Supports<ITrackCueDataItem>(track->Clone());
    EXPECT_EQ(copy->GetParameters(), "A - T");
    EXPECT_EQ(copy->GetPosition(), 3);
    EXPECT_NE(copy->GetArtists(), track->GetArtists());
    marker->SetPositionType(ptHookIn);
    EXPECT_EQ(Supports<IBaseMarkerCueDataItem>(marker->Clone())->GetPositionType(), ptHookIn);
}

TEST_F(CueDataTest, DeeplyNestedForeignElementsAreSkipped) {
    std::string deep;
    for (int i = 0; i < 900; ++i)
        deep += "<x>";
    deep += "text";
    for (int i = 0; i < 900; ++i)
        deep += "</x>";
    LoadXML("<CueData>" + deep + "<CueDataItem Position=\"1\" Class=\"Track\"><Title>" + deep +
            "</Title></CueDataItem></CueData>");
    EXPECT_EQ(Entries(*fList), std::vector<std::string>{"1.000|text|"});
}
