#include <gtest/gtest.h>

#include "logging/logging_library.h"
#include "playlist/playlist_library.h"

// The play-log tests run with the play-log library's assembly and the
// playlist model, whose item classes they log.
int main(int argc, char** argv) {
    korvandi::RegisterPlaylistLibrary();
    korvandi::RegisterLoggingLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
