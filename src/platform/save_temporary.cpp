#include "platform/save_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

namespace korvandi {

namespace {

constexpr size_t kTemporaryDigits = 12;
constexpr std::string_view kTemporaryExtension = ".tmp";

std::string TemporaryPrefix(const std::string& iTarget) {
    const size_t slash = iTarget.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : iTarget.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? iTarget : iTarget.substr(slash + 1);
    return folder + "." + name + ".";
}

std::string TemporaryNameBeside(const std::string& iTarget) {
    static std::atomic<uint32_t> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    char digits[kTemporaryDigits + 1];
    std::snprintf(digits, sizeof(digits), "%08x%04x", static_cast<uint32_t>(random()),
                  counter.fetch_add(1, std::memory_order_relaxed) & 0xFFFF);
    return TemporaryPrefix(iTarget) + digits + std::string(kTemporaryExtension);
}

bool IsTemporaryName(std::string_view iName, std::string_view iPrefix) {
    if (iName.size() != iPrefix.size() + kTemporaryDigits + kTemporaryExtension.size() ||
        !iName.starts_with(iPrefix) || !iName.ends_with(kTemporaryExtension))
        return false;
    const std::string_view digits = iName.substr(iPrefix.size(), kTemporaryDigits);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool SameFile(int iDescriptor, const std::string& iPath) {
    struct stat open, named;
    return ::fstat(iDescriptor, &open) == 0 && ::lstat(iPath.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A save in progress (in this process or another) holds the lock on its
// temporary file, so only files nobody writes any more go. Best effort:
// whatever cannot be looked at or removed stays.
void RemoveStaleTemporaries(const std::string& iTarget) {
    const std::string prefix = TemporaryPrefix(iTarget);
    const size_t slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    const std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(directory))
        if (IsTemporaryName(entry->d_name, namePrefix))
            stale.push_back(prefix.substr(0, slash + 1) + entry->d_name);
    ::closedir(directory);
    for (const std::string& path : stale) {
        const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) continue;
        struct stat info;
        // Still the file that was locked, not one renamed away and replaced.
        if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
            SameFile(file, path))
            ::unlink(path.c_str());
        ::close(file);
    }
}

} // namespace

int CreateSaveTemporary(const std::string& iTarget, unsigned iMode, std::string& oPath) {
    RemoveStaleTemporaries(iTarget);
    for (int attempt = 0;; ++attempt) {
        oPath = TemporaryNameBeside(iTarget);
        const int file = ::open(oPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, iMode);
        if (file < 0) {
            if (errno != EEXIST || attempt >= 100) return -1;
            continue;
        }
        // Another save's clean-up that took the new file for stale in the
        // moment before the lock removes it, and another name is tried. A
        // file system without locks saves unlocked, and cleans up nothing.
        const int lockError = ::flock(file, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (lockError != EWOULDBLOCK && (lockError != 0 || SameFile(file, oPath))) return file;
        ::close(file);
        if (attempt >= 100) {
            errno = EBUSY;
            return -1;
        }
    }
}

} // namespace korvandi
