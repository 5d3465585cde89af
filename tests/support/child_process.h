#pragma once

// Starts a program found on the PATH with its output discarded (its errors
// kept in the sanitizer builds), for tests and benchmarks that need a server
// or a reference tool.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/sanitizer_time.h"

extern char** environ;

namespace korvandi::test {

// With oChild: returns 0 at once (-1 when it cannot start) and leaves the
// running child to the caller. Without: waits and returns the exit status
// (-1 when it did not start or did not exit normally); oCpuSeconds receives
// the child's user and system time.
inline int Spawn(std::vector<std::string> iArguments, pid_t* oChild = nullptr,
                 double* oCpuSeconds = nullptr) {
    std::vector<char*> argv;
    for (std::string& argument : iArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // A sanitizer build keeps the child's errors: its reports go there.
    if (!kSanitizerBuild) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    if (oChild) {
        *oChild = child;
        return 0;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    auto seconds = [](const timeval& iTime) {
        return static_cast<double>(iTime.tv_sec) + iTime.tv_usec * 1e-6;
    };
    if (oCpuSeconds) *oCpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a program found on the PATH as a server that must not outlive the
// test: the kernel sends it SIGTERM as soon as the calling thread ends, also
// when the process aborts, crashes or is killed before it could stop the
// server itself. Start it from a thread that lives as long as the server is
// needed (the test's own). Its output and errors are appended to iOutput
// (discarded by default). Returns the child, or -1 when the program cannot start.
inline pid_t SpawnDyingWithCaller(std::vector<std::string> iArguments, const std::string& iOutput = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& argument : iArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const char* output = iOutput.c_str();
    // The child reports a failed exec through the pipe; a successful one closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to the exec.
        close(report[0]);
        int error = 0;
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) error = errno;
        // The caller may have ended before the signal was asked for.
        if (!error && getppid() != parent) _exit(127);
        const int sink = open(output, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (!error && (sink < 0 || dup2(sink, 1) < 0 || dup2(sink, 2) < 0)) error = errno;
        if (!error) execvp(argv[0], argv.data());
        if (!error) error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got > 0) {
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

// Waits on its process descriptor until the process iPid has ended, up to
// iLimit of real time (it is another process; scaled as ScaledLimit scales),
// and leaves a child of ours to be reaped. Whether it ended; true at once
// for a process that is gone.
inline bool WaitForEnd(pid_t iPid, std::chrono::milliseconds iLimit) {
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, iPid, 0));
    if (descriptor < 0) return errno == ESRCH;
    const auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(iLimit);
    bool ended = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd event{descriptor, POLLIN, 0};
        const int got = poll(&event, 1, static_cast<int>(left.count()));
        ended = got == 1;
        if (got >= 0 || errno != EINTR) break;
    }
    close(descriptor);
    return ended;
}

// The wait status of iChild once it ends within iLimit (WaitForEnd). A child
// still running then is killed and reaped, and the answer is none.
inline std::optional<int> WaitForExit(pid_t iChild, std::chrono::milliseconds iLimit) {
    WaitForEnd(iChild, iLimit);
    int status = 0;
    if (waitpid(iChild, &status, WNOHANG) == iChild) return status;
    kill(iChild, SIGKILL);
    waitpid(iChild, nullptr, 0);
    return std::nullopt;
}

} // namespace korvandi::test
