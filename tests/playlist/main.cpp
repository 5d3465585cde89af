#include <gtest/gtest.h>

#include "playout/playout_library.h"

// The playlist tests run with the playout engine's assembly: items hold its
// action lists.
int main(int argc, char** argv) {
    korvandi::RegisterPlayoutLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
