// Linux implementation of the platform layer (platform.h).

#include "platform/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/save_temporary.h"
#include "platform/platform_linux.h"
#include "platform/version.h"

namespace fs = std::filesystem;

namespace korvandi {

namespace {

constexpr const char* kShellOpenProgram = "xdg-open";
constexpr size_t kMaxComputerNameLength = 15;
constexpr size_t kMaxThreadNameLength = 15;
constexpr size_t kMaxThreadFullNameLength = 127;

// Nice values of the priority indexes 0 (realtime) .. 5 (idle).
constexpr int kNiceOfPriority[] = {-20, -10, -5, 0, 10, 19};
constexpr int kNormalPriority = 3;

std::string GetEnv(const char* iName) {
    const char* value = std::getenv(iName);
    return value ? value : "";
}

} // namespace

// ---------------------------------------------------------------------------
// Pieces reachable by tests

namespace linux_detail {

std::string SystemErrorText(int iError) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    return strerror_r(iError, buffer, sizeof buffer);
}

bool IsNetworkFileSystemType(uint32_t iMagic) {
    switch (iMagic) {
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0x517B:     // SMB
    case 0xFE534D42: // SMB2
    case 0x01021997: // 9P
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x00C36400: // Ceph
    case 0x73757245: // Coda
    case 0x564C:     // NCP
        return true;
    default:
        return false;
    }
}

std::string ShapeComputerName(const std::string& iHostName) {
    return iHostName.substr(0, std::min(iHostName.find('.'), kMaxComputerNameLength));
}

std::vector<std::string> ShellOpenCommand(const std::string& iProgram, const std::string& iFile,
                                          const std::string& iParams) {
    std::vector<std::string> argv{iProgram, iFile};
    size_t pos = 0;
    while ((pos = iParams.find_first_not_of(' ', pos)) != std::string::npos) {
        const size_t end = iParams.find(' ', pos);
        argv.push_back(iParams.substr(pos, end - pos));
        pos = end;
    }
    return argv;
}

bool RunDetached(const std::vector<std::string>& iArgv, bool iHidden) {
    if (iArgv.empty()) return false;
    // Everything the children need is prepared here: after fork in a threaded
    // process only async-signal-safe calls are allowed until exec.
    std::vector<char*> args;
    for (const std::string& arg : iArgv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // Double fork: the middle child exits at once and is reaped here, so the
    // program is adopted by init and never becomes our zombie.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        // Own session: the terminal's Ctrl-C for us must not reach it.
        setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (iHidden) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
        }
        // Our sockets and files are not the opened program's business.
        close_range(3, ~0U, 0);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace linux_detail

using linux_detail::SystemErrorText;

[[noreturn]] static void RaiseOSError(int iError) {
    throw EOSError(iError, SystemErrorText(iError));
}

// ---------------------------------------------------------------------------
// Counters and ticks

uint64_t GetTickCount64() {
    return Clock().Ticks();
}

// ---------------------------------------------------------------------------
// Files

namespace {

class TFileDescriptor {
public:
    explicit TFileDescriptor(int iFd) : fFd(iFd) {}
    ~TFileDescriptor() {
        if (fFd >= 0) ::close(fFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return fFd; }
    // Closes now, reporting the error a delayed write may only show here.
    int Close() {
        const int result = ::close(fFd);
        fFd = -1;
        return result;
    }

private:
    int fFd;
};

void CopyContents(int iFrom, int iTo) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t got = read(iFrom, buffer.data(), buffer.size());
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseOSError(errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(iTo, buffer.data() + done, got - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                RaiseOSError(errno);
            }
            done += put;
        }
    }
}

// Moves the finished copy into place without replacing an existing file, in
// one step where the file system allows it.
void PlaceWithoutOverwrite(const std::string& iTemp, const std::string& iDest) {
    if (renameat2(AT_FDCWD, iTemp.c_str(), AT_FDCWD, iDest.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) RaiseOSError(errno);
    // A hard link also refuses an existing name atomically.
    if (link(iTemp.c_str(), iDest.c_str()) == 0) {
        unlink(iTemp.c_str());
        return;
    }
    if (errno == EEXIST) RaiseOSError(errno);
    // Neither is supported here (some network and FAT file systems).
    struct stat st;
    if (lstat(iDest.c_str(), &st) == 0) RaiseOSError(EEXIST);
    if (rename(iTemp.c_str(), iDest.c_str()) != 0) RaiseOSError(errno);
}

} // namespace

void CopyFileChecked(const std::string& iSource, const std::string& iDest, bool iOverwrite) {
    CopyFileChecked(iSource, iDest, iOverwrite, true);
}

void CopyFileChecked(const std::string& iSource, const std::string& iDest, bool iOverwrite, bool iSync) {
    TFileDescriptor source(open(iSource.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) RaiseOSError(errno);
    struct stat sourceStat;
    if (fstat(source.Get(), &sourceStat) != 0) RaiseOSError(errno);
    // Fail early, before copying a large file for nothing; the final step
    // checks again without a gap.
    struct stat destStat;
    if (!iOverwrite && lstat(iDest.c_str(), &destStat) == 0) RaiseOSError(EEXIST);

    // The copy goes to a temporary file beside the destination and is renamed
    // over it only when complete, so a failure never leaves a truncated or
    // half-written destination, and what a killed copy left goes on the next.
    std::string temp;
    TFileDescriptor target(CreateSaveTemporary(iDest, 0600, temp));
    if (target.Get() < 0) RaiseOSError(errno);
    // Keeps the lock past the close below, until the rename is done.
    const TFileDescriptor lock(dup(target.Get()));
    try {
        CopyContents(source.Get(), target.Get());
        if (fchmod(target.Get(), sourceStat.st_mode & 07777) != 0) RaiseOSError(errno);
        // On disk before the rename, so a crash cannot leave an empty file
        // under the destination's name.
        if (iSync && fsync(target.Get()) != 0) RaiseOSError(errno);
        if (target.Close() != 0) RaiseOSError(errno);
        if (iOverwrite) {
            if (rename(temp.c_str(), iDest.c_str()) != 0) RaiseOSError(errno);
        } else {
            PlaceWithoutOverwrite(temp, iDest);
        }
    } catch (...) {
        unlink(temp.c_str());
        throw;
    }
}

void SyncFiles(const std::vector<std::string>& iFiles) {
    // Every file's write-back is started first, so the disk takes them in
    // one go; the waits that follow find most of the work done.
    std::vector<std::unique_ptr<TFileDescriptor>> files;
    std::set<std::string> folders;
    for (const std::string& name : iFiles) {
        auto file = std::make_unique<TFileDescriptor>(open(name.c_str(), O_RDONLY | O_CLOEXEC));
        if (file->Get() < 0) RaiseOSError(errno);
        sync_file_range(file->Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        files.push_back(std::move(file));
        folders.insert(fs::path(name).parent_path().string());
    }
    for (const std::unique_ptr<TFileDescriptor>& file : files)
        if (fdatasync(file->Get()) != 0) RaiseOSError(errno);
    for (const std::string& name : folders) {
        TFileDescriptor folder(open(name.empty() ? "." : name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Get() < 0 || fsync(folder.Get()) != 0) RaiseOSError(errno);
    }
}

bool IsUNCPath(const std::string& iPath) {
    if (iPath.starts_with("//") || iPath.starts_with("\\\\")) return true;
    if (iPath.empty()) return false;
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(iPath, error), error);
    if (error) path = fs::absolute(iPath, error).lexically_normal();
    // A path that does not exist yet lies where its nearest existing parent lies;
    // statfs follows symbolic links.
    for (;;) {
        struct statfs info;
        if (statfs(path.c_str(), &info) == 0)
            return linux_detail::IsNetworkFileSystemType(static_cast<uint32_t>(info.f_type));
        if (!path.has_relative_path()) return false;
        path = path.parent_path();
    }
}

// ---------------------------------------------------------------------------
// Folders

namespace {

std::string HomeFolder() {
    std::string home = GetEnv("HOME");
    if (!home.empty()) return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_dir;
    return "";
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules ignore relative ones), else the default below the home folder.
std::string XdgFolder(const char* iVariable, const char* iDefault) {
    const std::string value = GetEnv(iVariable);
    if (value.starts_with('/')) return value;
    return HomeFolder() + "/" + iDefault;
}

std::string ConfigHome() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

// XDG_MUSIC_DIR from user-dirs.dirs (written as "$HOME/..." or as an absolute
// path), else ~/Music.
std::string MusicFolder() {
    std::ifstream dirs(ConfigHome() + "/user-dirs.dirs");
    const std::string key = "XDG_MUSIC_DIR=";
    for (std::string line; std::getline(dirs, line);) {
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) value = HomeFolder() + value.substr(5);
        if (value.starts_with('/')) return value;
    }
    return HomeFolder() + "/Music";
}

std::string WithoutTrailingDelimiter(std::string iPath) {
    while (iPath.size() > 1 && iPath.back() == PathDelim)
        iPath.pop_back();
    return iPath;
}

} // namespace

std::string GetTempFolder() {
    return IncludeTrailingPathDelimiter(GetEnv("TMPDIR").empty() ? "/tmp" : GetEnv("TMPDIR"));
}

std::string GetApplicationDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string GetSpecialFolder(int iCSIDL) {
    std::string folder;
    switch (iCSIDL) {
    case CSIDL_COMMON_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        folder = GetApplicationDataFolder();
        break;
    case CSIDL_APPDATA:
        folder = ConfigHome();
        break;
    case CSIDL_PERSONAL:
        folder = HomeFolder();
        break;
    case CSIDL_MYMUSIC:
        folder = MusicFolder();
        break;
    default:
        return "";
    }
    return DirectoryExists(folder) ? WithoutTrailingDelimiter(folder) : "";
}

std::string GetProgramFileName() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? "" : program.string();
}

std::string GetProgramFolder() {
    const std::string program = GetProgramFileName();
    return program.empty() ? "" : IncludeTrailingPathDelimiter(fs::path(program).parent_path().string());
}

// ---------------------------------------------------------------------------
// Shell, threads, machine

void ShellOpen(const std::string& iFile, const std::string& iParams) {
    linux_detail::RunDetached(linux_detail::ShellOpenCommand(kShellOpenProgram, iFile, iParams), false);
}

uint64_t CurrentThreadID() {
    return static_cast<uint64_t>(gettid());
}

namespace {

// The calling thread's whole name. Static TLS, so a signal handler reads it
// without allocating.
thread_local char tThreadFullName[kMaxThreadFullNameLength + 1]
    __attribute__((tls_model("initial-exec"))) = {};

bool IsContinuationByte(char iChar) {
    return (static_cast<unsigned char>(iChar) & 0xC0) == 0x80;
}

// The longest start of iText of at most iMax bytes that ends between characters.
std::string_view CutAtCharacter(std::string_view iText, size_t iMax) {
    size_t length = std::min(iText.size(), iMax);
    while (length < iText.size() && length > 0 && IsContinuationByte(iText[length]))
        --length;
    return iText.substr(0, length);
}

// A word part shortened to its capitals, or to its first character when it has none.
std::string Abbreviate(std::string_view iPart) {
    std::string result;
    for (char c : iPart)
        if (c >= 'A' && c <= 'Z') result += c;
    if (!result.empty()) return result;
    size_t length = 1;
    while (length < iPart.size() && IsContinuationByte(iPart[length]))
        ++length;
    return std::string(iPart.substr(0, length));
}

} // namespace

std::string ShortThreadName(std::string_view iName) {
    if (iName.size() <= kMaxThreadNameLength) return std::string(iName);
    // Blanks are parts of their own; a word splits where a capital follows a small letter.
    std::vector<std::string> parts;
    for (size_t i = 0; i < iName.size(); ++i) {
        const char c = iName[i];
        const bool startsPart = i == 0 || c == ' ' || iName[i - 1] == ' ' ||
                                (c >= 'A' && c <= 'Z' && iName[i - 1] >= 'a' && iName[i - 1] <= 'z');
        if (startsPart) parts.emplace_back();
        parts.back() += c;
    }
    size_t length = iName.size();
    size_t last = parts.size() - 1;
    while (last > 0 && parts[last] == " ")
        --last;
    for (size_t i = 0; i < last && length > kMaxThreadNameLength; ++i) {
        if (parts[i] == " ") continue;
        std::string shorter = Abbreviate(parts[i]);
        length -= parts[i].size() - shorter.size();
        parts[i] = std::move(shorter);
    }
    std::string result;
    for (const std::string& part : parts)
        result += part;
    if (result.size() <= kMaxThreadNameLength) return result;
    size_t start = result.size() - kMaxThreadNameLength;
    while (start < result.size() && (IsContinuationByte(result[start]) || result[start] == ' '))
        ++start;
    return result.substr(start);
}

void SetCurrentThreadName(const std::string& iName) {
    const std::string_view full = CutAtCharacter(iName, kMaxThreadFullNameLength);
    std::memcpy(tThreadFullName, full.data(), full.size());
    tThreadFullName[full.size()] = '\0';
    pthread_setname_np(pthread_self(), ShortThreadName(full).c_str());
}

std::string GetCurrentThreadName() {
    if (tThreadFullName[0] != '\0') return tThreadFullName;
    char name[kMaxThreadNameLength + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "";
    return name;
}

const char* CurrentThreadFullName() {
    return tThreadFullName;
}

std::string GetComputerNameText() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "";
    return linux_detail::ShapeComputerName(host);
}

// ---------------------------------------------------------------------------
// Process priority
//
// Linux keeps the nice value per thread, so the process's priority is the
// calling thread's, and setting it walks every thread of the process.

int GetProcessPriority() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0) return kNormalPriority;
    const auto* found = std::find(std::begin(kNiceOfPriority), std::end(kNiceOfPriority), nice);
    return found == std::end(kNiceOfPriority) ? kNormalPriority
                                              : static_cast<int>(found - std::begin(kNiceOfPriority));
}

