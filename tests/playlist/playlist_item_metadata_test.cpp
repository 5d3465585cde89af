/*
 * Checks the metadata that a playlist keeps beside an item: a persistent part with ID, hash, state
 * and flags, and a calculated part with times, durations, offset and status. The tests follow it
 * through change messages, copying, and its two stored forms, a Metadata element and attributes on
 * the item's own element. Setters inside a TUpdateBracket are gathered into at most one message,
 * sent when the bracket closes. The last tests put the metadata into a list, where it shares the
 * list's lock and reports through the list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "playlist/playlist_item_metadata.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/note_list.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Notes whose metadata is playlist item metadata, owned by the list.
class TMetadataNoteList final : public TPersistentList {
public:
    static const TClassInfo ClassInfo;
    explicit TMetadataNoteList(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}
    // The list holds note items, since metadata does not depend on a playlist item here.
    TGUID GetItemGUID() override { return INoteItem::IID; }
    std::string GetXMLNodeName() override { return "Notes"; }
    TGUID GetGUID() override { return TNoteList::kListIID; }
    TRef<IPlaylistItemMetadata> Metadata(int iIndex) {
        return Supports<IPlaylistItemMetadata>(GetListItemMetadata(iIndex));
    }

protected:
    // Creating it as owned metadata ties it to this list, which the tests on the shared lock and
    // on reports to the list depend on. The item itself plays no part.
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override {
        return CreateOwnedMetadata<TPlaylistItemMetadata>();
    }
};
const TClassInfo TMetadataNoteList::ClassInfo = ListClassInfo<TMetadataNoteList>("TMetadataNoteList");

// The change message as the observer records it.
std::string Change(uint32_t iFlags) {
    // The flags pass through a TVariant so that the number is written in its integer form, not as
    // the unsigned value.
    return std::string(kMsgMetadataChange) + " " + std::to_string(TVariant(iFlags).AsInteger());
}

class PlaylistItemMetadataTest : public testing::Test {
protected:
    // The metadata is released and pending work finished while fInstance still exists.
    void TearDown() override {
        fMetadata.Reset();
        RunUntilIdle();
    }
    TRef<TPlaylistItemMetadata> NewMetadata() { return CreateObject<TPlaylistItemMetadata>(fInstance); }
    // The metadata's element as text.
    static std::string ElementXML(IPersistentListItem& iMetadata) {
        return iMetadata.SaveAsXML(CreateXMLDocument())->GetXML();
    }
    // The metadata's attributes on an item element, as text.
    static std::string AttributeXML(IPersistentPlaylistItemMetadata& iMetadata) {
        // The Class attribute is set first, so it leads the expected texts, and the metadata
        // attributes follow it.
        TRef<IXMLElement> item = CreateXMLDocument()->CreateElement("PlaylistItem");
        item->SetAttribute(kClassAttribute, "File");
        SaveMetadataAttributes(item, iMetadata);
        return item->GetXML();
    }
    static TRef<IXMLElement> Element(const std::string& iXML) {
        return LoadXMLFromString(iXML)->GetDocumentElement();
    }
    // One bracket joins the four setters, so an observer would hear of them at most once.
    void Fill(IPersistentPlaylistItemMetadata& ioMetadata, const std::string& iID, const std::string& iHash,
              TPlaylistItemState iState, TPlaylistItemFlags iFlags) {
        TUpdateBracket bracket(ioMetadata);
        ioMetadata.SetUniqueID(iID);
        ioMetadata.SetOriginalHash(iHash);
        ioMetadata.SetState(iState);
        ioMetadata.SetFlags(iFlags);
    }

    // Must stay above fMetadata, whose initializer already uses the instance.
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TPlaylistItemMetadata> fMetadata = NewMetadata();
};

const TPlaylistItemFlags kCustomized{pifCustomized};

} // namespace

TEST_F(PlaylistItemMetadataTest, FreshMetadataKnowsNoTimesAndNoState) {
    // -1 means that no start time is known, as 0 would be a valid value; durations and the offset
    // start at 0 instead.
    for (TStartTimeType type : {sttStarted, sttCalculated, sttReal, sttSinceLastBreak})
        EXPECT_EQ(fMetadata->GetStartTime(type), -1.0) << int(type);
    for (TCalculatedDurationType type : {cdtTotal, cdtRemaining, cdtUnderrun})
        EXPECT_EQ(fMetadata->GetCalculatedDuration(type), 0.0) << int(type);
    EXPECT_EQ(fMetadata->GetOffset(), 0.0);
    EXPECT_EQ(fMetadata->GetState(), pisNormal);
    EXPECT_TRUE(fMetadata->GetFlags().Empty());
    EXPECT_TRUE(fMetadata->GetStatusFlags().Empty());
    EXPECT_EQ(fMetadata->GetUniqueID(), "");
    EXPECT_EQ(fMetadata->GetOriginalHash(), "");
    // A type from a bad cast must not reach beyond the arrays.
    EXPECT_THROW(fMetadata->GetStartTime(static_cast<TStartTimeType>(4)), ERangeError);
    EXPECT_THROW(fMetadata->SetCalculatedDuration(static_cast<TCalculatedDurationType>(3), 1), ERangeError);
}

TEST_F(PlaylistItemMetadataTest, ChangesAreAnnouncedOncePerBracketWithTheDetailsThatReallyChanged) {
    // At this size a factor of 1 + 1e-13 moves the time by about 0.4 ms, which counts as equal,
    // while 1 + 1e-11 moves it by about 40 ms, which counts as a change.
    const TDateTime day = 46000.5; // a date of this century, where the relative tolerance matters
    using TAction = std::function<void(IPlaylistItemMetadata&)>;
    struct TCase {
        const char* Name;
        // May be null. It sets the starting values unseen, so the expected messages come from Act
        // alone.
        TAction Prepare; // before the observer listens
        TAction Act;     // inside one bracket
        // Empty when no message may be sent. The row that sets NaN over NaN needs this: NaN is
        // unequal to itself, so a plain comparison would announce a change each time.
        std::vector<std::string> Expected;
    } cases[] = {
        {"start time unchanged", nullptr, [](auto& m) { m.SetStartTime(sttCalculated, -1.0); }, {}},
        {"start time within tolerance",
         [&](auto& m) { m.SetStartTime(sttStarted, day); },
         [&](auto& m) { m.SetStartTime(sttStarted, day * (1 + 1e-13)); },
         {}},
        {"start time beyond tolerance",
         [&](auto& m) { m.SetStartTime(sttStarted, day); },
         [&](auto& m) { m.SetStartTime(sttStarted, day * (1 + 1e-11)); },
         {Change(cdMDBacktiming)}},
        {"start time left not a number",
         [](auto& m) { m.SetStartTime(sttReal, std::nan("")); },
         [](auto& m) { m.SetStartTime(sttReal, std::nan("")); },
         {}},
        {"start time near zero",
         nullptr,
         [](auto& m) { m.SetStartTime(sttSinceLastBreak, 2e-12); },
         {Change(cdMDBacktiming)}},
        {"start time set",
         nullptr,
         [](auto& m) { m.SetStartTime(sttCalculated, 0.25); },
         {Change(cdMDBacktiming)}},
        {"status flags and duration",
         nullptr,
         [](auto& m) {
             // Status flags and calculated durations share one detail, so two changes lead to a
             // single flag.
             m.SetStatusFlags({pisfOverflow});
             m.SetCalculatedDuration(cdtRemaining, 12.5);
         },
         {Change(cdMDStatus)}},
        {"offset and start time",
         nullptr,
         [](auto& m) {
             // The offset counts as status and the start time as backtiming; both details are
             // joined by a bitwise or in one message.
             m.SetOffset(3);
             m.SetStartTime(sttReal, 0.5);
         },
         {Change(cdMDStatus | cdMDBacktiming)}},
        {"changed and changed back",
         nullptr,
         [](auto& m) {
             // What counts is the difference between the opening and the closing of the bracket.
             // Offset 0 to 3 to 0 and start -1 to 1 to -1 leave nothing to tell.
             m.SetOffset(3);
             m.SetStartTime(sttCalculated, 1);
             m.SetOffset(0);
             m.SetStartTime(sttCalculated, -1);
         },
         {}},
        {"state", nullptr, [](auto& m) { m.SetState(pisHistory); }, {Change(cdMDState)}},
        {"state unchanged", nullptr, [](auto& m) { m.SetState(pisNormal); }, {}},
        {"flags", nullptr, [](auto& m) { m.SetFlags(kCustomized); }, {Change(cdMDFlags)}},
        {"state, flags and underrun",
         nullptr,
         [](auto& m) {
             // State and flags have details of their own, while the underrun is a calculated
             // duration and so reports as status.
             m.SetState(pisPlaying);
             m.SetFlags(kCustomized);
             m.SetCalculatedDuration(cdtUnderrun, 4);
         },
         {Change(cdMDState | cdMDFlags | cdMDStatus)}},
        {"unique id", nullptr, [](auto& m) { m.SetUniqueID("{A}"); }, {Change(kAllChangeFlags)}},
        {"unique id unchanged",
         [](auto& m) { m.SetUniqueID("{A}"); },
         [](auto& m) { m.SetUniqueID("{A}"); },
         {}},
        {"original hash", nullptr, [](auto& m) { m.SetOriginalHash("AB"); }, {Change(kAllChangeFlags)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh object per case keeps values of one row from hiding a change in the next.
        TRef<TPlaylistItemMetadata> metadata = NewMetadata();
        if (c.Prepare) c.Prepare(*metadata);
        TTestObserver observer(fInstance->Dispatcher());
        metadata->AddObserver(observer.Handle());
        {
            // Its end sends the message, so the inner block must close before the observer is
            // asked.
            TUpdateBracket bracket(*metadata);
            c.Act(*metadata);
        }
        EXPECT_EQ(observer.Got(), c.Expected);
        // Detached before the observer goes out of scope at the end of the pass.
        metadata->RemoveObserver(observer.Handle());
    }
}

TEST_F(PlaylistItemMetadataTest, EachSetterOutsideABracketAnnouncesItself) {
    TTestObserver observer(fInstance->Dispatcher());
    fMetadata->AddObserver(observer.Handle());
    fMetadata->SetStatusFlags({pisfError});
    fMetadata->SetStartTime(sttCalculated, 0.5);
    // Setting the same value again is silent: three calls, two messages.
    fMetadata->SetStartTime(sttCalculated, 0.5);
    EXPECT_EQ(observer.Got(), (std::vector<std::string>{Change(cdMDStatus), Change(cdMDBacktiming)}));
    fMetadata->RemoveObserver(observer.Handle());
}

TEST_F(PlaylistItemMetadataTest, CopyingTakesThePersistentFieldsAndOnlyTheRealStart) {
    // The source has a value in both parts, so the checks below can tell what a copy takes and
    // what it leaves.
    TRef<TPlaylistItemMetadata> source = NewMetadata();
    Fill(*source, "{1}", "HASH", pisHistory, kCustomized);
    source->SetOffset(10);
    source->SetStatusFlags({pisfWasStarted});
    source->SetStartTime(sttStarted, 100.25);
    source->SetStartTime(sttCalculated, 100.5);
    source->SetCalculatedDuration(cdtRemaining, 7);
    // The target's own calculated start must survive the copy: 3.5 stays and the source's 100.5 is
    // not taken.
    fMetadata->SetStartTime(sttCalculated, 3.5);

    // Offset, status flags and durations are not copied either; of the times, the actual start at
    // 100.25 is the one that comes across.
    fMetadata->Assign(source);
    EXPECT_EQ(fMetadata->GetUniqueID(), "{1}");
    EXPECT_EQ(fMetadata->GetOriginalHash(), "HASH");
    EXPECT_EQ(fMetadata->GetState(), pisHistory);
    EXPECT_EQ(fMetadata->GetFlags(), kCustomized);
    EXPECT_EQ(fMetadata->GetStartTime(sttStarted), 100.25);
    EXPECT_EQ(fMetadata->GetStartTime(sttCalculated), 3.5);
    EXPECT_EQ(fMetadata->GetOffset(), 0.0);
    EXPECT_TRUE(fMetadata->GetStatusFlags().Empty());
    EXPECT_EQ(fMetadata->GetCalculatedDuration(cdtRemaining), 0.0);

    // The persistent part copies the same from and into the calculated kind.
    TRef<TPersistentPlaylistItemMetadata> persistent =
        CreateObject<TPersistentPlaylistItemMetadata>(fInstance);
    // The element form holds just the persistent fields, so equal texts show that these fields
    // were copied completely.
    persistent->Assign(source);
    EXPECT_EQ(ElementXML(*persistent), ElementXML(*source));
    TRef<TPlaylistItemMetadata> back = NewMetadata();
    back->Assign(persistent);
    EXPECT_EQ(ElementXML(*back), ElementXML(*source));
    // The persistent kind carries no start time, so the way through it loses the 100.25 and leaves
    // -1.
    EXPECT_EQ(back->GetStartTime(sttStarted), -1.0);
}

TEST_F(PlaylistItemMetadataTest, ElementFormIsExactAndReadsBack) {
    // ID, hash and flags are left out when empty, but the state is written even when it is Normal.
    // An ID made of blanks goes into a CDATA section so that reading does not lose it, and
    // reserved characters are escaped.
    struct TCase {
        std::string ID, Hash;
        TPlaylistItemState State;
        TPlaylistItemFlags Flags;
        std::string Expected;
    } cases[] = {
        {"", "", pisNormal, {}, "<Metadata><State>Normal</State></Metadata>"},
        {"{0D3E}", "9F8E", pisPlaying, kCustomized,
         "<Metadata><ID>{0D3E}</ID><OriginalHash>9F8E</OriginalHash><State>Playing</State>"
         "<Flags><Flag Name=\"Customized\"/></Flags></Metadata>"},
        {"a&b <c>",
         "",
         pisHistory,
         {},
         "<Metadata><ID>a&amp;b &lt;c&gt;</ID><State>History</State></Metadata>"},
        {"  ", "", pisNormal, {}, "<Metadata><ID><![CDATA[  ]]></ID><State>Normal</State></Metadata>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        TRef<TPlaylistItemMetadata> metadata = NewMetadata();
        Fill(*metadata, c.ID, c.Hash, c.State, c.Flags);
        const std::string xml = ElementXML(*metadata);
        EXPECT_EQ(xml, c.Expected);

        // Reading goes into a fresh object, and writing that one again must give the same text, so
        // neither direction can lose a field unseen.
        TRef<TPlaylistItemMetadata> read = NewMetadata();
        read->LoadFromXML(Element(xml));
        EXPECT_EQ(read->GetUniqueID(), c.ID);
        EXPECT_EQ(read->GetOriginalHash(), c.Hash);
        EXPECT_EQ(read->GetState(), c.State);
        EXPECT_EQ(read->GetFlags(), c.Flags);
        EXPECT_EQ(ElementXML(*read), xml);
    }
}

TEST_F(PlaylistItemMetadataTest, ReadingAnElementStartsFromDefaultsAndTakesOnlyExactNames) {
    // Names are case sensitive: "playing" and "customized" are ignored. The order of the child
    // elements is free, and inside Flags an element counts only if it is called Flag, so Item is
    // passed over even with the right name.
    struct TCase {
        const char* XML;
        std::string ID;
        TPlaylistItemState State;
        TPlaylistItemFlags Flags;
    } cases[] = {
        {"<Metadata/>", "", pisNormal, {}},
        {"<Metadata><State>playing</State></Metadata>", "", pisNormal, {}},
        {"<Metadata><State>History</State><ID>x</ID></Metadata>", "x", pisHistory, {}},
        {"<Metadata><Flags><Flag Name=\"customized\"/><Flag Name=\"Other\"/></Flags></Metadata>",
         "",
         pisNormal,
         {}},
        {"<Metadata><Flags><Item Name=\"Customized\"/><Flag Name=\"Customized\"/></Flags><Extra>1</Extra>"
         "</Metadata>",
         "", pisNormal, kCustomized},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.XML);
        // Old values are put in first, so a field missing from the XML must come back as its
        // default and not keep "{OLD}" or the playing state.
        Fill(*fMetadata, "{OLD}", "OLD", pisPlaying, kCustomized);
        fMetadata->LoadFromXML(Element(c.XML));
        EXPECT_EQ(fMetadata->GetUniqueID(), c.ID);
        EXPECT_EQ(fMetadata->GetOriginalHash(), "");
        EXPECT_EQ(fMetadata->GetState(), c.State);
        EXPECT_EQ(fMetadata->GetFlags(), c.Flags);
    }
}

TEST_F(PlaylistItemMetadataTest, DocumentAttributesAreExactAndReadBack) {
    // Unlike the element form, the attributes leave out a Normal state. The customized item in
    // state Playing is written without its hash, which therefore reads back empty. A line break in
    // the ID becomes a character reference, because a parser would turn a raw one in an attribute
    // into a space.
    struct TCase {
        std::string ID, Hash;
        TPlaylistItemState State;
        TPlaylistItemFlags Flags;
        std::string Expected;
        TPlaylistItemState ReadState; // what a loaded document plays: nothing
        std::string ReadHash;
    } cases[] = {
        {"", "", pisNormal, {}, "<PlaylistItem Class=\"File\"/>", pisNormal, ""},
        {"{7A}",
         "C0FFEE",
         pisHistory,
         {},
         "<PlaylistItem Class=\"File\" ID=\"{7A}\" OriginalHash=\"C0FFEE\" State=\"History\"/>",
         pisHistory,
         "C0FFEE"},
        {"{7B}", "C0FFEE", pisPlaying, kCustomized,
         "<PlaylistItem Class=\"File\" ID=\"{7B}\" State=\"Playing\" Customized=\"true\"/>", pisNormal, ""},
        {"\"a\" & <b>\nc",
         "",
         pisNormal,
         {},
         "<PlaylistItem Class=\"File\" ID=\"&quot;a&quot; &amp; &lt;b>&#10;c\"/>",
         pisNormal,
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        TRef<TPlaylistItemMetadata> metadata = NewMetadata();
        Fill(*metadata, c.ID, c.Hash, c.State, c.Flags);
        const std::string xml = AttributeXML(*metadata);
        EXPECT_EQ(xml, c.Expected);

        // The target starts with other values, which shows that absent attributes reset their
        // fields.
        Fill(*fMetadata, "{OLD}", "OLD", pisHistory, kCustomized);
        LoadMetadataAttributes(Element(xml), *fMetadata);
        EXPECT_EQ(fMetadata->GetUniqueID(), c.ID);
        EXPECT_EQ(fMetadata->GetOriginalHash(), c.ReadHash);
        EXPECT_EQ(fMetadata->GetState(), c.ReadState);
        EXPECT_EQ(fMetadata->GetFlags(), c.Flags);
        // Playing is written but reads back as Normal, so that row cannot give the same text twice
        // and is left out of this check.
        if (c.ReadState == c.State) {
            EXPECT_EQ(AttributeXML(*fMetadata), xml);
        }
    }
}

TEST_F(PlaylistItemMetadataTest, ReadingAttributesTakesOnlyExactTextsAndAnnouncesOnce) {
    // The flag needs the exact text "true"; "True" and "1" do not set it. An unknown state falls
    // back to Normal, as does Playing, and the name of the element has no influence.
    struct TCase {
        const char* XML;
        TPlaylistItemState State;
        bool Customized;
    } cases[] = {
        {"<PlaylistItem State=\"History\" Customized=\"True\"/>", pisHistory, false},
        {"<PlaylistItem State=\"history\" Customized=\"true\"/>", pisNormal, true},
        {"<PlaylistItem State=\"Bogus\" Customized=\"1\"/>", pisNormal, false},
        {"<MP3File State=\"Playing\"/>", pisNormal, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.XML);
        TRef<TPlaylistItemMetadata> metadata = NewMetadata();
        // History and the flag are set before the observer listens. The first row then changes the
        // flag alone, the second the state alone, and the other two change both.
        metadata->SetState(pisHistory);
        metadata->SetFlags(kCustomized);
        TTestObserver observer(fInstance->Dispatcher());
        metadata->AddObserver(observer.Handle());
        LoadMetadataAttributes(Element(c.XML), *metadata);
        EXPECT_EQ(metadata->GetState(), c.State);
        EXPECT_EQ(metadata->GetFlags().Contains(pifCustomized), c.Customized);
        // One message even where state and flag both change, so the loader must set the attributes
        // inside a single bracket.
        EXPECT_EQ(observer.Got().size(), 1u);
        metadata->RemoveObserver(observer.Handle());
    }
}

TEST_F(PlaylistItemMetadataTest, ListMetadataSharesTheListLockAndReportsToTheList) {
    TRef<TMetadataNoteList> list = CreateObject<TMetadataNoteList>(fInstance);
    TRef<TNoteItem> note = CreateObject<TNoteItem>(fInstance);
    list->Add(note);
    TRef<IPlaylistItemMetadata> metadata = list->Metadata(0);
    ASSERT_TRUE(metadata);
    // The same lock object, not an equal one: a read bracket on the list therefore also covers its
    // metadata.
    EXPECT_EQ(dynamic_cast<TPlaylistItemMetadata&>(*metadata).GetLock(), list->GetLock());

    TTestObserver observer(fInstance->Dispatcher());
    list->AddObserver(observer.Handle());
    metadata->SetStartTime(sttCalculated, 0.5); // reported directly, in this thread
    // The list's message names the note by its object ID, not the metadata, and adds the changed
    // details.
    EXPECT_EQ(observer.Got(),
              std::vector<std::string>{"LIST_METADATACHANGE " + std::to_string(note->GetObjectID()) + " " +
                                       std::to_string(cdMDBacktiming)});
    list->RemoveObserver(observer.Handle());

    // The list's metadata form carries the persistent part only.
    EXPECT_EQ(list->GetXMLUTF8(ofNone, true),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Notes><Note Class=\"TNoteItem\">"
              "<Metadata><State>Normal</State></Metadata></Note></Notes>");
}

// The writer gives the offset and the start time the same number in one bracket, while this thread
// compares them under the list's read bracket. A pair that differs would mean that the reader got
// in between the two setters.
TEST_F(PlaylistItemMetadataTest, ReadersUnderTheListLockNeverSeeHalfAPass) {
    TRef<TMetadataNoteList> list = CreateObject<TMetadataNoteList>(fInstance);
    list->Add(CreateObject<TNoteItem>(fInstance));
    TRef<IPlaylistItemMetadata> metadata = list->Metadata(0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 2000; ++i) {
            // Opened anew on each pass, so the lock is released between passes and the reader gets
            // its turns.
            TUpdateBracket bracket(*metadata);
            metadata->SetOffset(i);
            metadata->SetStartTime(sttCalculated, i);
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        // Both values must be read under one bracket; with a bracket for each, a whole pass could
        // fall between the two reads.
        TReadBracket lock(*list);
        // Before the first pass the offset is 0 and the start is -1. That pair differs without
        // being torn, so -1 is exempt.
        if (metadata->GetOffset() != metadata->GetStartTime(sttCalculated) &&
            metadata->GetStartTime(sttCalculated) != -1.0)
            ++torn;
    }
    // The join comes before the final check, so the last pass, with offset 2000, has surely
    // finished.
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(metadata->GetOffset(), 2000.0);
}
