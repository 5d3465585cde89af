#include <gtest/gtest.h>

#include <cmath>

#include "file_item_fixture.h"
#include "playlist/formats/file_type_handler.h"
#include "support/error_text.h"
#include "support/idle.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TEST(CleanTagText, StripsAllWhiteSpaceAtBothEndsOnlyWithTheOption) {
    const TFileImportOptions strip = {fioStripWhitespace};
    EXPECT_EQ(CleanTagText(strip, "  Song  "), "Song");
    EXPECT_EQ(CleanTagText(strip, " \t My Song\r\n\f"), "My Song");
    EXPECT_EQ(CleanTagText(strip, "   "), "");
    EXPECT_EQ(CleanTagText({}, "  Song  "), "  Song  ");
}

struct TReplayGainCase {
    const char* Name;
    TFileImportOptions Options;
    TTagPairs Pairs;
    float Expected; // the item starts at 1.5
};

class ReplayGainTest : public FileItemTest, public testing::WithParamInterface<TReplayGainCase> {};

TEST_P(ReplayGainTest, SetsTheChosenGain) {
    const TReplayGainCase& c = GetParam();
    TRef<TFilePlaylistItem> item = MakeItem("a.mp3");
    item->SetAmplification(1.5f);
    ReadReplayGain(*item, c.Options, c.Pairs);
    EXPECT_FLOAT_EQ(item->GetAmplification(), c.Expected);
}

const float kLimitAt09 = static_cast<float>(20 * std::log10(1 / 0.9));

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayGainTest,
    testing::Values(TReplayGainCase{"Track", {}, {{"REPLAYGAIN_TRACK_GAIN", "-7.5 dB"}}, -7.5f},
                    TReplayGainCase{"NameIgnoresCase", {}, {{"replaygain_track_gain", "-2 dB"}}, -2.0f},
                    TReplayGainCase{"PeakLimits",
                                    {fioReplayGainPreventClipping},
                                    {{"REPLAYGAIN_TRACK_GAIN", "+3,20 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.9"}},
                                    kLimitAt09},
                    TReplayGainCase{"PeakIgnoredWithoutClippingOption",
                                    {},
                                    {{"REPLAYGAIN_TRACK_GAIN", "3.2"}, {"REPLAYGAIN_TRACK_PEAK", "0.9"}},
                                    3.2f},
                    TReplayGainCase{"ZeroPeakIgnored",
                                    {fioReplayGainPreventClipping},
                                    {{"REPLAYGAIN_TRACK_GAIN", "3.2 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0"}},
                                    3.2f},
                    TReplayGainCase{"NegativePeakIgnored",
                                    {fioReplayGainPreventClipping},
                                    {{"REPLAYGAIN_TRACK_GAIN", "3.2 dB"}, {"REPLAYGAIN_TRACK_PEAK", "-0.5"}},
                                    3.2f},
                    TReplayGainCase{"AlbumWithoutAlbumGainLeavesItAlone",
                                    {fioReplayGainAlbum},
                                    {{"REPLAYGAIN_TRACK_GAIN", "-7.5 dB"}},
                                    1.5f},
                    TReplayGainCase{
                        "Album",
                        {fioReplayGainAlbum},
                        {{"REPLAYGAIN_TRACK_GAIN", "-7.5 dB"}, {"REPLAYGAIN_ALBUM_GAIN", "-4 dB"}},
                        -4.0f},
                    TReplayGainCase{"UnreadableValueIsAbsent", {}, {{"REPLAYGAIN_TRACK_GAIN", "loud"}}, 1.5f},
                    TReplayGainCase{"LaterPairWins",
                                    {},
                                    {{"REPLAYGAIN_TRACK_GAIN", "-1 dB"}, {"REPLAYGAIN_TRACK_GAIN", "-3 dB"}},
                                    -3.0f}),
    [](const testing::TestParamInfo<TReplayGainCase>& i) { return i.param.Name; });