bool SetProcessPriority(int iIndex, std::string* oError) {
    if (iIndex < 0 || iIndex >= static_cast<int>(std::size(kNiceOfPriority)))
        throw ERangeError(kRangeCheckError);
    const int nice = kNiceOfPriority[iIndex];
    const int lowest = kNiceOfPriority[std::size(kNiceOfPriority) - 1];
    errno = 0;
    int base = getpriority(PRIO_PROCESS, 0);
    if (base == -1 && errno != 0) base = kNiceOfPriority[kNormalPriority];
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", error))
        threads.push_back(static_cast<pid_t>(std::atoll(entry.path().filename().c_str())));
    if (threads.empty()) threads.push_back(gettid());
    // Threads at the process's level or above take the new level; threads
    // that lowered themselves below it (LowerThreadPriority) keep their
    // distance. A refusal puts back the threads already changed.
    struct TChange {
        pid_t Thread;
        int Before;
    };
    std::vector<TChange> changed;
    int failure = 0;
    for (pid_t thread : threads) {
        errno = 0;
        const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
        if (before == -1 && errno != 0) continue; // ended since the listing
        const int after = before > base ? std::min(before + nice - base, lowest) : nice;
        if (after == before) continue;
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), after) == 0) {
            changed.push_back({thread, before});
        } else if (errno != ESRCH) {
            failure = errno;
            break;
        }
    }
    if (!failure) return true;
    for (const TChange& change : changed)
        setpriority(PRIO_PROCESS, static_cast<id_t>(change.Thread), change.Before);
    if (oError) *oError = SystemErrorText(failure);
    return false;
}

