#pragma once

// Starts a program found on the PATH with its output discarded, for tests and
// benchmarks that need a server or a reference tool.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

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
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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

} // namespace korvandi::test
