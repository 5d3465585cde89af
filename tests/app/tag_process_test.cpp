// The tagging tool as its own process, the korvandi binary in the mode "tag"
// on an X server of the test's own: its window comes up and a close request
// ends the program normally. The waits are on real time: the program is a
// real process.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// The tagging window's header holds a pointer to the item dialog inline.
#include "editors/edit_playlist_item_form.h"
#include "editors/tag_files_form.h"
#include "support/child_process.h"
#include "support/message_catalogue.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"
// Last: Xlib's macros.
#include "support/x_windows.h"

namespace korvandi {
namespace {

using namespace korvandi::test;
using namespace std::chrono_literals;

TEST(TagProcess, OpensTheTaggingWindowAndEndsOnItsClose) {
    TXvfb x;
    TXWindows windows(x.Display());
    TTempFolder folder;
    const std::string data = folder.Path() + "data/";
    const std::string runtime = folder.Path() + "run/";
    std::filesystem::create_directories(data + "config");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);

    pid_t child = -1;
    {
        const TScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        const TScopedEnv display("DISPLAY", x.Display().c_str());
        const TScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
        ASSERT_EQ(Spawn({KORVANDI_BINARY, "-rootfolder", data, "-mode", kTagModeName}, &child), 0);
    }
    const std::optional<Window> window = windows.WaitForWindow(kTagFormCaption);
    if (!window) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "no window \"" << kTagFormCaption << "\"";
    }

    windows.RequestClose(*window);
    const std::optional<int> status = WaitForExit(child, 30s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

} // namespace
} // namespace korvandi
