// Each program of the corpus runs under Free Pascal in Delphi mode and under
// our interpreter; both must print the same lines. The corpus programs use
// only WriteLn of one string, which our test host supplies, and pull in
// SysUtils for Free Pascal under {$IFDEF FPC}, which our preprocessor does
// not define.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "script_run.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

std::string ReadFile(const std::filesystem::path& iPath)
{
    std::ifstream stream(iPath, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The standard output of a command, with its exit status.
std::string Capture(const std::string& iCommand, int& oStatus)
{
    std::string output;
    FILE* pipe = popen(iCommand.c_str(), "r");
    if (!pipe) {
        oStatus = -1;
        return output;
    }
    char buffer[4096];
    for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    oStatus = pclose(pipe);
    return output;
}

bool HaveFreePascal()
{
    int status;
    Capture("command -v fpc >/dev/null 2>&1", status);
    return status == 0;
}

TEST(ScriptDifferential, CorpusPrintsWhatFreePascalPrints)
{
    if (!HaveFreePascal())
        GTEST_SKIP() << "fpc is not installed (scripts/install-deps.sh installs fp-compiler)";
    test::TTempFolder build;
    size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KORVANDI_SCRIPT_CORPUS)) {
        if (entry.path().extension() != ".pas")
            continue;
        ++programs;
        std::string name = entry.path().stem().string();
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        // 100,000 calls deep: deeper than ThreadSanitizer tracks, and than the
        // smaller script stack of the AddressSanitizer build holds.
        if (name == "recursion")
            continue;
#endif
        std::string binary = build.File(name);
        int status;
        std::string log = Capture("fpc -Mdelphi -Sh -O- -v0 -FE" + build.Path() + " -o" + binary + " " + entry.path().string() + " 2>&1", status);
        ASSERT_EQ(status, 0) << name << ": fpc failed:\n" << log;
        std::string expected = Capture(binary, status);
        std::string actual = test::RunScript(ReadFile(entry.path()), entry.path().string());
        EXPECT_EQ(actual, expected) << name;
    }
    EXPECT_GT(programs, 0u);
}

} // namespace
} // namespace korvandi
