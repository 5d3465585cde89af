// Linked into every test binary: what libraries keep in the user's folders
// (Qt's file dialog history, font caches) goes to a folder of the run's own,
// made before any test and removed when the binary ends. Programs the tests
// start inherit it.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct TTestHome {
    TTestHome() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvandi-test-home-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        Folder = pattern;
        setenv("XDG_CONFIG_HOME", (Folder + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (Folder + "/cache").c_str(), 1);
    }
    ~TTestHome() {
        std::error_code ignored;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, ignored);
    }
    std::string Folder;
};

const TTestHome gTestHome;

} // namespace
