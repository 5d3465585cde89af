#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_fixture.h"
#include "core/base/errors.h"
#include "core/instance/audio_device_list.h"
#include "core/object/factory.h"
#include "core/object/persistent_list.h"
#include "playlist/item_helpers.h"
#include "playlist/items/cue_data.h"
#include "support/error_text.h"
#include "support/stub_audio.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A source that names how it was built: "device:regions" or "slave(...)".
class TNamedSource final : public TStubAudioSource, public virtual IMultiAudioSource {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioSource::TStubAudioSource;
    TRegion GetRegion() override { return region; }
    void SetRegion(TRegion iValue) override { region = iValue; }
    TTimeValue GetMinCueIn() override { return 0; }
    TTimeValue FindPreviousOffset(TTimeValue, TTimeValue) override { return 0; }
    TTimeValue FindNextOffset(TTimeValue, TTimeValue) override { return 0; }
    TTimeValue GetItemOffset(int) override { return 0; }
    void SyncPlaylist(const TRef<IMultiPlaylist>&) override {}
    std::string name;
    // Starts at 0 and changes only through SetRegion. A suffix such as "@1" in NameOf therefore
    // proves that the code building the source assigned the region, since neither the device nor
    // the slave maker sets it.
    TRegion region = 0;
};
const TClassInfo TNamedSource::ClassInfo = TClassInfo::Of<TNamedSource>("TNamedSource");

TRef<TNamedSource> NamedSource(const TRef<IInstanceData>& iInstance, std::string iName) {
    TRef<TNamedSource> result = CreateObject<TNamedSource>(iInstance);
    result->name = std::move(iName);
    return result;
}

// Turns a source into comparable text, for example "r1:1@1" for a source built by device r1 for
// region 1 and then put into region 1. A null source, or one of another class, fails the cast and
// gives "none", so a wrong result shows up as a readable mismatch rather than a crash.
std::string NameOf(const TRef<IAudioSource>& iSource) {
    auto* source = dynamic_cast<TNamedSource*>(iSource.Get());
    return source ? source->name + "@" + std::to_string(source->region) : "none";
}

// Joins the regions with commas in the set's own iteration order. A single region 1 gives "1" and
// an empty set gives an empty string.
std::string RegionsText(const TRegions& iRegions) {
    std::string result;
    for (TRegion r : iRegions)
        result += (result.empty() ? "" : ",") + std::to_string(r);
    return result;
}

// Stands in for an output device and logs each build request instead of opening anything. The log
// tells the two build paths apart: a list of regions after the colon for BuildMultiSource, the
// word "all" for BuildMultiRegionSource.
class TRecordingDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
    // Read from the flag at call time, so a test can switch multiRegion on after the device has
    // been created, as long as it does so before BuildSource.
    TAudioDeviceCapabilities GetCapabilities() override {
        return multiRegion ? TAudioDeviceCapabilities{asdMultiRegion} : TAudioDeviceCapabilities{};
    }
    TRef<IMultiAudioSource> BuildMultiSource(const TRef<IPlaylistItem>&, const TRef<IMultiPlaylist>& iItems,
                                             const TRegions& iRegions, bool iFailsafe) override {
        // The failsafe flag goes into the call log only, not into the source's name. "main:0
        // failsafe" is logged while the source is still called "main:0".
        calls.push_back(fID + ":" + RegionsText(iRegions) + (iFailsafe ? " failsafe" : ""));
        lastItems = iItems;
        return NamedSource(GetInstance(), fID + ":" + RegionsText(iRegions));
    }
    TRef<IMultiAudioSource> BuildMultiRegionSource(const TRef<IPlaylistItem>&,
                                                   const TRef<IMultiPlaylist>& iItems,
                                                   bool iFailsafe) override {
        calls.push_back(fID + ":all" + (iFailsafe ? " failsafe" : ""));
        lastItems = iItems;
        return NamedSource(GetInstance(), fID + ":all");
    }
    bool multiRegion = false;
    std::vector<std::string> calls;
    TRef<IMultiPlaylist> lastItems;
};
const TClassInfo TRecordingDevice::ClassInfo = TClassInfo::Of<TRecordingDevice>("TRecordingDevice");

// The audio engine's maker, as far as containers use it.
class TSlaveMaker final : public TInstanceObject, public IItemSourceMaker {
public:
    static const TClassInfo ClassInfo;
    explicit TSlaveMaker(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}
    TRef<IKorvandiStream> CreateSilenceStream(TTimeValue) override { return nullptr; }
    TRef<IAudioSource> CreateStreamAudioSource(const TRef<IPlaylistItem>&, TTimeValue,
                                               const TRef<IAudioSource>&) override {
        return nullptr;
    }
    TRef<IAudioSource> CreateInfiniteSilenceAudioSource(const TRef<IPlaylistItem>&) override {
        return nullptr;
    }
    // Packs the whole request into the new source's name, so one string checks the duration, the
    // number of inner sources, their order and their regions. Sources r1:1 in region 1 and r2:2 in
    // region 2 over 12 seconds give "slave 12 s (r1:1@1 r2:2@2)"; an empty vector gives "slave 12
    // s ()".
    TRef<IAudioSource> CreateSlaveAudioSource(const TRef<IPlaylistItem>&, TTimeValue iDuration,
                                              const std::vector<TRef<IAudioSource>>& iSources) override {
        std::string inner;
        for (const TRef<IAudioSource>& source : iSources)
            inner += (inner.empty() ? "" : " ") + NameOf(source);
        return NamedSource(GetInstance(), "slave " + std::to_string(int(iDuration)) + " s (" + inner + ")");
    }
};
const TClassInfo TSlaveMaker::ClassInfo = TClassInfo::Of<TSlaveMaker>("TSlaveMaker");

