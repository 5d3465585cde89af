#include <gtest/gtest.h>

#include <algorithm>

#include "audio/bass_audio_module.h"
#include "audio/silence_source.h"
#include "audio/sound/clocked_device.h"
#include "audio_fixture.h"
#include "core/base/strings_adapter.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/audio_device_list.h"
#include "core/object/base_message.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/playlist_item_classes.h"
#include "support/stub_audio.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The live stream under a stream item: it records what reaches it and never
// ends on its own.
class TLiveSource final : public TBaseAudioSource {
public:
    static const TClassInfo ClassInfo;
    explicit TLiveSource(const TCreateArgs& iArgs) : TBaseAudioSource(iArgs, TCueData::ClassInfo) {}
    bool CanChangeDevice(const TRef<IAudioDevice>& iDevice, const TRef<IAudioDeviceList>&) override {
        fCalls.push_back("can change");
        return fMovable;
    }
    void ChangeDevice(const TRef<IAudioDevice>& iDevice, const TRef<IAudioDeviceList>&) override {
        fCalls.push_back("change to " + iDevice->GetID());
    }
    std::vector<std::string> fCalls;
    bool fMovable = true;

protected:
    void DoStart() override { fCalls.push_back("start"); }
    void DoStop() override { fCalls.push_back("stop"); }
};
const TClassInfo TLiveSource::ClassInfo = TClassInfo::Of<TLiveSource>("TLiveSource");

class TStreamDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
    TRef<IAudioSource> BuildURLSource(const TRef<IPlaylistItem>& iItem, const std::string& iURL) override {
        fURL = iURL;
        fLive = CreateObject<TLiveSource>(GetInstance());
        return TRef<IAudioSource>(fLive);
    }
    std::string fURL;
    TRef<TLiveSource> fLive;
};
const TClassInfo TStreamDevice::ClassInfo = TClassInfo::Of<TStreamDevice>("TStreamDevice");

// The audio module over one null card at 1000 Hz, and the item kinds, all in
// one instance's factory.
class ItemSourceMakerTest : public AudioTest {
protected:
    ItemSourceMakerTest() {
        fInstance->fClients = TRef<IClientList>(MakeRef<TClientList>());
        fInstance->fDevices = CreateObject<TAudioDeviceList>(Instance());
        fInstance->fExtensions = TStringsAdapter::CreateEmpty();
        RegisterPlaylistItemClasses(*fInstance->GetFactory());
        fModule = CreateObject<TBassAudioModule>(Instance());
        TSoundCardProvider cards;
        cards.List = [] { return std::vector<TSoundCard>{}; };
        cards.Open = [this](const TSoundCard&, TAudioFormat, int) -> std::unique_ptr<IOutputDevice> {
            auto device = std::make_unique<TNullDevice>(TClockedDeviceOptions{{1000, 2}, 100, 0}, 5000);
            device->Start();
            fOutput = device.get();
            return device;
        };
        fModule->SetSoundCards(cards);
        fModule->Initialize();
        fInstance->fDevices->Complete();
    }
    ~ItemSourceMakerTest() override {
        fModule->Finalize();
        fModule.Reset();
        fInstance->fDevices.Reset();
        fInstance->fClients.Reset();
    }
    TRef<IPlaylistItem> Make(const std::string& iClassID, TTimeValue iDuration) {
        TRef<IPlaylistItem> item = fInstance->GetFactory()->CreatePlaylistItemFromXMLString(
            "<PlaylistItem Class=\"" + iClassID + "\"/>");
        item->SetDuration(iDuration);
        return item;
    }
    TRef<IAudioDevice> NullDevice() { return fInstance->fDevices->GetItem(0); }
    TRef<IAudioSource> Observed(TRef<IAudioSource> iSource) {
        iSource->AddObserver(fObserver.Handle());
        return iSource;
    }
    // Advances the clock at once by iMilliseconds from an idle point; the
    // null card renders exactly that time, and what it set off runs until idle.
    void Play(uint64_t iMilliseconds) {
        RunUntilIdle();
        fClock.Advance(iMilliseconds);
        RunUntilIdle();
    }
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        for (const std::string& m : fObserver.Got())
            if (m.rfind("AUDIOSOURCE_", 0) == 0 || m == kMark) events.push_back(m);
        return events;
    }
    // A message of ours due iDelay ms from now, for knowing that everything
    // due by then has been delivered.
    void MarkAfter(int iDelay) {
        fInstance->GetMessageDispatcher()->PostMessageDelayed(fObserver.Handle(), iDelay,
                                                              TBaseMessage::Create(kMark, 0));
    }
    static constexpr const char* kMark = "MARK";

    TRef<TBassAudioModule> fModule;
    TNullDevice* fOutput = nullptr;
};

} // namespace

