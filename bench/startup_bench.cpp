/*
 * Times a start and stop of the program in two ways: inside this process, through the instance's
 * own calls, and as a spawned child that is waited for. Both work in a named folder under the
 * system's temporary directory, cleared beforehand and removed after the loop.
 */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

#include "core/config/configuration.h"
#include "core/instance/korvandi_instance.h"

extern char** environ;

namespace {

using namespace korvandi;

// Only clears the path and does not create it, so a caller has to make the directories it needs.
std::filesystem::path FreshFolder(const char* iName) {
    const auto folder = std::filesystem::temp_directory_path() / iName;
    std::filesystem::remove_all(folder);
    return folder;
}

// The instance's whole life inside the process: construction (threads,
// configuration, services), Initialize, Finalize and release.
void BM_InstanceLifecycle(benchmark::State& state) {
    const auto folder = FreshFolder("korvandi-instance-bench");
    // Made once, outside the timing; every iteration reuses this folder.
    std::filesystem::create_directories(folder / kConfigFolderName);
    for (auto _ : state) {
        TRef<TKorvandiInstance> instance = TKorvandiInstance::Create(folder.string());
        instance->Initialize();
        instance->Finalize();
        TInstanceData::Release(std::move(instance));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_InstanceLifecycle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program as a user starts it: a new data folder, a mode it does not have,
// a clean finalisation and the process's end.
void BM_ProgramStartupToCleanExit(benchmark::State& state) {
    const auto parent = FreshFolder("korvandi-startup-bench");
    int run = 0;
    for (auto _ : state) {
        // A new number for each run (0, 1, 2) keeps a run from finding the data of the one before.
        const std::string folder = (parent / std::to_string(run++)).string();
        const char* argv[] = {KORVANDI_BINARY, "-rootfolder", folder.c_str(), "-mode", "nosuchmode", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Has to follow the open above: actions run in order, so stderr joins stdout on /dev/null.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t child = 0;
        if (posix_spawn(&child, KORVANDI_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start " KORVANDI_BINARY);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal fails the first test; status 2 is the expected result here,
        // not 0.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 2) state.SkipWithError("unexpected exit status");
    }
    std::filesystem::remove_all(parent);
}
BENCHMARK(BM_ProgramStartupToCleanExit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
