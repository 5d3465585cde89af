#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/crash_reporter.h"
#include "platform/platform.h"
#include "support/temp_folder.h"

using korvandi::test::TTempFolder;
using korvandi::test::ReadWholeFile;

using namespace korvandi;

namespace {

volatile int gDepth = 0;

// Deep enough to overflow any stack; the addition after the call keeps it a real recursion.
int Overflow(int iDepth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(iDepth);
    gDepth = iDepth;
    if (iDepth < 0) return 0;
    return Overflow(iDepth + 1) + frame[0];
}

// A real page fault, which the sanitizers leave to the signal handler.
void WriteToProtectedPage() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

struct CrashCase {
    const char* name;
    int signal;
    void (*crash)();
    // Crashes in an exit handler that runs after the reporter's own
    // statics were destroyed, as a library's late destructor would.
    bool atExit = false;
};

} // namespace

TEST(CrashReporter, FatalSignalsAreReportedAndStillEndTheProcess) {
    const CrashCase cases[] = {
        {"SIGSEGV", SIGSEGV, WriteToProtectedPage},
        {"SIGSEGV", SIGSEGV, [] { Overflow(1); }}, // only an alternate stack can report this
        {"SIGABRT", SIGABRT, [] { std::abort(); }},
        {"SIGFPE", SIGFPE, [] { std::raise(SIGFPE); }},
        {"SIGBUS", SIGBUS, [] { std::raise(SIGBUS); }},
        {"SIGSEGV", SIGSEGV, [] { Overflow(1); }, true},
        {"SIGABRT", SIGABRT, [] { std::abort(); }, true},
    };
    for (const auto& c : cases) {
        TTempFolder temp;
        const std::string report = temp.Path() + "bugreport.txt";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            SetCurrentThreadName("MessageThread TCrashVictim");
            // Exit handlers run in the reverse order of their registration.
            if (c.atExit) std::atexit(c.crash);
            InstallCrashReporter();
            SetBugReportFile(report);
            if (c.atExit) std::exit(0);
            c.crash();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << (c.atExit ? " at exit" : "") << " status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        const std::string text = ReadWholeFile(report);
        EXPECT_NE(text.find(std::string("Signal: ") + c.name), std::string::npos) << text;
        EXPECT_NE(text.find("Thread: MessageThread TCrashVictim ("), std::string::npos) << text;
        EXPECT_NE(text.find("Backtrace:\n"), std::string::npos) << text;
    }
}
