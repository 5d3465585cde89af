#include <gtest/gtest.h>
#include "support/stub_file_item.h"

#include "audio/sound/wave_writer.h"
#include "audio/tools/peak_analyzer.h"
#include "encode_fixture.h"
#include "playlist/items/playlist_item.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/temp_folder.h"
#include "support/test_observer.h"
#include "support/test_recorder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TTestFileItem : public TStubFileItem<TPlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TTestFileItem::ClassInfo =
    TClassInfo::Of<TTestFileItem>("TTestFileItem").Queue(TQueueKind::qkDefault);

// The peak cache as the analyzer sees it: it records what is asked and
// written, and hands out the chunks a test gives it.
class TFakePeakCache : public TUpdateObject, public IGraphicalCueingModule {
public:
    static const TClassInfo ClassInfo;
    explicit TFakePeakCache(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    std::string GetID() override { return "GraphicalCueing"; }
    std::string GetDescription() override { return "Graphical Cueing"; }
    std::string GetAuthor() override { return {}; }
    std::string GetVersion() override { return {}; }
    TRef<IStrings> GetCommandList() override { return nullptr; }
    void Initialize() override {}
    void Finalize() override {}
    TTimeValue GetCacheMinDuration() override { return 120; }
    void SetCacheMinDuration(TTimeValue) override {}
    bool ReadPeakChunk(const std::string& iURL, int iLevel, int iIndex, TDateTime iFileDate,
                       TPeakData& oData) override {
        fReads.Add(std::to_string(iLevel) + ":" + std::to_string(iIndex));
        return false;
    }
    void WritePeakChunk(const std::string& iURL, int iLevel, const TPeakData& iData, int iIndex) override {
        fWrites.Add(std::to_string(iLevel) + ":" + std::to_string(iIndex));
    }
    void DeletePeakData(const std::string&) override {}
    void LoadPeakData(const std::string& iURL, const TRef<IPeakAnalyzer>& iAnalyzer,
                      TDateTime iFileDate) override {
        fLoadedURL = iURL;
        fFileDate = iFileDate;
        for (const auto& [level, index, data] : fStored)
            iAnalyzer->SetCacheData(level, index, data);
    }

    std::vector<std::tuple<int, int, TPeakData>> fStored;
    std::string fLoadedURL;
    TDateTime fFileDate = 0;
    TRecorder<> fReads;
    TRecorder<> fWrites;
};
const TClassInfo TFakePeakCache::ClassInfo = TClassInfo::Of<TFakePeakCache>("TFakePeakCache");

class TModuleList : public TInterfacedObject, public IModuleList {
public:
    void Add(const TRef<IModule>& iModule) override { fModules.push_back(iModule); }
    int GetCount() override { return static_cast<int>(fModules.size()); }
    TRef<IModule> GetItem(int iIndex) override { return fModules.at(static_cast<size_t>(iIndex)); }

private:
    std::vector<TRef<IModule>> fModules;
};

// An instance whose module list holds the peak cache.
class TCacheInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IModuleList> GetModules() override { return fModules; }
    TMessageDispatcher& Dispatcher() { return fDispatcher; }
    TRef<TModuleList> fModules = MakeRef<TModuleList>();

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

constexpr int kPeakFileRate = 8000;

// Ten seconds of mono whose magnitude is 0.25 in the first half and 0.75 in
// the second, the sign alternating every sample.
void WriteSteps(const std::string& iFile) {
    std::vector<float> samples(10 * kPeakFileRate);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i < samples.size() / 2 ? 0.25f : 0.75f) * (i % 2 ? -1.0f : 1.0f);
    TWaveWriter writer(iFile, {kPeakFileRate, 1}, TWaveSampleFormat::Float32);
    writer.Write(samples.data(), static_cast<int>(samples.size()));
    writer.Close();
}

