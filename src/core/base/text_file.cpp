#include "core/base/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "core/base/text.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

[[noreturn]] void RaiseOSError(const char* iFormat, const std::string& iFileName, int iError) {
    throw EOSError(iError, fmt::format(fmt::runtime(iFormat), iFileName, std::strerror(iError)));
}

constexpr const char* kCannotOpen = "Cannot open file \"{}\". {}";
constexpr const char* kCannotCreate = "Cannot create file \"{}\". {}";
constexpr const char* kNotARegularFile = "Not a regular file";

// Closes a descriptor on every path out.
struct TFileDescriptor {
    int fd = -1;
    ~TFileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string FolderOf(const std::string& iPath) {
    const size_t slash = iPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : iPath.substr(0, slash);
}

// Follows symbolic links to the file that really holds the content; a
// dangling link resolves to the path it names, which the write then creates.
std::string ResolveLinks(const std::string& iFileName) {
    std::string path = iFileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) RaiseOSError(kCannotCreate, iFileName, errno);
        target.resize(static_cast<size_t>(length));
        path = (target.starts_with('/') ? target : FolderOf(path) + "/" + target);
    }
    RaiseOSError(kCannotCreate, iFileName, ELOOP);
}

// A save writes ".<name>.<12 hex digits>.tmp" beside the file and holds an
// exclusive flock on it until the rename is done.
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
    return fmt::format("{}{:08x}{:04x}{}", TemporaryPrefix(iTarget), static_cast<uint32_t>(random()),
                       counter.fetch_add(1, std::memory_order_relaxed) & 0xFFFF, kTemporaryExtension);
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

// Removes the temporary files that earlier saves of the file left behind when
// they were killed. A save in progress (in this process or another) holds
// the lock on its temporary file, so only files nobody writes any more go.
// Best effort: whatever cannot be looked at or removed stays.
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
        TFileDescriptor file;
        file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file.fd < 0) continue;
        struct stat info;
        if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
        // Still the file that was locked, not one renamed away and replaced.
        if (SameFile(file.fd, path)) ::unlink(path.c_str());
    }
}

std::optional<std::string> ReadBytesIfExists(const std::string& iFileName, bool iRegularOnly) {
    TFileDescriptor file;
    // Opening a named pipe waits for a writer, unless it is not to be read anyway.
    file.fd = ::open(iFileName.c_str(), O_RDONLY | O_CLOEXEC | (iRegularOnly ? O_NONBLOCK : 0));
    if (file.fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        RaiseOSError(kCannotOpen, iFileName, errno);
    }
    if (iRegularOnly) {
        // Only a regular file has an end to read to: a pipe or a device may never give one.
        struct stat info;
        if (::fstat(file.fd, &info) != 0) RaiseOSError(kCannotOpen, iFileName, errno);
        if (S_ISDIR(info.st_mode)) RaiseOSError(kCannotOpen, iFileName, EISDIR);
        if (!S_ISREG(info.st_mode))
            throw EOSError(EINVAL, fmt::format(fmt::runtime(kCannotOpen), iFileName, kNotARegularFile));
        const int flags = ::fcntl(file.fd, F_GETFL);
        if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            RaiseOSError(kCannotOpen, iFileName, errno);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.fd, buffer, sizeof(buffer));
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            RaiseOSError(kCannotOpen, iFileName, errno); // EISDIR lands here
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
}

} // namespace

std::optional<std::string> ReadFileBytesIfExists(const std::string& iFileName) {
    return ReadBytesIfExists(iFileName, false);
}

std::optional<std::string> ReadRegularFileBytesIfExists(const std::string& iFileName) {
    return ReadBytesIfExists(iFileName, true);
}

std::optional<std::string> ReadTextFileIfExists(const std::string& iFileName) {
    auto bytes = ReadRegularFileBytesIfExists(iFileName);
    if (!bytes) return std::nullopt;
    return TextFileBytesToUTF8(*bytes);
}

void WriteFileAtomic(const std::string& iFileName, std::string_view iBytes) {
    const std::string target = ResolveLinks(iFileName);
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) RaiseOSError(kCannotCreate, iFileName, EISDIR);

    RemoveStaleTemporaries(target);
    std::string temporary;
    TFileDescriptor file;
    for (int attempt = 0; file.fd < 0; ++attempt) {
        temporary = TemporaryNameBeside(target);
        // 0666 lets the umask decide the mode of a new file, as for any other.
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && (errno != EEXIST || attempt >= 100)) RaiseOSError(kCannotCreate, iFileName, errno);
        if (file.fd < 0) continue;
        // Locked for as long as the save runs, so another save's clean-up
        // leaves it alone; one that took the new file for stale in the
        // moment before the lock removes it, and another name is tried. A
        // file system without locks saves unlocked, and cleans up nothing.
        const int lockError = ::flock(file.fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (lockError == EWOULDBLOCK || (lockError == 0 && !SameFile(file.fd, temporary))) {
            if (attempt >= 100) RaiseOSError(kCannotCreate, iFileName, EBUSY);
            ::close(file.fd);
            file.fd = -1;
        }
    }
    // The lock lasts until the last descriptor of the open file goes: this
    // one keeps it past the close, which reports write errors, to the rename.
    TFileDescriptor lock;
    lock.fd = ::dup(file.fd);
    if (lock.fd < 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        RaiseOSError(kCannotCreate, iFileName, error);
    }
    const auto fail = [&](int iError) {
        ::unlink(temporary.c_str());
        RaiseOSError(kCannotCreate, iFileName, iError);
    };
    for (size_t done = 0; done < iBytes.size();) {
        const ssize_t count = ::write(file.fd, iBytes.data() + done, iBytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<size_t>(count);
    }
    if (exists) {
        // Owner first: changing it may clear set-id bits, which the mode then restores.
        if (::fchown(file.fd, existing.st_uid, existing.st_gid) != 0) {
            // Not permitted for other users' files; the file then belongs to us.
        }
        if (::fchmod(file.fd, existing.st_mode & 07777) != 0) fail(errno);
    }
    if (::fsync(file.fd) != 0) fail(errno);
    if (::close(file.fd) != 0) {
        file.fd = -1;
        fail(errno);
    }
    file.fd = -1;
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno);

    // Make the rename itself durable.
    TFileDescriptor folder;
    folder.fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0) ::fsync(folder.fd);
}

} // namespace korvandi
