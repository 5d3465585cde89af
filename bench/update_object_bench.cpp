// The cost of update brackets and change announcements to the changing thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/object/message_queue.h"
#include "core/object/update_object.h"
#include "support/fake_instance.h"

namespace {

using namespace korvandi;
using korvandi::test::TFakeInstance;

class TBenchObject : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TBenchObject(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    // The benchmarks count up from 1 while the field starts at 0, so each call brings a value that
    // differs from the stored one.
    void SetValue(int32_t iValue) { SetIntegerChanged(fValue, iValue, 0x1); }

private:
    int32_t fValue = 0;
};
const TClassInfo TBenchObject::ClassInfo = TClassInfo::Of<TBenchObject>("TBenchObject");

// No setter runs between the two calls, so this is the price of an empty bracket.
void BM_UpdateBracket_NoChange(benchmark::State& state) {
    auto instance = TFakeInstance::Create();
    auto object = CreateObject<TBenchObject>(instance);
    for (auto _ : state) {
        object->BeginUpdate();
        object->EndUpdate();
    }
}
BENCHMARK(BM_UpdateBracket_NoChange);

// Nothing subscribes to the object, which gives the base to compare the run with ten observers
// against.
void BM_UpdateBracket_ChangeWithoutObservers(benchmark::State& state) {
    auto instance = TFakeInstance::Create();
    auto object = CreateObject<TBenchObject>(instance);
    int32_t value = 0;
    for (auto _ : state)
        object->SetValue(++value);
}
BENCHMARK(BM_UpdateBracket_ChangeWithoutObservers);

// The changing thread's cost of one "CHANGE" to ten default-queue observers;
// the queues are drained outside the timing.
void BM_UpdateBracket_ChangeToTenDefaultQueues(benchmark::State& state) {
    auto instance = TFakeInstance::Create();
    auto object = CreateObject<TBenchObject>(instance);
    // Atomic because the handlers run on other threads: the loops below only yield and process no
    // messages themselves. It is declared before the observers, whose handlers hold a reference to
    // it.
    std::atomic<int64_t> handled{0};
    std::vector<std::unique_ptr<TDefaultMessageQueue>> observers;
    for (int i = 0; i < 10; ++i) {
        observers.push_back(std::make_unique<TDefaultMessageQueue>(instance, "TObserver"));
        observers.back()->SetOnMessage([&](const TRef<IBaseMessage>&) { handled.fetch_add(1); });
        observers.back()->Subscribe(object.Get());
    }
    int32_t value = 0;
    int64_t sent = 0;
    for (auto _ : state) {
        object->SetValue(++value);
        sent += 10;
        // Draining after every 1,000 changes keeps the backlog to at most 10,000 messages, ten for
        // each change.
        if (value % 1000 == 0) {
            state.PauseTiming();
            while (handled.load() < sent)
                std::this_thread::yield();
            state.ResumeTiming();
        }
    }
    // The last batch is seldom a full one: after 2,500 changes, 500 of them, or 5,000 messages,
    // may still be on their way. They are waited for before the observers are destroyed, while the
    // object and the counter still exist.
    while (handled.load() < sent)
        std::this_thread::yield();
    observers.clear();
}
BENCHMARK(BM_UpdateBracket_ChangeToTenDefaultQueues);

} // namespace
