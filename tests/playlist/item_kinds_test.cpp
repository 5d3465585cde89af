#include <gtest/gtest.h>

#include "core/base/korvandi_stream.h"
#include "core/contracts/audio_contracts.h"
#include "core/object/factory.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/item_sources.h"
#include "playlist/items/network_file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/items/silence_playlist_item.h"
#include "playlist/items/stream_playlist_item.h"
#include "support/error_text.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/stub_audio.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// A source that says how it was built.
class TFakeSource final : public TStubAudioSource {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioSource::TStubAudioSource;
    std::string built;
    TRef<IAudioSource> inner;
};
const TClassInfo TFakeSource::ClassInfo = TClassInfo::Of<TFakeSource>("TFakeSource");

TRef<IAudioSource> MakeSource(const TRef<IInstanceData>& iInstance, std::string iBuilt,
                              TRef<IAudioSource> iInner = nullptr) {
    TRef<TFakeSource> source = CreateObject<TFakeSource>(iInstance);
    source->built = std::move(iBuilt);
    source->inner = std::move(iInner);
    return source;
}

std::string Built(const TRef<IAudioSource>& iSource) {
    auto* source = dynamic_cast<TFakeSource*>(iSource.Get());
    if (!source) return "none";
    return source->inner ? source->built + " over " + Built(source->inner) : source->built;
}

// The device records the item and answers with a source naming the call.
class TFakeDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
    TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                              const std::string& iURL) override {
        return Answer(iItem, "network file " + iURL);
    }
    TRef<IAudioSource> BuildURLSource(const TRef<IPlaylistItem>& iItem, const std::string& iURL) override {
        if (iURL.empty()) throw Exception("cannot open an empty URL");
        return Answer(iItem, "url " + iURL);
    }
    TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                         const TRef<IKorvandiStream>& iStream) override {
        return Answer(iItem, "stream of " + std::to_string(iStream->GetSize()) + " bytes");
    }
    TRef<IPlaylistItem> item;

private:
    TRef<IAudioSource> Answer(const TRef<IPlaylistItem>& iItem, const std::string& iBuilt) {
        item = iItem;
        return MakeSource(GetInstance(), iBuilt);
    }
};
const TClassInfo TFakeDevice::ClassInfo = TClassInfo::Of<TFakeDevice>("TFakeDevice");

// The audio engine's maker: a silence stream is one byte per second.
class TFakeMaker final : public TInstanceObject, public IItemSourceMaker {
public:
    static const TClassInfo ClassInfo;
    explicit TFakeMaker(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}
    TRef<IKorvandiStream> CreateSilenceStream(TTimeValue iDuration) override {
        auto stream = std::make_unique<TMemoryStream>();
        stream->SetSize(static_cast<int64_t>(iDuration));
        return TKorvandiStreamAdapter::Create(std::move(stream));
    }
    TRef<IAudioSource> CreateStreamAudioSource(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                               const TRef<IAudioSource>& iSource) override {
        return MakeSource(
            GetInstance(),
            "clock " + std::to_string(static_cast<int>(iDuration)) + " s of " + iItem->GetTitle(), iSource);
    }
    TRef<IAudioSource> CreateInfiniteSilenceAudioSource(const TRef<IPlaylistItem>& iItem) override {
        return MakeSource(GetInstance(), "infinite silence of " + iItem->GetTitle());
    }
    TRef<IAudioSource> CreateSlaveAudioSource(const TRef<IPlaylistItem>& iItem, TTimeValue,
                                              const std::vector<TRef<IAudioSource>>&) override {
        return MakeSource(GetInstance(), "slave of " + iItem->GetTitle());
    }
};
const TClassInfo TFakeMaker::ClassInfo = TClassInfo::Of<TFakeMaker>("TFakeMaker");

template <class I> bool Has(const TRef<IPlaylistItem>& iItem) {
    return bool(Supports<I>(iItem));
}

class ItemKindsTest : public testing::Test {
protected:
    ItemKindsTest() { RegisterPlaylistItemClasses(Factory()); }
    void TearDown() override { RunUntilIdle(); }