// Offsets, regions and levels of a multi playlist: "title+offset/region/level" each.
std::string Layout(const TRef<IMultiPlaylist>& iList) {
    // Offsets are cut to whole seconds, so tests using this text should pick times that come out
    // whole. In "x+180/0/1" item x begins at 180 seconds in region 0, one container level down.
    std::string result;
    for (int i = 0; i < iList->GetCount(); ++i) {
        TRef<IMultiPlaylistItemMetadata> m = iList->GetMetadata(i);
        result += (result.empty() ? "" : " ") + iList->GetItem(i)->GetTitle() + "+" +
                  std::to_string(int(m->GetOffset())) + "/" + std::to_string(m->GetRegion()) + "/" +
                  std::to_string(m->GetLevel());
    }
    return result;
}

// The bench's instance with global options of the test's choosing.
class TOptionsInstance final : public TNullInstanceData {
public:
    // Wraps the fixture's instance and shares its dispatcher and factory, so objects made with
    // this one use the same message queue and registered classes as the rest of the test. Only the
    // options differ; whatever is not overridden here comes from TNullInstanceData.
    explicit TOptionsInstance(TRef<TFakeInstance> iInner) : fInner(std::move(iInner)) {}
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TGlobalOptions GetOptions() override { return options; }
    TGlobalOptions options;

private:
    TRef<TFakeInstance> fInner;
};

class ContainerTest : public ContainerFixture {
protected:
    ContainerTest() {
        // The base fixture registers the container classes but no source maker. Without this
        // registration the factory would have no TSlaveMaker to offer when several region sources
        // have to be joined into one.
        fInstance->GetFactory()->RegisterClass(IItemSourceMaker::IID,
                                               TSlaveMaker::ClassInfo.GetFactoryClass(), 0);
    }
    // The ID becomes the prefix of the device's log entries and source names, so it must differ
    // between devices used in the same test.
    TRef<TRecordingDevice> Device(const std::string& iID) {
        TRef<TRecordingDevice> result = CreateObject<TRecordingDevice>(fInstance);
        result->fID = iID;
        return result;
    }
    // Devices are named from r1 upwards in list order, which matches the region each one is
    // expected to serve: the first plays region 1, the second region 2. A count of 0 gives an
    // empty list, not a null one.
    TRef<IAudioDeviceList> RegionDevices(int iCount) {
        TRef<TAudioDeviceList> result = CreateObject<TAudioDeviceList>(fInstance);
        for (int i = 1; i <= iCount; ++i)
            result->Add(TRef<IInterface>(Device("r" + std::to_string(i))));
        return result;
    }
    static std::string XML(const TRef<IPlaylistItem>& iItem) { return iItem->GetFilteredXML({}); }
    TRef<IPlaylistItem> Read(const std::string& iXML) {
        return fInstance->GetFactory()->CreatePlaylistItemFromXMLString(iXML);
    }
};

TEST_F(ContainerTest, NewItemsAreEmptyAndRefuseToPlay) {
    TRef<TContainerPlaylistItem> container = Container();
    EXPECT_EQ(container->GetTitle(), "Container");
    EXPECT_EQ(container->GetItemType(), pitContainer);
    EXPECT_EQ(container->GetInnerFadeDuration(), 2.0);
    EXPECT_EQ(container->GetPlaylist()->GetCount(), 0);
    EXPECT_EQ(container->GetDuration(), 0);
    // Compares the whole set, so the plain container must not report picPersistentCueData. Its cue
    // data is derived from its content, while the region container below does report that
    // capability.
    EXPECT_EQ(container->GetCapabilities(), (TPlaylistItemCapabilities{picPlayable, picCueable}));

    TRef<TRegionContainerPlaylistItem> regions = Regions();
    EXPECT_EQ(regions->GetTitle(), "Region Container");
    EXPECT_EQ(regions->GetItemType(), pitUnknown);
    EXPECT_EQ(regions->GetAutoFill(), afmNone);
    EXPECT_TRUE(regions->GetCapabilities().Contains(picPersistentCueData));
    // Asking for a region's content creates it, empty: still no content, nothing written.
    regions->GetContent(3);
    EXPECT_FALSE(regions->HasContent(3));
    EXPECT_TRUE(regions->GetRegions(0).empty());
    EXPECT_EQ(XML(regions).find("RegionContent"), std::string::npos);

    for (TRef<IPlaylistItem> item : {TRef<IPlaylistItem>(container), TRef<IPlaylistItem>(regions)}) {
        TRef<TRecordingDevice> device = Device("main");
        // The empty check has to come before the device is used: the error is raised and the call
        // log stays empty. No region outputs are needed to get that far.
        EXPECT_EQ(ErrorText([&] { item->BuildSource(device, nullptr); }), "Container is empty.");
        EXPECT_TRUE(device->calls.empty());
    }
}

