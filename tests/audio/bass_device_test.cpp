/*
 * Plays files and streams through the audio module on simulated cards and checks what leaves each
 * output, sample by sample. Cards, inputs and refusals are set in the fixture before Start; Play
 * then renders a number of frames, and Heard reads one captured frame. Messages to observers are
 * looked at after RunUntilIdle. At 1000 frames a second a frame is a millisecond, so positions,
 * fades and loops can be checked by plain arithmetic. Many tests also count the users of a card,
 * since an open card must close with its last user and a failed step must leave no user behind.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <thread>

#include "audio/bass_audio_module.h"
#include "audio/bass_devices.h"
#include "audio/bass_http_shared_stream.h"
#include "audio/bass_sources.h"
#include "audio/silence_stream.h"
#include "audio/sound/channel.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/mixer.h"
#include "audio/sound/wave_writer.h"
#include "audio_fixture.h"
#include "bass_fixture.h"
#include "core/base/korvandi_stream.h"
#include "core/base/stream.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/value_conversions.h"
#include "core/config/ini_file_configuration.h"
#include "core/instance/audio_device_list.h"
#include "playlist/items/envelope.h"
#include "support/temp_folder.h"
#include "support/unreadable_file.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class BassDeviceTest : public BassFixture {};

// Silence of any length, noting the largest read.
class TReadProbe final : public ISampleSource {
public:
    explicit TReadProbe(TAudioFormat iFormat) : fFormat(iFormat) {}
    TAudioFormat Format() const override { return fFormat; }
    // With no known length the probe never ends, so the size of the reads depends on the device
    // alone.
    TFrames Length() const override { return kNoFrame; }
    TReadResult Read(float* oSamples, int iFrames) override {
        std::fill(oSamples, oSamples + static_cast<size_t>(iFrames) * fFormat.Channels, 0.0f);
        fLargest = std::max(fLargest.load(), iFrames);
        return {iFrames, false};
    }
    bool Seek(TFrames) override { return false; }
    std::atomic<int> fLargest{0};

private:
    TAudioFormat fFormat;
};

} // namespace

TEST_F(BassDeviceTest, OneDevicePerCardAndSpeakerPairKnownByTheCardsName) {
    Start();
    std::vector<std::string> ids;
    for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
        ids.push_back(fInstance->fDevices->GetItem(i)->GetID());
    // A card has an entry 0 for the whole card and one more for each pair of its channels: two
    // channels give 0 and 1, six give 0 to 3.
    EXPECT_EQ(ids, (std::vector<std::string>{"BASS:null:0", "BASS:null:1", "BASS:Studio:0", "BASS:Studio:1",
                                             "BASS:Surround:0", "BASS:Surround:1", "BASS:Surround:2",
                                             "BASS:Surround:3"}));
    TRef<IStrings> list = fModule->GetDeviceList();
    EXPECT_EQ(list->GetItem(6), "Surround - rear (3/4)");
    // The data packs the card into the high word and the speaker index into the low one, here card
    // 2 and speaker 3.
    EXPECT_EQ(list->GetData(7), 2u * 65536 + 3);
    EXPECT_EQ(fInstance->fDevices->GetItem(7)->GetDisplayName(), "Surround - sub/center (5/6)");
    EXPECT_EQ(GetBassManager(Instance()).Get(), static_cast<IBassManager*>(fModule.Get()));
    EXPECT_GE(fInstance->fExtensions->IndexOf(".wav"), 0);
    EXPECT_EQ(fModule->GetDeviceOptions(1), TBassNativeDeviceOptions{bdoSampleFloat});
    // Only the null output is open, for the life of the module.
    EXPECT_EQ(fOpened, 1);
    // The one user of the null output is the module itself.
    EXPECT_EQ(fModule->GetDeviceUsers(0), 1);
}

// Unmapped players take the instance's first device: the default card's
// first output when that card opens, else the null output with one warning.
TEST_F(BassDeviceTest, TheDefaultCardsOutputsLeadTheDeviceList) {
    struct TCase {
        std::string Name;
        std::string DefaultCard;
        std::string Refused;
        std::vector<std::string> FirstIds;
        std::vector<std::string> Warnings;
    };
    // Used as the expected log line when no card is marked as default.
    const std::string noCard = "W: No sound card found: the players play on the null output.";
    const std::vector<TCase> cases = {
        {"a default card", "Surround", "", {"BASS:Surround:0", "BASS:Surround:1"}, {}},
        {"no default card", "", "", {"BASS:null:0", "BASS:null:1", "BASS:Studio:0"}, {noCard}},
        {"a default card that does not open",
         "Studio",
         "Studio",
         {"BASS:null:0", "BASS:null:1", "BASS:Studio:0"},
         {"W: The default output Studio does not open (BASS_Init(1,1000): can't find a free sound driver "
          "(BASS error 3)): the players play on the null output."}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> log;
        // The callback writes into a vector that lives for this pass only, so it has to be removed
        // before the pass ends.
        SetSystemLogProc([&log](TLogCategory iCategory, const std::string& iText) {
            log.push_back((iCategory == lcWarning ? "W: " : "?: ") + iText);
        });
        // The module of the previous pass is ended and the list emptied, so each case builds its
        // device list from nothing.
        if (fModule) fModule->Finalize();
        fInstance->fDevices->Clear();
        fCards = {{"Studio", 2}, {"Surround", 6}};
        for (TSoundCard& card : fCards)
            card.Default = card.Name == c.DefaultCard;
        fRefused = c.Refused;
        Start();
        SetSystemLogProc(nullptr);
        std::vector<std::string> ids;
        for (int i = 0; i < static_cast<int>(c.FirstIds.size()); ++i)
            ids.push_back(fInstance->fDevices->GetItem(i)->GetID());
        EXPECT_EQ(ids, c.FirstIds);
        // The count is 8 in all cases, 2 for null, 2 for Studio and 4 for Surround: a refused or
        // missing default changes the order but drops no device.
        EXPECT_EQ(fInstance->fDevices->GetCount(), 8);
        EXPECT_EQ(log, c.Warnings);
        // The module's own list keeps the card order; the probed card is closed again.
        EXPECT_EQ(fModule->GetDeviceList()->GetData(0), 0u);
        EXPECT_FALSE(fModule->IsDeviceOpen(1));
        EXPECT_FALSE(fModule->IsDeviceOpen(2));
        EXPECT_TRUE(fModule->IsDeviceOpen(0));
    }
}

// The cards are probed on their first need, once, and their outputs then
// lead the device list before a device another module added meanwhile; the
// null output plays without a probe.
TEST_F(BassDeviceTest, TheCardsAreProbedOnTheirFirstNeedOnce) {
    struct TCase {
        std::string Name;
        std::function<void(TBassAudioModule&, IAudioDeviceList&)> Need;
    };
    const std::vector<TCase> cases = {
        {"the device list completed", [](TBassAudioModule&, IAudioDeviceList& iList) { iList.Complete(); }},
        // A reader of the list never calls Complete: its reads do.
        {"the number of devices", [](TBassAudioModule&, IAudioDeviceList& iList) { iList.GetCount(); }},
        {"a bracket of the list", [](TBassAudioModule&, IAudioDeviceList& iList) { TReadBracket read(iList); }},
        {"a device of the list", [](TBassAudioModule&, IAudioDeviceList& iList) { iList.GetItem(0); }},
        {"the place of a device",
         [](TBassAudioModule&, IAudioDeviceList& iList) { iList.IndexOf(TRef<IInterface>()); }},
        {"the number of cards", [](TBassAudioModule& iModule, IAudioDeviceList&) { iModule.GetMaxDevice(); }},
        {"a card's mixer", [](TBassAudioModule& iModule, IAudioDeviceList&) {
             // Mixer 1 of card 2 exists only once the cards are known, so asking for it has to
             // bring about the probe.
             iModule.AcquireMixer(2, 1);
             iModule.ReleaseMixer(2, 1);
         }},
        {"the recording devices",
         [](TBassAudioModule& iModule, IAudioDeviceList&) { iModule.GetRecordDeviceList(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (fModule) fModule->Finalize();
        fInstance->fDevices->Clear();
        // The counter shows how often the cards were listed; it starts anew for each kind of need.
        fListed = 0;
        fCards = {{"Studio", 2}, {"Surround", 6, 0, true}};
        Start(false);
        // A foreign device is added before any probe. It must end up behind all outputs of the
        // module, although it was in the list before the cards' outputs.
        const TRef<IAudioDevice> other = TBassNativeAudioDevice::Create(
            Instance(), TRef<IBassManager>(fModule.Get()), 0, 0, "other", "Other");
        fInstance->fDevices->Add(TRef<IInterface>(other));
        // Using the null output, card 0, must not count as a need for the sound cards.
        fModule->AcquireMixer(0, 1);
        fModule->ReleaseMixer(0, 1);
        EXPECT_EQ(fListed, 0);

        c.Need(*fModule, *fInstance->fDevices);
        EXPECT_EQ(fListed, 1);
        // The second question is answered from the first probe, so the counter stays at 1.
        EXPECT_EQ(fModule->GetMaxDevice(), 2);
        EXPECT_EQ(fListed, 1);
        std::vector<std::string> ids;
        for (int i = 0; i < fInstance->fDevices->GetCount(); ++i)
            ids.push_back(fInstance->fDevices->GetItem(i)->GetID());
        // Surround is the default card, so its outputs come first; the null output and Studio
        // follow in the module's order and the foreign device closes the list.
        EXPECT_EQ(ids, (std::vector<std::string>{"BASS:Surround:0", "BASS:Surround:1", "BASS:Surround:2",
                                                 "BASS:Surround:3", "BASS:null:0", "BASS:null:1",
                                                 "BASS:Studio:0", "BASS:Studio:1", "BASS:other:0"}));
        // The module's own list has 8 entries, one less than the instance's, as the foreign device
        // is not its own.
        EXPECT_EQ(fModule->GetDeviceList()->GetCount(), 8);
    }
    // After Finalize nothing is probed.
    fModule->Finalize();
    fInstance->fDevices->Clear();
    fListed = 0;
    Start(false);
    // The module ends before anyone needed a card, so completing the list afterwards has to find
    // nobody to ask.
    fModule->Finalize();
    fInstance->fDevices->Complete();
    EXPECT_EQ(fListed, 0);
    EXPECT_EQ(fInstance->fDevices->GetCount(), 0);
    fModule.Reset();
}

// Readers on several threads, none of which completes the list, all see
// every output: one probes, the others wait for it, one asks the module about
// a card meanwhile. Under ThreadSanitizer no lock is taken out of order.
TEST_F(BassDeviceTest, ReadersOnSeveralThreadsSeeTheProbedOutputs) {
    Start(false);
    constexpr int kReaders = 4;
    // Sized before the threads start: each reader then appends to its own element, and the outer
    // vector never moves.
    std::vector<std::vector<std::string>> seen(kReaders);
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; ++t)
        threads.emplace_back([this, t, &seen] {
            IAudioDeviceList& list = *fInstance->fDevices;
            // In a bracket, as a look-up by id does, and without one.
            std::optional<TReadBracket> read;
            // Readers with an even number hold one bracket over the whole loop, the others rely on
            // the single calls. The optional lets both kinds share the loop and closes the bracket
            // when the thread ends.
            if (t % 2 == 0) read.emplace(list);
            for (int i = 0; i < list.GetCount(); ++i)
                seen[t].push_back(list.GetItem(i)->GetID());
        });
    threads.emplace_back([this] {
        fModule->AcquireMixer(2, 1);
        fModule->ReleaseMixer(2, 1);
    });
    // The results may be read only after all threads have been joined.
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::string> all = {"BASS:null:0",     "BASS:null:1",     "BASS:Studio:0",
                                          "BASS:Studio:1",   "BASS:Surround:0", "BASS:Surround:1",
                                          "BASS:Surround:2", "BASS:Surround:3"};
    for (int t = 0; t < kReaders; ++t)
        EXPECT_EQ(seen[t], all) << "reader " << t;
    EXPECT_EQ(fListed, 1);
}

TEST_F(BassDeviceTest, OptionsComeFromTheCardsSection) {
    fInstance->fConfig->WriteOnOff("bass", "Device 1", "SampleFloat", false);
    fInstance->fConfig->WriteOnOff("bass", "Device 1", "SoftwareMixing", true);
    Start();
    // The section is named after the card's number. SampleFloat, on by default, has been switched
    // off there, so SoftwareMixing is all that remains.
    EXPECT_EQ(fModule->GetDeviceOptions(1), TBassNativeDeviceOptions{bdoSoftwareMixing});
    // Three options give a value with two bits set, so not each option has a flag of its own.
    EXPECT_EQ(BassDeviceOptionsToFlags({bdoSampleFloat, bdoStreamPrescan, bdoPitching}), 0x20100u);
    EXPECT_EQ(BassDeviceOptionKey(bdoMultichannelSoftwareMixing), "MultichannelSoftwareMixing");
}

TEST_F(BassDeviceTest, CardsOpenWithTheirFirstUserAndCloseWithTheirLast) {
    Start();
    fModule->AcquireDevice(1, 0);
    fModule->AcquireDevice(1, 0);
    // The count already includes the null output opened by Start. The second user of card 1 adds
    // to its users but does not open it again.
    EXPECT_EQ(fOpened, 2);
    fModule->ReleaseDevice(1);
    EXPECT_TRUE(fModule->IsDeviceOpen(1));
    fModule->ReleaseDevice(1);
    EXPECT_FALSE(fModule->IsDeviceOpen(1));
    // A surplus release leaves the count at zero: the next user opens the card again.
    fModule->ReleaseDevice(1);
    EXPECT_EQ(fModule->GetDeviceUsers(1), 0);
    fModule->AcquireDevice(1, 0);
    EXPECT_EQ(fModule->GetDeviceUsers(1), 1);
    // The three openings are null, the first use of card 1 and its reopening after the surplus
    // release.
    EXPECT_EQ(fOpened, 3);
    fModule->ReleaseDevice(1);

    // With this option the last release no longer closes the card.
    fModule->SetDeviceOptions(1, {bdoKeepOpen});
    fModule->AcquireDevice(1, 0);
    fModule->ReleaseDevice(1);
    EXPECT_TRUE(fModule->IsDeviceOpen(1));
}

TEST_F(BassDeviceTest, NumbersOutsideTheCardsAreRefusedAndChangeNothing) {
    Start();
    struct TCase {
        std::function<void()> Call;
        std::string Error;
    };
    // Valid cards are 0 to 2; speaker indexes run from 0 to 1 on Studio and from 0 to 3 on
    // Surround. Each call uses a number outside its range, and the message names that number.
    const std::vector<TCase> cases = {
        {[&] { fModule->AcquireDevice(-1, 0); }, "Invalid BASS device: -1"},
        {[&] { fModule->AcquireDevice(3, 0); }, "Invalid BASS device: 3"},
        {[&] { fModule->ReleaseDevice(-2); }, "Invalid BASS device: -2"},
        {[&] { fModule->AcquireMixer(-1, 0); }, "Invalid BASS device: -1"},
        {[&] { fModule->AcquireMixer(1, 2); }, "Invalid speaker index: 2"},
        {[&] { fModule->AcquireMixer(2, 4); }, "Invalid speaker index: 4"},
        {[&] { fModule->AcquireMixer(1, -1); }, "Invalid speaker index: -1"},
        {[&] { fModule->AcquireRecordDevice(0); }, "Invalid BASS record device: 0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorOf(c.Call), c.Error);
    fModule->AcquireRecordDevice(-1); // a negative record device does nothing
    // None of the refused calls may leave a user behind or open a card; the one opening is the
    // null output.
    EXPECT_EQ(fModule->GetDeviceUsers(1), 0);
    EXPECT_EQ(fOpened, 1);
}

// Recording devices are numbered from 0 in the order found; one opens with
// its first user and closes with its last, and its capture is there while it
// is open.
TEST_F(BassDeviceTest, RecordDevicesOpenWithTheirFirstUserAndCloseWithTheirLast) {
    // Broken is listed like the others and fails only when it is opened.
    fInputs = {{"Mic", 1, 48000}, {"Line In", 2, 44100}, {"Broken", 2, 44100}};
    Start();
    EXPECT_EQ(fModule->GetMaxRecordDevice(), 2);
    EXPECT_EQ(fModule->GetRecordDeviceList()->GetItem(1), "Line In");
    TRef<IBassManager> manager = GetBassManager(Instance());
    manager->AcquireRecordDevice(1);
    // The second user shares the open device, so the count of opened inputs stays at 1 and two
    // releases are needed to close it.
    manager->AcquireRecordDevice(1);
    EXPECT_EQ(fInputsOpened, 1);
    // Held weakly, so that the test itself does not keep the capture alive and can watch it end
    // with the last user.
    std::weak_ptr<ISampleSource> input = manager->GetRecordInput(1);
    EXPECT_EQ(input.lock()->Format(), (TAudioFormat{44100, 2}));
    manager->ReleaseRecordDevice(1);
    EXPECT_FALSE(input.expired());
    manager->ReleaseRecordDevice(1);
    EXPECT_TRUE(input.expired());
    EXPECT_EQ(fModule->GetRecordDeviceUsers(1), 0);
    EXPECT_EQ(ErrorOf([&] { manager->GetRecordInput(1); }), "BASS_RecordSetDevice: error 8 (device 1)");
    EXPECT_EQ(ErrorOf([&] { manager->AcquireRecordDevice(3); }), "Invalid BASS record device: 3");
    // A device that cannot be opened has no user afterwards.
    EXPECT_EQ(ErrorOf([&] { manager->AcquireRecordDevice(2); }),
              "BASS_RecordInit(2): can't find a free sound driver (BASS error 3)");
    EXPECT_EQ(fModule->GetRecordDeviceUsers(2), 0);
}

// The "General" keys hold for the whole sound layer: read at start-up (one
// that is missing or not an integer keeps the layer's own default) and
// reaching what they set, until the module ends.
TEST_F(BassDeviceTest, TheGeneralKeysHoldForTheWholeSoundLayer) {
    for (auto [key, value] : {std::pair{"NetworkBuffer", "2000"},
                              {"NetworkPreBuffer", "25"},
                              {"NetworkConnectionTimeout", "1500"},
                              {"NetworkReadTimeout", "soon"},
                              {"UpdatePeriod", "20"},
                              {"UpdateThreads", "2"}})
        fInstance->fConfig->WriteString("bass", "General", key, value);
    Start();
    // The keys were written before Start, where they are read. "soon" is not an integer, so the
    // read timeout has no value here.
    const TBassLibraryConfig config = BassLibraryConfig();
    EXPECT_EQ(config.NetworkBuffer, 2000);
    EXPECT_EQ(config.NetworkPreBuffer, 25);
    EXPECT_EQ(config.NetworkConnectionTimeout, 1500);
    EXPECT_EQ(config.NetworkReadTimeout, std::nullopt);
    EXPECT_EQ(config.UpdatePeriod, 20);
    EXPECT_EQ(config.UpdateThreads, 2);
    EXPECT_EQ(config.UserAgent, "Korvandi/built-in");
    // 2000 ms at 44100 Hz are 88200 frames. Without the key, as checked at the end, the buffer
    // holds 441000 frames, which is 10 s.
    EXPECT_EQ(SharedStreamBufferFrames(44100), 88200);

    // A card renders a block per update period.
    std::unique_ptr<IOutputDevice> card = DefaultSoundCards().Open({"null", 2}, {48000, 2}, 500);
    auto probe = std::make_shared<TReadProbe>(TAudioFormat{48000, 2});
    std::shared_ptr<TChannel> channel = card->Mixer()->AddChannel(probe);
    channel->Play();
    fClock.Advance(100);
    // The null device has no hardware to pull samples; it renders what the test clock says is due.
    static_cast<TNullDevice*>(card.get())->CatchUp();
    // An update period of 20 ms at 48000 Hz makes blocks of 960 frames. The 100 ms that have
    // passed are 4800 frames, so a device that ignored the period could read far more at once.
    EXPECT_EQ(probe->fLargest, 960);
    card->Stop();

    fModule->Finalize();
    fModule.Reset();
    // The settings belong to the whole process and not to the module object, so the end of the
    // module has to take them back.
    EXPECT_EQ(BassLibraryConfig().NetworkBuffer, std::nullopt);
    EXPECT_EQ(SharedStreamBufferFrames(44100), 441000);
}

TEST_F(BassDeviceTest, AMixerThatCannotBeMadeLeavesItsCardClosed) {
    Start();
    // This user keeps the card open, so the mixer fails at its own step and not at the opening of
    // the card.
    fModule->AcquireDevice(2, 0); // the card is there when its first user comes
    fSurround->fGone = true;      // and then goes
    EXPECT_EQ(
        ErrorOf([&] { fModule->AcquireMixer(2, 1); }),
        "Error creating BASS mixer channel 2/1: BASS_Init has not been successfully called (BASS error 8)");
    // The failed mixer has given back the use of the card it needed, leaving just the user from
    // above.
    EXPECT_EQ(fModule->GetDeviceUsers(2), 1);
    EXPECT_EQ(fModule->GetMixerUsers(2, 1), 0);
    // Sources cannot be built on it either, and hold nothing afterwards.
    EXPECT_EQ(ErrorOf([&] { Device("BASS:Surround:0")->BuildFileSource(Item(), File("any.wav", 100)); }),
              "BASS_SetDevice: error 8 (device 2)");
    EXPECT_EQ(fModule->GetDeviceUsers(2), 1);
    fModule->ReleaseDevice(2);
    EXPECT_FALSE(fModule->IsDeviceOpen(2));
}

TEST_F(BassDeviceTest, AFileSourcePlaysItsSamplesAndEnds) {
    Start();
    const std::string file = File("ramp.wav", 500);
    {
        // The source lives in a block of its own, so that its last reference is gone when the card
        // is checked below.
        TRef<IAudioSource> source = Device("BASS:Studio:0")->BuildFileSource(Item(), file);
        source->AddObserver(fObserver.Handle());
        EXPECT_EQ(source->GetDuration(), 0.5);
        EXPECT_EQ(fModule->GetDeviceUsers(1), 1);
        // The sample value of the ramp is its frame number divided by 1000, so a heard value tells
        // which frame of the file was played.
        source->SetPosition(0.1);
        Play(20); // the output takes the new position while the source waits to start
        source->Start();
        Play(200);
        // From 0.1 s, 200 frames lead to 0.3 s. The tolerance allows for a period of 10 ms.
        EXPECT_NEAR(source->GetPosition(), 0.3, 0.011);
        EXPECT_EQ(Heard(19), 0.0f);
        EXPECT_FLOAT_EQ(Heard(20), 0.1f);
        // The source started at output frame 20 with file frame 100, so output frame 170 carries
        // file frame 250.
        EXPECT_FLOAT_EQ(Heard(170), 0.25f);
        // The remaining 200 frames of the file run out within this call, and the end is then
        // reported once.
        Play(500);
        RunUntilIdle();
        ASSERT_GE(fObserver.Count(), 1u);
        const std::vector<std::string> got = fObserver.Got();
        EXPECT_EQ(std::count(got.begin(), got.end(), "AUDIOSOURCE_EOF"), 1);
        EXPECT_FALSE(source->GetIsPlaying());
        EXPECT_EQ(Heard(450), 0.0f); // nothing after the end
    }
    // The source went with its last reference and let go of the card.
    EXPECT_TRUE(WaitUntilClosed(1));
}

// The position waits in the output's queue until the start; the start has it
// decoded, so nothing of the first block is missing.
TEST_F(BassDeviceTest, APositionSetJustBeforeTheStartIsHeardFromTheFirstFrame) {
    Start();
    TRef<IAudioSource> source = Device("BASS:Studio:0")->BuildFileSource(Item(), File("ramp.wav", 500));
    source->SetPosition(0.1);
    // No frame is rendered between setting the position and starting, unlike in the test before.
    source->Start();
    Play(100);
    EXPECT_FLOAT_EQ(Heard(0), 0.1f);
    // Output frame 99 carries file frame 199, so the 100 frames follow each other without a gap.
    EXPECT_FLOAT_EQ(Heard(99), 0.199f);
}

TEST_F(BassDeviceTest, ThePositionGivenOutIsTheOneBeingHeard) {
    fLatency = 40;
    Start();
    TRef<IAudioSource> source = Device("BASS:Studio:0")->BuildFileSource(Item(), File("ramp.wav", 1000));
    source->Start();
    Play(300);
    // 300 frames have been rendered, but with a latency of 40 ms the listener is at frame 260.
    EXPECT_NEAR(source->GetPosition(), 0.26, 0.011);
}

TEST_F(BassDeviceTest, VolumeAndAmplificationMultiply) {
    Start();
    TRef<IAudioSource> source =
        Device("BASS:Studio:0")->BuildFileSource(Item(), File("level.wav", 500, 0.8f));
    source->SetAmplification(LinearToDB(0.5f));
    source->SetVolume(LinearToDB(0.5f));
    source->Start();
    Play(100);
    source->SetVolume(-999); // silence
    Play(100);
    // Both factors are 0.5, so 0.8 becomes 0.8 * 0.5 * 0.5 = 0.2.
    EXPECT_NEAR(Heard(50), 0.2f, 1e-5);
    EXPECT_EQ(Heard(150), 0.0f);
}

TEST_F(BassDeviceTest, CuePointsAndFadesArriveAsTheirMessages) {
    Start();
    const std::string file = File("level.wav", 1500, 0.5f);
    TRef<IAudioSource> source = Device("BASS:Studio:0")->BuildFileSource(Item(), file);
    source->AddObserver(fObserver.Handle());
    TRef<ICueData> points = CreateObject<TCueData>(Instance());
    points->Add(TMarkerCueDataItem::Create(Instance(), 0.2, ptStartNext));
    points->Add(
        TMarkerCueDataItem::Create(Instance(), 0.3, ptOutro)); // markers of this kind are not reported
    points->Add(TBaseCueDataItem::CreateAt(TEOFWarningCueDataItem::ClassInfo, Instance(), 0.4));
    source->SetCueData(points);
    source->Start();
    // The 500 frames pass all three points at 200, 300 and 400.
    Play(500);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 2u);
    // The fade begins at output frame 500 and ends at 700. Frame 600 therefore lies inside it and
    // frame 750 behind it.
    source->FadeOut(0.2);
    Play(300);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 3u);
    std::vector<std::string> events;
    // Change messages are left out, as only the order of the events matters here.
    for (const std::string& m : fObserver.Got())
        if (m.rfind("AUDIOSOURCE", 0) == 0) events.push_back(m);
    EXPECT_EQ(events,
              (std::vector<std::string>{"AUDIOSOURCE_CUEDATA_MARKER " + std::to_string(int(ptStartNext)),
                                        "AUDIOSOURCE_CUEDATA_EOFWARNING", "AUDIOSOURCE_ENDOFFADE"}));
    // The end of the fade stops the source as well, without a call to Stop.
    EXPECT_FALSE(source->GetIsPlaying());
    EXPECT_FLOAT_EQ(Heard(450), 0.5f);
    EXPECT_LT(Heard(600), 0.5f);
    EXPECT_GT(Heard(600), 0.0f);
    EXPECT_EQ(Heard(750), 0.0f);
}

TEST_F(BassDeviceTest, CueSyncsFollowMovedPointsAndTheOffset) {
    Start();
    TRef<IAudioSource> source =
        Device("BASS:Studio:0")->BuildFileSource(Item(), File("level.wav", 1500, 0.5f));
    source->AddObserver(fObserver.Handle());
    TRef<ICueData> points = CreateObject<TCueData>(Instance());
    points->Add(TMarkerCueDataItem::Create(Instance(), 0.2, ptStartNext));
    points->Add(TMarkerCueDataItem::Create(Instance(), 0.4, ptFadeOut));
    source->SetCueData(points);
    // The points are changed through the source's own cue data, asked for as IBassCueData, which
    // also offers the offset.
    TRef<IBassCueData> own = Supports<IBassCueData>(Supports<TBaseAudioSource>(source)->GetCueData());
    own->BeginUpdate();
    // The first point moves from 0.2 to 0.6 s, behind the second at 0.4 s, so the order in which
    // they arrive must turn round.
    own->GetItem(0)->SetPosition(0.6); // moved past the other
    own->Invalidate();
    own->EndUpdate();
    // With the offset the points lie at 0.3 and 0.5 s. The first 400 frames reach one of them, the
    // next 200 the other.
    own->SetOffset(0.1); // every point 0.1 s earlier on the channel
    source->Start();
    Play(400);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 1u);
    Play(200);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 2u);
    const std::vector<std::string> got = fObserver.Got();
    EXPECT_EQ(got[0], "AUDIOSOURCE_CUEDATA_MARKER " + std::to_string(int(ptFadeOut)));
    EXPECT_EQ(got[1], "AUDIOSOURCE_CUEDATA_MARKER " + std::to_string(int(ptStartNext)));
}

TEST_F(BassDeviceTest, SoftwareMixingPlaysThroughTheOutputsMixer) {
    fInstance->fConfig->WriteOnOff("bass", "Device 1", "SoftwareMixing", true);
    Start();
    const std::string file = File("level.wav", 300, 0.25f);
    {
        // Both sources go at the end of this block, which has to release the mixer and then the
        // card.
        TRef<IAudioSource> first = Device("BASS:Studio:1")->BuildFileSource(Item(), file);
        TRef<IAudioSource> second = Device("BASS:Studio:1")->BuildFileSource(Item(), file);
        EXPECT_EQ(fModule->GetMixerUsers(1, 1), 2);
        first->Start();
        second->Start();
        Play(100);
        // Two sources at 0.25 add up to 0.5 in the shared mixer.
        EXPECT_FLOAT_EQ(Heard(50), 0.5f);
    }
    EXPECT_TRUE(WaitUntilClosed(1));
    EXPECT_EQ(fModule->GetMixerUsers(1, 1), 0);
    // The option is still set, so the device gives its mixer although no source uses it. ErrorOf
    // answers "(no error)" when nothing is thrown.
    EXPECT_EQ(ErrorOf([&] {
                  TRef<IBassAudioDevice>(Supports<IBassAudioDevice>(Device("BASS:Studio:0")))->GetMixer();
              }),
              "(no error)");
    // Once the option is cleared, asking for a mixer is an error.
    fModule->SetDeviceOptions(1, {});
    EXPECT_EQ(ErrorOf([&] { Supports<IBassAudioDevice>(Device("BASS:Studio:0"))->GetMixer(); }),
              kNoSoftwareMixing);
}

TEST_F(BassDeviceTest, SourcesOfASpeakerPairPlayOnThatPairsOutputs) {
    Start();
    const std::string file = File("level.wav", 5000, 0.5f);
    // The six outputs of the Surround card, frame 50 after each start.
    auto heard = [&](const TRef<IAudioSource>& iSource) {
        // The capture holds six samples to a frame and keeps growing from case to case, so the
        // frames already there are counted first and skipped below.
        const size_t before = fSurround->Captured().size() / 6;
        iSource->Start();
        Play(100);
        const std::vector<float> out = fSurround->Captured();
        return std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>((before + 50) * 6),
                                  out.begin() + static_cast<std::ptrdiff_t>((before + 51) * 6));
    };
    // The left output of a pair carries 0.5 and the right one -0.5, so swapped channels would show
    // as well as a wrong pair.
    const std::vector<float> front{0.5f, -0.5f, 0, 0, 0, 0}, rear{0, 0, 0.5f, -0.5f, 0, 0},
        center{0, 0, 0, 0, 0.5f, -0.5f};
    struct TCase {
        std::string Name;
        TBassNativeDeviceOptions Options;
        std::string Device;
        bool Stream;
        std::vector<float> Expected;
    };
    const std::vector<TCase> cases = {
        {"direct, whole card", {}, "BASS:Surround:0", false, front},
        {"direct", {}, "BASS:Surround:2", false, rear},
        {"direct stream", {}, "BASS:Surround:3", true, center},
        {"mixer of the pair", {bdoSoftwareMixing}, "BASS:Surround:3", false, center},
        {"one mixer for the card",
         {bdoSoftwareMixing, bdoMultichannelSoftwareMixing},
         "BASS:Surround:2",
         false,
         rear},
        {"one mixer for the card, stream",
         {bdoSoftwareMixing, bdoMultichannelSoftwareMixing},
         "BASS:Surround:3",
         true,
         center},
    };
    // Kept until the end, so the card stays open; each is stopped before the next plays.
    std::vector<TRef<IAudioSource>> sources;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The options are set before the source is built, because they decide whether it plays
        // directly, through the mixer of its pair or through one mixer for the card.
        fModule->SetDeviceOptions(2, c.Options);
        TRef<IAudioSource> source =
            c.Stream
                ? Device(c.Device)->BuildStreamSource(
                      Item(), TKorvandiStreamAdapter::Create(std::make_unique<TFileStream>(file, fmOpenRead)))
                : Device(c.Device)->BuildFileSource(Item(), file);
        // The previous source is stopped and not released: it would otherwise sound along in this
        // case's frames.
        if (!sources.empty()) sources.back()->Stop();
        sources.push_back(source);
        EXPECT_EQ(heard(source), c.Expected);
    }
    // The last two sources belong to different speaker pairs, yet both are users of mixer 0, the
    // one that serves the whole card.
    EXPECT_EQ(fModule->GetMixerUsers(2, 0), 2);
    // Moved to another pair of the card's one mixer, it sounds there.
    TRef<IAudioSource> moved = sources.back();
    moved->Stop();
    ASSERT_TRUE(moved->CanChangeDevice(Device("BASS:Surround:2"), nullptr));
    // The target pair is served by the same mixer, so the move changes the outputs the source
    // sounds on and not the mixer it uses.
    moved->ChangeDevice(Device("BASS:Surround:2"), nullptr);
    EXPECT_EQ(heard(moved), rear);
}

// A file that cannot be played is refused with the cause's code and, beside
// the file's name, the reason the system gives.
TEST_F(BassDeviceTest, BadFilesAreRefusedWithTheirCauseAndHoldNothing) {
    Start();
    const std::string empty = fFolder.Path() + "empty.mp3";
    std::ofstream(empty).close();
    const std::string lying = fFolder.Path() + "text.wav";
    std::ofstream(lying) << "this is not audio at all, only words";
    const std::string fifo = fFolder.Path() + "pipe.wav";
    // A named pipe exists and has a playable extension, but opening one for reading can wait for a
    // writer, so it has to be refused by its kind.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = fFolder.Path() + "missing.wav";
    const std::string locked = fFolder.Path() + "locked.wav";
    const struct {
        std::string File;
        std::string Error;
    } cases[] = {
        {empty, "unsupported file format (BASS error 41): Cannot open \"" + empty + "\": the file is empty"},
        {lying, "unsupported file format (BASS error 41): Cannot open \"" + lying +
                    "\": Invalid data found when processing input"},
        {missing, "can't open the file (BASS error 2): Cannot open \"" + missing + "\": No such file or directory"},
        {fifo, "can't open the file (BASS error 2): Cannot open file \"" + fifo + "\". Not a regular file"},
        {locked, "can't open the file (BASS error 2): Cannot open \"" + locked + "\": Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        // Declared outside the condition so that the file stays unreadable until the source has
        // been refused.
        std::optional<TUnreadableFile> unreadable;
        if (c.File == locked) unreadable.emplace(locked, std::string(4096, '\0'));
        EXPECT_EQ(ErrorOf([&] { Device("BASS:Studio:0")->BuildFileSource(Item(), c.File); }), c.Error);
        // The card may have been opened for the attempt and must be closed again before the next
        // case.
        EXPECT_TRUE(WaitUntilClosed(1));
    }
    // Read through a stream, an empty file says so too.
    EXPECT_EQ(ErrorOf([&] {
                  Device("BASS:Studio:0")
                      ->BuildStreamSource(Item(), TKorvandiStreamAdapter::Create(
                                                      std::make_unique<TFileStream>(empty, fmOpenRead)));
              }),
              "unsupported file format (BASS error 41): Cannot open \"" + Item()->GetSummary() +
                  "\": the file is empty");
}

// Every failure of the layer is told by the text of its cause's code; a code
// without a text by its number.
TEST(BassErrorToText, TellsEachCauseByItsCode) {
    for (auto [code, text] : {std::pair{1, "memory error (BASS error 1)"},
                              {38, "the channel is a \"decoding channel\" (BASS error 38)"},
                              {45, "the channel/file has ended (BASS error 45)"},
                              {4001, "BPM/Beat detection is in use (BASS error 4001)"},
                              {0, "BASS error 0"},
                              {46, "BASS error 46"},
                              {-1, "BASS error -1"}})
        EXPECT_EQ(BassErrorToText(code), text);
    // The cause of a failure: the layer's own, else the step's.
    EXPECT_EQ(BassErrorCode(ESoundError("no such server", secNoInternet), secFileOpen), 32);
    // This error carries no code of its own, so the step decides: opening a file gives 2.
    EXPECT_EQ(BassErrorCode(ESoundError("cause unknown"), secFileOpen), 2);
    // Running out of memory gives 1 whatever the step was.
    EXPECT_EQ(BassErrorCode(std::bad_alloc(), secFileOpen), 1);
    // The exception's own code 8 wins over the code of the step, and the text comes from that
    // code, not from the message "card gone".
    EXPECT_EQ(BassErrorText(EBassAudio("card gone", 8), secDriver),
              "BASS_Init has not been successfully called (BASS error 8)");
}

TEST_F(BassDeviceTest, AVolumeEnvelopeShapesTheLevel) {
    Start();
    TRef<IAudioSource> source =
        Device("BASS:Studio:0")->BuildFileSource(Item(), File("level.wav", 1000, 0.5f));
    TRef<IEnvelope> envelope = CreateObject<TEnvelope>(Instance());
    // The single point lies at 0.25 s and means silence, so the level falls from full at the start
    // to nothing there. Halfway, at frame 125, 0.5 has become 0.25.
    envelope->AddPoint(0.25, -999, "");
    source->SetVolumeEnvelope(envelope);
    source->Start();
    Play(400);
    EXPECT_NEAR(Heard(125), 0.25f, 0.01);
    EXPECT_NEAR(Heard(250), 0.0f, 0.01);
    source->SetVolumeEnvelope(CreateObject<TEnvelope>(Instance())); // no points: no envelope
    Play(100);
    // The gain returns to 1 after the envelope is taken away, although the playback has long
    // passed its last point.
    EXPECT_FLOAT_EQ(Heard(450), 0.5f);
}

TEST_F(BassDeviceTest, ADirectSourceMovesToAnotherCardWhilePlaying) {
    Start();
    TRef<IAudioSource> source =
        Device("BASS:Studio:0")->BuildFileSource(Item(), File("level.wav", 1000, 0.5f));
    source->Start();
    Play(100);
    // Neither card uses software mixing at this point, which is what makes the move possible.
    EXPECT_TRUE(source->CanChangeDevice(Device("BASS:null:0"), nullptr));
    source->ChangeDevice(Device("BASS:null:0"), nullptr);
    EXPECT_FALSE(fModule->IsDeviceOpen(1)); // the card it left has no user now
    fOutputs.erase("Studio");
    Play(100);
    // The null output has run since the start, so its frame 150 lies 50 frames after the move. The
    // factor 2 picks the left sample of a stereo frame.
    EXPECT_FLOAT_EQ(fOutputs["null"]->Captured()[2 * 150], 0.5f);
    EXPECT_TRUE(source->GetIsPlaying());
    // A target that mixes in software is refused by a source that was built to play directly.
    fModule->SetDeviceOptions(0, {bdoSoftwareMixing});
    EXPECT_FALSE(source->CanChangeDevice(Device("BASS:null:1"), nullptr));
}

TEST_F(BassDeviceTest, ANetworkFileIsReadByItsURL) {
    Start();
    TRef<IAudioSource> source =
        Device("BASS:Studio:0")->BuildNetworkFileSource(Item(), "file:" + File("remote.wav", 500, 0.5f));
    // The file is 500 frames long, which makes 0.5 s at 1000 Hz.
    EXPECT_EQ(source->GetDuration(), 0.5);
}

TEST_F(BassDeviceTest, WithoutTheModuleNoSourceCanBeBuilt) {
    // The manager is looked up among the instance's clients, so an empty client list stands for an
    // absent module.
    fInstance->fClients = TRef<IClientList>(MakeRef<TClientList>());
    EXPECT_EQ(ErrorOf([&] { GetBassManager(Instance()); }), kBassManagerNotFound);
}

TEST_F(BassDeviceTest, CueModeHoldsItsPositionAndCountsAsPlaying) {
    Start();
    const std::string file = File("ramp.wav", 1500);
    TRef<IAudioSource> source = Device("BASS:Studio:0")->BuildFileSource(Item(), file);
    source->CueModeOn(0.3);
    EXPECT_TRUE(source->GetIsPlaying());
    for (int i = 0; i < 50; ++i)
        Play(5);
    // 250 frames have been played, yet the position given out is the one the cue mode was started
    // with.
    EXPECT_EQ(source->GetPosition(), 0.3);
    source->SetPosition(1); // ignored in cue mode
    EXPECT_EQ(source->GetPosition(), 0.3);
    // Nothing past the loop's end is heard.
    const std::vector<float> out = fOutputs["Studio"]->Captured();
    // The ramp reaches 0.4 at file frame 400, so any value from there on would mean that the loop,
    // which covers frames 300 to 399, was left.
    for (size_t i = 0; i < 250 * 2; i += 2)
        ASSERT_LT(out[i], 0.4f) << i / 2;
    source->CueModeOff();
    // Cue mode counted as playing, but the source was never started, so it stands still once the
    // mode ends.
    EXPECT_FALSE(source->GetIsPlaying());
}

TEST_F(BassDeviceTest, ACueModeLoopJumpsBackWithoutAGapAndPlaysOnWhenItEnds) {
    Start();
    TRef<IAudioSource> source = Device("BASS:Studio:0")->BuildFileSource(Item(), File("ramp.wav", 1500));
    source->CueModeOn(0.3);
    // The card's pace: a period of 10 ms at a time.
    for (int i = 0; i < 45; ++i)
        Play(10);
    // Leaving cue mode inside the loop: it plays on from there.
    source->CueModeOff();
    for (int i = 0; i < 10; ++i)
        Play(10);
    const std::vector<float> out = fOutputs["Studio"]->Captured();
    // 450 frames are played in cue mode and 100 after it.
    ASSERT_GE(out.size(), 2u * 550);
    for (TFrames k = 0; k < 550; ++k) {
        // Up to output frame 449 the loop repeats file frames 300 to 399. Frame 449 carries 300 +
        // 49 = 349, so playing on has to continue with 350, which is 450 - 100.
        const TFrames frame = k < 450 ? 300 + k % 100 : k - 100;
        ASSERT_EQ(out[static_cast<size_t>(2 * k)], static_cast<float>(frame) / 1000.0f)
            << "output frame " << k;
    }
}

TEST_F(BassDeviceTest, StoppingAPreListenedPositionSilencesIt) {
    Start();
    TRef<IAudioSource> source =
        Device("BASS:Studio:0")->BuildFileSource(Item(), File("level.wav", 1500, 0.5f));
    source->CueModeOn(0.3);
    Play(50);
    // Stop comes while cue mode is still on; leaving the mode afterwards must not bring the sound
    // back.
    source->Stop();
    source->CueModeOff();
    Play(300);
    EXPECT_FALSE(source->GetIsPlaying());
    const std::vector<float> out = fOutputs["Studio"]->Captured();
    // The check begins 10 frames after the stop, which leaves the output one period to fall
    // silent.
    for (size_t i = 2 * 60; i < 2 * 350; i += 2)
        ASSERT_EQ(out[i], 0.0f) << i / 2;
    EXPECT_TRUE(Log().empty()); // pre-listening writes no play log
}

TEST_F(BassDeviceTest, ASilenceStreamPlaysAsASourceOfItsDuration) {
    Start();
    TRef<IAudioSource> source =
        Device("BASS:Studio:0")
            ->BuildStreamSource(Item(), TRef<IKorvandiStream>(TSilenceStream::Create(Instance(), 1)));
    source->AddObserver(fObserver.Handle());
    EXPECT_NEAR(source->GetDuration(), 1.0, 0.001);
    source->Start();
    // The stream lasts 1000 frames; 100 more let the end be reached and reported.
    Play(1100);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 1u);
    EXPECT_EQ(fObserver.Got().back(), "AUDIOSOURCE_EOF");
    EXPECT_EQ(Heard(500), 0.0f);
}

TEST_F(BassDeviceTest, ATruncatedFileEndsEarlyWhileOthersPlayOn) {
    Start();
    const std::string good = File("good.wav", 1000, 0.25f);
    // The file has a header of 44 bytes and 8 bytes a frame. Cut to 4051 bytes it keeps 500 whole
    // frames and 7 bytes that do not make up another one.
    const std::string cut = File("cut.wav", 1000, 0.5f);
    // Half of the sample data is lost; the header still promises all of it.
    std::filesystem::resize_file(cut, 44 + 500 * 8 + 7);
    TRef<IAudioSource> first = Device("BASS:Studio:0")->BuildFileSource(Item(), good);
    TRef<IAudioSource> second = Device("BASS:Studio:0")->BuildFileSource(Item(), cut);
    second->AddObserver(fObserver.Handle());
    first->Start();
    second->Start();
    Play(800);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 1u);
    EXPECT_EQ(fObserver.Got().back(), "AUDIOSOURCE_EOF");
    // Both sources sound at frame 100: 0.25 + 0.5 = 0.75. At frame 700 the shortened file has
    // ended and the other is left alone at 0.25.
    EXPECT_FLOAT_EQ(Heard(100), 0.75f);
    EXPECT_FLOAT_EQ(Heard(700), 0.25f);
    // The early end of one source must not touch the other on the same card.
    EXPECT_TRUE(first->GetIsPlaying());
}

TEST_F(BassDeviceTest, PitchingBuildsSourcesThatChangeTempo) {
    fInstance->fConfig->WriteOnOff("bass", "Device 1", "Pitching", true);
    Start();
    const std::string file = File("level.wav", 1500, 0.5f);
    TRef<IAudioSource> source = Device("BASS:Studio:0")->BuildFileSource(Item(), file);
    // The class name shows which kind of source the card's options led to.
    EXPECT_EQ(source->GetObjectClassID(), "TBassNativeFXCueableSource");
    source->SetTempo(100); // twice as fast
    Play(20);
    source->Start();
    for (int i = 0; i < 60; ++i)
        Play(5);
    // 300 frames at double speed cover about 0.6 s of the file; at normal speed the position could
    // not be beyond 0.3. The wide margin leaves room for the delay of the tempo change.
    EXPECT_GT(source->GetPosition(), 0.45);
    EXPECT_EQ(source->GetTempo(), 100.0f);
    // The options are looked at when a source is built, so after clearing them the same device
    // makes a plain cueable source.
    fModule->SetDeviceOptions(1, {});
    EXPECT_EQ(Device("BASS:Studio:0")->BuildFileSource(Item(), file)->GetObjectClassID(),
              "TBassNativeCueableSource");
}
