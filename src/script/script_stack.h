#pragma once

// The native stack that scripts run on. The interpreter walks its tree
// recursively, so every script call takes native stack; a thread's own stack
// (8 MB on the main thread, less on others) holds a few thousand calls. Each
// thread that runs a script switches, for the run, to a stack of its own that
// is reserved large and filled as calls reach it, and every call checks what
// is left: a script that recurses past it ends with its "Stack overflow",
// never with the program's crash.

#include <cstdint>
#include <functional>

namespace korvandi {

// The lowest address script calls may take the native stack to on this
// thread: below it the next call raises "Stack overflow". Zero until the
// thread's limit is known.
extern thread_local constinit uintptr_t tScriptStackLimit;

// Finds the limit of the stack the thread runs on (its own stack outside a
// script run) and remembers it.
uintptr_t KnownScriptStackLimit();

// True when the running call is too close to the end of the native stack
// for another script call.
inline bool ScriptStackExhausted()
{
    uintptr_t limit = tScriptStackLimit;
    if (!limit) [[unlikely]]
        limit = KnownScriptStackLimit();
    uintptr_t here;
#if defined(__x86_64__)
    asm("mov %%rsp, %0" : "=r"(here));
#elif defined(__aarch64__)
    asm("mov %0, sp" : "=r"(here));
#else
    here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
    return here < limit;
}

// Runs iBody on the calling thread, on the thread's script stack; directly
// when the thread already is on it (a script that runs another). Failures of
// iBody pass on to the caller. When no script stack can be made (address
// space refused), iBody runs on the thread's own stack, checked as well.
void RunOnScriptStack(const std::function<void()>& iBody);

} // namespace korvandi