bool LowerThreadPriority(int iSteps) {
    if (iSteps <= 0) return true;
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0) return false;
    const int lowest = kNiceOfPriority[std::size(kNiceOfPriority) - 1];
    return setpriority(PRIO_PROCESS, thread, std::min(nice + std::min(iSteps, kThreadPriorityRange), lowest)) == 0;
}

bool GetProgramFileVersion(int& oMajor, int& oMinor, int& oRelease, int& oBuild) {
    oMajor = version::kMajor;
    oMinor = version::kMinor;
    oRelease = version::kRelease;
    oBuild = version::kBuild;
    return true;
}

// ---------------------------------------------------------------------------
// Paths

std::string IncludeTrailingPathDelimiter(const std::string& iPath) {
    return !iPath.empty() && iPath.back() == PathDelim ? iPath : iPath + PathDelim;
}

std::string ExpandFileName(const std::string& iPath) {
    if (iPath.empty()) return "";
    std::error_code error;
    const fs::path absolute = fs::absolute(iPath, error);
    return error ? "" : absolute.lexically_normal().string();
}

bool ForceDirectories(const std::string& iPath) {
    if (iPath.empty()) return false;
    std::error_code error;
    fs::create_directories(iPath, error);
    return DirectoryExists(iPath);
}

bool DirectoryExists(const std::string& iPath) {
    std::error_code error;
    return fs::is_directory(iPath, error);
}

bool FileExists(const std::string& iPath) {
    std::error_code error;
    const fs::file_status status = fs::status(iPath, error);
    return fs::exists(status) && !fs::is_directory(status);
}

} // namespace korvandi
