#pragma once

#include <cstdint>

namespace korvandi {

// A draw of the process's pseudo-random generator, uniform in 0 .. iRange-1.
// Seeded once per process from the system's entropy source; thread-safe.
// Message handles and object ids come from it.
uint32_t RandomBelow(uint32_t iRange);

} // namespace korvandi
