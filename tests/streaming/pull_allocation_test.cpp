// The pull path of the stream mix allocates nothing per block: the encoder's
// pull thread (mix and meter) and a connection's pull thread (downmix and
// sink). Every allocation of this test binary is counted when it is made on
// one of those threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/platform.h"
#include "streaming_fixture.h"
#include "support/replaced_allocation.h"

namespace {

std::atomic<uint64_t> gPullAllocations{0};

bool OnPullThread() {
    const char* name = korvandi::CurrentThreadFullName();
    return std::strcmp(name, "EncoderPullThread") == 0 ||
           std::strcmp(name, "EncoderConnectionPullThread") == 0;
}

} // namespace

void korvandi::test::OnAllocation() {
    if (OnPullThread()) gPullAllocations.fetch_add(1, std::memory_order_relaxed);
}

namespace korvandi::test {
namespace {

// Counts the frames it is handed and keeps nothing.
class TCountingSink final : public IEncoderSink {
public:
    void Write(const float* iSamples, int iFrames) override {
        fFrames.fetch_add(iFrames, std::memory_order_relaxed);
        fLast.store(iSamples[2 * iFrames - 2], std::memory_order_relaxed);
    }
    std::atomic<int64_t> fFrames{0};
    std::atomic<float> fLast{0};
};

// A connection kind whose sink only counts.
class TCountingConnection final : public TBaseEncoderConnection {
public:
    static const TClassInfo ClassInfo;
    explicit TCountingConnection(const TCreateArgs& iArgs) : TBaseEncoderConnection(iArgs) {}
    void AfterConstruction() override {
        TBaseEncoderConnection::AfterConstruction();
        SetSink(fSink);
    }
    std::shared_ptr<TCountingSink> fSink = std::make_shared<TCountingSink>();
};
const TClassInfo TCountingConnection::ClassInfo = TClassInfo::Of<TCountingConnection>("CountingConnection")
                                                      .Description("Counting")
                                                      .Queue(TQueueKind::qkDefault);

class PullAllocations : public StreamingTest {};

TEST_F(PullAllocations, AMinuteOfMixMeterAndDownmixAllocatesNothingOnThePullThreads) {
    StartEncoder();
    TRef<TCountingConnection> connection = CreateObject<TCountingConnection>(Instance());
    connection->SetRegions({0});
    fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
    const std::shared_ptr<TCountingSink> sink = connection->fSink;
    auto tone = PlayInRegion(0, 120'000, [](TFrames i, int) {
        return 0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * static_cast<double>(i) / 50));
    });
    // The first blocks may set up what the path keeps.
    fClock.Step(1'000);
    RunUntilIdle();
    const int64_t before = sink->fFrames.load();
    gPullAllocations = 0;
    fClock.Step(60'000);
    RunUntilIdle();
    EXPECT_EQ(gPullAllocations.load(), 0u);
    EXPECT_EQ(sink->fFrames.load() - before, 60'000);
    float left = 0;
    float right = 0;
    fEncoder->GetLevel(left, right);
    EXPECT_GT(left, -10.0f) << "the meter saw the tone";
}

} // namespace
} // namespace korvandi::test
