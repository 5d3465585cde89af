#include <gtest/gtest.h>

#include "playout/playout_library.h"

// The playout tests run with the playout engine's assembly and the libraries
// below it.
int main(int argc, char** argv) {
    korvandi::RegisterPlayoutLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
