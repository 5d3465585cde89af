// The configuration program as its own process, the korvandi binary in the
// mode "config" on an X server (Xvfb): it ends when its window closes through
// "Save" (Return), "Cancel" (Escape) or a cancelled password prompt, and only
// "Save" writes the configuration. The waits are on real time: the program is
// a real process.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config_gui/config_form.h"
#include "core/config/ini_file_configuration.h"
#include "gui/password_form.h"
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

TEST(ConfigProcess, EndsThroughSaveCancelOrTheCancelledPassword) {
    TXvfb x;
    TXWindows windows(x.Display());
    struct TCase {
        const char* Name;
        const char* Password;
        // The windows that come up in turn (by title) and the keys for each.
        std::vector<std::pair<std::string, std::vector<KeySym>>> Answers;
        bool Saved;
    };
    const TCase cases[] = {
        {"Save", nullptr, {{kConfigFormCaption, {XK_Return}}}, true},
        {"Cancel", nullptr, {{kConfigFormCaption, {XK_Escape}}}, false},
        {"the password, then Save",
         "c0nf",
         {{kEnterPasswordCaption, {XK_c, XK_0, XK_n, XK_f, XK_Return}}, {kConfigFormCaption, {XK_Return}}},
         true},
        {"the password cancelled", "c0nf", {{kEnterPasswordCaption, {XK_Escape}}}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        const std::string config = folder.Path() + "data/config/";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(folder.Path() + "run");
        chmod((folder.Path() + "run").c_str(), 0700);
        if (c.Password) {
            const TRef<TIniFileConfiguration> store = MakeRef<TIniFileConfiguration>(config);
            store->WritePassword(kPasswordsCategory, kPasswordsSection, kConfigPasswordKey, c.Password);
            store->Flush();
        }
        pid_t child = -1;
        {
            const TScopedEnv platform("QT_QPA_PLATFORM", "xcb");
            const TScopedEnv display("DISPLAY", x.Display().c_str());
            const TScopedEnv runtime("XDG_RUNTIME_DIR", (folder.Path() + "run").c_str());
            ASSERT_EQ(
                Spawn({KORVANDI_BINARY, "-mode", "config", "-rootfolder", folder.Path() + "data/"}, &child),
                0);
        }
        for (const auto& [title, keys] : c.Answers) {
            const std::optional<Window> window = windows.WaitForWindow(title);
            ASSERT_TRUE(window) << title;
            windows.TypeKeys(*window, keys);
        }
        const std::optional<int> status = WaitForExit(child, 30s);
        ASSERT_TRUE(status) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const std::string main = ReadWholeFile(config + "Korvandi.ini");
        EXPECT_EQ(main.find("[Player0_1]") != std::string::npos, c.Saved) << main;
    }
}

} // namespace
} // namespace korvandi
