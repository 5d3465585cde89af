#pragma once

// Work that only the main (GUI) thread may do, asked for by another thread:
// windows belong to the thread of the toolkit's event loop. The call is
// queued to the installed main-thread loop and the asking thread waits until
// it has run there, holding whatever it holds: a caller takes no object lock
// that the main thread may wait for.

#include <functional>

namespace korvandi {

// Runs iCall on the main thread and answers when it has run, raising what it
// raised. On the main thread itself, and while no loop is installed (no
// window exists then), it runs iCall at once. Raises Exception
// kMainThreadCallsClosed when the loop goes or CancelMainThreadCalls runs
// before iCall came to run.
void CallOnMainThread(const std::function<void()>& iCall);

// Main thread, before it waits for threads that may be asking (a module's
// end): every waiting call is cancelled, and calls are refused until the next
// loop is installed.
void CancelMainThreadCalls();

inline constexpr const char* kMainThreadCallsClosed = "The program's windows are closing";

} // namespace korvandi
