/*
 * Checks the behaviour that the common base of audio sources adds around a back end. A probe
 * source records the hooks the base calls, holds a settable position and can raise back-end events
 * inside one update bracket. The tests drive it by its public methods and then compare three
 * records: the hooks called, the messages an observer received and the lines of the play log. The
 * clock is advanced by hand, so logged durations are exact.
 */
#include <gtest/gtest.h>

#include "audio/audio_source.h"
#include "audio_fixture.h"
#include "playlist/items/cue_data.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Records the hooks the base calls, and lets the test raise back-end events.
class TProbeSource final : public TBaseAudioSource {
public:
    static const TClassInfo ClassInfo;
    explicit TProbeSource(const TCreateArgs& iArgs) : TBaseAudioSource(iArgs, TCueData::ClassInfo) {}
    // The item is set after construction, through SetItem, because CreateObject is given just the
    // instance.
    static TRef<TProbeSource> Create(const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem) {
        TRef<TProbeSource> source = CreateObject<TProbeSource>(iInstance);
        source->SetItem(iItem);
        return source;
    }
    TAudioSourceCapabilities GetCapabilities() override { return {ascCueable}; }

    // Several events inside one bracket, as one delivered message would raise them.
    void Events(const std::vector<TRef<ICueDataItem>>& iPoints, bool iEOF) {
        // The region change makes the bracket carry a change of its own, so a test can see whether
        // the change message leaves before the events raised after it.
        BeginUpdate();
        SetRegion(GetRegion() + 1);
        for (const auto& point : iPoints)
            HandleCueDataSync(point);
        if (iEOF) HandleEOF();
        EndUpdate();
    }
    std::vector<std::string> fCalls;
    bool fFailStart = false;

protected:
    void DoStart() override {
        // Thrown before the call is recorded, so a failed start leaves no "start" in fCalls.
        if (fFailStart) throw Exception("no device");
        fCalls.push_back("start");
    }
    void DoPause() override { fCalls.push_back("pause"); }
    void DoStop() override { fCalls.push_back("stop"); }
    // The level is cut to a whole number to keep the recorded text short: -6.0 becomes "volume
    // -6".
    void ApplyVolume(float iValue) override { fCalls.push_back("volume " + std::to_string(int(iValue))); }
    TTimeValue DoGetPosition() override { return fPosition; }
    void DoSetPosition(TTimeValue iValue) override { fPosition = iValue; }

private:
    // No test sets a position of -1, so reading it back means that the base never placed the
    // source.
    TTimeValue fPosition = -1;
};
const TClassInfo TProbeSource::ClassInfo =
    TClassInfo::Of<TProbeSource>("TProbeSource").Queue(TQueueKind::qkDefault);

class AudioSourceTest : public AudioTest {
protected:
    // Logging is on unless a test passes other options, and the observer is attached before
    // anything can happen to the source.
    TRef<TProbeSource> Source(TAudioSourceOptions iOptions = {asoLogging}) {
        TRef<TProbeSource> source = TProbeSource::Create(Instance(), Item());
        source->SetOptions(iOptions);
        source->AddObserver(fObserver.Handle());
        return source;
    }
    // Fields are words parted by white space and counted from 0. An index past the last word
    // returns that last word again, because a failed read at the end of the line leaves the
    // variable as it was.
    static std::string Field(const std::string& iLine, int iIndex) {
        std::istringstream words(iLine);
        std::string word;
        for (int i = 0; i <= iIndex; ++i)
            words >> word;
        return word;
    }
};

} // namespace

TEST_F(AudioSourceTest, EachPlaybackIsOnePlayLogEntryWithItsOwnID) {
    TRef<TProbeSource> source = Source();
    source->Start();
    source->Start(); // already playing: nothing
    fClock.Advance(1500);
    // Pausing ends the log entry just as stopping does, so the next Start opens a second entry
    // with a new ID instead of continuing the first.
    source->Pause();
    source->Pause(); // not playing: nothing
    source->Start();
    source->Stop();
    source->Stop();

    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(Field(log[0], 0) + Field(log[1], 0) + Field(log[2], 0) + Field(log[3], 0),
              "STARTSTOPSTARTSTOP");
    // Field 3 holds the ID: a START and its STOP share it, and the two playbacks differ in it.
    EXPECT_EQ(Field(log[0], 3), Field(log[1], 3));
    EXPECT_EQ(Field(log[2], 3), Field(log[3], 3));
    EXPECT_NE(Field(log[0], 3), Field(log[2], 3));
    EXPECT_EQ(Field(log[0], 3).size(), 38u);
    // The first playback lasts the 1500 ms the clock was advanced, logged as 1.5 seconds. The
    // clock stands still during the second, hence 0.
    EXPECT_EQ(fInstance->fLogger->fDurations.Items(), (std::vector<double>{1.5, 0.0}));
    EXPECT_EQ(source->fCalls, (std::vector<std::string>{"start", "pause", "start", "stop"}));
    // Starting, pausing and stopping on request sends the observer no message.
    EXPECT_TRUE(fObserver.Got().empty());
}

TEST_F(AudioSourceTest, WithoutLoggingNothingReachesThePlayLog) {
    // The empty option set replaces the default of logging.
    TRef<TProbeSource> source = Source({});
    source->Start();
    source->Stop();
    EXPECT_TRUE(Log().empty());
}