// Region 0 is where the items of a plain container are laid out, so a region container rejects it
// both when asked whether content exists and when asked to hand it out.
TEST_F(ContainerTest, RegionZeroIsOutOfRange) {
    TRef<TRegionContainerPlaylistItem> regions = Regions();
    EXPECT_THROW(regions->HasContent(0), ERangeError);
    EXPECT_THROW(regions->GetContent(0), ERangeError);
}

TEST_F(ContainerTest, ContainerFollowsItsInnerPlaylist) {
    // 10 s, then 22 s that lets the next item start at 20 s.
    TRef<IPlaylistItem> first = Cued("first", 10);
    TRef<IPlaylistItem> second = Cued("second", 22, {{ptStartNext, 20}});
    TRef<TContainerPlaylistItem> container = Container({first, second});
    RunUntilIdle();
    // 10 + 22 = 32 seconds in total. The second item starts at 10 and lets the next one start 20
    // seconds into it, which puts the container's own start-next point at 10 + 20 = 30.
    EXPECT_EQ(container->GetDuration(), 32);
    EXPECT_EQ(container->GetCuePosition(ptStartNext), 30);

    // Fetched once and kept for the rest of the test. The later checks through the same reference
    // show that the container updates this object in place instead of replacing it.
    TRef<ICueData> cueData = container->GetCueData();
    ASSERT_EQ(cueData->GetCount(), 2);
    EXPECT_EQ(cueData->GetItem(0)->GetPosition(), 0);
    // One cue entry per inner item, placed at the item's start: "second" begins when the 10
    // seconds of "first" are over. The entry carries the item's title as its parameters.
    EXPECT_EQ(cueData->GetItem(1)->GetPosition(), 10);
    EXPECT_EQ(cueData->GetItem(1)->GetParameters(), "second");
    EXPECT_EQ(cueData->GetItem(1)->GetDescription(), "Description");

    // A change of an inner item reaches the container through the inner playlist.
    first->SetDuration(15);
    RunUntilIdle();
    // 15 + 22 = 37, and the second cue entry moves from 10 to 15 with the longer first item.
    EXPECT_EQ(container->GetDuration(), 37);
    EXPECT_EQ(cueData->GetItem(1)->GetPosition(), 15);

    container->GetPlaylist()->Delete(0);
    // Clearing the start-next point matters for the last check: with it still at 20 the container
    // would report 20, because the effective length would be shorter than the full 22 seconds.
    second->SetCuePosition(ptStartNext, 0);
    RunUntilIdle();
    ASSERT_EQ(cueData->GetCount(), 1);
    EXPECT_EQ(cueData->GetItem(0)->GetParameters(), "second");
    EXPECT_EQ(container->GetDuration(), 22);
    // Effective and total length agree: no start-next point.
    EXPECT_EQ(container->GetCuePosition(ptStartNext), 0);
}

TEST_F(ContainerTest, OuterPlaylistTimesContainersByTheirContent) {
    TRef<TContainerPlaylistItem> inner = Container({Cued("a", 10), Cued("b", 22, {{ptStartNext, 20}})});
    TRef<TContainerPlaylistItem> outer = Container({Cued("intro", 5), inner});
    // Region 1 runs 50 s over three items, region 2 one item of 60 s that
    // lets the next start at 55 s.
    TRef<TRegionContainerPlaylistItem> regions =
        Regions({{1, {Cued("r1a", 10), Cued("r1b", 15), Cued("r1c", 25)}},
                 {2, {Cued("r2", 60, {{ptStartNext, 55}})}}});
    fList->Add(outer);
    fList->Add(regions);
    fList->Add(File("next", 30));
    RunUntilIdle();

    EXPECT_EQ(inner->GetDuration(), 32);
    EXPECT_EQ(outer->GetDuration(), 5 + 32);
    EXPECT_EQ(outer->GetCuePosition(ptStartNext), 5 + 30);
    // Regions play side by side, so the longer one sets the duration: region 1 runs 10 + 15 + 25 =
    // 50 seconds, region 2 runs 60. The start-next point of 55 also comes from region 2.
    EXPECT_EQ(regions->GetDuration(), 60);
    EXPECT_EQ(regions->GetCuePosition(ptStartNext), 55);
    EXPECT_EQ(regions->GetRegions(0), (TRegions{1, 2}));
    // Relative start times: the region container follows the outer
    // container's start-next point, the last item the region's.
    EXPECT_NEAR(fList->GetStartTime(1, sttCalculated) * 86400, 35, 1e-6);
    // Start times are fractions of a day, hence the factor of 86400 to get seconds and the
    // tolerance for rounding. The region container starts at 35 and releases the next item 55
    // seconds later, at 90.
    EXPECT_NEAR(fList->GetStartTime(2, sttCalculated) * 86400, 35 + 55, 1e-6);
    // Each item counts only up to its start-next point: 35 + 55 + 30 = 120 seconds, although the
    // full durations add up to 37 + 60 + 30 = 127.
    EXPECT_EQ(fList->GetEffectiveDuration(), 35 + 55 + 30);

    // The start-next point is set even where it equals the duration.
    regions->GetContent(2)->GetItem(0)->SetCuePosition(ptStartNext, 0);
    RunUntilIdle();
    // This differs from the plain container, which reports 0 when the start-next point would fall
    // on its end. Here the value 60 is written out, and the following item moves from 90 to 95.
    EXPECT_EQ(regions->GetCuePosition(ptStartNext), 60);
    EXPECT_NEAR(fList->GetStartTime(2, sttCalculated) * 86400, 35 + 60, 1e-6);
}

