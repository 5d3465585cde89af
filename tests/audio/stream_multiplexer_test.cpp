/*
 * Plays containers of several playlist items and compares the captured samples with levels worked
 * out by hand. Items are mostly small WAVE files of a constant level or a ramp, so a sample shows
 * which items sound and, on a ramp, where in the file they are. Play advances the clock in short
 * steps, lets the null devices render and hands on the syncs; RunUntilIdle follows before messages
 * and play log entries are checked. Later tests pull a multiplexer's mixer offline, without the
 * clock, or build the source through an audio device.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "audio/bass_audio_module.h"
#include "audio/bass_devices.h"
#include "audio/multi_audio_source.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/mixer.h"
#include "audio/sound/offline_renderer.h"
#include "audio/sound/wave_writer.h"
#include "audio/stream_multiplexer.h"
#include "audio_fixture.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/audio_device_list.h"
#include "core/object/client_list.h"
#include "core/object/persistent_list.h"
#include "playlist/items/envelope.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/silence_playlist_item.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// At 1000 Hz one frame is one millisecond of the virtual clock.
constexpr TAudioFormat kFormat{1000, 2};

// A multi playlist as the devices receive it: items with an offset and a region.
class TTestMultiMetadata final : public TPersistentListItemMetadata,
                                 public virtual IMultiPlaylistItemMetadata {
public:
    static const TClassInfo ClassInfo;
    explicit TTestMultiMetadata(const TCreateArgs& iArgs) : TPersistentListItemMetadata(iArgs) {}
    // Level and expansion do not matter here: the setters drop their value and the getters stay at
    // 0 and false.
    int GetLevel() override { return 0; }
    void SetLevel(int) override {}
    TRegion GetRegion() override { return GetLocked(fRegion); }
    void SetRegion(TRegion iValue) override { SetChanged(fRegion, iValue, 1); }
    bool GetExpanded() override { return false; }
    void SetExpanded(bool) override {}
    TTimeValue GetOffset() override { return GetLocked(fOffset); }
    void SetOffset(TTimeValue iValue) override { SetChanged(fOffset, iValue, 1); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override {
        auto* source = dynamic_cast<TTestMultiMetadata*>(iItem.Get());
        fRegion = source->fRegion;
        fOffset = source->fOffset;
    }

private:
    TRegion fRegion = 0;
    TTimeValue fOffset = 0;
};
inline const TClassInfo TTestMultiMetadata::ClassInfo =
    TClassInfo::Of<TTestMultiMetadata>("TTestMultiMetadata");

class TTestMultiPlaylist final : public TPersistentList, public virtual IMultiPlaylist {
public:
    static const TClassInfo ClassInfo;
    explicit TTestMultiPlaylist(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}
    TGUID GetItemGUID() override { return IPlaylistItem::IID; }
    std::string GetXMLNodeName() override { return "MultiPlaylist"; }
    TGUID GetGUID() override { return IMultiPlaylist::IID; }
    TRef<IPlaylistItem> GetItem(int iIndex) override { return Supports<IPlaylistItem>(GetListItem(iIndex)); }
    TRef<IMultiPlaylistItemMetadata> GetMetadata(int iIndex) override {
        return Supports<IMultiPlaylistItemMetadata>(GetListItemMetadata(iIndex));
    }
    TTimeValue GetDuration() override { return 0; }
    TRegions GetRegions() override { return {}; }
    void AddItem(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool, TRegion iRegion, int) override {
        // The item has to go in first, since its metadata is then found at the last index,
        // GetCount() - 1. Offset and region are kept; the two unnamed arguments are dropped.
        Add(TRef<IInterface>(iItem));
        TRef<IMultiPlaylistItemMetadata> metadata = GetMetadata(GetCount() - 1);
        metadata->SetOffset(iOffset);
        metadata->SetRegion(iRegion);
    }
    void AddPlaylist(const TRef<IPlaylist>&, TTimeValue, bool, TRegion, int, TTimeValue) override {}
    TRef<IStrings> CreateCueSheet(const std::string&, TTimeValue, const TRegions&,
                                  TPlaylistItemTypes) override {
        return nullptr;
    }

protected:
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override {
        return CreateOwnedMetadata<TTestMultiMetadata>();
    }
};
inline const TClassInfo TTestMultiPlaylist::ClassInfo =
    ListClassInfo<TTestMultiPlaylist>("TTestMultiPlaylist");

// Holds two null devices that the containers play on directly, one stereo and one with six
// outputs, and a module whose one listed sound card is a null device too. They capture up to 20000
// frames, 20 s at this rate.
class MultiplexerTest : public AudioTest {
protected:
    MultiplexerTest() {
        ProvideModuleServices(fFolder.Path() + "config");
        // The rate is written before the module starts, so that its devices run at 1000 Hz like
        // fStereo and fSurround and frames stay equal to milliseconds.
        for (const char* section : {"Device 0", "Device 1"})
            fInstance->fConfig->WriteInteger("bass", section, "Samplerate", kFormat.SampleRate);
        // The module holds the null card that the sources lock.
        fModule = CreateObject<TBassAudioModule>(Instance());
        TSoundCardProvider cards;
        cards.List = [] { return std::vector<TSoundCard>{{"Studio", 2}}; };
        cards.Open = [this](const TSoundCard& iCard, TAudioFormat iFormat,
                            int) -> std::unique_ptr<IOutputDevice> {
            auto device = std::make_unique<TNullDevice>(TClockedDeviceOptions{iFormat, 10, 0}, 20000);
            device->Start();
            // Ownership goes to the caller with the returned pointer; fCard is a mere view and
            // holds just as long as the card stays open, which is why Play asks IsDeviceOpen
            // before using it.
            if (iCard.Name == "Studio") fCard = device.get();
            return device;
        };
        // The provider goes in before Initialize, so the null card is in place when the module
        // starts up.
        fModule->SetSoundCards(cards);
        fModule->Initialize();
        fStereo.Start();
        fSurround.Start();
        // The lambda captures this, so the previous procedure is kept in fLog and put back first
        // thing in the destructor.
        fLog = ExchangeSystemLogProc(
            [this](TLogCategory iCategory, const std::string& iText) { fSystemLog.Add(iText); });
    }
    ~MultiplexerTest() override {
        ExchangeSystemLogProc(fLog);
        // Rendering stops first; the module is finalized while the instance still has its devices,
        // clients and configuration, which are let go last.
        fStereo.Stop();
        fSurround.Stop();
        fModule->Finalize();
        fModule.Reset();
        fInstance->fDevices.Reset();
        fInstance->fClients.Reset();
        fInstance->fConfig.Reset();
    }

    // A float WAVE file: every left sample iValue, or i / 1000 at frame i when
    // iValue is negative (a ramp); the right samples are the left ones negated.
    std::string Wave(const std::string& iName, TFrames iFrames, float iValue = -1, int iChannels = 2) {
        const std::string name = fFolder.Path() + iName;
        TWaveWriter writer(name, {kFormat.SampleRate, iChannels}, TWaveSampleFormat::Float32);
        std::vector<float> samples;
        for (TFrames i = 0; i < iFrames; ++i) {
            // On the ramp the level tells the file position: 0.3 is frame 300, or 0.3 s.
            const float v = iValue < 0 ? static_cast<float>(i) / 1000.0f : iValue;
            samples.push_back(v);
            if (iChannels == 2) samples.push_back(-v);
        }
        writer.Write(samples.data(), static_cast<int>(iFrames));
        writer.Close();
        return name;
    }
    std::string Bytes(const std::string& iName, const std::string& iContent) {
        const std::string name = fFolder.Path() + iName;
        // The temporary stream closes at the end of the statement, so the file is complete when
        // its name is returned.
        std::ofstream(name, std::ios::binary) << iContent;
        return name;
    }
    // A cue-out of 0 stands for none, and the item then plays to the end of its file. The 0.2 s
    // fade takes effect once a test sets ptFadeOut: with 0.4 the item is silent from 0.6 on.
    TRef<IPlaylistItem> File(const std::string& iTitle, const std::string& iFilename, TTimeValue iCueIn = 0,
                             TTimeValue iCueOut = 0) {
        TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(Instance());
        item->SetFilename(iFilename);
        item->SetTitle(iTitle);
        item->SetCuePosition(ptCueIn, iCueIn);
        item->SetCuePosition(ptCueOut, iCueOut);
        item->SetFadeDuration(0.2);
        return TRef<IPlaylistItem>(item);
    }
    TRef<TBassMultiAudioSource> Container(const TMultiEntries& iItems, TRegions iRegions = {0},
                                          bool iRegionRouting = false, bool iFailsafe = false) {
        TNullDevice& output = iRegionRouting ? fSurround : fStereo;
        TRef<TBassMultiAudioSource> source =
            TBassMultiAudioSource::Create(Instance(), Item("Container"), iItems, iRegions, output.Mixer(), 0,
                                          nullptr, iRegionRouting, iFailsafe);
        source->AddObserver(fObserver.Handle());
        source->SetOptions({asoLogging});
        return source;
    }
    // Renders period by period and hands each period's syncs on before the
    // next, as a sound card's pace does.
    void Play(uint64_t iMilliseconds) {
        // The last step is shortened to what is left: 25 ms run as 10, 10 and 5.
        for (uint64_t t = 0; t < iMilliseconds; t += 10) {
            fClock.Advance(std::min<uint64_t>(10, iMilliseconds - t));
            fStereo.CatchUp();
            fSurround.CatchUp();
            if (fModule->IsDeviceOpen(1)) fCard->CatchUp();
            fStereo.Mixer()->Relay().Flush();
        }
    }
    static float At(const TNullDevice& iDevice, TFrames iFrame, int iChannel = 0) {
        const std::vector<float> out = iDevice.Captured();
        // Samples are interleaved: frame 100 of output 5 on six channels is index 100 * 6 + 4 =
        // 604. A frame that was not rendered gives NAN, which equals no number and so fails a
        // comparison.
        const size_t index = static_cast<size_t>(iFrame) * iDevice.Format().Channels + iChannel;
        return index < out.size() ? out[index] : NAN;
    }
    float Heard(TFrames iFrame, int iChannel = 0) { return At(fStereo, iFrame, iChannel); }
    // The play log without the ids.
    std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        // The id is the last word of an entry, so "START A 0 7" becomes "START A 0"; LogID takes
        // the part cut off here.
        for (const std::string& e : Log())
            entries.push_back(e.substr(0, e.rfind(' ')));
        return entries;
    }
    std::string LogID(size_t iIndex) {
        const std::string entry = Log().at(iIndex);
        return entry.substr(entry.rfind(' ') + 1);
    }

    TTempFolder fFolder;
    TRef<TBassAudioModule> fModule;
    TNullDevice fStereo{TClockedDeviceOptions{kFormat, 10, 0}, 20000};
    TNullDevice fSurround{TClockedDeviceOptions{{kFormat.SampleRate, 6}, 10, 0}, 20000};
    TNullDevice* fCard = nullptr; // the Studio card while it is open
    TRecorder<std::string> fSystemLog;
    TSystemLogProc fLog;
};

TEST_F(MultiplexerTest, SubItemsSoundAtTheirOffsetsFromCueInToCueOutEachWithItsOwnLogEntry) {
    // A: a ramp heard from its cue-in 0.1 to its cue-out 0.5; B: a level of 0.25 from container time 0.3.
    TRef<IPlaylistItem> a = File("A", Wave("a.wav", 1000), 0.1, 0.5);
    TRef<IPlaylistItem> b = File("B", Wave("b.wav", 400, 0.25f));
    TRef<TBassMultiAudioSource> source = Container({{a, 0}, {b, 0.3}});
    // A begins at its cue-in, so 0.1 is the earliest sound and the starting position. B ends last,
    // at 0.3 + 0.4 = 0.7.
    EXPECT_DOUBLE_EQ(source->GetMinCueIn(), 0.1);
    EXPECT_DOUBLE_EQ(source->GetDuration(), 0.7);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0.1);
    EXPECT_DOUBLE_EQ(b->GetDuration(), 0.4); // measured and written back

    source->Start();
    Play(800);
    // Output frame k is container time 0.1 + k / 1000.
    EXPECT_FLOAT_EQ(Heard(0), 0.1f);
    EXPECT_FLOAT_EQ(Heard(100), 0.2f);
    EXPECT_FLOAT_EQ(Heard(199), 0.299f);
    // Container time 0.3: A's ramp is at 0.3 and B joins with 0.25. At frame 400, time 0.5, A
    // reaches its cue-out and B is left alone.
    EXPECT_FLOAT_EQ(Heard(200), 0.3f + 0.25f);
    EXPECT_FLOAT_EQ(Heard(250, 1), -(0.35f + 0.25f));
    EXPECT_FLOAT_EQ(Heard(399), 0.499f + 0.25f);
    EXPECT_FLOAT_EQ(Heard(400), 0.25f);
    EXPECT_FLOAT_EQ(Heard(599), 0.25f);
    EXPECT_EQ(Heard(600), 0.0f);

    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 1u);
    ASSERT_GE(fInstance->fLogger->fEntries.Count(), 6u);
    const std::vector<std::string> got = fObserver.Got();
    EXPECT_EQ(std::count(got.begin(), got.end(), "AUDIOSOURCE_EOF"), 1);
    EXPECT_FALSE(source->GetIsPlaying());
    // The container's own entry, then one pair per sub-item with one id each.
    const std::vector<std::string> entries = Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "START A 0"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "STOP A 0"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "START B 0"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "STOP B 0"), 1);
    std::vector<double> played = fInstance->fLogger->fDurations.Items();
    // Both sounded for 0.4 s: A from 0.1 to 0.5, B for the whole of its file.
    EXPECT_NEAR(played.at(0), 0.4, 1e-9);
    EXPECT_NEAR(played.at(1), 0.4, 1e-9);
}

TEST_F(MultiplexerTest, SubItemsOutsideThePlayedRegionsAreNotOpenedButCountForTheTimeLine) {
    TRef<IPlaylistItem> a = File("A", Wave("a.wav", 500, 0.5f), 0.1);
    // There is no such file to measure, so the duration is set by hand. Region 1 is not among the
    // played ones, {0}, yet the entry sets the limits: it starts at 0.5 + 0.05 = 0.55 and ends at
    // 0.5 + 3.0 = 3.5.
    TRef<IPlaylistItem> elsewhere = File("Elsewhere", fFolder.Path() + "not-there.wav", 0.05);
    elsewhere->SetDuration(3.0);
    TRef<TBassMultiAudioSource> source = Container({{a, 1.0}, {elsewhere, 0.5, 1}});
    EXPECT_DOUBLE_EQ(source->GetMinCueIn(), 0.55);
    EXPECT_DOUBLE_EQ(source->GetDuration(), 3.5);
    EXPECT_FALSE(source->Multiplexer().GetItemInfo(1).Channel);
    source->Start();
    Play(700);
    EXPECT_EQ(Heard(549), 0.0f);
    EXPECT_FLOAT_EQ(Heard(550), 0.5f); // A at container time 1.1
}

TEST_F(MultiplexerTest, ASeekStartsSoundingSubItemsInTheirMiddleWithTheEnvelopeThere) {
    // A ends before the seek point; B fades from 0.4 for 0.2 s and sounds at the seek point.
    TRef<IPlaylistItem> a = File("A", Wave("a.wav", 300, 0.5f));
    TRef<IPlaylistItem> b = File("B", Wave("b.wav", 1000, 0.5f));
    b->SetCuePosition(ptFadeOut, 0.4);
    TRef<TBassMultiAudioSource> source = Container({{a, 0}, {b, 0.2}});
    source->SetPosition(0.5); // B at 0.3 of its file
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0.5);
    source->Start();
    Play(600);
    EXPECT_FLOAT_EQ(Heard(0), 0.5f);
    EXPECT_FLOAT_EQ(Heard(99), 0.5f);
    // Output frame k is container time 0.5 + k / 1000, and B fades from 0.6 to 0.8. At 0.65 a
    // quarter of the fade is over: 0.5 * 0.75 = 0.375.
    EXPECT_FLOAT_EQ(Heard(150), 0.375f);
    EXPECT_FLOAT_EQ(Heard(200), 0.25f); // half way through the fade
    EXPECT_NEAR(Heard(299), 0.0025f, 1e-6);
    EXPECT_EQ(Heard(300), 0.0f); // the fade's end ends the sub-item
    // The fade does not shorten the container: B counts to the end of its file, 0.2 + 1.0.
    EXPECT_DOUBLE_EQ(source->GetDuration(), 1.2);
    RunUntilIdle();
    ASSERT_GE(fInstance->fLogger->fEntries.Count(), 3u);
    // B comes right after the container's own entry, since A was over before the seek point. B
    // sounded from 0.5 to 0.8, so 0.3 s are logged.
    EXPECT_EQ(Entries().at(1), "START B 0");
    EXPECT_NEAR(fInstance->fLogger->fDurations.Items().at(0), 0.3, 1e-9);
}

TEST_F(MultiplexerTest, TheOwnEnvelopeMergesWithTheFadeAndAnItemWithoutBothPlaysUntouched) {
    TRef<IPlaylistItem> faded = File("Faded", Wave("a.wav", 1000, 0.5f));
    faded->SetCuePosition(ptFadeOut, 0.6);
    // -6.0206 dB is a factor of 0.5, held by two equal points. At 0.7 the fade is half way and
    // multiplies with it: 0.5 * 0.5 * 0.5 = 0.125, to which Plain adds its own 0.125.
    faded->GetVolumeEnvelope()->AddPoint(0.0, -6.0206f, {});
    faded->GetVolumeEnvelope()->AddPoint(1.0, -6.0206f, {});
    TRef<IPlaylistItem> plain = File("Plain", Wave("b.wav", 1000, 0.125f, 1));
    TRef<TBassMultiAudioSource> source = Container({{faded, 0}, {plain, 0}});
    source->Start();
    Play(1000);
    // Faded at half level (-6 dB) to 0.6, then down to nothing at 0.8; the mono item on both sides.
    EXPECT_NEAR(Heard(300), 0.25f + 0.125f, 1e-5);
    EXPECT_NEAR(Heard(700), 0.125f + 0.125f, 1e-5);
    // On the right the stereo file is negated and the mono one is not, so they cancel to 0.
    EXPECT_NEAR(Heard(700, 1), -0.125f + 0.125f, 1e-5);
    EXPECT_FLOAT_EQ(Heard(900), 0.125f);
}

TEST_F(MultiplexerTest, RegionRoutingPutsEachSubItemOnThePairOfItsRegion) {
    TRef<IPlaylistItem> two = File("Two", Wave("two.wav", 500, 0.5f));
    TRef<IPlaylistItem> three = File("Three", Wave("three.wav", 500, 0.25f));
    TRef<IPlaylistItem> mono = File("Mono", Wave("mono.wav", 500, 0.125f, 1));
    // Region r goes to outputs 2r + 1 and 2r + 2: region 1 to 3 and 4, region 2 to 5 and 6. Region
    // 3 would need 7 and 8, which the device does not have, so Three stays silent.
    TRef<TBassMultiAudioSource> source =
        Container({{two, 0, 2}, {three, 0, 3}, {mono, 0, 1}}, {1, 2, 3}, true);
    source->Start();
    Play(400);
    // Outputs 1 to 6: nothing, mono on 3 and 4, region 2's left on 5 and right on 6; region 3 nowhere.
    const std::vector<float> expected{0, 0, 0.125f, 0.125f, 0.5f, -0.5f};
    for (int c = 0; c < 6; ++c)
        EXPECT_FLOAT_EQ(At(fSurround, 100, c), expected[static_cast<size_t>(c)]) << "output " << c + 1;
}

TEST_F(MultiplexerTest, PreviousAndNextOffsetsGoToSubItemStartsWithPreRoll) {
    TRef<IPlaylistItem> first = File("First", Wave("a.wav", 12000, 0.1f));
    TRef<IPlaylistItem> second = File("Second", Wave("b.wav", 4000, 0.1f));
    TRef<TBassMultiAudioSource> source = Container({{first, 0}, {second, 10.0}});
    source->SetPosition(11.0);
    // The pre-roll of 2 s is taken off the start that was found: 10 - 2 = 8. Without a later start
    // the end of the container takes its place, 14 - 2 = 12.
    EXPECT_DOUBLE_EQ(source->FindPreviousOffset(11.0, 2.0), 8.0);
    EXPECT_DOUBLE_EQ(source->FindNextOffset(11.0, 2.0), 12.0); // no later start: the end
    source->SetPosition(0.5);
    EXPECT_DOUBLE_EQ(source->FindPreviousOffset(0.5, 2.0), 0.0); // never before the first start
    EXPECT_DOUBLE_EQ(source->FindNextOffset(0.5, 2.0), 8.0);
    EXPECT_DOUBLE_EQ(source->GetItemOffset(1), 10.0);
}

TEST_F(MultiplexerTest, PauseAndResumeCloseTheSoundingEntriesAndOpenNewOnes) {
    TRef<IPlaylistItem> a = File("A", Wave("a.wav", 1000, 0.5f));
    TRef<TBassMultiAudioSource> source = Container({{a, 0}});
    source->Start();
    Play(100);
    RunUntilIdle();
    ASSERT_GE(fInstance->fLogger->fEntries.Count(), 2u);
    source->Pause();
    source->Start();
    RunUntilIdle();
    ASSERT_GE(fInstance->fLogger->fEntries.Count(), 6u);
    // On the first start the container is logged ahead of A, on resuming after it. STOP A repeats
    // the id of its START, while the entry opened on resuming has a new one.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"START Container 0", "START A 0", "STOP A 0",
                                                   "STOP Container 0", "START A 0", "START Container 0"}));
    EXPECT_EQ(LogID(1), LogID(2));
    EXPECT_NE(LogID(1), LogID(4));
    EXPECT_EQ(source->GetDynamicTitle(), "A");
}

TEST_F(MultiplexerTest, ASyncedPlaylistMovesASubItemAndKeepsThePosition) {
    TRef<IPlaylistItem> a = File("A", Wave("a.wav", 2000, 0.5f));
    TRef<IPlaylistItem> b = File("B", Wave("b.wav", 500, 0.25f));
    TRef<TBassMultiAudioSource> source = Container({{a, 0}, {b, 0.5}});
    source->Start();
    Play(300);
    source->SyncEntries({{a, 0}, {b, 1.5}}); // B 1 s later
    EXPECT_NEAR(source->GetPosition(), 0.3, 1e-9);
    Play(1500);
    EXPECT_FLOAT_EQ(Heard(299), 0.5f);
    EXPECT_FLOAT_EQ(Heard(800), 0.5f); // where B was
    // A at 0.5 and B, now starting at 1.5, add up to 0.75.
    EXPECT_FLOAT_EQ(Heard(1500), 0.75f);
    EXPECT_DOUBLE_EQ(source->GetDuration(), 2.0);
}

TEST_F(MultiplexerTest, BadSubItemsFailTheBuildOrPlayAsSilenceWhenFailsafe) {
    const std::string corrupt = Bytes("corrupt.wav", "RIFF\x10\x00\x00\x00WAVEjunkjunkjunk");
    const std::string empty = Bytes("empty.mp3", "");
    const std::string lying = Bytes("text.flac", "this is not audio at all, whatever the name says");
    std::string truncated = Wave("cut.wav", 1000);
    // The RIFF header and the format chunk need at least 12 + 24 = 36 bytes, so 30 cut into the
    // format description itself.
    std::filesystem::resize_file(truncated, 30);
    for (const std::string& name : {corrupt, empty, lying, truncated}) {
        TRef<IPlaylistItem> bad = File("Bad", name);
        const std::string error = ErrorOf([&] { Container({{bad, 0}}); });
        // rfind at 0 compares just the beginning; the text after the prefix may differ with the
        // file.
        EXPECT_EQ(error.rfind("Cannot handle item \"" + name + "\": BASS_StreamCreateFile: ", 0), 0u)
            << error;
    }
    EXPECT_EQ(ErrorOf([&] { Container({}); }), "Playlist must not be empty.");
    EXPECT_EQ(ErrorOf([&] {
                  Container({{Item("Plain"), 0}});
              }),
              "Cannot handle item \"File (Plain)\": Invalid item type");

    TRef<IPlaylistItem> bad = File("Bad", corrupt);
    // The file cannot be measured, so its duration is set here; the silence played in its place
    // takes that length, and Good follows at 0.3.
    bad->SetDuration(0.3);
    TRef<IPlaylistItem> good = File("Good", Wave("good.wav", 200, 0.5f));
    TRef<TBassMultiAudioSource> source = Container({{bad, 0}, {good, 0.3}}, {0}, false, true);
    ASSERT_EQ(fSystemLog.Count(), 1u);
    EXPECT_EQ(fSystemLog.Items()[0].rfind("Error opening item \"" + corrupt + "\": ", 0), 0u);
    EXPECT_NE(fSystemLog.Items()[0].find(". Playing silence instead."), std::string::npos);
    EXPECT_NEAR(source->GetDuration(), 0.5, 1e-3);
    source->Start();
    Play(600);
    EXPECT_EQ(Heard(100), 0.0f);
    EXPECT_FLOAT_EQ(Heard(310), 0.5f);
}

TEST_F(MultiplexerTest, OfflineTheMultiplexerMixesExactFramesAndEnds) {
    TRef<IPlaylistItem> a = File("A", Wave("a.wav", 300), 0.1);
    TRef<TSilencePlaylistItem> pause = CreateObject<TSilencePlaylistItem>(Instance());
    pause->SetDuration(0.2);
    TRef<IPlaylistItem> b = File("B", Wave("b.wav", 100, 0.25f));
    std::shared_ptr<TMixer> mixer = TMixer::Create(kFormat, {.EndWhenEmpty = true});
    TRef<TBassStreamMultiplexer> multiplexer = TBassStreamMultiplexer::Create(
        Instance(), mixer, {{a, 0}, {TRef<IPlaylistItem>(pause), 0.2}, {b, 0.4}}, {0}, false, false, nullptr,
        true);
    EXPECT_DOUBLE_EQ(multiplexer->GetEndTime(), 0.5);
    TOfflineRenderer renderer(mixer);
    std::vector<float> out(2000 * 2);
    TFrames total = 0;
    // The bound on total ends the loop even if the mixer does not report its end; the count of 400
    // expected below would then fail.
    for (TReadResult got; !got.Ended && total < 2000; total += got.Frames)
        got = renderer.Pull(out.data() + total * 2, 64);
    EXPECT_EQ(total, 400); // container time 0.1 to 0.5
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_FLOAT_EQ(out[199 * 2], 0.299f);
    // Frame 250 is time 0.35, inside the pause item from 0.2 to 0.4, and A was over at 0.3. Frame
    // 300 is time 0.4, where B starts.
    EXPECT_EQ(out[250 * 2], 0.0f);
    EXPECT_FLOAT_EQ(out[300 * 2], 0.25f);
    multiplexer->Close();
}

TEST_F(MultiplexerTest, TheMixedStreamLastsUntilTheContainersEndTime) {
    // A fades out from 0.4 to 0.6 but ends at 1.0; B lies in another region and ends at 1.5.
    TRef<IPlaylistItem> a = File("A", Wave("a.wav", 1000, 0.5f));
    a->SetCuePosition(ptFadeOut, 0.4);
    TRef<IPlaylistItem> b = File("B", fFolder.Path() + "not-there.wav");
    b->SetDuration(1.0);
    struct TCase {
        TMultiEntries Items;
        TFrames Frames;
    };
    size_t ends = 0;
    for (const TCase& c : {TCase{{{a, 0}}, 1000}, TCase{{{a, 0}, {b, 0.5, 1}}, 1500}}) {
        std::shared_ptr<TMixer> mixer = TMixer::Create(kFormat, {.EndWhenEmpty = true});
        TRef<TBassStreamMultiplexer> multiplexer =
            TBassStreamMultiplexer::Create(Instance(), mixer, c.Items, {0}, false, false, nullptr, true);
        multiplexer->AddObserver(fObserver.Handle());
        EXPECT_DOUBLE_EQ(multiplexer->GetEndTime(), c.Frames / 1000.0);
        TOfflineRenderer renderer(mixer);
        std::vector<float> out(3000 * 2);
        TFrames total = 0;
        for (TReadResult got; !got.Ended && total < 3000; total += got.Frames)
            got = renderer.Pull(out.data() + total * 2, 64);
        // Trailing silence is part of the stream: nothing sounds from frame 600 on, yet the first
        // case runs to 1000 and the second to 1500.
        EXPECT_EQ(total, c.Frames);
        EXPECT_FLOAT_EQ(out[399 * 2], 0.5f);
        EXPECT_FLOAT_EQ(out[500 * 2], 0.25f);
        EXPECT_EQ(out[600 * 2], 0.0f);
        // Its end is told.
        mixer->Relay().Flush();
        RunUntilIdle();
        // fObserver collects from both cases, so the expected count rises by one each time round.
        ASSERT_GE(fObserver.Count(), static_cast<size_t>(++ends));
        EXPECT_EQ(fObserver.Got().back(), "STREAMMULTIPLEXER_EOF");
        multiplexer->Close();
    }
}

TEST_F(MultiplexerTest, DevicesBuildContainersInTheirMixerOrDirectlyOnTheCard) {
    TRef<TTestMultiPlaylist> items = CreateObject<TTestMultiPlaylist>(Instance());
    items->AddItem(File("A", Wave("a.wav", 300, 0.5f)), 0.1, false, 0, 0);
    items->AddItem(File("Elsewhere", fFolder.Path() + "not-there.wav"), 0, false, 1, 0);
    for (bool softwareMixing : {false, true}) {
        fModule->SetDeviceOptions(1, softwareMixing ? TBassNativeDeviceOptions{bdoSoftwareMixing}
                                                    : TBassNativeDeviceOptions{});
        TRef<IAudioDevice> device;
        // The device is looked up again by its ID in each round, after its options have been
        // changed.
        for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
            if (fInstance->fDevices->GetItem(i)->GetID() == "BASS:Studio:0")
                device = fInstance->fDevices->GetItem(i);
        ASSERT_TRUE(device);
        {
            TRef<IMultiAudioSource> source =
                device->BuildMultiSource(Item("Container"), TRef<IMultiPlaylist>(items), {0}, false);
            EXPECT_DOUBLE_EQ(source->GetMinCueIn(), 0.0); // the other region's entry counts too
            EXPECT_DOUBLE_EQ(source->GetItemOffset(0), 0.1);
            // The card may have captured frames before this point, so the container's frame 0 is
            // located by their number; halving turns stereo samples into frames.
            const size_t heardBefore = fCard->Captured().size() / 2;
            source->Start();
            Play(200);
            const std::vector<float> out = fCard->Captured();
            // The container starts at 0, so A at 0.1 begins on frame 100 and frame 99 is the last
            // silent one.
            EXPECT_EQ(out.at((heardBefore + 99) * 2), 0.0f) << softwareMixing;
            EXPECT_FLOAT_EQ(out.at((heardBefore + 100) * 2), 0.5f) << softwareMixing;
        }
    }
}

} // namespace
