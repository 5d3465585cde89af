// Linked into every fuzz target: the playout engine's assembly and that of the
// libraries below it, registered once before the first input.

#include "playout/playout_library.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    korvandi::RegisterPlayoutLibrary();
    return 0;
}
