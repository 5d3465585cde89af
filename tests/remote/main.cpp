#include <gtest/gtest.h>

#include "remote/remote_library.h"

// The remote-control tests run with its assembly and the libraries below it.
int main(int argc, char** argv) {
    korvandi::RegisterRemoteLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
