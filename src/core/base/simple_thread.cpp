#include "core/base/simple_thread.h"

#include <cassert>

#include "platform/clock.h"
#include "platform/thread_registry.h"

namespace korvandi {

TSimpleThread::TSimpleThread(bool iCreateSuspended, TProc iProc, std::string iName, std::string iOwner)
    : fProc(std::move(iProc)), fRecord(std::make_shared<TThreadRecord>(std::move(iName), std::move(iOwner))) {
    if (!iCreateSuspended) Start();
}

TSimpleThread::~TSimpleThread() {
    TerminateAndWait();
}

void TSimpleThread::Start() {
    std::lock_guard lock(fMutex);
    if (fThread.joinable()) return;
    fThread = StartRegisteredThread(fRecord, [this] {
        // Stored here too, so the loop knows its thread from its first step.
        fThreadID.store(std::this_thread::get_id(), std::memory_order_release);
        fProc();
    });
    fThreadID.store(fThread.get_id(), std::memory_order_release);
}

void TSimpleThread::Sleep(uint64_t iMilliseconds) {
    SleepUntil(Clock().Ticks() + iMilliseconds);
}

void TSimpleThread::SleepUntil(uint64_t iDeadline) {
    std::unique_lock lock(fMutex);
    if (fTerminated) return;
    fSleeping = true;
    Clock().WaitUntil(fWake, lock, iDeadline, [this] { return fWakeRequested || fTerminated; });
    fSleeping = false;
    fWakeRequested = false;
}

void TSimpleThread::WakeUp() {
    bool sleeping;
    {
        std::lock_guard lock(fMutex);
        fWakeRequested = true;
        sleeping = fSleeping;
        fRecord->Wake();
    }
    // A busy thread finds the request when it next sleeps: no system call.
    // A sleeping one is signalled after the mutex is released, so it does not
    // wake only to block on the mutex still held here.
    if (sleeping) fWake.notify_all();
}

void TSimpleThread::Terminate() {
    std::lock_guard lock(fMutex);
    fTerminated.store(true, std::memory_order_release);
    fRecord->Wake();
    fWake.notify_all();
}

bool TSimpleThread::Terminated() const {
    return fTerminated.load(std::memory_order_acquire);
}

void TSimpleThread::TerminateAndWait() {
    Terminate();
    std::thread thread;
    {
        std::lock_guard lock(fMutex);
        thread = std::move(fThread);
    }
    if (!thread.joinable()) return;
    assert(thread.get_id() != std::this_thread::get_id() && "a thread cannot wait for itself");
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

bool TSimpleThread::IsCurrentThread() const {
    return fThreadID.load(std::memory_order_acquire) == std::this_thread::get_id();
}

} // namespace korvandi
