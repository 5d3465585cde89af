/*
 * Provides native functions for scripts: finding the scripting module, hexadecimal text, file
 * search, date helpers and starting programs. They keep no state between calls, and most stand
 * alone; only starting a program is a chain, in which ShellExecuteProgram gets its arguments from
 * ShellExecuteCommand, which asks IsProgram whether the name can be run. Failures are mostly
 * quiet, as an empty list, a false result or no program started, but a missing scripting module
 * throws.
 */
#include "script/host/script_core_functions.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fnmatch.h>
#include <thread>

#include "core/base/command_line_split.h"
#include "core/base/date_time_format.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/object/module.h"
#include "platform/exception.h"

extern char** environ;

namespace korvandi {

TRef<IScriptingModule> FindScriptingModule(IInstanceData& iInstance) {
    // The first module in list order that supports the interface wins. A missing module list ends
    // in the same exception as a list without a match, so callers never get a null reference.
    if (TRef<IModuleList> modules = iInstance.GetModules())
        for (int i = 0; i < modules->GetCount(); ++i)
            if (TRef<IScriptingModule> module = Supports<IScriptingModule>(modules->GetItem(i))) return module;
    throw Exception(_(kScriptModuleNotFound));
}

std::string IntToHexText(int64_t iValue, int iDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Unsigned, so the shift brings in zeros and the loop ends for negative values too: -1 gives
    // sixteen F digits.
    uint64_t value = static_cast<uint64_t>(iValue);
    std::string text;
    // The body runs at least once so that 0 gives "0".
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    // A 64-bit value has at most 16 digits; more zeros are only padding.
    const size_t width = static_cast<size_t>(std::clamp(iDigits, 0, 64));
    // Digits are padded but never cut: 255 with 4 digits gives "00FF", with 1 digit "FF".
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::vector<std::string> FindMatchingFiles(const std::string& iPattern, bool iRecursive) {
    namespace fs = std::filesystem;
    std::vector<std::string> result;
    const size_t slash = iPattern.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : iPattern.substr(0, slash + 1);
    const std::string mask = slash == std::string::npos ? iPattern : iPattern.substr(slash + 1);
    if (mask.empty()) return result;
    std::deque<std::string> queue{folder};
    while (!queue.empty()) {
        const std::string current = std::move(queue.front());
        queue.pop_front();
        std::error_code error;
        // With an error code instead of exceptions, a folder that cannot be opened is skipped and
        // the search goes on.
        fs::directory_iterator it(current.empty() ? fs::path(".") : fs::path(current), error);
        std::vector<std::string> subfolders;
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code typeError;
            // A link to a folder is a folder: following it into the queue
            // could loop, so it is neither matched nor entered.
            if (it->is_directory(typeError)) {
                if (!it->is_symlink(typeError)) subfolders.push_back(current + name + "/");
                continue;
            }
            // A backslash in the mask is an ordinary character, and * matches names with a leading
            // dot too. The result keeps the folder as the pattern gave it, relative or absolute.
            if (::fnmatch(mask.c_str(), name.c_str(), FNM_NOESCAPE) == 0) result.push_back(current + name);
        }
        // Subfolders go to the back of the queue, so the search finishes one level before going
        // deeper.
        if (iRecursive) queue.insert(queue.end(), subfolders.begin(), subfolders.end());
    }
    return result;
}

std::string FormatScriptTimeValue(const std::string& iFormat, bool iTruncate, TTimeValue iValue) {
    return FormatTimeValue(iFormat, iTruncate, iValue);
}

int ScriptISOWeek(double iDateTime) {
    return ISOWeek(iDateTime);
}

bool ScriptFileAge(const std::string& iFilename, double& oDateTime) {
    struct stat status {};
    // A missing file and a folder both answer false, with oDateTime unchanged.
    if (::stat(iFilename.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    std::tm local {};
    if (!::localtime_r(&status.st_mtim.tv_sec, &local)) return false;
    // The tm structure counts years from 1900 and months from 0, so March 2024 arrives as 124 and
    // 2. Nanoseconds are cut to whole milliseconds.
    const std::optional<TDateTime> value =
        TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(status.st_mtim.tv_nsec / 1000000));
    if (!value) return false;
    oDateTime = *value;
    return true;
}

namespace {

bool IsExecutableFile(const std::string& iPath) {
    struct stat status {};
    // The test for a regular file is needed because access also grants X_OK for folders that may
    // be entered.
    return ::stat(iPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(iPath.c_str(), X_OK) == 0;
}

// Whether posix_spawnp would find the name as a program: a path to an
// executable file, or a bare name found on the search path.
bool IsProgram(const std::string& iName) {
    if (iName.empty()) return false;
    if (iName.find('/') != std::string::npos) return IsExecutableFile(iName);
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        // An empty entry in the search path means the current folder: ":/bin" tries "." and then
        // "/bin".
        if (folder.empty()) folder = ".";
        if (IsExecutableFile(folder + "/" + iName)) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

} // namespace

std::vector<std::string> ShellExecuteCommand(const std::string& iProgram, const std::string& iParameters) {
    if (IsProgram(iProgram)) {
        std::vector<std::string> argv{iProgram};
        for (std::string& parameter : SplitCommandLine(iParameters))
            argv.push_back(std::move(parameter));
        return argv;
    }
    // What is not a program is handed to the desktop to open, and the parameters are dropped.
    return {"xdg-open", iProgram};
}

void ShellExecuteProgram(const std::string& iProgram, const std::string& iParameters, bool iHidden) {
    // The argument pointers below point into these strings, so the vector must live until the
    // spawn call has returned.
    const std::vector<std::string> command = ShellExecuteCommand(iProgram, iParameters);
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Hiding only discards the program's output and error text; its input is left alone.
    if (iHidden) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // The program's business is not our files and sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the terminal's Ctrl-C for the program must not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // The error comes back as the result, not in errno, and the attributes and actions are
    // released whether or not the start succeeded.
    const int result = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Like the shell's "open", a program that does not start is not reported.
    if (result != 0) return;
    // The started program outlives the call; a waiter reaps it when it ends.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, which then has to be repeated, or the ended program
        // would stay behind as a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace korvandi
