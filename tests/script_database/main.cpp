#include <gtest/gtest.h>

#include "script/scripting/scripting_library.h"

// The script database's tests run with the scripting library's assembly
// (the script host, the playout's script objects and the music database).
int main(int argc, char** argv) {
    korvandi::RegisterScriptingLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