TEST_F(ItemSourceMakerTest, ASilenceItemPlaysItsDurationOnTheDeviceAndEnds) {
    TRef<IAudioSource> source = Observed(Make("Silence", 0.5)->BuildSource(NullDevice(), nullptr));
    EXPECT_NEAR(source->GetDuration(), 0.5, 0.001);
    source->Start();
    Play(400);
    EXPECT_TRUE(source->GetIsPlaying());
    Play(200);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 1u);
    EXPECT_EQ(Events(), std::vector<std::string>{"AUDIOSOURCE_EOF"});
    EXPECT_FALSE(source->GetIsPlaying());
    // Silence of no length is no sound file: the build fails.
    EXPECT_THROW(Make("Silence", 0)->BuildSource(NullDevice(), nullptr), Exception);
}

TEST_F(ItemSourceMakerTest, AStreamItemEndsAfterItsDurationWhileTheStreamGoesOn) {
    TRef<IPlaylistItem> item = Make("Stream", 3);
    Supports<IURLPlaylistItem>(item)->SetURL("http://radio.example/live");
    TRef<TStreamDevice> device = CreateObject<TStreamDevice>(Instance());
    TRef<IAudioSource> source = Observed(item->BuildSource(TRef<IAudioDevice>(device), nullptr));
    EXPECT_EQ(device->fURL, "http://radio.example/live");
    EXPECT_EQ(source->GetItem().Get(), item.Get());
    EXPECT_NEAR(source->GetDuration(), 3, 1e-9);
    source->Start();
    Play(2990);
    EXPECT_TRUE(source->GetIsPlaying());
    // The end comes with the steps after 3 s. Taken in small steps: the
    // source's clock may begin a wait after a move, and the next one ends it.
    for (int step = 0; step < 40 && fObserver.Got().empty(); ++step)
        Play(5);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 1u);
    EXPECT_EQ(Events(), std::vector<std::string>{"AUDIOSOURCE_EOF"});
    EXPECT_EQ(device->fLive->fCalls, (std::vector<std::string>{"start", "stop"}));

    // Whether and where it moves is the stream's own business.
    device->fLive->fCalls.clear();
    device->fLive->fMovable = false;
    EXPECT_FALSE(source->CanChangeDevice(NullDevice(), nullptr));
    source->ChangeDevice(NullDevice(), nullptr);
    EXPECT_EQ(device->fLive->fCalls, (std::vector<std::string>{"can change", "change to BASS:null:0"}));
}

TEST_F(ItemSourceMakerTest, InfiniteSilencePlaysUntilStoppedOrFadedOut) {
    TRef<IPlaylistItem> item = Make("InfiniteSilence", 0);
    TRef<IAudioSource> source = Observed(item->BuildSource(nullptr, nullptr));
    EXPECT_FALSE(source->IsCueable());
    EXPECT_THROW(source->GetPosition(), Exception);
    source->FadeOut(0); // not playing: nothing is posted
    source->Start();
    MarkAfter(600 * 1000);
    Play(600 * 1000);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 1u);
    EXPECT_TRUE(source->GetIsPlaying());

    source->FadeOut(3);
    Play(2990);
    EXPECT_TRUE(source->GetIsPlaying());
    Play(10);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 2u);
    EXPECT_FALSE(source->GetIsPlaying());

    source->Start();
    source->FadeOut(0);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 3u);
    EXPECT_EQ(Events(), (std::vector<std::string>{kMark, "AUDIOSOURCE_ENDOFFADE", "AUDIOSOURCE_ENDOFFADE"}));
}

TEST_F(ItemSourceMakerTest, OnlyTheLatestFadeOfAPlayingInfiniteSilenceEndsIt) {
    TRef<IAudioSource> source = Observed(Make("InfiniteSilence", 0)->BuildSource(nullptr, nullptr));
    source->Start();
    source->FadeOut(10);
    source->FadeOut(2);
    Play(2000);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 1u);
    EXPECT_FALSE(source->GetIsPlaying());

    // Stopped, then started again, during a fade: the fade is over for good.
    source->Start();
    source->FadeOut(5);
    Play(1000);
    source->Stop();
    Play(1000);
    source->Start();
    MarkAfter(8000);
    Play(8000);
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 2u);
    EXPECT_EQ(Events(), (std::vector<std::string>{"AUDIOSOURCE_ENDOFFADE", kMark}));
    EXPECT_TRUE(source->GetIsPlaying());

    // About 24.9 days: more milliseconds than a delay can hold.
    EXPECT_THROW(source->FadeOut(2147484), ERangeError);
    EXPECT_TRUE(source->GetIsPlaying());
}
