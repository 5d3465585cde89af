#include "dbadmin/db_worker.h"

#include "core/base/main_thread.h"
#include "platform/clock.h"
#include "platform/thread_registry.h"

namespace korvandi {

// A question of the worker to the main thread. Under the worker's mutex:
// Started once the main thread took it on, Abandoned once released unrun.
struct TDBWorker::TCall {
    std::function<void()> Proc;
    TEvent Done{true, false};
    bool Started = false;
    bool Abandoned = false;
    std::exception_ptr Error;
};

TDBWorker::TDBWorker(std::string iOwner) : fOwner(std::move(iOwner)) {}

TDBWorker::~TDBWorker() {
    Cancel();
    Wait();
    // Calls not delivered yet go with the window.
    fWindow.reset();
}

void TDBWorker::Cancel() {
    fCancel = true;
    ReleaseCalls();
}

void TDBWorker::ReleaseCalls() {
    std::lock_guard lock(fMutex);
    // A call the main thread is running finishes on its own.
    if (!fWaiting || fWaiting->Started) return;
    fWaiting->Abandoned = true;
    fWaiting->Done.Set();
    fWaiting.reset();
}

void TDBWorker::Wait() {
    {
        // A Call the thread makes from here on answers false at once: the
        // main thread, joining, could not run it.
        std::lock_guard lock(fMutex);
        fJoining = true;
    }
    ReleaseCalls();
    if (fThread.joinable()) fThread.join();
    std::lock_guard lock(fMutex);
    fJoining = false;
}

void TDBWorker::Start(const std::string& iName, TWork iWork, TDone iDone) {
    Wait();
    fCancel = false;
    fRunning = true;
    const uint64_t run = ++fRun;
    if (!fWindow) fWindow = MainThreadLoop().CreateWindow([this] { Deliver(); }, 0);
    fThread = StartRegisteredThread(
        std::make_shared<TThreadRecord>(iName, fOwner), [this, run, work = std::move(iWork), done = std::move(iDone)] {
            std::exception_ptr error;
            try {
                work(*this);
            } catch (...) {
                error = std::current_exception();
            }
            // The end comes after every call the work posted.
            Post([this, run, done, error] {
                // A later run may have begun meanwhile: it is its own.
                if (run == fRun) {
                    fRunning = false;
                    if (fThread.joinable()) fThread.join();
                }
                if (done) done(error);
            });
        });
}

void TDBWorker::Post(std::function<void()> iCall) {
    {
        std::lock_guard lock(fMutex);
        fPending.push_back(std::move(iCall));
    }
    fWindow->Post();
}

bool TDBWorker::Call(std::function<void()> iCall) {
    const auto call = std::make_shared<TCall>();
    call->Proc = std::move(iCall);
    {
        std::lock_guard lock(fMutex);
        if (fCancel || fJoining) return false;
        fWaiting = call;
    }
    Post([this, call] {
        {
            std::lock_guard lock(fMutex);
            if (call->Abandoned) return;
            call->Started = true;
        }
        try {
            call->Proc();
        } catch (...) {
            call->Error = std::current_exception();
        }
        {
            std::lock_guard lock(fMutex);
            if (fWaiting == call) fWaiting.reset();
        }
        call->Done.Set();
    });
    call->Done.WaitFor(TEvent::kInfinite);
    if (call->Error) std::rethrow_exception(call->Error);
    return !call->Abandoned;
}

void TDBWorker::Deliver() {
    // One at a time off the front: a call that runs an event loop of its own
    // (a message box) lets the later ones through in order.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(fMutex);
            if (fPending.empty()) return;
            call = std::move(fPending.front());
            fPending.pop_front();
        }
        call();
    }
}

} // namespace korvandi
