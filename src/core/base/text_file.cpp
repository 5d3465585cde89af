#include "core/base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "core/base/regular_file.h"
#include "core/base/text.h"
#include "platform/exception.h"
#include "platform/save_temporary.h"

namespace korvandi {

namespace {

[[noreturn]] void RaiseOSError(const char* iFormat, const std::string& iFileName, int iError) {
    throw EOSError(iError, fmt::format(fmt::runtime(iFormat), iFileName, std::strerror(iError)));
}

constexpr const char* kCannotCreate = "Cannot create file \"{}\". {}";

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

} // namespace

std::optional<std::string> ReadTextFileIfExists(const std::string& iFileName) {
    auto bytes = ReadRegularFileIfExists(iFileName);
    if (!bytes) return std::nullopt;
    return TextFileBytesToUTF8(*bytes);
}

namespace {

// Writes what iFill puts into a new temporary beside the file (iFill gets its
// descriptor and raises errno values), gives it the file's owner and mode,
// lets iEdit change it by name, syncs it and renames it over the file.
void ReplaceThroughTemporary(const std::string& iFileName, const std::function<int(int)>& iFill,
                             const std::function<void(const std::string&)>& iEdit) {
    const std::string target = ResolveLinks(iFileName);
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) RaiseOSError(kCannotCreate, iFileName, EISDIR);

    std::string temporary;
    TFileDescriptor file;
    // 0666 lets the umask decide the mode of a new file, as for any other.
    file.fd = CreateSaveTemporary(target, 0666, temporary);
    if (file.fd < 0) RaiseOSError(kCannotCreate, iFileName, errno);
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
    if (const int error = iFill(file.fd); error != 0) fail(error);
    if (exists) {
        // Owner first: changing it may clear set-id bits, which the mode then restores.
        if (::fchown(file.fd, existing.st_uid, existing.st_gid) != 0) {
            // Not permitted for other users' files; the file then belongs to us.
        }
        if (::fchmod(file.fd, existing.st_mode & 07777) != 0) fail(errno);
    }
    if (iEdit) {
        try {
            iEdit(temporary);
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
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

// Writes all of iBytes; 0, or the errno value of the failure.
int WriteAll(int iFd, std::string_view iBytes) {
    for (size_t done = 0; done < iBytes.size();) {
        const ssize_t count = ::write(iFd, iBytes.data() + done, iBytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(count);
    }
    return 0;
}

} // namespace

void WriteFileAtomic(const std::string& iFileName, std::string_view iBytes) {
    ReplaceThroughTemporary(iFileName, [&](int iFd) { return WriteAll(iFd, iBytes); }, nullptr);
}

void EditFileCopyAtomic(const std::string& iFileName, const std::function<void(const std::string&)>& iEdit) {
    TFileDescriptor source;
    source.fd = OpenRegularFile(iFileName).Release();
    ReplaceThroughTemporary(
        iFileName,
        [&](int iFd) {
            char buffer[65536];
            for (;;) {
                const ssize_t count = ::read(source.fd, buffer, sizeof buffer);
                if (count < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                if (count == 0) return 0;
                if (const int error = WriteAll(iFd, {buffer, static_cast<size_t>(count)}); error != 0)
                    return error;
            }
        },
        iEdit);
}

} // namespace korvandi
