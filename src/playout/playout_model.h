#pragma once

namespace korvandi {

// Hands the playout engine's list makers (action lists, event lists and
// events) to the core, keeping the makers others registered.
void RegisterPlayoutModel();

} // namespace korvandi
