#include "script/script_stack.h"

#include "script/script_runtime.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <exception>

// GCC tells of a sanitizer by a macro, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KORVANDI_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANDI_ASAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KORVANDI_TSAN_STACK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVANDI_TSAN_STACK 1
#endif
#endif

#ifdef KORVANDI_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace korvandi {

thread_local constinit uintptr_t tScriptStackLimit = 0;

namespace {

// Reserved, not committed: pages are made as calls reach them and given back
// after a run. A small routine's call takes about 500 bytes of it in a debug
// build, less optimised and about three times as much with sanitizers: a
// million calls fit, or more than 100,000 in any build.
#if defined(KORVANDI_ASAN_FIBERS)
// AddressSanitizer clears the shadow of a stack that a throw leaves only for
// stacks up to 64 MiB; past that its reports go wrong.
constexpr size_t kStackSize = size_t(32) << 20;
#else
constexpr size_t kStackSize = size_t(1) << 29;
#endif
// Room kept below the last script call for the native code it calls (the
// host's functions, a dialog's event loop, the throw of the overflow itself).
constexpr size_t kScriptStackReserve = size_t(1) << 20;
// Pages at the top that stay made between runs.
constexpr size_t kKeptPages = size_t(1) << 20;
constexpr size_t kGuardSize = size_t(64) << 10;

// The thread's script stack, made at its first run and freed when the thread ends.
struct TScriptStack {
    char* Base = nullptr; // the lowest address, a guard area first
    size_t Size = 0;
    bool Failed = false;
    bool Active = false; // a run is on it
    ~TScriptStack()
    {
        if (Base)
            ::munmap(Base, Size);
    }
    bool Make()
    {
        if (Base || Failed)
            return Base != nullptr;
        void* memory = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) {
            Failed = true;
            return false;
        }
        Base = static_cast<char*>(memory);
        Size = kStackSize;
        ::mprotect(Base, kGuardSize, PROT_NONE);
        return true;
    }
};

thread_local TScriptStack tStack;

// What the stack's entry runs: the body and what it raised.
struct TEntry {
    const std::function<void()>* Body;
    std::exception_ptr Error;
    ucontext_t Caller;
#ifdef KORVANDI_ASAN_FIBERS
    const void* CallerBottom = nullptr;
    size_t CallerSize = 0;
#endif
};

thread_local TEntry* tEntry = nullptr;

void StackEntry()
{
    TEntry& entry = *tEntry;
#ifdef KORVANDI_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &entry.CallerBottom, &entry.CallerSize);
#endif
    try {
        (*entry.Body)();
    } catch (...) {
        entry.Error = std::current_exception();
    }
#ifdef KORVANDI_ASAN_FIBERS
    // This stack is left for good: nothing of it is kept.
    __sanitizer_start_switch_fiber(nullptr, entry.CallerBottom, entry.CallerSize);
#endif
    // Returning resumes uc_link, the caller.
}

} // namespace

uintptr_t KnownScriptStackLimit()
{
    pthread_attr_t attributes;
    uintptr_t limit = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low)
            limit = reinterpret_cast<uintptr_t>(low) + std::min(kScriptStackReserve, size / 4);
        pthread_attr_destroy(&attributes);
    }
#ifdef KORVANDI_TSAN_STACK
    // ThreadSanitizer records at most 65,536 calls of a thread: 2 MiB of
    // stack below the first run stays well within that.
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    limit = std::max(limit, here - (size_t(2) << 20));
#endif
    // A stack of unknown bounds is not checked.
    tScriptStackLimit = limit ? limit : 1;
    return tScriptStackLimit;
}

TCell* TRuntime::PushChunk(size_t iCount)
{
    if (fTop && size_t(fEnd - fTop) >= iCount) {
        TCell* cells = fTop;
        fTop += iCount;
        return cells;
    }
    const size_t next = fTop ? fChunk + 1 : 0;
    if (next == fChunks.size() || fChunkSizes[next] < iCount) {
        const size_t size = std::max(kChunkCells, iCount);
        const size_t old = next < fChunks.size() ? fChunkSizes[next] : 0;
        if (fReservedCells - old + size > Limits.StackCells)
            return nullptr;
        std::unique_ptr<TCell[]> chunk(new TCell[size]);
        if (next == fChunks.size()) {
            fChunks.push_back(std::move(chunk));
            fChunkSizes.push_back(size);
        } else {
            fChunks[next] = std::move(chunk);
            fChunkSizes[next] = size;
        }
        fReservedCells += size - old;
    }
    fChunk = next;
    fTop = fChunks[next].get() + iCount;
    fEnd = fChunks[next].get() + fChunkSizes[next];
    return fChunks[next].get();
}

void RunOnScriptStack(const std::function<void()>& iBody)
{
#ifdef KORVANDI_TSAN_STACK
    // ThreadSanitizer's own records of a thread break on a switched stack:
    // runs stay on the thread's stack, whose bounds the guard reads.
    iBody();
    return;
#endif
    if (tStack.Active || !tStack.Make()) {
        iBody();
        return;
    }
    TEntry entry{&iBody, nullptr, {}};
    ucontext_t callee;
    if (::getcontext(&callee) != 0) {
        iBody();
        return;
    }
    callee.uc_stack.ss_sp = tStack.Base;
    callee.uc_stack.ss_size = tStack.Size;
    callee.uc_link = &entry.Caller;
    ::makecontext(&callee, StackEntry, 0);

    const uintptr_t outerLimit = tScriptStackLimit;
    TEntry* outerEntry = tEntry;
    tEntry = &entry;
    tScriptStackLimit = reinterpret_cast<uintptr_t>(tStack.Base) + kGuardSize + kScriptStackReserve;
    tStack.Active = true;
#ifdef KORVANDI_ASAN_FIBERS
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, tStack.Base, tStack.Size);
#endif
    ::swapcontext(&entry.Caller, &callee);
#ifdef KORVANDI_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    tStack.Active = false;
    tScriptStackLimit = outerLimit;
    tEntry = outerEntry;
    // A deep run leaves its pages made: they go back, all but the top ones.
    ::madvise(tStack.Base + kGuardSize, tStack.Size - kGuardSize - kKeptPages, MADV_DONTNEED);
    if (entry.Error)
        std::rethrow_exception(entry.Error);
}

} // namespace korvandi