TEST_F(ContainerTest, AggregatedPlaylistsFlattenTheContent) {
    TRef<IPlaylistItem> regionOne = Cued("one", 40);
    // Region 5 is given an empty list. Regions() then never calls GetContent(5), so that region
    // must not turn up in the flattened list or in the set of regions.
    TRef<TRegionContainerPlaylistItem> regions =
        Regions({{1, {regionOne}}, {3, {Cued("three", 20)}}, {5, {}}});
    // x is left at its cue-out, 90 seconds in, so it ends at 180 + 90 = 270. y enters 4 seconds
    // into its file, which puts the file's start at 266 and its end at 266 + 50 = 316.
    TRef<TContainerPlaylistItem> inner =
        Container({Cued("x", 100, {{ptCueOut, 90}}), Cued("y", 50, {{ptCueIn, 4}})});
    TRef<TContainerPlaylistItem> outer = Container({Cued("a", 180), inner, regions});
    RunUntilIdle();
    // y's file starts 4 s early so that its cue-in meets x's end; the region
    // container's contents start where the inner container ends.
    EXPECT_EQ(Layout(outer->GetAggregatedPlaylist()),
              "a+0/0/0 x+180/0/1 y+266/0/1 one+316/1/1 three+316/3/1");
    // The longest region decides the end: "one" runs from 316 for 40 seconds to 356, while "three"
    // in region 3 is already over at 336.
    EXPECT_EQ(outer->GetAggregatedPlaylist()->GetDuration(), 356);
    // Region 0 comes from a, x and y, regions 1 and 3 from the nested region container. The set
    // covers nested content as well as the container's direct items.
    EXPECT_EQ(outer->GetRegions(0), (TRegions{0, 1, 3}));

    // Silence spreads a shorter region over the longest one's length.
    TRef<TRegionContainerPlaylistItem> fill =
        Regions({{1, {Cued("p", 10), Cued("q", 15), Cued("r", 25)}}, {2, {Cued("s", 60)}}});
    RunUntilIdle();
    EXPECT_EQ(Layout(fill->GetAggregatedPlaylist()), "p+0/1/0 q+10/1/0 r+25/1/0 s+0/2/0");
    fill->SetAutoFill(afmSilence);
    // Region 1 is 10 seconds shorter than region 2 and has two gaps between its three items, so
    // each gap gets 5 seconds. q moves to 10 + 5 = 15 and r to 15 + 15 + 5 = 35, and r then ends
    // at 60 together with s.
    EXPECT_EQ(Layout(fill->GetAggregatedPlaylist()), "p+0/1/0 q+15/1/0 r+35/1/0 s+0/2/0");
}

