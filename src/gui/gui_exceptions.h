#pragma once

// No exception crosses Qt's event loop. There are two kinds of guard:
//
// - GuardGuiCall and GuardedSlot run what a person started from a window (a
//   menu entry, a button, a tool bar, a drop, a key). A failure there is that
//   person's: its text is shown in the error message box (through the modal
//   prompts, so tests answer it) and written to the system log as an error,
//   whatever kind of failure it is.
// - GuardBackgroundGuiCall runs what no person started on the spot: messages
//   from the queues (commands of remotes, actions and scripts), timers,
//   painting, creation and destruction of windows. There an EMessage is
//   written to the system log as an error, as the message queues do; any other
//   failure is shown in the error message box.

#include <exception>
#include <utility>

namespace korvandi {

// Handles the failure of a person's command at the edge of the event loop.
// Never throws.
void HandleGuiException(std::exception_ptr iError) noexcept;
// Handles a failure of work no person started. Never throws.
void HandleBackgroundGuiException(std::exception_ptr iError) noexcept;

template <class TProc> void GuardGuiCall(TProc&& iProc) noexcept {
    try {
        std::forward<TProc>(iProc)();
    } catch (...) {
        HandleGuiException(std::current_exception());
    }
}

template <class TProc> void GuardBackgroundGuiCall(TProc&& iProc) noexcept {
    try {
        std::forward<TProc>(iProc)();
    } catch (...) {
        HandleBackgroundGuiException(std::current_exception());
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
