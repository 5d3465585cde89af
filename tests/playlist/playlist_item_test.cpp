/*
 * Checks playlist items on the levels they are built from: plain items, playable ones, and cueable
 * ones, with a file kind and a container kind on top. Small test classes stand for these levels,
 * and MakeKind picks one by class ID so that the same case can run against several of them. Most
 * tests set or load an item and compare its XML without the declaration; the others check raised
 * errors, effective times, change messages and creation through the factory. A final test uses a
 * real instance in place of the fake one.
 */
#include <gtest/gtest.h>

#include "core/base/value_conversions.h"
#include "core/contracts/audio_contracts.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/factory.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/items/envelope.h"
#include "support/error_text.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/null_instance.h"
#include "support/stub_file_item.h"
#include "support/temp_folder.h"
#include "support/test_action.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// XML() cuts off as many characters as this text has, so it must match the written declaration
// exactly.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Item kinds as the real ones are made: a class id and a display name.
class TItemTestBreakItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
// The second text is the class ID found in the XML, and the third is the display name, which a new
// item takes as its title.
const TClassInfo TItemTestBreakItem::ClassInfo =
    PlaylistItemClassInfo<TItemTestBreakItem>("TBreakItem", "Break", "Automation Break Point");

// The middle level: it can be played but has no cue positions, so cue calls on it must fail.
class TPlayableItem final : public TPlayablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlayablePlaylistItem::TPlayablePlaylistItem;
};
const TClassInfo TPlayableItem::ClassInfo =
    PlaylistItemClassInfo<TPlayableItem>("TPlayableItem", "InfiniteSilence", "Silence (infinite)");

// A cueable kind that answers IFilePlaylistItem and does nothing with files.
class TFileItem final : public korvandi::test::TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TFileItem::ClassInfo = PlaylistItemClassInfo<TFileItem>("TFileItem", "File", "File");

// A cueable kind whose cue data is not persisted, as containers are.
class TContainerItem final : public TCueablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TCueablePlaylistItem::TCueablePlaylistItem;
    // Takes the inherited set and removes one capability, so the kind stays playable and cueable
    // like a file.
    TPlaylistItemCapabilities GetCapabilities() override {
        return TCueablePlaylistItem::GetCapabilities().Exclude(picPersistentCueData);
    }
};
const TClassInfo TContainerItem::ClassInfo =
    PlaylistItemClassInfo<TContainerItem>("TContainerItem", "Container", "Container");

// An instance that answers the item settings.
class TSettingsInstance final : public test::TNullInstanceData {
public:
    // Dispatcher and factory come from a complete fake instance, since items need working ones;
    // the settings come from the fields below.
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TGlobalOptions GetOptions() override { return options; }
    TTimeValue GetDefaultFadeDuration() override { return defaultFade; }
    // Plain fields, so a test can change a setting under a living item and see the next call
    // follow it.
    TGlobalOptions options;
    TTimeValue defaultFade = 0;
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
};

class PlaylistItemTest : public testing::Test {
protected:
    // Without the test actions in the factory the Action elements of class Test could not be
    // turned into objects.
    PlaylistItemTest() { RegisterTestActions(*fInstance->GetFactory()); }
    // Runs pending work while the fixture's instance still exists.
    void TearDown() override { RunUntilIdle(); }
    template <class T> TRef<IPlaylistItem> Make() { return CreateObject<T>(fInstance); }
    // An ID that matches none of the three names gives a file item.
    TRef<IPlaylistItem> MakeKind(const std::string& iClassID) {
        if (iClassID == "Break") return Make<TItemTestBreakItem>();
        if (iClassID == "InfiniteSilence") return Make<TPlayableItem>();
        if (iClassID == "Container") return Make<TContainerItem>();
        return Make<TFileItem>();
    }
    // The filter names the data to leave out, so the empty default writes the item in full.
    static std::string XML(const TRef<IPlaylistItem>& iItem, TPlaylistItemDataFilter iFilter = {}) {
        std::string text = iItem->GetFilteredXML(iFilter);
        return text.substr(std::string(kDeclaration).size());
    }
    void Load(const TRef<IPlaylistItem>& iItem, const std::string& iXML) {
        iItem->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
    }

    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
};

} // namespace

