#include "platform/thread_registry.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/platform.h"

namespace korvandi {

// The busy count is raised before a record is marked busy and lowered after
// it is marked waiting, so at every moment it is at least the number of busy
// records: when it reads 0, no registered thread is busy.
//
// A thread marks itself waiting with a compare-and-swap from the state it
// read before looking at its work; a wake moves the ticket on, so a wake that
// comes between that look and the mark makes the mark fail and the thread
// looks again. A wake can therefore never be lost between a thread's last
// look and its sleep, whether the waker took the thread's lock or not.

namespace {

constexpr uint64_t kWaitingBit = 1;
constexpr uint64_t kOutBit = 2;
constexpr uint64_t kTicketStep = 4;

struct TRegistry {
    std::mutex Mutex; // the list and the idle signal
    std::condition_variable Idle;
    std::vector<std::shared_ptr<TThreadRecord>> Records;
    std::atomic<int> Busy{0};
    std::atomic<int> Watchers{0};

    void Lower() {
        if (Busy.fetch_sub(1) == 1 && Watchers.load() > 0) {
            // Taking the lock makes sure a watcher that saw the count above 0
            // already waits, so the signal reaches it.
            std::lock_guard lock(Mutex);
            Idle.notify_all();
        }
    }
};

TRegistry& Registry() {
    // Never destroyed: threads may leave while the process ends.
    static TRegistry* registry = new TRegistry;
    return *registry;
}

thread_local TThreadRecord* tCurrent = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// TThreadRecord

TThreadRecord::TThreadRecord(std::string iName, std::string iOwner)
    : fName(std::move(iName)), fOwner(std::move(iOwner)), fState(kOutBit) {}

bool TThreadRecord::Registered() const {
    return (fState.load() & kOutBit) == 0;
}

bool TThreadRecord::Waiting() const {
    return (fState.load() & (kWaitingBit | kOutBit)) == kWaitingBit;
}

uint64_t TThreadRecord::Deadline() const {
    return fDeadline.load(std::memory_order_relaxed);
}

void TThreadRecord::MarkBusy(bool iWake) {
    TRegistry& registry = Registry();
    uint64_t state = fState.load();
    for (;;) {
        if (state & kOutBit) return;
        if (!(state & kWaitingBit)) {
            // Busy already: a wake only moves the ticket on.
            if (!iWake || fState.compare_exchange_weak(state, state + kTicketStep)) return;
            continue;
        }
        // Counted before the mark goes, so the count is never too low.
        registry.Busy.fetch_add(1);
        const uint64_t next = (iWake ? state + kTicketStep : state) & ~kWaitingBit;
        if (fState.compare_exchange_strong(state, next)) return;
        registry.Lower();
    }
}

void TThreadRecord::Wake() {
    MarkBusy(true);
}

uint64_t TThreadRecord::Ticket() const {
    return fState.load();
}

bool TThreadRecord::BeginWait(uint64_t iTicket, uint64_t iDeadline) {
    if (iTicket & (kWaitingBit | kOutBit)) return true;
    fDeadline.store(iDeadline, std::memory_order_relaxed);
    uint64_t expected = iTicket;
    if (!fState.compare_exchange_strong(expected, iTicket | kWaitingBit)) return false;
    Registry().Lower();
    return true;
}

void TThreadRecord::EndWait() {
    MarkBusy(false);
}

// ---------------------------------------------------------------------------
// The registry

class TThreadRegistry {
public:
    static void Enter(const std::shared_ptr<TThreadRecord>& iRecord) {
        TRegistry& registry = Registry();
        std::lock_guard lock(registry.Mutex);
        registry.Busy.fetch_add(1);
        // Busy, not waiting, a fresh ticket.
        iRecord->fState.store(iRecord->fState.load() & ~(kOutBit | kWaitingBit));
        registry.Records.push_back(iRecord);
    }
    static void Leave(TThreadRecord* iRecord) {
        TRegistry& registry = Registry();
        std::shared_ptr<TThreadRecord> keep;
        {
            std::lock_guard lock(registry.Mutex);
            auto it = std::find_if(registry.Records.begin(), registry.Records.end(),
                                   [&](const auto& r) { return r.get() == iRecord; });
            if (it == registry.Records.end()) return;
            keep = std::move(*it);
            registry.Records.erase(it);
        }
        const uint64_t state = iRecord->fState.fetch_or(kOutBit);
        if (!(state & kWaitingBit)) registry.Lower();
    }
};

TThreadRecord* CurrentThreadRecord() {
    return tCurrent;
}

TOutsideWait::TOutsideWait() : fSelf(tCurrent) {
    // A wake that comes first leaves the thread busy: whoever woke it also
    // ends the system call (a wake-up pipe), so the thread looks again soon.
    if (fSelf) fSelf->BeginWait(fSelf->Ticket(), kNoDeadline);
}

TOutsideWait::~TOutsideWait() {
    if (fSelf) fSelf->EndWait();
}

std::thread StartRegisteredThread(std::shared_ptr<TThreadRecord> iRecord, std::function<void()> iProc) {
    TThreadRegistry::Enter(iRecord);
    try {
        return std::thread([record = iRecord, proc = std::move(iProc)] {
            tCurrent = record.get();
            if (!record->Name().empty()) SetCurrentThreadName(record->Name());
            struct TLeave {
                TThreadRecord* Record;
                ~TLeave() {
                    tCurrent = nullptr;
                    TThreadRegistry::Leave(Record);
                }
            } leave{record.get()};
            proc();
        });
    } catch (...) {
        TThreadRegistry::Leave(iRecord.get());
        throw;
    }
}

std::vector<TThreadInfo> RegisteredThreads() {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    std::vector<TThreadInfo> result;
    result.reserve(registry.Records.size());
    for (const auto& record : registry.Records) {
        const bool waiting = record->Waiting();
        result.push_back(
            {record->Name(), record->Owner(), waiting, waiting ? record->Deadline() : kNoDeadline});
    }
    return result;
}

int BusyThreadCount() {
    return Registry().Busy.load();
}

bool WaitUntilAllThreadsWait(std::chrono::milliseconds iLimit) {
    TRegistry& registry = Registry();
    registry.Watchers.fetch_add(1);
    bool idle;
    {
        std::unique_lock lock(registry.Mutex);
        idle = registry.Idle.wait_for(lock, iLimit, [&] { return registry.Busy.load() == 0; });
    }
    registry.Watchers.fetch_sub(1);
    return idle;
}

std::string DescribeBusyThreads() {
    std::string text;
    for (const TThreadInfo& thread : RegisteredThreads()) {
        if (thread.Waiting) continue;
        if (!text.empty()) text += ", ";
        text += thread.Name;
        if (!thread.Owner.empty()) text += " (" + thread.Owner + ")";
    }
    return text.empty() ? "none" : text;
}

} // namespace korvandi
