#pragma once

// A slot without arguments run inside GuardGuiCall; Qt drops the signal's
// arguments, which such a slot does not take.

#include <utility>

#include "gui/gui_exceptions.h"

namespace korvandi {

template <class TProc> auto GuardedCall(TProc iProc) {
    return [proc = std::move(iProc)]() mutable { GuardGuiCall(proc); };
}

} // namespace korvandi