TEST_F(PlaylistItemTest, ANewItemWritesItsClassAndTitleOnly) {
    for (const char* id : {"Break", "InfiniteSilence", "File", "Container"}) {
        SCOPED_TRACE(id);
        TRef<IPlaylistItem> item = MakeKind(id);
        EXPECT_EQ(item->GetArtists()->GetCount(), 0);
        EXPECT_EQ(item->GetItemType(), pitUnknown);
        EXPECT_EQ(item->GetDuration(), 0);
        EXPECT_EQ(item->GetVolumeEnvelope()->GetCount(), 0);
        // Title is the one element written, as the other fields still have their defaults. For a
        // break the title is "Automation Break Point", which differs from its class ID.
        EXPECT_EQ(XML(item), "<PlaylistItem Class=\"" + std::string(id) + "\"><Title>" + item->GetTitle() +
                                 "</Title></PlaylistItem>");
    }
    EXPECT_EQ(Make<TItemTestBreakItem>()->GetTitle(), "Automation Break Point");
    // The summary joins the title with the class description in brackets, and both are "File" for
    // a new file item.
    EXPECT_EQ(Make<TFileItem>()->GetSummary(), "File (File)");
    EXPECT_EQ(Make<TFileItem>()->GetObjectClassDescription(), "File");
}

TEST_F(PlaylistItemTest, EveryKindReadsBackWhatItWroteExactly) {
    // Three bodies that build on each other: base fits any item, playable adds what playing needs,
    // and cueable adds tempo, pitch and markers. A case gets the parts that its kind can hold.
    const std::string base =
        "<Artist>A</Artist><Artist></Artist><Artist>B</Artist><Title>T &amp; U</Title><Comment>c</Comment>"
        "<Type>Jingle</Type><Duration>215.380</Duration><EndType>fade</EndType><Database>music</Database>"
        "<DatabaseID>42</DatabaseID><ExternalID>x-1</ExternalID><Color>#0A0B0C</Color>"
        "<Attributes><Item><Name>k</Name><Value>v</Value></Item></Attributes><IconFilename>unknown.png</"
        "IconFilename>"
        "<IconData>AAEC</IconData><Timing>Soft</Timing><FixTime>13:05:09</FixTime>"
        "<Options><NoLogging/><ExpandVariables/></Options>"
        "<VolumeEnvelope><EnvelopePoint Position=\"1.000\" Value=\"0.5\"/></VolumeEnvelope>";
    // StartActions names one action by its Class attribute and the other by its element name. Both
    // forms must be read, though just the first is written.
    const std::string playable =
        "<FadeDuration>2.500</FadeDuration><Amplification>-3.5</Amplification>"
        "<StartActions><Action Class=\"Test\"><Title>t</Title><Text>a</Text></Action><Test/></StartActions>"
        "<StopActions><Action Class=\"Test\"/></StopActions>";
    const std::string cueable =
        "<Tempo>1.25</Tempo><Pitch>-2</Pitch><CueData><CueDataItem Class=\"Marker\" Type=\"CueIn\" "
        "Position=\"1.500\"/><CueDataItem Class=\"Marker\" Type=\"Outro\" Position=\"12.000\"/></CueData>";
    struct TCase {
        const char* id;
        std::string body;
    };
    const TCase cases[] = {
        {"Break", base}, {"InfiniteSilence", base + playable}, {"File", base + playable + cueable}};
    // The written text is compared with its own second pass, not with the body, because reading
    // brings older forms such as the Test element into the current one. The first pass may change
    // the form; from then on the text must stay the same.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TRef<IPlaylistItem> first = MakeKind(c.id);
        Load(first, "<PlaylistItem Class=\"" + std::string(c.id) + "\">" + c.body + "</PlaylistItem>");
        const std::string written = XML(first);
        TRef<IPlaylistItem> second = MakeKind(c.id);
        Load(second, written);
        EXPECT_EQ(XML(second), written);
        EXPECT_NE(written.find("<Attributes>"), std::string::npos) << written;
        // The actions are kept, the one named by its element written as "Action".
        EXPECT_EQ(written.find("<Text>a</Text>") != std::string::npos, std::string(c.id) != "Break")
            << written;
        // Searches for the start of an element named Test; the Text elements do not match it.
        EXPECT_EQ(written.find("<Test") == std::string::npos, true) << written;
        // A copy writes the same.
        TRef<IPlaylistItem> copy = MakeKind(c.id);
        // The copy is made between items of the same kind, as the target must find all parts of
        // its own level in the source.
        copy->Assign(first);
        EXPECT_EQ(XML(copy), written);
    }
}

