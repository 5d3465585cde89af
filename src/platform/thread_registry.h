#pragma once

// The registry of the program's threads. Every thread the program starts is
// entered here with its name and its owner before it runs, and leaves when its
// procedure returns. A registered thread is busy or waiting: the waits of the
// process clock (clock.h) mark the calling thread waiting, with the deadline
// it waits for or none when it waits only for work, and whoever hands it work
// marks it busy at that moment, before the thread has even woken. So "every
// thread waits on the clock or for work" is something the program knows, not
// something it has to guess: nothing is under way that would go on without
// new work or without time moving.
//
// Threads the program does not start itself are not counted: the main thread
// (or a test's), the callback threads of a sound server, an HTTP library's.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvandi {

// The deadline of a thread that waits for work only.
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

// One thread of the registry, made by the thread's owner, who keeps it to wake
// the thread: it outlives the thread's time in the registry.
class TThreadRecord {
public:
    TThreadRecord(std::string iName, std::string iOwner);
    TThreadRecord(const TThreadRecord&) = delete;
    TThreadRecord& operator=(const TThreadRecord&) = delete;

    const std::string& Name() const { return fName; }
    const std::string& Owner() const { return fOwner; }
    // Whether the thread is in the registry now.
    bool Registered() const;
    bool Waiting() const;
    // The tick count the present wait ends at, kNoDeadline when it waits for
    // work only.
    uint64_t Deadline() const;

    // Any thread, right after handing the thread work (storing what its wait
    // looks at): the thread counts as busy from now until it waits again.
    // Never locks or allocates, so a renderer may call it. Does nothing for
    // a thread that is not registered.
    void Wake();

    // The thread's own waits (the clocks' WaitUntil) call these on it.
    // Read before looking at what the thread waits for.
    uint64_t Ticket() const;
    // Marks the thread waiting unless it was woken after iTicket was read;
    // false then, and the thread must look again.
    bool BeginWait(uint64_t iTicket, uint64_t iDeadline);
    // The thread runs again: it woke on its own (its deadline passed, or it
    // found its work without being woken).
    void EndWait();

private:
    friend class TThreadRegistry;
    // Clears the waiting mark; iWake also moves the ticket on.
    void MarkBusy(bool iWake);

    const std::string fName;
    const std::string fOwner;
    // Bit 0: waiting; bit 1: not in the registry; above them a ticket that
    // every wake moves on.
    std::atomic<uint64_t> fState;
    std::atomic<uint64_t> fDeadline{kNoDeadline};
};

// The calling thread's record, null when the thread is not registered.
TThreadRecord* CurrentThreadRecord();

// For its scope the calling thread (when registered) waits for something
// outside the program, a device or the network, blocked in a system call: it
// counts as waiting, as in a wait for work. What it does when the outside
// answers is the peer's doing, which no idle point can foresee.
class TOutsideWait {
public:
    TOutsideWait();
    ~TOutsideWait();
    TOutsideWait(const TOutsideWait&) = delete;
    TOutsideWait& operator=(const TOutsideWait&) = delete;

private:
    TThreadRecord* const fSelf;
};

// Enters iRecord into the registry as busy, then starts a thread (named after
// the record) that runs iProc and leaves the registry when iProc returns. The
// thread counts from this call on, so no moment passes between the start and
// its first step in which it would not.
std::thread StartRegisteredThread(std::shared_ptr<TThreadRecord> iRecord, std::function<void()> iProc);

// A registered thread as it is now.
struct TThreadInfo {
    std::string Name;
    std::string Owner;
    bool Waiting = false;
    uint64_t Deadline = kNoDeadline;
};
std::vector<TThreadInfo> RegisteredThreads();
// Registered threads that do not wait. For a moment while one is woken it may
// count one too many, never too few: 0 means every registered thread waits.
int BusyThreadCount();
// Waits, in real time and woken by the threads as they begin to wait, until
// no registered thread is busy. False when iLimit passes first.
bool WaitUntilAllThreadsWait(std::chrono::milliseconds iLimit);
// "name (owner)" of each busy thread, for a failure's message.
std::string DescribeBusyThreads();

} // namespace korvandi
