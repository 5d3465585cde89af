#pragma once

// No exception crosses Qt's event loop. Callbacks, slots and event handlers of
// the GUI run inside GuardGuiCall: an EMessage that escapes them is written to
// the system log as an error, as the message queues do; any other failure is
// shown to the user in the error message box (through the modal prompts, so
// tests answer it).

#include <exception>
#include <utility>

namespace korvandi {

// Handles a failure caught at the edge of the event loop. Never throws.
void HandleGuiException(std::exception_ptr iError) noexcept;

template <class TProc> void GuardGuiCall(TProc&& iProc) noexcept {
    try {
        std::forward<TProc>(iProc)();
    } catch (...) {
        HandleGuiException(std::current_exception());
    }
}

// A slot or callback that runs iProc inside GuardGuiCall, with the arguments
// it is called with.
template <class TProc> auto GuardedSlot(TProc iProc) {
    return [proc = std::move(iProc)](auto&&... iArgs) mutable {
        GuardGuiCall([&] { proc(std::forward<decltype(iArgs)>(iArgs)...); });
    };
}

} // namespace korvandi
