// The database program as its own process, the korvandi binary in the mode
// "db" on an X server of the test's own, on a SQLite library: its main window
// comes up with the connection's caption and a close request ends the program
// normally. The waits are on real time: the program is a real process.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "database/database_resources.h"
#include "database/sql_connection.h"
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

TEST(DBProcess, OpensTheDatabaseProgramOnASQLiteLibraryAndEndsOnItsClose) {
    TXvfb x;
    TXWindows windows(x.Display());
    TTempFolder folder;
    const std::string data = folder.Path() + "data/";
    const std::string runtime = folder.Path() + "run/";
    std::filesystem::create_directories(data + "config");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    const std::string library = folder.Path() + "music.db";
    {
        TRef<ISQLStatement> statement = SQLConnect("zdbc:sqlite-3:" + library)->CreateStatement();
        statement->Execute(std::string(*FindDatabaseResource(kSchemaLiteResource)));
        statement->Execute("INSERT INTO config (name, value) VALUES ('schemaversion', '18')");
        statement->Execute("INSERT INTO config (name, value) VALUES ('dbid', 'C0FFEE')");
        statement->Execute(
            "INSERT INTO items (title, artists, type, duration) VALUES ('Song', 'Band', 'Music', 180)");
    }
    folder.WriteFile("data/config/database.ini", "[Database0]\nType=KorvandiDBLite\nFilename=" + library +
                                                     "\nDatabaseID=C0FFEE\nCustomCaption=Music\n");

    pid_t child = -1;
    {
        const TScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        const TScopedEnv display("DISPLAY", x.Display().c_str());
        const TScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
        ASSERT_EQ(Spawn({KORVANDI_BINARY, "-rootfolder", data, "-mode", "db"}, &child), 0);
    }
    const std::optional<Window> window = windows.WaitForWindow("KorvandiDB - Music");
    if (!window) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "no window \"KorvandiDB - Music\"";
    }

    windows.RequestClose(*window);
    const std::optional<int> status = WaitForExit(child, 30s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // The window wrote its place and the list's layout.
    EXPECT_NE(folder.Read("data/config/preferences.ini").find("[DBMain KorvandiDB:C0FFEE]"),
              std::string::npos);
}

} // namespace
} // namespace korvandi
