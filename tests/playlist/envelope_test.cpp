#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "playlist/items/envelope.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kEnvelopeDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

class EnvelopeTest : public testing::Test {
protected:
    void TearDown() override {
        fEnvelope.Reset();
        RunUntilIdle();
    }
    TRef<TEnvelope> NewEnvelope(float iStart = 0, float iEnd = 0) {
        return TEnvelope::Create(fInstance, iStart, iEnd);
    }
    static std::vector<float> Values(IEnvelope& iEnvelope) {
        TTimeValueArray positions;
        TSingleArray values;
        iEnvelope.GetSortedPoints(positions, values);
        return values;
    }
    void Load(IEnvelope& ioEnvelope, const std::string& iXML) {
        ioEnvelope.LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
    }

    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TEnvelope> fEnvelope = NewEnvelope();
};

TRef<IMutex> LockOf(const TRef<IEnvelopePoint>& iPoint) {
    return dynamic_cast<TEnvelopePoint&>(*iPoint).GetLock();
}

float DB(double iGain) {
    return static_cast<float>(20 * std::log10(iGain));
}

} // namespace

TEST_F(EnvelopeTest, GainBetweenPointsInterpolatesLinearGain) {
    EXPECT_EQ(fEnvelope->GetValueAtPosition(0, 100), 0.0f);
    EXPECT_EQ(fEnvelope->GetValueAtPosition(70, 100), 0.0f);

    fEnvelope->AddPoint(20, 0, "");
    fEnvelope->AddPoint(10, -6, "");
    const float halfway = DB((std::pow(10.0, -6 / 20.0) + 1) / 2); // about -2.5
    struct TCase {
        TTimeValue Position, Duration;
        float Expected;
    } cases[] = {
        {10, 100, -6.0f}, {15, 100, halfway}, {5, 100, halfway}, {0, 100, 0.0f},
        {20, 100, 0.0f},  {60, 100, 0.0f},    {150, 100, 0.0f}, // beyond the duration: at its end
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(fEnvelope->GetValueAtPosition(c.Position, c.Duration), c.Expected, 1e-4) << c.Position;
    EXPECT_NEAR(halfway, -2.5f, 0.05f);

    auto fading = NewEnvelope(0, MIN_DB); // towards silence at the end
    EXPECT_NEAR(fading->GetValueAtPosition(50, 100), DB(0.5), 1e-4);
    EXPECT_EQ(fading->GetValueAtPosition(100, 100), MIN_DB);
    auto rising = NewEnvelope(MIN_DB, 0);
    rising->AddPoint(10, 0, "");
    EXPECT_NEAR(rising->GetValueAtPosition(5, 100), DB(0.5), 1e-4);
    EXPECT_EQ(rising->GetValueAtPosition(0, 100), MIN_DB);
    EXPECT_EQ(rising->GetValueAtPosition(-5, 100), MIN_DB); // before the start: silence, not a NaN
}

TEST_F(EnvelopeTest, SortedArraysKeepTheOrderOfAdditionAtEqualPositions) {
    auto point = fEnvelope->AddPoint(5, -1, "a");
    fEnvelope->AddPoint(5, -2, "b");
    fEnvelope->AddPoint(1, -3, "c");
    EXPECT_EQ(LockOf(point), fEnvelope->GetLock());
    EXPECT_EQ(fEnvelope->GetItem(0), point);
    EXPECT_EQ(Values(*fEnvelope), (std::vector<float>{-3, -1, -2}));
    EXPECT_EQ(fEnvelope->GetPosition(2), 5);
    EXPECT_EQ(fEnvelope->GetValue(0), -3);
    EXPECT_THROW(fEnvelope->GetPosition(3), ERangeError);
    EXPECT_THROW(fEnvelope->GetValue(-1), ERangeError);
}

TEST_F(EnvelopeTest, RemoveByTagIsExact) {
    for (const char* tag : {"auto", "", "Auto", "auto"})
        fEnvelope->AddPoint(1, -1, tag);
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    fEnvelope->AddObserver(observer.Handle());
    fEnvelope->RemoveByTag("auto");
    ASSERT_EQ(fEnvelope->GetCount(), 2);
    EXPECT_EQ(fEnvelope->GetItem(0)->GetTag(), "");
    EXPECT_EQ(fEnvelope->GetItem(1)->GetTag(), "Auto");
    EXPECT_EQ(Values(*fEnvelope).size(), 2u);
    EXPECT_EQ(observer.Got(), std::vector<std::string>{"ENVELOPE_CHANGE 1"}); // one bracket
}

TEST_F(EnvelopeTest, MergingAddsTheOtherCurveAtEachPoint) {
    auto other = NewEnvelope();
    fEnvelope->AddPoint(5, -3, "mine");
    other->AddPoint(10, -6, "theirs");
    TRef<IEnvelope> merged = fEnvelope->Merge(other, 20);
    ASSERT_EQ(merged->GetCount(), 2);
    EXPECT_EQ(merged->GetItem(0)->GetPosition(), 5);
    EXPECT_NEAR(merged->GetItem(0)->GetValue(), -3 + other->GetValueAtPosition(5, 20), 1e-5);
    EXPECT_EQ(merged->GetItem(0)->GetTag(), "mine");
    EXPECT_EQ(merged->GetItem(1)->GetPosition(), 10);
    EXPECT_NEAR(merged->GetItem(1)->GetValue(), -6 + fEnvelope->GetValueAtPosition(10, 20), 1e-5);
    EXPECT_EQ(merged->GetItem(1)->GetTag(), "theirs");

    // Two envelopes merged with each other in two threads do not wait for each other.
    std::thread forth([&] {
        for (int i = 0; i < 300; ++i)
            fEnvelope->Merge(other, 20);
    });
    for (int i = 0; i < 300; ++i)
        other->Merge(fEnvelope, 20);
    forth.join();
    EXPECT_EQ(fEnvelope->Merge(fEnvelope, 20)->GetCount(), 2);
}

TEST_F(EnvelopeTest, XMLRoundTripsExactlyAndReadsHandEditedPoints) {
    fEnvelope->AddPoint(10, -6, "auto");
    fEnvelope->AddPoint(2.5, 0.1f, "");
    fEnvelope->AddPoint(1.0 / 3, MIN_DB, "");
    const std::string saved = fEnvelope->GetXMLUTF8(ofNone, false);
    EXPECT_EQ(saved, std::string(kEnvelopeDeclaration) +
                         "<VolumeEnvelope><EnvelopePoint Position=\"10.000\" Value=\"-6\" Tag=\"auto\"/>"
                         "<EnvelopePoint Position=\"2.500\" Value=\"0.1\"/>"
                         "<EnvelopePoint Position=\"0.333\" Value=\"-999\"/></VolumeEnvelope>");
    auto back = NewEnvelope();
    Load(*back, saved);
    EXPECT_EQ(back->GetXMLUTF8(ofNone, false), saved);
    EXPECT_EQ(LockOf(back->GetItem(0)), back->GetLock());

    Load(*back,
         "<VolumeEnvelope><!-- by hand --><EnvelopePoint Position=\"1:30\" Value=\"-3,5\" Class=\"X\"/>"
         "<Other Position=\"7\"/><EnvelopePoint Value=\"loud\" Tag=\"t\"/></VolumeEnvelope>");
    ASSERT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->GetItem(0)->GetPosition(), 90);
    EXPECT_EQ(back->GetItem(0)->GetValue(), -3.5f);
    EXPECT_EQ(back->GetItem(1)->GetPosition(), 0);
    EXPECT_EQ(back->GetItem(1)->GetValue(), 0); // unreadable: the value it had
    EXPECT_EQ(Values(*back), (std::vector<float>{0, -3.5f}));

    auto quiet = NewEnvelope(-3, -6);
    EXPECT_EQ(Supports<IEnvelope>(quiet->Clone(false))->GetValueAtPosition(0, 10), -3);
}

TEST_F(EnvelopeTest, APointChangedDirectlyReachesTheEnvelopeLater) {
    auto point = fEnvelope->AddPoint(1, -1, "");
    fEnvelope->AddPoint(2, -2, "");
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    fEnvelope->AddObserver(observer.Handle());
    point->SetPosition(3);
    RunUntilIdle();
    ASSERT_GE(observer.Count(), 2u);
    EXPECT_EQ(observer.Got(),
              (std::vector<std::string>{"ENVELOPE_CHANGE " + std::to_string(0xFFFFFFFFu),
                                        "LIST_ITEMCHANGE " + std::to_string(point->GetObjectID()) + " " +
                                            std::to_string(0xFFFFFFFFu)}));
    EXPECT_EQ(Values(*fEnvelope), (std::vector<float>{-2, -1}));
}