TEST_F(AudioSourceTest, AFailedStartLeavesTheSourceStoppedAndUnlogged) {
    TRef<TProbeSource> source = Source();
    source->fFailStart = true;
    // The exception of the back end must reach the caller, while the state and the log stay as if
    // Start had not been called.
    EXPECT_THROW(source->Start(), Exception);
    EXPECT_FALSE(source->GetIsPlaying());
    EXPECT_TRUE(Log().empty());
    source->fFailStart = false;
    source->Start(); // the lock was released: the source still works
    EXPECT_TRUE(source->GetIsPlaying());
}

TEST_F(AudioSourceTest, EventsLeaveAfterTheChangeOfTheirBracketInOrder) {
    TRef<TProbeSource> source = Source();
    source->Start();
    auto marker = TMarkerCueDataItem::Create(Instance(), 10, ptFadeOut);
    auto warning = TBaseCueDataItem::CreateAt(TEOFWarningCueDataItem::ClassInfo, Instance(), 12);
    // Both points and the end are raised within one bracket, yet four separate messages are
    // expected: the change first, then the events in the order they were raised.
    source->Events({marker, warning}, true);

    const std::vector<std::string> got = fObserver.Got();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "CHANGE 4294967295"); // a region change: every flag
    EXPECT_EQ(got[1], "AUDIOSOURCE_CUEDATA_MARKER " + std::to_string(int(ptFadeOut)));
    EXPECT_EQ(got[2], "AUDIOSOURCE_CUEDATA_EOFWARNING");
    EXPECT_EQ(got[3], "AUDIOSOURCE_EOF");
    // The end reported by the back end stops the source without a call to Stop, and this also
    // closes the log entry.
    EXPECT_FALSE(source->GetIsPlaying());
    EXPECT_EQ(Log().size(), 2u); // started and stopped once
}

TEST_F(AudioSourceTest, AnEndOnAStoppedSourceIsStillReportedButNotLogged) {
    TRef<TProbeSource> source = Source();
    // The source was never started, so each end is passed on to the observer but finds no playback
    // to stop and no log entry to close.
    source->Events({}, true);
    source->Events({}, true);
    std::vector<std::string> got = fObserver.Got();
    EXPECT_EQ(std::count(got.begin(), got.end(), "AUDIOSOURCE_EOF"), 2);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(source->fCalls.empty());
}

TEST_F(AudioSourceTest, ATrackPointStartsAPlayLogEntryOnlyWithLogging) {
    auto track =
        Supports<ITrackCueDataItem>(TBaseCueDataItem::CreateAt(TTrackCueDataItem::ClassInfo, Instance(), 5));
    track->SetTitle("Inner");
    // The run without logging comes first and leaves the log empty, so the one line found in the
    // second run must come from that run.
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging);
        TRef<TProbeSource> source = Source(logging ? TAudioSourceOptions{asoLogging} : TAudioSourceOptions{});
        source->Events({TRef<ICueDataItem>(track)}, false);
        const std::vector<std::string> log = Log();
        ASSERT_EQ(log.size(), logging ? 1u : 0u);
        if (logging) {
            EXPECT_EQ(Field(log[0], 0) + " " + Field(log[0], 1), "START Inner");
        }
    }
    const std::vector<std::string> got = fObserver.Got();
    // A track point is handled inside the source: the observer may see changes, but no message
    // that begins with AUDIOSOURCE.
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](auto& m) { return m.rfind("AUDIOSOURCE", 0) == 0; }),
              0);
}

TEST_F(AudioSourceTest, LevelsReachTheBackEndOnlyWhenTheyChange) {
    TRef<TProbeSource> source = Source();
    // A new source already stands at 0, so this call does not reach the hook; neither does the
    // second -6.
    source->SetVolume(0);
    source->SetVolume(-6);
    source->SetVolume(-6);
    EXPECT_EQ(source->fCalls, std::vector<std::string>{"volume -6"});
    EXPECT_EQ(source->GetVolume(), -6.0f);
}

TEST_F(AudioSourceTest, ResetPlacesACueableItemAtItsCueInOrHookIn) {
    TRef<TProbeSource> source = Source();
    TRef<IPlaylistItem> item = source->GetItem();
    item->SetDuration(100);
    // The two points lie far apart, so the position read back tells which one was taken: 2 for
    // Reset(false), 40 for Reset(true).
    item->SetCuePosition(ptCueIn, 2);
    item->SetCuePosition(ptHookIn, 40);
    source->Reset(false);
    EXPECT_EQ(source->GetPosition(), 2);
    source->Reset(true);
    EXPECT_EQ(source->GetPosition(), 40);

    // The source is cueable but its item is not, so Reset has no point to use and the position
    // keeps its initial -1.
    TRef<TProbeSource> plain = TProbeSource::Create(Instance(), CreateObject<TPlainItem>(Instance()));
    plain->Reset(false);
    EXPECT_EQ(plain->GetPosition(), -1);
}

TEST_F(AudioSourceTest, TheBaseAnswersWhatItCannotDoWithItsTexts) {
    TRef<TBaseAudioSource> source = Source();
    TRef<IAudioSource> base = TRef<IAudioSource>(source);
    // The probe overrides none of the methods called here, so the answers are those of the base
    // class.
    EXPECT_FALSE(base->CanChangeDevice(nullptr, nullptr));
    try {
        base->ChangeDevice(nullptr, nullptr);
        // FAIL leaves the test at once if the call returns, so the catch block cannot be skipped
        // unnoticed.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kChangeDeviceNotSupported);
    }
    try {
        base->GetDuration();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kSourceNotCueable);
    }
    try {
        base->GetDynamicTitle();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kSourceNoDynamicTitle);
    }
}