TEST_F(PlaylistItemTest, WritesOnlyWhatDiffersFromTheDefaults) {
    struct TCase {
        const char* name;
        // Works on a new break item, so whatever is not set here still has its default and must
        // not show in the text.
        std::function<void(IPlaylistItem&)> set;
        TPlaylistItemDataFilter filter;
        const char* expected; // after the title
    };
    const TCase cases[] = {
        {"backtimed", [](IPlaylistItem& i) { i.SetTiming(timBacktimed); }, {}, "<Timing>Backtimed</Timing>"},
        {"hard",
         [](IPlaylistItem& i) {
             i.SetTiming(timHard);
             // The time of day is a fraction of a day: 07:08:09 is 25689 seconds, divided by
             // 86400.
             i.SetFixTime((7 * 3600 + 8 * 60 + 9) / 86400.0);
         },
         {},
         "<Timing>Hard</Timing><FixTime>07:08:09</FixTime>"},
        {"database without persistent id",
         [](IPlaylistItem& i) {
             // Values set this way are not written at all; compare the older form that carries a
             // DatabaseID, where both elements are written again after loading.
             i.SetDatabase("music");
             i.SetDatabaseID("7");
         },
         {},
         ""},
        {"colour",
         [](IPlaylistItem& i) {
             // Red is the lowest byte, so 10, 11 and 12 give #0A0B0C. The colour is written only
             // when the item is also marked as coloured, which the next row shows.
             i.SetColor(10 | 11 << 8 | 12 << 16);
             i.SetColored(true);
         },
         {},
         "<Color>#0A0B0C</Color>"},
        {"colour not used", [](IPlaylistItem& i) { i.SetColor(0xFF); }, {}, ""},
        {"filtered",
         [](IPlaylistItem& i) {
             // The elements come out in a fixed order, not in the order of these calls: the
             // duration is set last but written first.
             i.GetArtists()->Add("A");
             i.SetExternalID("e");
             i.SetOptions({pioLinked});
             i.GetVolumeEnvelope()->AddPoint(1, 0.5f, "");
             i.SetDuration(3);
         },
         {pidTitle, pidArtist},
         "<Duration>3.000</Duration><ExternalID>e</ExternalID><Options><Linked/></Options>"
         "<VolumeEnvelope><EnvelopePoint Position=\"1.000\" Value=\"0.5\"/></VolumeEnvelope>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<IPlaylistItem> item = Make<TItemTestBreakItem>();
        c.set(*item);
        // The title is expected unless the filter takes it out, so the rows need not repeat it.
        const std::string title = c.filter.Contains(pidTitle) ? "" : "<Title>Automation Break Point</Title>";
        EXPECT_EQ(XML(item, c.filter),
                  "<PlaylistItem Class=\"Break\">" + title + c.expected + "</PlaylistItem>");
    }
}

TEST_F(PlaylistItemTest, ReadsOlderFormsAndIgnoresWhatItDoesNotKnow) {
    // A fix time without Timing means Hard, SoftFixedTime means Soft at 00:00:00, and NoBacktiming
    // means Excluded, while the option VBR is kept. A Picture with a file name keeps just that
    // name; with an extension alone it becomes "unknown.jpg" and keeps its data. UserData turns
    // into Attributes, and unknown elements, options, timings and types are dropped.
    struct TCase {
        const char* body;
        const char* expected; // the item's XML after the class
    };
    const TCase cases[] = {
        {"<FixTime>10:00:00</FixTime>", "<Title>X</Title><Timing>Hard</Timing><FixTime>10:00:00</FixTime>"},
        {"<Options><SoftFixedTime/><Bogus/></Options>",
         "<Title>X</Title><Timing>Soft</Timing><FixTime>00:00:00</FixTime>"},
        {"<Options><NoBacktiming/><VBR/></Options>",
         "<Title>X</Title><Timing>Excluded</Timing><Options><VBR/></Options>"},
        {"<Color>0</Color><Type>music</Type><Unknown>1</Unknown>", "<Title>X</Title>"},
        {"<Color>#0080FF</Color>", "<Title>X</Title><Color>#0080FF</Color>"},
        {"<DatabaseID>9</DatabaseID><Database>db</Database>",
         "<Title>X</Title><Database>db</Database><DatabaseID>9</DatabaseID>"},
        {"<Artist>A</Artist><Artist>B</Artist><Timing>Nonsense</Timing>",
         "<Artist>A</Artist><Artist>B</Artist><Title>X</Title>"},
        {"<Picture><Filename>a.png</Filename><Data>AAEC</Data></Picture>",
         "<Title>X</Title><IconFilename>a.png</IconFilename>"},
        {"<Picture><Extension>.jpg</Extension><Data>AAEC</Data></Picture>",
         "<Title>X</Title><IconFilename>unknown.jpg</IconFilename><IconData>AAEC</IconData>"},
        {"<UserData><Item><Name>a</Name><Value>1</Value></Item></UserData>",
         "<Title>X</Title><Attributes><Item><Name>a</Name><Value>1</Value></Item></Attributes>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.body);
        TRef<IPlaylistItem> item = Make<TItemTestBreakItem>();
        Load(item,
             std::string("<PlaylistItem Class=\"Break\"><Title>X</Title>") + c.body + "</PlaylistItem>");
        EXPECT_EQ(XML(item), std::string("<PlaylistItem Class=\"Break\">") + c.expected + "</PlaylistItem>");
    }
    TRef<IPlaylistItem> item = Make<TItemTestBreakItem>();
    Load(item, "<PlaylistItem><Color>#0080FF</Color><Artist>A</Artist><Artist></Artist><Artist>B</Artist></"
               "PlaylistItem>");
    // #0080FF is red 0, green 0x80 and blue 0xFF, with red in the lowest byte.
    EXPECT_EQ(item->GetColor(), 0 | 0x80 << 8 | 0xFF << 16);
    // The empty artist in the middle adds no second slash to the joined text.
    EXPECT_EQ(item->GetArtistsString(), "A/B");
}

TEST_F(PlaylistItemTest, AColourThatIsNotHexadecimalEndsTheReading) {
    TRef<IPlaylistItem> item = Make<TItemTestBreakItem>();
    // Elements are taken in order and nothing is rolled back: the title read before the bad colour
    // stays, and the comment after it is never reached.
    EXPECT_THROW(
        Load(item,
             "<PlaylistItem><Title>Read</Title><Color>#GG0000</Color><Comment>c</Comment></PlaylistItem>"),
        EConvertError);
    EXPECT_EQ(item->GetTitle(), "Read");
    EXPECT_EQ(item->GetComment(), "");
}

// A call that an item's level does not support raises an error with a constant text, and these
// texts are compared exactly.
TEST_F(PlaylistItemTest, OperationsOfOtherKindsRaiseFixedTexts) {
    struct TCall {
        const char* name;
        std::function<void(IPlaylistItem&)> call;
        // The error expected from each of the three kinds, or null where the call must succeed.
        const char* breakError;
        const char* playableError;
        const char* cueableError;
    };
    // Two rows fail on all three kinds: BuildSource, because none of these test classes provides a
    // source, and SetVolumeEnvelope, which a cueable item refuses as well.
    const TCall calls[] = {
        {"StartActions", [](IPlaylistItem& i) { i.GetStartActions(); }, kItemNotPlayable, nullptr, nullptr},
        {"Amplification", [](IPlaylistItem& i) { i.SetAmplification(1); }, kItemNotPlayable, nullptr,
         nullptr},
        {"FadeDuration", [](IPlaylistItem& i) { i.GetFadeDuration(); }, kItemNotPlayable, nullptr, nullptr},
        {"BuildSource", [](IPlaylistItem& i) { i.BuildSource(nullptr, nullptr); }, kItemNotPlayable,
         kItemNotPlayable, kItemNotPlayable},
        {"CuePosition", [](IPlaylistItem& i) { i.GetCuePosition(ptCueIn); }, kItemNotCueable, kItemNotCueable,
         nullptr},
        {"CueData", [](IPlaylistItem& i) { i.GetCueData(); }, kItemNotCueable, kItemNotCueable, nullptr},
        {"Tempo", [](IPlaylistItem& i) { i.SetTempo(1); }, kItemNotCueable, kItemNotCueable, nullptr},
        {"FadeEnd", [](IPlaylistItem& i) { i.GetFadeEnd(); }, kItemNotCueable, kItemNotCueable, nullptr},
        {"SetVolumeEnvelope", [](IPlaylistItem& i) { i.SetVolumeEnvelope(nullptr); }, kItemNotCueable,
         kItemNotCueable, kItemNotCueable},
        {"AutoSearch", [](IPlaylistItem& i) { i.AutoSearchPosition(ptCueIn); }, kItemNoAutoCue,
         kItemNoAutoCue, kItemNoAutoCue},
    };
    for (const TCall& c : calls) {
        SCOPED_TRACE(c.name);
        // New items for each call, so a setter that succeeds cannot affect the next row.
        const std::pair<TRef<IPlaylistItem>, const char*> kinds[] = {{Make<TItemTestBreakItem>(), c.breakError},
                                                                     {Make<TPlayableItem>(), c.playableError},
                                                                     {Make<TFileItem>(), c.cueableError}};
        // ErrorText gives "no error" when nothing was raised, and a null entry in the table stands
        // for that text.
        for (const auto& [item, error] : kinds)
            EXPECT_EQ(ErrorText([&] { c.call(*item); }), error ? error : "no error");
    }
    struct TCaps {
        TRef<IPlaylistItem> item;
        // Bit 1 stands for playable and bit 2 for cueable. The file kind has 1 + 2 + 16 = 19 and
        // the container 1 + 2 = 3, as it lacks the last one.
        uint8_t mask;
    };
    const TCaps caps[] = {{Make<TItemTestBreakItem>(), 0},
                          {Make<TPlayableItem>(), 1},
                          {Make<TFileItem>(), 1 | 2 | 16},
                          {Make<TContainerItem>(), 1 | 2}};
    for (const TCaps& c : caps) {
        EXPECT_EQ(c.item->GetCapabilities().Mask(), c.mask);
        EXPECT_EQ(c.item->IsPlayable(), (c.mask & 1) != 0);
        EXPECT_EQ(c.item->IsCueable(), (c.mask & 2) != 0);
    }
    EXPECT_TRUE(Make<TFileItem>()->IsFile());
    // A container is cueable but not a file, so the conversion gives a null pointer and no error.
    EXPECT_FALSE(Make<TContainerItem>()->AsFile());
    // A playable item passes the given region through, and a break has no regions.
    EXPECT_EQ(Make<TPlayableItem>()->GetRegions(3), TRegions{3});
    EXPECT_TRUE(Make<TItemTestBreakItem>()->GetRegions(3).empty());
}

TEST_F(PlaylistItemTest, CueablesReadMarkersOlderPositionsAndBothSeparators) {
    // Needed for the Track element, which the factory has to turn into a cue data object.
    RegisterCueDataItemClasses(*fInstance->GetFactory());
    TRef<IPlaylistItem> item = Make<TFileItem>();
    // Numbers are accepted with a comma or a point. Positions come in two forms, as elements with
    // Value children and as Marker entries in CueData, and a marker with an unknown type is
    // skipped.
    Load(item, "<PlaylistItem><Amplification>-3,5</Amplification><Tempo>0,5</Tempo><Ramp><Value>1</Value>"
               "<Value>3.25</Value></Ramp><HookIn><Value>4</Value></HookIn><Hook><Value>9</Value></Hook>"
               "<CueData><CueDataItem Class=\"Marker\" Type=\"Anchor\" Position=\"7.000\"/>"
               "<CueDataItem Class=\"Marker\" Type=\"Nowhere\" Position=\"8.000\"/>"
               "<CueDataItem Class=\"Track\" "
               "Position=\"2.000\"><Title>t</Title></CueDataItem></CueData></PlaylistItem>");
    EXPECT_FLOAT_EQ(item->GetAmplification(), -3.5f);
    EXPECT_FLOAT_EQ(item->GetTempo(), 0.5f);
    EXPECT_EQ(item->GetPitch(), 0);
    // Of the two values in Ramp, the second one, 3.25, is what this position returns.
    EXPECT_EQ(item->GetCuePosition(ptRamp1), 3.25);
    // The Hook element that follows with 9 must not replace the 4 from HookIn.
    EXPECT_EQ(item->GetCuePosition(ptHookIn), 4);
    EXPECT_EQ(item->GetCuePosition(ptAnchor), 7);
    // Markers become positions of the item and are not counted here, so the Track is the one entry
    // left.
    EXPECT_EQ(item->GetCueData()->GetCount(), 1);
    EXPECT_THROW(Load(item, "<PlaylistItem><Tempo>fast</Tempo></PlaylistItem>"), EConvertError);

    // A kind without persisted cue data keeps its positions, but no cue point of the file.
    TRef<IPlaylistItem> container = Make<TContainerItem>();
    container->SetCuePosition(ptCueIn, 1.5);
    container->SetCuePosition(ptOutro, 12);
    const std::string written = XML(container);
    EXPECT_NE(written.find("<CueData><CueDataItem Class=\"Marker\" Type=\"CueIn\" Position=\"1.500\"/>"
                           "<CueDataItem Class=\"Marker\" Type=\"Outro\" Position=\"12.000\"/></CueData>"),
              std::string::npos)
        << written;
    // Reopens the written text before the closing CueData tag and adds a Track, to prove that this
    // kind restores the two markers but ignores the cue point.
    Load(container, written.substr(0, written.find("</CueData>")) +
                        "<CueDataItem Class=\"Track\" Position=\"2.000\"/></CueData></PlaylistItem>");
    EXPECT_EQ(container->GetCuePosition(ptCueIn), 1.5);
    EXPECT_EQ(container->GetCuePosition(ptOutro), 12);
    EXPECT_EQ(container->GetCueData()->GetCount(), 0);
    // Filtering the cue data also takes out the positions, which are written inside the same
    // element.
    EXPECT_EQ(XML(container, {pidCueData}),
              "<PlaylistItem Class=\"Container\"><Title>Container</Title></PlaylistItem>");
}

TEST_F(PlaylistItemTest, EffectiveEndsFollowTheCuePositions) {
    auto instance = MakeRef<TSettingsInstance>();
    TRef<IPlaylistItem> item = CreateObject<TFileItem>(instance);
    item->SetDuration(200);
    // With these values playback ends at start-next, 190, and lasts 190 - 5 = 185, while the
    // display runs to the cue-out, 198 - 5 = 193. The fade ends at 195 + 3 = 198, so 193 seconds
    // can be heard.
    for (auto [type, value] :
         {std::pair{ptCueIn, 5.0}, {ptStartNext, 190.0}, {ptFadeOut, 195.0}, {ptCueOut, 198.0}})
        item->SetCuePosition(type, value);
    item->SetFadeDuration(3);
    EXPECT_EQ(item->GetEffectivePlaybackEnd(), 190);
    EXPECT_EQ(item->GetEffectivePlaybackDuration(), 185);
    EXPECT_EQ(item->GetEffectiveDisplayEnd(), 198);
    EXPECT_EQ(item->GetEffectiveDisplayDuration(), 193);
    EXPECT_EQ(item->GetFadeEnd(), 198);
    EXPECT_EQ(item->GetHearableDuration(), 193);
    item->SetFadeDuration(2);
    EXPECT_EQ(item->GetFadeEnd(), 197);
    // A fade duration of 0 means that the item has none of its own, so the instance's default
    // applies: 195 + 1 = 196.
    item->SetFadeDuration(0);
    instance->defaultFade = 1;
    EXPECT_EQ(item->GetFadeEnd(), 196);
    // With this option the display ends at the start-next point, 190, and not at the cue-out.
    instance->options = {goStartNextEffectiveEnd};
    EXPECT_EQ(item->GetEffectiveDisplayEnd(), 190);
    // Here the fade is stretched to the cue-out at 198, whatever the fade duration is.
    instance->options = {goFadeOutToCueOut};
    EXPECT_EQ(item->GetFadeEnd(), 198);
    // A start-next point before the cue-in does not end the playback.
    item->SetCuePosition(ptStartNext, 4);
    EXPECT_EQ(item->GetEffectivePlaybackEnd(), 195);
    // This instance is local and would be gone by TearDown, so the item is released and its
    // pending work run here, while the instance is alive.
    item.Reset();
    RunUntilIdle();
}

TEST_F(PlaylistItemTest, CopyingFromALowerKindFails) {
    TRef<IPlaylistItem> target = Make<TFileItem>();
    TRef<IPlaylistItem> breakItem = Make<TItemTestBreakItem>();
    breakItem->SetTitle("from break");
    // Copying goes level by level: the fields shared by all items are taken first, and the error
    // comes when the source lacks the playable part. The target therefore keeps the new title
    // after the failure.
    EXPECT_EQ(ErrorText([&] { target->Assign(breakItem); }), kItemNotPlayable);
    EXPECT_EQ(target->GetTitle(), "from break");
    EXPECT_EQ(ErrorText([&] { target->Assign(Make<TPlayableItem>()); }), kItemNotCueable);
}

TEST_F(PlaylistItemTest, ChangesAnnounceTheirDetails) {
    TRef<IPlaylistItem> item = Make<TFileItem>();
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    item->AddObserver(observer.Handle());
    // Already the current value, so no message is sent: the eight calls here give seven messages.
    item->SetFixTime(0);
    item->SetComment("c");
    item->SetCuePosition(ptCueOut, 3);
    item->SetTempo(1);
    // The item also reports changes made inside the objects it hands out, as item data for the
    // artists and as an icon change for the icon data.
    item->GetArtists()->Add("A");
    item->SetColored(true);
    // A new fix time announces all details at once, unlike the single ones around it.
    item->SetFixTime(0.5);
    item->GetIconData()->SetBase64String("AAEC");
    EXPECT_EQ(observer.Got(), (std::vector<std::string>{
                                  "PLAYLISTITEM_CHANGE " + std::to_string(cdPIComment),
                                  "PLAYLISTITEM_CHANGE " + std::to_string(cdPIPositionValue),
                                  "PLAYLISTITEM_CHANGE " + std::to_string(cdPITempo),
                                  "PLAYLISTITEM_CHANGE " + std::to_string(cdPIItemData),
                                  "PLAYLISTITEM_CHANGE " + std::to_string(cdPIColor),
                                  "PLAYLISTITEM_CHANGE " + std::to_string(AllPlaylistItemChangedDetails),
                                  "PLAYLISTITEM_CHANGE " + std::to_string(cdPIIcon),
                              }));
    // The envelope reports on the dispatch thread; the item follows.
    item->GetVolumeEnvelope()->AddPoint(1, 0.5f, "");
    RunUntilIdle();
    // Seven messages came before, so at least one more must have arrived; checking this first also
    // makes sure that back() has an element.
    ASSERT_GE(observer.Count(), 8u);
    EXPECT_EQ(observer.Got().back(), "PLAYLISTITEM_CHANGE " + std::to_string(cdPIVolumeEnvelope));
}

TEST_F(PlaylistItemTest, TheFactoryMakesItemsFromTheirXMLByExactClassID) {
    IFactory& factory = *fInstance->GetFactory();
    // Just these two kinds are registered, so the other names must either map to one of them or
    // fail.
    factory.RegisterClass(IPlaylistItem::IID, TItemTestBreakItem::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IPlaylistItem::IID, TFileItem::ClassInfo.GetFactoryClass(), 0);
    struct TCase {
        const char* xml;
        // The class comes from the Class attribute of a PlaylistItem, or else from the element
        // name. The older names MP3File and FLACFile lead to File, but the match is case
        // sensitive, so "file" and "Mp3File" fail. A blank text counts as an empty class ID and
        // not as an XML error.
        const char* classID; // or the error text
        // Null marks a row that must fail. An item without a Title element keeps the name of its
        // class, as the FLACFile row shows.
        const char* title;
    };
    const TCase cases[] = {
        {"<File><Title>a</Title></File>", "File", "a"},
        {"<PlaylistItem Class=\"Break\"><Title>b</Title></PlaylistItem>", "Break", "b"},
        {"<MP3File><Title>old</Title></MP3File>", "File", "old"},
        {"<PlaylistItem Class=\"FLACFile\"/>", "File", "File"},
        {"<PlaylistItem Class=\"file\"/>", "Invalid PlaylistItem Class: file", nullptr},
        {"<PlaylistItem/>", "Invalid PlaylistItem Class: ", nullptr},
        {"<Mp3File/>", "Invalid PlaylistItem Class: Mp3File", nullptr},
        {"  ", "Invalid PlaylistItem Class: ", nullptr},
        {"<File Title=\"a\">", "XML Error", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.xml);
        if (!c.title) {
            // A search from the end limited to position 0 tests whether the message begins with
            // the expected text, so details after "XML Error" do not matter.
            EXPECT_EQ(ErrorText([&] { factory.CreatePlaylistItemFromXMLString(c.xml); }).rfind(c.classID, 0),
                      0u);
            continue;
        }
        TRef<IPlaylistItem> item = factory.CreatePlaylistItemFromXMLString(c.xml);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetObjectClassID(), c.classID);
        EXPECT_EQ(item->GetTitle(), c.title);
    }
}

namespace {

// Items on the running instance follow its global options and default fade.
TEST(PlaylistItemOnInstance, ItemsFollowTheInstancesOptionsAndDefaultFade) {
    // Declared before the instance, so the folder is still there for as long as the instance may
    // use it.
    test::TTempFolder folder;
    auto instance = TKorvandiInstance::Create(folder.Path());
    {
        // The inner block releases the item before the instance is finalized.
        TRef<IPlaylistItem> item = CreateObject<TFileItem>(instance);
        item->SetDuration(200);
        item->SetCuePosition(ptStartNext, 190);
        item->SetCuePosition(ptFadeOut, 195);
        // The item has no fade of its own and was made before this call, yet it follows the new
        // default: 195 + 2 = 197.
        instance->SetDefaultFadeDuration(2);
        EXPECT_EQ(item->GetFadeEnd(), 197);
        instance->SetOptions({goStartNextEffectiveEnd});
        EXPECT_EQ(item->GetEffectiveDisplayEnd(), 190);
    }
    // Finalize comes first, while the handle is still valid; Release then takes the handle over,
    // and the instance must not be used after that.
    instance->Finalize();
    TInstanceData::Release(std::move(instance));
}

} // namespace