class PeakAnalyzerTest : public ::testing::Test {
protected:
    void TearDown() override {
        fAnalyzer.Reset();
        fItem.Reset();
        RunUntilIdle();
    }
    TRef<TTestFileItem> FileItem(const std::string& iFile) {
        auto item = CreateObject<TTestFileItem>(TRef<IInstanceData>(fInstance));
        item->SetFilename(iFile);
        return item;
    }
    // Initialises the analyzer and waits until it has opened the file.
    void Start(const std::string& iFile, const std::string& iTitle = {}, TPlaylistItemOptions iOptions = {}) {
        fItem = FileItem(iFile);
        fItem->SetTitle(iTitle);
        fItem->SetOptions(iOptions);
        const size_t heard = fObserver.Got().size();
        fAnalyzer->AddObserver(fObserver.Handle());
        fAnalyzer->Initialize(TRef<IPlaylistItem>(fItem));
        RunUntilIdle();
        ASSERT_GE(fObserver.Count(), heard + 1);
    }
    // Asks until every value comes from computed data.
    TSingleArray Ask(TTimeValue iOffset, double iResolution, size_t iCount) {
        TSingleArray data(iCount);
        for (size_t heard = fObserver.Got().size(); !fAnalyzer->GetData(iOffset, iResolution, data);) {
            RunUntilIdle();
            if (fObserver.Count() < ++heard) {
                ADD_FAILURE() << "no DATA_READY";
                break;
            }
        }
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

// The duration it writes is the length it decodes: an MP3's without the
// encoder's delay and padding.
TEST_F(PeakAnalyzerTest, AnMP3LastsTheFramesItDecodesTo) {
    const std::string file = fFolder.File("spot.mp3");
    constexpr int kFrames = 22050 + 77;
    EncodeWithLame(file, 22050, 1, std::vector<float>(kFrames, 0.5f));
    Start(file);
    EXPECT_EQ(fAnalyzer->GetState(), pasReady);
    EXPECT_DOUBLE_EQ(fItem->GetDuration(), static_cast<double>(kFrames) / 22050);
}

// An item that asks for it has the placeholders of its file name expanded;
// without the option the name is taken as it stands.
TEST_F(PeakAnalyzerTest, ExpandsPlaceholdersInTheFileNameWhenTheItemAsks) {
    WriteSteps(fFolder.File("steps.wav"));
    const std::string name = fFolder.File("%b.wav");
    Start(name, "steps", {pioExpandVariables});
    EXPECT_EQ(fAnalyzer->GetState(), pasReady);
    EXPECT_EQ(fAnalyzer->GetURL(), "file://" + fFolder.File("steps.wav"));
    EXPECT_DOUBLE_EQ(fItem->GetDuration(), 10.0);

    fAnalyzer = CreateObject<TBassPeakAnalyzer>(TRef<IInstanceData>(fInstance));
    Start(name, "steps", {});
    EXPECT_EQ(fAnalyzer->GetState(), pasError);
    EXPECT_EQ(fAnalyzer->GetURL(), "file://" + name);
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

TEST(PeakAnalyzerCache, KeepsOnlyChunksThatSpanLongEnoughAndComputesEachOnce) {
    TTempFolder folder;
    const std::string file = folder.File("long.wav");
    {
        std::vector<float> samples(240 * 1000, 0.5f); // 240 s at 1 kHz
        TWaveWriter writer(file, {1000, 1}, TWaveSampleFormat::Float32);
        writer.Write(samples.data(), static_cast<int>(samples.size()));
        writer.Close();
    }
    auto instance = MakeRef<TCacheInstance>();
    {
        auto cache = CreateObject<TFakePeakCache>(TRef<IInstanceData>(instance));
        TPeakData stored;
        stored.fill(0.125f);
        cache->fStored.emplace_back(3, 5, stored);
        instance->fModules->Add(TRef<IModule>(cache));
        TTestObserver observer(instance->Dispatcher());
        auto analyzer = CreateObject<TBassPeakAnalyzer>(TRef<IInstanceData>(instance));
        analyzer->AddObserver(observer.Handle());
        auto item = CreateObject<TTestFileItem>(TRef<IInstanceData>(instance));
        item->SetFilename(file);
        analyzer->Initialize(TRef<IPlaylistItem>(item));
        EXPECT_EQ(cache->fLoadedURL, "file://" + file);
        EXPECT_GT(cache->fFileDate, 40000.0); // a local date after 2009
        RunUntilIdle();
        ASSERT_GE(observer.Count(), 1u);

        // Levels 0 (240 s a chunk), 1 (120 s) and 2 (60 s): each asked twice
        // before the thread could finish.
        for (double resolution : {10.0, 30.0, 50.0}) {
            TSingleArray data(static_cast<size_t>(240 * resolution));
            analyzer->GetData(0, resolution, data);
            for (size_t heard = observer.Got().size(); !analyzer->GetData(0, resolution, data);) {
                RunUntilIdle();
                ASSERT_GE(observer.Count(), ++heard);
            }
            EXPECT_FLOAT_EQ(data[100], 0.5f);
        }
        EXPECT_EQ(cache->fReads.Items(),
                  (std::vector<std::string>{"0:0", "1:0", "1:1", "2:0", "2:1", "2:2", "2:3"}));
        EXPECT_EQ(cache->fWrites.Items(), (std::vector<std::string>{"0:0", "1:0", "1:1"}));

        // A chunk the cache handed over is used as it is (level 3, 30 s a chunk).
        TSingleArray data(10);
        EXPECT_TRUE(analyzer->GetData(5 * 30, 4096.0 / 30, data));
        EXPECT_EQ(data, TSingleArray(10, 0.125f));
    }
    instance->fModules = nullptr;
    RunUntilIdle();
}