// Handler classes whose scores a test sets.
template <int N> class TScoredHandler final : public TBaseFileTypeHandler {
public:
    static const TClassInfo ClassInfo;
    static inline int score = 0;
    using TBaseFileTypeHandler::TBaseFileTypeHandler;
    static int SupportsItem(const TRef<IFilePlaylistItem>&) { return score; }
    TFileTypeHandlerCapabilities GetCapabilities() override { return {fthcGetTagData}; }
    std::string GetTagData(const std::string& iTag) override {
        return std::to_string(N) + iTag + Item()->GetFilename();
    }
};
template <int N>
const TClassInfo TScoredHandler<N>::ClassInfo = TClassInfo::Of<TScoredHandler<N>>("TScoredHandler" +
                                                                                  std::to_string(N));

class HandlerChoiceTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterFilePlaylistItemClass(fInstance->Factory());
        fInstance->Factory().RegisterClass(IFileTypeHandler::IID,
                                           TFileTypeHandlerAdapter::Of<TScoredHandler<1>>(), 0);
        fInstance->Factory().RegisterClass(IFileTypeHandler::IID,
                                           TFileTypeHandlerAdapter::Of<TScoredHandler<2>>(), 0);
    }
    void TearDown() override { RunUntilIdle(); }
    TRef<TFileItemInstance> fInstance = TFileItemInstance::Create();
};

TEST_F(HandlerChoiceTest, HighestScoreWinsAndTheEarlierOnATie) {
    struct {
        int First, Second;
        const char* Chosen;
    } cases[] = {{1, 2, "2xa.wav"}, {2, 1, "1xa.wav"}, {3, 3, "1xa.wav"}, {0, 1, "2xa.wav"}};
    for (const auto& c : cases) {
        TScoredHandler<1>::score = c.First;
        TScoredHandler<2>::score = c.Second;
        TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(fInstance);
        item->SetFilename("a.wav");
        EXPECT_EQ(item->GetFileTagData("x"), c.Chosen) << c.First << "," << c.Second;
        EXPECT_EQ(item->GetFileTypeHandler(), item->GetFileTypeHandler()) << "cached";
    }
}

TEST_F(HandlerChoiceTest, WithoutAClaimTheItemGetsAnUncachedHandlerThatCanDoNothing) {
    TScoredHandler<1>::score = 0;
    TScoredHandler<2>::score = 0;
    TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(fInstance);
    item->SetFilename("a.wav");
    TRef<IFileTypeHandler> handler = item->GetFileTypeHandler();
    EXPECT_NE(handler, item->GetFileTypeHandler());
    EXPECT_TRUE(handler->GetCapabilities().Empty());
    EXPECT_EQ(item->GetFileTagData("TIT2"), "");
    EXPECT_EQ(ErrorText([&] { handler->ReadDuration(); }), kReadDurationNotSupported);
    EXPECT_EQ(ErrorText([&] { handler->ReadTags(); }), kReadTagsNotSupported);
    EXPECT_EQ(ErrorText([&] { handler->WriteTags(); }), kWriteTagsNotSupported);
    EXPECT_EQ(ErrorText([&] { handler->ReadNativeTags(); }), kReadNativeTagsNotSupported);
    EXPECT_EQ(ErrorText([&] { handler->GetTagData("TIT2"); }), kGetTagDataNotSupported);
}

TEST_F(HandlerChoiceTest, ThreadsAskingAtOnceShareOneHandler) {
    TScoredHandler<1>::score = 1;
    TScoredHandler<2>::score = 0;
    TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(fInstance);
    item->SetFilename("a.wav");
    std::vector<TRef<IFileTypeHandler>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = item->GetFileTypeHandler(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& handler : seen)
        EXPECT_EQ(handler, item->GetFileTypeHandler());
}

TEST_F(HandlerChoiceTest, ANewFileNameDropsAndUnbindsTheHandler) {
    TScoredHandler<1>::score = 1;
    TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(fInstance);
    item->SetFilename("a.wav");
    TRef<IFileTypeHandler> first = item->GetFileTypeHandler();
    item->SetFilename("a.wav");
    EXPECT_EQ(first, item->GetFileTypeHandler());
    item->SetFilename("b.wav");
    EXPECT_NE(first, item->GetFileTypeHandler());
    // The dropped handler no longer reaches the item, which may be gone.
    EXPECT_EQ(ErrorText([&] { first->GetTagData("x"); }), kFileTypeHandlerNoItem);
    TRef<IFileTypeHandler> second = item->GetFileTypeHandler();
    item.Reset();
    EXPECT_EQ(ErrorText([&] { second->GetTagData("x"); }), kFileTypeHandlerNoItem);
}

} // namespace