TEST_F(ContainerTest, SourcesAreBuiltPerRegionOutput) {
    TRef<TContainerPlaylistItem> plain = Container({Cued("a", 10)});
    TRef<TRegionContainerPlaylistItem> regions =
        Regions({{1, {Cued("one", 10)}}, {2, {Cued("two", 20)}}, {3, {Cued("three", 30)}}});
    // A plain container whose only content is a region container. It has to be routed by region
    // although it is not a region container itself, and its duration is the longer region's 12
    // seconds.
    TRef<TContainerPlaylistItem> ofRegions =
        Container({Regions({{1, {Cued("x", 10)}}, {2, {Cued("y", 12)}}})});
    RunUntilIdle();

    struct TCase {
        const char* name;
        TRef<IPlaylistItem> item;
        bool multiRegion;
        int regionDevices;
        std::vector<std::string> calls;
        std::string result;
    };
    // The cases follow the choice of path. A multi-region device gets one call for everything,
    // even with region outputs at hand. Content in region 0 goes to the main device. Otherwise
    // each region with an output is built there, a single such source is returned as it is, and
    // any other number is wrapped in a slave source of the container's full length. With three
    // regions and two outputs that length is still region 3's 30 seconds.
    const std::vector<TCase> cases = {
        {"multi-region device", regions, true, 2, {"main:all"}, "main:all@0"},
        {"plain container", plain, false, 0, {"main:0"}, "main:0@0"},
        {"plain container ignores region outputs", plain, false, 2, {"main:0"}, "main:0@0"},
        {"two region outputs", ofRegions, false, 2, {"r1:1", "r2:2"}, "slave 12 s (r1:1@1 r2:2@2)@0"},
        {"one region output", ofRegions, false, 1, {"r1:1"}, "r1:1@1"},
        {"regions beyond the outputs stay silent",
         regions,
         false,
         2,
         {"r1:1", "r2:2"},
         "slave 30 s (r1:1@1 r2:2@2)@0"},
        {"no output for any region", regions, false, 0, {}, "slave 30 s ()@0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<TRecordingDevice> main = Device("main");
        main->multiRegion = c.multiRegion;
        TRef<IAudioDeviceList> outputs = RegionDevices(c.regionDevices);
        std::vector<std::string> calls;
        TRef<IAudioSource> source = c.item->BuildSource(main, outputs);
        // The calls are gathered device by device, the main device first, so the comparison shows
        // who was asked for what but not the order in time between devices.
        calls = main->calls;
        for (int i = 0; i < outputs->GetCount(); ++i) {
            auto* device = dynamic_cast<TRecordingDevice*>(outputs->GetItem(i).Get());
            calls.insert(calls.end(), device->calls.begin(), device->calls.end());
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(NameOf(source), c.result);
    }
}

TEST_F(ContainerTest, FailsafeOptionReachesTheDevice) {
    auto instance = MakeRef<TOptionsInstance>(fInstance);
    // The options must be in place before the source is built. Container and item are both created
    // with this instance, since the fixture's own helpers would tie them to the ordinary one.
    instance->options = {goFailsafeContainers};
    auto container = CreateObject<TContainerPlaylistItem>(instance);
    container->GetPlaylist()->Add(CreateObject<TTestFileItem>(instance));
    TRef<TRecordingDevice> main = Device("main");
    container->BuildSource(main, nullptr);
    EXPECT_EQ(main->calls, std::vector<std::string>{"main:0 failsafe"});
}

TEST_F(ContainerTest, InnerPlaylistsTakeOnlyCueableItemsAndNeverTheirOwner) {
    TRef<TContainerPlaylistItem> a = Container({Cued("x", 10)});
    TRef<TContainerPlaylistItem> b = Container();
    TRef<TRegionContainerPlaylistItem> r = Regions();
    // Builds a chain in which r holds b and b holds a. The checks below then close the loop at
    // distances of one, two and three levels.
    b->GetPlaylist()->Add(a);
    r->GetContent(2)->Add(b);

    // Tries both ways of putting an item into a list, because Add and Insert must enforce the same
    // rule. The count is compared as well, so that a refused item leaves nothing behind.
    auto refused = [](const TRef<IPlaylist>& iList, const TRef<IPlaylistItem>& iItem) {
        const int before = iList->GetCount();
        EXPECT_THROW(iList->Add(iItem), EMessage) << iItem->GetTitle();
        EXPECT_THROW(iList->Insert(0, iItem), EMessage) << iItem->GetTitle();
        EXPECT_EQ(iList->GetCount(), before);
    };
    refused(a->GetPlaylist(), a);                             // itself
    refused(a->GetPlaylist(), b);                             // b holds a
    refused(a->GetPlaylist(), r);                             // r holds b, which holds a
    refused(r->GetContent(1), r);                             // a region container in its own content
    refused(b->GetPlaylist(), Make<TTestBreakItem>("break")); // not cueable
    EXPECT_EQ(ErrorText([&] { a->GetPlaylist()->Add(Make<TTestBreakItem>("break")); }),
              "The item 'Automation Break Point (break)' has an invalid type and cannot be added to this "
              "playlist.");
    // The message names the kind of the item being added, not of the list's owner: the owner is
    // the plain container a in both checks, yet adding r speaks of a Region Container.
    EXPECT_EQ(ErrorText([&] { a->GetPlaylist()->Add(b); }), "A Container cannot be placed inside itself.");
    EXPECT_EQ(ErrorText([&] { a->GetPlaylist()->Add(r); }),
              "A Region Container cannot be placed inside itself.");

    // The same item twice side by side is no nesting.
    a->GetPlaylist()->Add(a->GetPlaylist()->GetItem(0));
    EXPECT_EQ(a->GetPlaylist()->GetCount(), 2);
    TRef<TContainerPlaylistItem> c = Container({b});
    // b now sits under r twice, directly in region 2 and through c in region 3. Reaching the same
    // item by two paths is allowed; only a path that leads back to the owner is refused.
    r->GetContent(3)->Add(c);
    EXPECT_EQ(r->GetContent(3)->GetCount(), 1);
}

TEST_F(ContainerTest, CopiesHoldTheirOwnContent) {
    TRef<TContainerPlaylistItem> container = Container({Cued("x", 10), Cued("y", 20)});
    container->SetInnerFadeDuration(3.5);
    RunUntilIdle();
    auto copy = Supports<IContainerPlaylistItem>(container->Clone());
    RunUntilIdle();
    ASSERT_EQ(copy->GetPlaylist()->GetCount(), 2);
    // Compares object identity: the clone must hold clones, or a later change to an inner item of
    // one container would alter the other.
    EXPECT_NE(copy->GetPlaylist()->GetItem(0).Get(), container->GetPlaylist()->GetItem(0).Get());
    EXPECT_EQ(copy->GetInnerFadeDuration(), 3.5);
    EXPECT_EQ(copy->GetDuration(), 30);
    EXPECT_EQ(copy->GetCueData()->GetCount(), 2);

    // Regions 1 and 4 onto 2 and 4: 1 and 4 as in the source, 2 gone; the
    // items are copies, not the source's own.
    TRef<TRegionContainerPlaylistItem> source =
        Regions({{1, {Cued("s1", 10)}}, {4, {Cued("s4a", 10), Cued("s4b", 5)}}});
    source->SetAutoFill(afmSilence);
    TRef<TRegionContainerPlaylistItem> target = Regions({{2, {Cued("t2", 10)}}, {4, {Cued("t4", 10)}}});
    // Keeps the list of region 2 alive beyond Assign, which drops it from the target, so that the
    // test can still change it afterwards.
    TRef<IPlaylist> oldRegionTwo = target->GetContent(2);
    target->Assign(source);
    RunUntilIdle();
    EXPECT_EQ(target->GetRegions(0), (TRegions{1, 4}));
    EXPECT_FALSE(target->HasContent(2));
    EXPECT_EQ(target->GetContent(4)->GetCount(), 2);
    EXPECT_EQ(target->GetContent(4)->GetItem(1)->GetTitle(), "s4b");
    EXPECT_NE(target->GetContent(4)->GetItem(1).Get(), source->GetContent(4)->GetItem(1).Get());
    EXPECT_EQ(target->GetAutoFill(), afmSilence);
    // Region 4 lasts 10 + 5 = 15 seconds and outlasts region 1 with its 10. The target's earlier
    // 10-second items no longer count.
    EXPECT_EQ(target->GetDuration(), 15);
    // The dropped content no longer reaches the item.
    const int32_t state = target->GetUpdateState();
    oldRegionTwo->Add(Cued("late", 100));
    RunUntilIdle();
    // The state was read after the queue had run empty, so updates caused by Assign itself are
    // already included. Any difference here would mean that the old list still notifies the
    // target.
    EXPECT_EQ(target->GetUpdateState(), state);
    EXPECT_EQ(target->GetDuration(), 15);
}

// Write, read, write: the same text, for every shape of content.
TEST_F(ContainerTest, XMLRoundTripsExactly) {
    // Needed before anything is read back: the region container's XML carries a cue entry of class
    // "Track", which the factory can only recreate once that class is registered.
    RegisterCueDataItemClasses(*fInstance->GetFactory());
    TRef<TContainerPlaylistItem> nested = Container({Cued("deep", 7, {{ptFadeOut, 6}})});
    TRef<TRegionContainerPlaylistItem> regions =
        Regions({{1, {Cued("one", 10)}}, {200, {Cued("two hundred", 12), nested}}});
    regions->SetAutoFill(afmSilence);
    // A region container stores its own cue data, so it is loaded with an entry that could not be
    // derived from the content. Only if the entry is written out can it come back on reading.
    regions->GetCueData()->LoadFromXML(LoadXMLFromString("<CueData><CueDataItem Class=\"Track\" "
                                                         "Position=\"2.000\"><Title>t</Title></CueDataItem>"
                                                         "</CueData>")
                                           ->GetDocumentElement());
    // The title uses quotes, an ampersand and angle brackets, which need escaping in XML at one
    // place or another. The empty container at the end checks that an item without content
    // survives too.
    TRef<TContainerPlaylistItem> container =
        Container({Cued("a \"quoted\" & <odd>", 10, {{ptCueIn, 1.5}}), regions, Container()});
    container->SetInnerFadeDuration(0.25);
    container->GetArtists()->Add("Artist");
    container->SetCuePosition(ptFadeOut, 30);
    RunUntilIdle();

    for (TRef<IPlaylistItem> item :
         {TRef<IPlaylistItem>(container), TRef<IPlaylistItem>(regions), TRef<IPlaylistItem>(nested)}) {
        SCOPED_TRACE(item->GetTitle());
        const std::string written = XML(item);
        TRef<IPlaylistItem> read = Read(written);
        RunUntilIdle();
        // Comparing text alone would miss values that are derived again after loading, so the
        // duration and the start-next point are checked separately, once the queue is empty.
        EXPECT_EQ(XML(read), written);
        EXPECT_EQ(read->GetDuration(), item->GetDuration());
        EXPECT_EQ(read->GetCuePosition(ptStartNext), item->GetCuePosition(ptStartNext));
    }
    const std::string text = XML(container);
    EXPECT_NE(text.find("<InnerFadeDuration>0.250</InnerFadeDuration>"), std::string::npos) << text;
    EXPECT_NE(text.find("<RegionContent Region=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<RegionContent Region=\"200\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<AutoFill>Silence</AutoFill>"), std::string::npos) << text;

    auto read = Supports<IContainerPlaylistItem>(Read(text));
    RunUntilIdle();
    EXPECT_EQ(read->GetCuePosition(ptFadeOut), 30);
    // One entry for each of the three inner items, the empty container included. The region
    // container inside keeps its single stored track entry instead.
    EXPECT_EQ(read->GetCueData()->GetCount(), 3);
    auto readRegions = Supports<IRegionContainerPlaylistItem>(read->GetPlaylist()->GetItem(1));
    EXPECT_EQ(readRegions->GetCueData()->GetCount(), 1);
    EXPECT_EQ(readRegions->GetContent(200)->GetCount(), 2);
}

TEST_F(ContainerTest, ReadingTakesOnlyWellFormedContent) {
    const std::string file =
        "<PlaylistItem Class=\"File\"><Title>f</Title><Duration>10.000</Duration></PlaylistItem>";
    auto regions = [&](const std::string& iContent) {
        return "<PlaylistItem Class=\"RegionContainer\">" + iContent + "</PlaylistItem>";
    };
    // Region 0 and text that is no number skip the element; a later element for a region wins.
    auto read = Supports<IRegionContainerPlaylistItem>(
        Read(regions("<RegionContent Region=\"0\">" + file + "</RegionContent><RegionContent Region=\"x\">" +
                     file + "</RegionContent><RegionContent Region=\"7\">" + file + file +
                     "</RegionContent><RegionContent Region=\"7\">" + file +
                     "</RegionContent><AutoFill>silence</AutoFill>")));
    EXPECT_EQ(read->GetRegions(0), TRegions{7});
    // The first element for region 7 holds two files, the second only one. A count of 1 shows that
    // the later element replaces the earlier content, as appending would give 3.
    EXPECT_EQ(read->GetContent(7)->GetCount(), 1);
    // The value is matched with its case: "silence" in lower case is not "Silence", so the default
    // stays and the read goes on without an error.
    EXPECT_EQ(read->GetAutoFill(), afmNone);

    // Numbers outside the range fail the whole read, unlike region 0 and text that is no number,
    // which only skip their element. Region 200 is accepted in the round-trip test, 256 is not.
    for (const char* region : {"256", "-1", "99999"}) {
        SCOPED_TRACE(region);
        EXPECT_THROW(Read(regions("<RegionContent Region=\"" + std::string(region) + "\">" + file +
                                  "</RegionContent>")),
                     ERangeError);
    }
    // A non-cueable or unknown item fails the read; a container without a
    // Playlist element is empty.
    EXPECT_EQ(ErrorText([&] {
                  // The break item has no Title element, so its default title appears in the
                  // brackets and repeats the name of its kind.
                  Read(
                      "<PlaylistItem Class=\"Container\"><Playlist><PlaylistItem Class=\"Break\"/></Playlist>"
                      "</PlaylistItem>");
              }),
              "The item 'Automation Break Point (Automation Break Point)' has an invalid type and cannot be "
              "added to this playlist.");
    EXPECT_THROW(
        Read("<PlaylistItem Class=\"Container\"><Playlist><PlaylistItem Class=\"Nothing\"/></Playlist>"
             "</PlaylistItem>"),
        Exception);
    auto empty = Supports<IContainerPlaylistItem>(
        Read("<PlaylistItem "
             "Class=\"Container\"><Duration>99.000</Duration><InnerFadeDuration>x</InnerFadeDuration>"
             "</PlaylistItem>"));
    RunUntilIdle();
    EXPECT_EQ(empty->GetPlaylist()->GetCount(), 0);
    // The duration follows the content, so the 99 seconds in the document do not survive. The
    // unreadable fade duration does not stop the read either.
    EXPECT_EQ(empty->GetDuration(), 0);
}

TEST_F(ContainerTest, HugeDocuments) {
    const std::string file =
        "<PlaylistItem Class=\"File\"><Title>f</Title><Duration>2.000</Duration></PlaylistItem>";
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += file;
    auto huge = Supports<IContainerPlaylistItem>(
        Read("<PlaylistItem Class=\"Container\"><Playlist>" + many + "</Playlist></PlaylistItem>"));
    RunUntilIdle();
    EXPECT_EQ(huge->GetPlaylist()->GetCount(), 5000);
    // 5000 items of 2 seconds each, with one derived cue entry per item. The size guards against
    // limits or failures that short lists would not show.
    EXPECT_EQ(huge->GetDuration(), 10000);
    EXPECT_EQ(huge->GetCueData()->GetCount(), 5000);
}

TEST_F(ContainerTest, DeeplyNestedDocuments) {
#if defined(__SANITIZE_THREAD__)
    // Each level holds its list's lock while loading the next, and ThreadSanitizer's
    // deadlock detector aborts past 64 locks held by one thread.
    GTEST_SKIP() << "deeper lock nesting than ThreadSanitizer tracks";
#endif
    const std::string file =
        "<PlaylistItem Class=\"File\"><Title>f</Title><Duration>2.000</Duration></PlaylistItem>";
    // Containers in containers and region containers in turn, deeper than
    // any loader goes: refused with an error, not a stack overflow.
    auto nest = [&](int iDepth) {
        std::string open, close;
        for (int i = 0; i < iDepth; ++i)
            open += i % 2 ? "<PlaylistItem Class=\"Container\"><Playlist>"
                          : "<PlaylistItem Class=\"RegionContainer\"><RegionContent Region=\"1\">";
        // Closes in reverse order with the same even and odd rule, so the tags pair up. A depth of
        // 2 gives a region container holding a container holding the file.
        for (int i = iDepth - 1; i >= 0; --i)
            close += i % 2 ? "</Playlist></PlaylistItem>" : "</RegionContent></PlaylistItem>";
        return open + file + close;
    };
    // As deep as loading goes: the durations reach the top as each level's loading ends.
    TRef<IPlaylistItem> deep = Read(nest(60));
    // Read without RunUntilIdle: the 2 seconds of the innermost file must already have passed
    // through all 60 levels when loading returns.
    EXPECT_EQ(deep->GetDuration(), 2);
    EXPECT_EQ(ErrorText([&] { Read(nest(300)); }), kListNestingTooDeep);
}

TEST_F(ContainerTest, FactoryMakesTheNewKinds) {
    IFactory& factory = *fInstance->GetFactory();
    EXPECT_EQ(factory.CreateContainerPlaylistItem()->GetTitle(), "Container");
    EXPECT_EQ(factory.CreateRegionContainerPlaylistItem()->GetAutoFill(), afmNone);
    EXPECT_EQ(factory.CreateMultiPlaylist()->GetXMLNodeName(), "MultiPlaylist");
    EXPECT_TRUE(Supports<IRegionContainerPlaylistItem>(Read("<PlaylistItem Class=\"RegionContainer\"/>")));
}

// --- containers made from lists -----------------------------------------------

std::vector<std::string> Titles(IPlaylist& iList) {
    // Returns the titles in playing order, so that one comparison checks the number of items,
    // their order and their identity by name.
    std::vector<std::string> result;
    for (int i = 0; i < iList.GetCount(); ++i)
        result.push_back(iList.GetItem(i)->GetTitle());
    return result;
}

TEST_F(ContainerTest, AContainerMadeFromAListHoldsItsItemsOrClonesOfThem) {
    const TRef<IPlaylistItem> a = Cued("a", 10), b = Cued("b", 20);
    fList->Add(a);
    fList->Add(b);
    const TRef<IContainerPlaylistItem> same = CreateContainerItem(*fInstance, fList, false);
    EXPECT_EQ(same->GetTitle(), "Container");
    ASSERT_EQ(same->GetPlaylist()->GetCount(), 2);
    // Without cloning, the new container shares the very same item objects with the list, so a
    // change to one is seen in both. The list keeps its items in either mode, as the count of 2
    // further down shows.
    EXPECT_EQ(same->GetPlaylist()->GetItem(0), a);
    EXPECT_EQ(same->GetPlaylist()->GetItem(1), b);

    const TRef<IContainerPlaylistItem> copied = CreateContainerItem(*fInstance, fList, true);
    EXPECT_EQ(Titles(*copied->GetPlaylist()), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(copied->GetPlaylist()->GetItem(0), a);
    EXPECT_EQ(fList->GetCount(), 2);

    // A container takes cueable items only: the refusal reaches the caller.
    fList->Add(Make<TTestBreakItem>("break"));
    EXPECT_EQ(ErrorText([&] { CreateContainerItem(*fInstance, fList, true); }),
              "The item 'Automation Break Point (break)' has an invalid type and cannot be added to this "
              "playlist.");
}

TEST_F(ContainerTest, AHookContainerPlaysEachItemsHookBetweenTheRepositoryItems) {
    // A new item on every call, as the instance makes them from their files.
    fInstance->RepositoryItems = [this](TRepositoryItem iItem) -> TRef<IPlaylistItem> {
        return Cued(EnumToStr(iItem), 5);
    };
    for (const char* title : {"one", "two", "three"}) {
        const TRef<IPlaylistItem> item = Cued(title, 200,
                                              {{ptCueIn, 1},
                                               {ptHookIn, 60},
                                               {ptHookFade, 70},
                                               {ptHookOut, 75},
                                               {ptFadeOut, 190},
                                               {ptCueOut, 195}});
        // Gives the original a cue entry of its own. Without it, the check that the hook's cue
        // data is empty would pass even if nothing had been cleared.
        item->GetCueData()->Add(TBaseCueDataItem::CreateAt(TTrackCueDataItem::ClassInfo, fInstance, 30));
        fList->Add(item);
    }
    const TRef<IContainerPlaylistItem> container = CreateHookContainer(*fInstance, fList);
    IPlaylist& content = *container->GetPlaylist();
    EXPECT_EQ(Titles(content), (std::vector<std::string>{"HookOpener", "one", "HookSweeper", "two",
                                                         "HookSweeper", "three", "HookCloser"}));
    // The callback makes a new item on each call, so finding one object in both places proves that
    // the sweeper was requested once and then reused.
    EXPECT_EQ(content.GetItem(2), content.GetItem(4)); // one sweeper object
    for (int i : {1, 3, 5}) {
        SCOPED_TRACE(i);
        const TRef<IPlaylistItem> hook = content.GetItem(i);
        // The hooks sit at the odd places between the repository items, and integer division maps
        // them back to their originals: 1, 3 and 5 become 0, 1 and 2. Each must be a copy, since
        // its cues are rewritten.
        EXPECT_NE(hook, fList->GetItem(i / 2));
        // The hook points become the copy's playing range: hook-in 60 turns into the cue-in,
        // hook-fade 70 into the fade-out and hook-out 75 into the cue-out, replacing the original
        // 1, 190 and 195.
        EXPECT_EQ(hook->GetCuePosition(ptCueIn), 60);
        EXPECT_EQ(hook->GetCuePosition(ptFadeOut), 70);
        EXPECT_EQ(hook->GetCuePosition(ptCueOut), 75);
        EXPECT_EQ(hook->GetCueData()->GetCount(), 0);
    }
    // The items themselves keep their cues.
    EXPECT_EQ(fList->GetItem(0)->GetCuePosition(ptCueIn), 1);
    EXPECT_EQ(fList->GetItem(0)->GetCueData()->GetCount(), 1);
    EXPECT_EQ(container->GetTitle(), "one, two, three");
    EXPECT_EQ(container->GetArtistsString(), "Hook Container");
    EXPECT_TRUE(container->GetOptions().Contains(pioNoLogging));

    // Without repository items only the hooks.
    fInstance->RepositoryItems = nullptr;
    EXPECT_EQ(Titles(*CreateHookContainer(*fInstance, fList)->GetPlaylist()),
              (std::vector<std::string>{"one", "two", "three"}));
}

} // namespace
