#pragma once

// Items hold the playout engine's action lists: a test binary that makes items
// includes this in one source file so the makers are there before any test runs.

#include "playout/playout_model.h"

namespace korvandi::test {

inline const bool kPlayoutListsRegistered = (RegisterPlayoutModel(), true);

} // namespace korvandi::test