    IFactory& Factory() { return *fInstance->GetFactory(); }
    TRef<IPlaylistItem> Make(const std::string& iClassID) {
        return Factory().CreatePlaylistItemFromXMLString("<PlaylistItem Class=\"" + iClassID + "\"/>");
    }
    // A new item as its constructor leaves it, not read from any element.
    TRef<IPlaylistItem> New(const std::string& iClassID) {
        for (const TRef<IFactoryClass>& c : Factory().GetClasses(IPlaylistItem::IID))
            if (c->GetClassID() == iClassID) return Supports<IPlaylistItem>(c->CreateInstance(fInstance));
        return nullptr;
    }
    static std::string XML(const TRef<IPlaylistItem>& iItem) {
        return iItem->GetFilteredXML({}).substr(std::string(kDeclaration).size());
    }
    void Load(const TRef<IPlaylistItem>& iItem, const std::string& iXML) {
        iItem->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
    }

    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
};

} // namespace

TEST_F(ItemKindsTest, NewItemsCarryTheirKindsDefaults) {
    struct TCase {
        const char* id;
        TGUID kind;
        const char* title;
        TPlaylistItemType type;
        TTiming timing;
        uint8_t capabilities; // playable 1, cueable 2, edit duration 4, persistent cue data 16
        const char* ownXML;   // after the title
    };
    const TCase cases[] = {
        {"Break", IBreakPlaylistItem::IID, "BREAK", pitBreak, timNormal, 0, "<Type>Break</Type>"},
        {"Command", ICommandPlaylistItem::IID, "COMMAND", pitCommand, timExcluded, 0,
         "<Type>Command</Type><Timing>Excluded</Timing><Command/>"},
        {"Dummy", IDummyPlaylistItem::IID, "Dummy", pitDummy, timNormal, 4, "<Type>Dummy</Type>"},
        {"Silence", ISilencePlaylistItem::IID, "Silence", pitUnknown, timNormal, 1 | 2 | 4 | 16, ""},
        {"InfiniteSilence", IInfiniteSilencePlaylistItem::IID, "Silence (infinite)", pitUnknown, timNormal, 1,
         ""},
        {"Stream", IStreamPlaylistItem::IID, "Stream", pitStream, timNormal, 1 | 2 | 4 | 16,
         "<Type>Stream</Type><URL/>"},
        {"InfiniteStream", IStreamPlaylistItem::IID, "Stream (infinite)", pitStream, timNormal, 1,
         "<Type>Stream</Type><URL/>"},
        {"NetworkFile", INetworkFilePlaylistItem::IID, "Network file", pitUnknown, timNormal, 1 | 2 | 4 | 16,
         "<URL/>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TRef<IPlaylistItem> item = New(c.id);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetObjectClassID(), c.id);
        EXPECT_EQ(item->GetTitle(), c.title);
        EXPECT_EQ(item->GetItemType(), c.type);
        EXPECT_EQ(item->GetTiming(), c.timing);
        EXPECT_EQ(item->GetDuration(), 0);
        EXPECT_EQ(item->GetCapabilities().Mask(), c.capabilities);
        EXPECT_EQ(item->IsPlayable(), (c.capabilities & 1) != 0);
        EXPECT_EQ(item->GetRegions(2).empty(), !item->IsPlayable());
        EXPECT_EQ(XML(item), std::string("<PlaylistItem Class=\"") + c.id + "\"><Title>" + c.title +
                                 "</Title>" + c.ownXML + "</PlaylistItem>");
        // Kinds are told apart by their interfaces alone: each answers its own only.
        const std::pair<TGUID, bool (*)(const TRef<IPlaylistItem>&)> kinds[] = {
            {IBreakPlaylistItem::IID, Has<IBreakPlaylistItem>},
            {ICommandPlaylistItem::IID, Has<ICommandPlaylistItem>},
            {IDummyPlaylistItem::IID, Has<IDummyPlaylistItem>},
            {ISilencePlaylistItem::IID, Has<ISilencePlaylistItem>},
            {IInfiniteSilencePlaylistItem::IID, Has<IInfiniteSilencePlaylistItem>},
            {IStreamPlaylistItem::IID, Has<IStreamPlaylistItem>},
            {INetworkFilePlaylistItem::IID, Has<INetworkFilePlaylistItem>}};
        for (const auto& [kind, has] : kinds)
            EXPECT_EQ(has(item), kind == c.kind);
    }
    EXPECT_FALSE(Supports<IURLPlaylistItem>(New("Silence")));
    EXPECT_TRUE(Supports<IURLPlaylistItem>(New("InfiniteStream")));
}

TEST_F(ItemKindsTest, EveryKindWritesReadsAndWritesTheSameText) {
    const std::string base = "<Title>T &amp; U</Title><Comment>c</Comment><Duration>3600.000</Duration>"
                             "<Options><ExpandVariables/></Options>";
    const std::string playable = "<FadeDuration>2.500</FadeDuration>";
    const std::string cueable = "<CueData><CueDataItem Class=\"Marker\" Type=\"CueIn\" Position=\"1.500\"/>"
                                "</CueData>";
    const std::string url = "<URL>http://host/live?a=1&amp;b=%Y</URL>";
    struct TCase {
        const char* id;
        std::string body;
    };
    const TCase cases[] = {
        {"Break", base},
        // An empty title stays empty rather than becoming the kind's name again.
        {"Break", "<Title/>"},
        // A command is created excluded from backtiming; a normal timing must survive too.
        {"Command", base + "<Timing>Normal</Timing><Command>PLAYLIST 1 NEXT;CARTWALL STOP ALL</Command>"},
        {"Command", "<Title>C</Title><Timing>Excluded</Timing><Command><![CDATA[  ]]></Command>"},
        {"Dummy", base},
        {"Dummy",
         "<Title>D</Title><Attributes><Item><Name>line\nbreak</Name><Value>v</Value></Item></Attributes>"},
        {"Silence", base + playable + cueable},
        {"InfiniteSilence", base + playable},
        {"Stream", base + playable + cueable + url + "<Timeout>30</Timeout>"},
        {"Stream", base + url},
        {"InfiniteStream", base + playable + url + "<Timeout>5</Timeout>"},
        {"NetworkFile", base + playable + cueable + "<URL><![CDATA[ ]]></URL>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string element =
            "<PlaylistItem Class=\"" + std::string(c.id) + "\">" + c.body + "</PlaylistItem>";
        TRef<IPlaylistItem> first = Factory().CreatePlaylistItemFromXMLString(element);
        const std::string written = XML(first);
        EXPECT_EQ(written, element);
        TRef<IPlaylistItem> second = Factory().CreatePlaylistItemFromXMLString(written);
        EXPECT_EQ(XML(second), written);
        TRef<IPlaylistItem> copy = New(c.id);
        copy->Assign(first);
        EXPECT_EQ(XML(copy), written);
    }
    EXPECT_EQ(Supports<ICommandPlaylistItem>(Factory().CreatePlaylistItemFromXMLString(
                                                 "<PlaylistItem Class=\"Command\"><Command>A;CARTWALL STOP "
                                                 "ALL</Command></PlaylistItem>"))
                  ->GetCommand(),
              "A;CARTWALL STOP ALL");
}

TEST_F(ItemKindsTest, WhatCannotReadBackTheSameIsWrittenAsItWillRead) {
    struct TCase {
        const char* body;
        const char* written; // after the title
    };
    const TCase cases[] = {
        // Nameless attributes are never written, so neither is an element of nothing but them.
        {"<Attributes><Item><Name></Name><Value>x</Value></Item></Attributes>", ""},
        // A time that rounds to zero is written without a sign.
        {"<VolumeEnvelope><EnvelopePoint Position=\"-0.0001\" Value=\"0.5\"/></VolumeEnvelope>",
         "<VolumeEnvelope><EnvelopePoint Position=\"0.000\" Value=\"0.5\"/></VolumeEnvelope>"},
        // A level beyond any single would be written as "inf"; it is no value.
        {"<VolumeEnvelope><EnvelopePoint Position=\"1\" Value=\"1e39\"/></VolumeEnvelope>",
         "<VolumeEnvelope><EnvelopePoint Position=\"1.000\" Value=\"0\"/></VolumeEnvelope>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.body);
        TRef<IPlaylistItem> item = Factory().CreatePlaylistItemFromXMLString(
            std::string("<PlaylistItem Class=\"Dummy\"><Title>D</Title>") + c.body + "</PlaylistItem>");
        EXPECT_EQ(XML(item), std::string("<PlaylistItem Class=\"Dummy\"><Title>D</Title>") + c.written +
                                 "</PlaylistItem>");
    }
    // Such a gain is refused, as any number that does not read: written, it would not read back.
    EXPECT_THROW(
        Factory().CreatePlaylistItemFromXMLString(
            "<PlaylistItem Class=\"InfiniteSilence\"><Amplification>1e39</Amplification></PlaylistItem>"),
        EConvertError);
}

TEST_F(ItemKindsTest, ReadingTakesTheLastElementAndResetsWhatIsMissing) {
    auto stream = Supports<IStreamPlaylistItem>(Make("Stream"));
    Load(stream, "<PlaylistItem><URL>first</URL><Timeout>30</Timeout><URL>second</URL></PlaylistItem>");
    EXPECT_EQ(stream->GetURL(), "second");
    EXPECT_EQ(stream->GetTimeout(), 30);
    // Without a "URL" the URL item keeps its own; the time-out goes back to none.
    Load(stream, "<PlaylistItem/>");
    EXPECT_EQ(stream->GetURL(), "second");
    EXPECT_EQ(stream->GetTimeout(), 0);

    auto infinite = Supports<IStreamPlaylistItem>(Make("InfiniteStream"));
    infinite->SetURL("old");
    infinite->SetTimeout(9);
    Load(infinite, "<PlaylistItem/>");
    EXPECT_EQ(infinite->GetURL(), "");
    EXPECT_EQ(infinite->GetTimeout(), 0);

    auto command = Supports<ICommandPlaylistItem>(Make("Command"));
    command->SetCommand("kept");
    Load(command, "<PlaylistItem><Title>t</Title></PlaylistItem>");
    EXPECT_EQ(command->GetCommand(), "kept");
    Load(command, "<PlaylistItem><Command>a</Command><Command>b</Command></PlaylistItem>");
    EXPECT_EQ(command->GetCommand(), "b");

    // A time-out that is no whole number, or beyond any integer, ends the reading.
    for (const char* timeout : {"abc", "1.5", "99999999999", ""})
        for (const char* id : {"Stream", "InfiniteStream"}) {
            SCOPED_TRACE(std::string(id) + " " + timeout);
            EXPECT_THROW(Factory().CreatePlaylistItemFromXMLString(std::string("<PlaylistItem Class=\"") +
                                                                   id + "\"><Timeout>" + timeout +
                                                                   "</Timeout></PlaylistItem>"),
                         EConvertError);
        }
    // A negative time-out means none and is not written.
    Load(stream, "<PlaylistItem><Timeout>-5</Timeout></PlaylistItem>");
    EXPECT_EQ(stream->GetTimeout(), -5);
    EXPECT_EQ(XML(stream).find("Timeout"), std::string::npos);
}

TEST_F(ItemKindsTest, SummariesOfURLKindsAreTheirURLWithoutCredentials) {
    for (const char* id : {"Stream", "NetworkFile", "InfiniteStream"}) {
        auto item = Supports<IURLPlaylistItem>(Make(id));
        item->SetTitle("Morning show");
        item->SetURL("http://user:secret@host/a");
        EXPECT_EQ(item->GetSummary(),
                  std::string(id) == "InfiniteStream" ? "Stream (infinite) (Morning show)" : "http://host/a");
        // The item still connects with them.
        EXPECT_EQ(item->GetURL(), "http://user:secret@host/a");
    }
}

TEST_F(ItemKindsTest, CopyingNeedsTheSourcesKind) {
    struct TCase {
        const char* target;
        const char* source;
        const char* error;
    };
    const TCase cases[] = {
        {"Command", "Dummy", kInterfaceNotSupported},       {"Command", "Command", "no error"},
        {"Stream", "NetworkFile", kInterfaceNotSupported},  {"NetworkFile", "Stream", "no error"},
        {"NetworkFile", "Silence", kInterfaceNotSupported}, {"InfiniteStream", "Stream", "no error"},
        {"Stream", "InfiniteStream", kItemNotCueable},      {"InfiniteStream", "Break", kItemNotPlayable},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        TRef<IPlaylistItem> source = Make(c.source);
        source->SetTitle("from source");
        if (auto command = Supports<ICommandPlaylistItem>(source)) command->SetCommand("PLAYLIST 2 NEXT");
        if (auto url = Supports<IURLPlaylistItem>(source)) url->SetURL("http://host/s");
        if (auto stream = Supports<IStreamPlaylistItem>(source)) stream->SetTimeout(12);
        TRef<IPlaylistItem> target = Make(c.target);
        EXPECT_EQ(ErrorText([&] { target->Assign(source); }), c.error);
        // The base's fields are copied before the kind's.
        EXPECT_EQ(target->GetTitle(), "from source");
        if (std::string(c.error) != "no error") continue;
        if (auto command = Supports<ICommandPlaylistItem>(target)) {
            EXPECT_EQ(command->GetCommand(), "PLAYLIST 2 NEXT");
        }
        if (auto url = Supports<IURLPlaylistItem>(target)) {
            EXPECT_EQ(url->GetURL(), "http://host/s");
        }
        if (auto stream = Supports<IStreamPlaylistItem>(target)) {
            EXPECT_EQ(stream->GetTimeout(), 12);
        }
    }
}

TEST_F(ItemKindsTest, FieldChangesAreAnnounced) {
    struct TCase {
        const char* id;
        std::function<void(IPlaylistItem&)> change;
        uint32_t details;
    };
    auto url = [](const char* iURL) {
        return [=](IPlaylistItem& i) { dynamic_cast<IURLPlaylistItem&>(i).SetURL(iURL); };
    };
    const TCase cases[] = {
        {"NetworkFile", url("http://host/a"), cdPIItemData},
        {"Stream", url("http://host/a"), cdPIItemData},
        {"InfiniteStream", url("http://host/a"), AllPlaylistItemChangedDetails},
        {"Stream", [](IPlaylistItem& i) { dynamic_cast<IStreamPlaylistItem&>(i).SetTimeout(30); },
         AllPlaylistItemChangedDetails},
        {"InfiniteStream", [](IPlaylistItem& i) { dynamic_cast<IStreamPlaylistItem&>(i).SetTimeout(30); },
         AllPlaylistItemChangedDetails},
        {"Command", [](IPlaylistItem& i) { dynamic_cast<ICommandPlaylistItem&>(i).SetCommand("STOP"); },
         cdPIItemData},
        {"Dummy", [](IPlaylistItem& i) { i.SetDuration(12); }, cdPIDuration},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TRef<IPlaylistItem> item = Make(c.id);
        TTestObserver observer(*fInstance->GetMessageDispatcher());
        item->AddObserver(observer.Handle());
        c.change(*item);
        c.change(*item); // the same value again is no change
        EXPECT_EQ(observer.Got(),
                  std::vector<std::string>{"PLAYLISTITEM_CHANGE " + std::to_string(c.details)});
    }
}

TEST_F(ItemKindsTest, PlayingKindsBuildTheirSources) {
    Factory().RegisterClass(IItemSourceMaker::IID, TFakeMaker::ClassInfo.GetFactoryClass(), 0);
    TRef<TFakeDevice> device = CreateObject<TFakeDevice>(fInstance);
    struct TCase {
        const char* id;
        const char* built; // or the error
    };
    const TCase cases[] = {
        {"Break", kItemNotPlayable},
        {"Command", kItemNotPlayable},
        {"Dummy", kItemNotPlayable},
        {"Silence", "stream of 5 bytes"},
        {"InfiniteSilence", "infinite silence of Item"},
        {"Stream", "clock 5 s of Item over url http://host/Item"},
        {"InfiniteStream", "url http://host/Item"},
        // Network files never expand placeholders, whatever the options.
        {"NetworkFile", "network file http://host/%b"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TRef<IPlaylistItem> item = Make(c.id);
        item->SetTitle("Item");
        item->SetDuration(5);
        item->SetOptions({pioExpandVariables});
        if (auto url = Supports<IURLPlaylistItem>(item)) url->SetURL("http://host/%b"); // %b: the title
        device->item.Reset();
        std::string built;
        const std::string error = ErrorText([&] { built = Built(item->BuildSource(device, nullptr)); });
        EXPECT_EQ(error == "no error" ? built : error, c.built);
        // Whatever the device builds, it builds for this item.
        if (device->item) {
            EXPECT_EQ(device->item, item);
        }
    }
    // Missing pieces are reported, not dereferenced.
    auto stream = Supports<IStreamPlaylistItem>(Make("Stream"));
    EXPECT_EQ(ErrorText([&] { stream->BuildSource(device, nullptr); }), "cannot open an empty URL");
    EXPECT_EQ(ErrorText([&] { stream->BuildSource(nullptr, nullptr); }), kNoAudioDevice);
    EXPECT_EQ(Built(Make("InfiniteSilence")->BuildSource(nullptr, nullptr)),
              "infinite silence of Silence (infinite)");
    device.Reset();
}

TEST_F(ItemKindsTest, WithoutAnAudioEngineBuildingFailsClearly) {
    TRef<TFakeDevice> device = CreateObject<TFakeDevice>(fInstance);
    for (const char* id : {"Silence", "InfiniteSilence", "Stream"}) {
        SCOPED_TRACE(id);
        TRef<IPlaylistItem> item = Make(id);
        item->SetDuration(1);
        if (auto url = Supports<IURLPlaylistItem>(item)) url->SetURL("http://host/a");
        EXPECT_EQ(ErrorText([&] { item->BuildSource(device, nullptr); }), kNoAudioEngine);
    }
    device.Reset();
}
