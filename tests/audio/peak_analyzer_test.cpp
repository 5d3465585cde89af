#include <gtest/gtest.h>

#include "audio/sound/wave_writer.h"
#include "audio/tools/peak_analyzer.h"
#include "core/fake_instance.h"
#include "core/test_observer.h"
#include "playlist/playlist_item.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TTestFileItem : public TPlaylistItem, public IFilePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TTestFileItem(const TCreateArgs& iArgs) : TPlaylistItem(iArgs) {}
    std::string GetFilename() override { return GetLocked(fFilename); }
    void SetFilename(const std::string& iValue) override { SetStringChanged(fFilename, iValue, 0); }

private:
    std::string fFilename;
};
const TClassInfo TTestFileItem::ClassInfo =
    TClassInfo::Of<TTestFileItem>("TTestFileItem").Queue(TQueueKind::qkDefault);

constexpr int kRate = 8000;

// Ten seconds of mono whose magnitude is 0.25 in the first half and 0.75 in
// the second, the sign alternating every sample.
void WriteSteps(const std::string& iFile) {
    std::vector<float> samples(10 * kRate);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i < samples.size() / 2 ? 0.25f : 0.75f) * (i % 2 ? -1.0f : 1.0f);
    TWaveWriter writer(iFile, {kRate, 1}, TWaveSampleFormat::Float32);
    writer.Write(samples.data(), static_cast<int>(samples.size()));
    writer.Close();
}

class PeakAnalyzerTest : public ::testing::Test {
protected:
    void TearDown() override {
        fAnalyzer.Reset();
        fItem.Reset();
        fInstance->WaitUntilSoleOwner();
    }
    TRef<TTestFileItem> FileItem(const std::string& iFile) {
        auto item = CreateObject<TTestFileItem>(TRef<IInstanceData>(fInstance));
        item->SetFilename(iFile);
        return item;
    }
    // Initialises the analyzer and waits until it has opened the file.
    void Start(const std::string& iFile) {
        fItem = FileItem(iFile);
        fAnalyzer->AddObserver(fObserver.Handle());
        fAnalyzer->Initialize(TRef<IPlaylistItem>(fItem));
        ASSERT_TRUE(fObserver.WaitForCount(1));
    }
    // Asks until every value comes from computed data.
    TSingleArray Ask(TTimeValue iOffset, double iResolution, size_t iCount) {
        TSingleArray data(iCount);
        for (size_t heard = fObserver.Got().size(); !fAnalyzer->GetData(iOffset, iResolution, data);)
            if (!fObserver.WaitForCount(++heard)) ADD_FAILURE() << "no DATA_READY";
        return data;
    }

    TTempFolder fFolder;
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TTestObserver fObserver{fInstance->Dispatcher()};
    TRef<TBassPeakAnalyzer> fAnalyzer = CreateObject<TBassPeakAnalyzer>(TRef<IInstanceData>(fInstance));
    TRef<TTestFileItem> fItem;
};

} // namespace

TEST(PeakDataURL, NetworkAddressesStayAndFilesGetTheFileScheme) {
    EXPECT_EQ(PeakDataURL("http://radio.example/live.mp3"), "http://radio.example/live.mp3");
    EXPECT_EQ(PeakDataURL("https://radio.example/live.mp3"), "https://radio.example/live.mp3");
    EXPECT_EQ(PeakDataURL("/music/a.mp3"), "file:///music/a.mp3");
    EXPECT_EQ(PeakDataURL("httpx/a.mp3"), "file://httpx/a.mp3");
}

TEST_F(PeakAnalyzerTest, ComputesPeaksOnRequestAndSetsTheDuration) {
    const std::string file = fFolder.File("steps.wav");
    WriteSteps(file);
    Start(file);
    EXPECT_EQ(fAnalyzer->GetState(), pasReady);
    EXPECT_EQ(fAnalyzer->GetURL(), "file://" + file);
    EXPECT_DOUBLE_EQ(fItem->GetDuration(), 10.0);

    // Ten values a second (level 0), then a stretch at 1000 a second (level
    // 2): every peak is the magnitude of its stretch.
    for (auto [offset, resolution, count] :
         {std::tuple{0.0, 10.0, size_t{100}}, std::tuple{4.0, 1000.0, size_t{2000}}}) {
        const TSingleArray data = Ask(offset, resolution, count);
        for (size_t t = 0; t < count; ++t) {
            const double at = offset + (t + 0.5) / resolution;
            // Peaks group whole samples, so a chunk's peaks run a little
            // past its own stretch: step and end show up to 0.2 s early.
            if (std::abs(at - 5.0) < 0.25 || at > 9.5) continue;
            ASSERT_FLOAT_EQ(data[t], at < 5.0 ? 0.25f : 0.75f)
                << "at " << at << " s, resolution " << resolution;
        }
    }
    // Before the start there is nothing.
    const TSingleArray early = Ask(-1.0, 10.0, 20);
    for (size_t t = 0; t < 9; ++t)
        EXPECT_EQ(early[t], 0.0f);
    EXPECT_FLOAT_EQ(early[10], 0.25f);

    // An item without duration leaves the values alone.
    fItem->SetDuration(0);
    TSingleArray untouched(3, -2.0f);
    EXPECT_TRUE(fAnalyzer->GetData(0, 100, untouched));
    EXPECT_EQ(untouched, TSingleArray(3, -2.0f));
}

TEST_F(PeakAnalyzerTest, CoarserDataStandsInWhileFinerIsComputed) {
    const std::string file = fFolder.File("steps.wav");
    WriteSteps(file);
    Start(file);
    Ask(0, 100, 1000); // level 0 only
    // Level 2 is not there yet: its values come from level 0 at once.
    TSingleArray data(10);
    EXPECT_FALSE(fAnalyzer->GetData(9.0, 1000, data));
    EXPECT_FLOAT_EQ(data[0], 0.75f);
}

TEST_F(PeakAnalyzerTest, UndecodableFileShowsAsFullBlock) {
    const std::string file = fFolder.WriteFile("noise.mp3", std::string(3000, 'x'));
    Start(file);
    EXPECT_EQ(fAnalyzer->GetState(), pasError);
    TSingleArray data(5, 0.0f);
    EXPECT_TRUE(fAnalyzer->GetData(0, 10, data));
    EXPECT_EQ(data, TSingleArray(5, 1.0f));
    EXPECT_EQ(fObserver.Got().front(), kMsgDataReady);
}

TEST_F(PeakAnalyzerTest, RefusesItemsWithoutFile) {
    auto item = CreateObject<TPlaylistItem>(TRef<IInstanceData>(fInstance));
    try {
        fAnalyzer->Initialize(TRef<IPlaylistItem>(item));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "BassPeakAnalyzer: Invalid item class: " + item->GetObjectClassID());
    }
    TPeakData chunk{};
    EXPECT_THROW(fAnalyzer->SetCacheData(1, 2, chunk), Exception);
}
