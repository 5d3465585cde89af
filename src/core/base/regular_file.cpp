/*
 * Opens files by name and refuses whatever is not a regular file, through one helper that opens
 * without blocking, checks the open descriptor and then restores blocking mode. The helper returns
 * -1 with errno set when the open itself fails, so its two callers can differ on a missing name:
 * one raises, the other gives an empty handle. The whole-file readers build on these two, and a
 * handle closes the descriptor on each path out, exceptions included.
 */
#include "core/base/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exception.h"

namespace korvandi {

TFileHandle& TFileHandle::operator=(TFileHandle&& ioOther) noexcept {
    // Without this test a move onto itself would close the descriptor and then keep its stale
    // number.
    if (this != &ioOther) {
        if (fFd >= 0) ::close(fFd);
        fFd = ioOther.Release();
    }
    return *this;
}

TFileHandle::~TFileHandle() {
    if (fFd >= 0) ::close(fFd);
}

std::string CannotOpenFileText(const std::string& iFileName, const std::string& iReason) {
    return "Cannot open file \"" + iFileName + "\". " + iReason;
}

namespace {

[[noreturn]] void RaiseSystemError(const std::string& iFileName, int iError) {
    throw EOSError(iError, CannotOpenFileText(iFileName, std::strerror(iError)));
}

[[noreturn]] void RaiseNotRegular(const std::string& iFileName) {
    throw EOSError(EINVAL, CannotOpenFileText(iFileName, kNotARegularFile));
}

// Raises unless the status is that of a regular file.
void RequireRegular(const std::string& iFileName, const struct stat& iStatus) {
    // A folder opens for reading without an error, so the system's text for EISDIR is supplied
    // here.
    if (S_ISDIR(iStatus.st_mode)) RaiseSystemError(iFileName, EISDIR);
    if (!S_ISREG(iStatus.st_mode)) RaiseNotRegular(iFileName);
}

// The descriptor, or -1 with errno; raises for what is not a regular file.
int OpenWithoutWaiting(const std::string& iFileName, int iFlags, int iMode) {
    int fd;
    // A named pipe opened for reading would wait for a writer, one opened for
    // writing for a reader; O_NONBLOCK lets both opens return at once.
    do
        fd = ::open(iFileName.c_str(), iFlags | O_NONBLOCK | O_CLOEXEC, iMode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // A pipe without a reader refuses a writer with ENXIO: say what it is.
        struct stat status;
        if (error == ENXIO && ::stat(iFileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            RaiseNotRegular(iFileName);
        // The stat above may have overwritten errno, which the callers read to tell ENOENT from
        // other errors.
        errno = error;
        return -1;
    }
    // Owns the descriptor during the checks, so a raise below closes it. The check uses fstat on
    // the descriptor, not the name, so it judges the very file that was opened even if the name
    // has since been given to another.
    TFileHandle handle(fd);
    struct stat status;
    if (::fstat(fd, &status) != 0) RaiseSystemError(iFileName, errno);
    RequireRegular(iFileName, status);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) RaiseSystemError(iFileName, errno);
    return handle.Release();
}

std::string ReadAll(const std::string& iFileName, const TFileHandle& iFile) {
    std::string bytes;
    struct stat status;
    // The size only saves reallocations: when it is unknown or 0, the loop still reads until read
    // returns 0.
    if (::fstat(iFile.Get(), &status) == 0 && status.st_size > 0) bytes.reserve(static_cast<size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(iFile.Get(), buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            RaiseSystemError(iFileName, errno);
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
}

} // namespace

TFileHandle OpenRegularFile(const std::string& iFileName, int iFlags, int iMode) {
    const int fd = OpenWithoutWaiting(iFileName, iFlags, iMode);
    if (fd < 0) RaiseSystemError(iFileName, errno);
    return TFileHandle(fd);
}

TFileHandle OpenRegularFileIfExists(const std::string& iFileName) {
    const int fd = OpenWithoutWaiting(iFileName, O_RDONLY, 0);
    if (fd < 0) {
        if (errno == ENOENT) return TFileHandle();
        RaiseSystemError(iFileName, errno);
    }
    return TFileHandle(fd);
}

std::string ReadRegularFile(const std::string& iFileName) {
    // The temporary handle lives until ReadAll has returned, then closes the file.
    return ReadAll(iFileName, OpenRegularFile(iFileName));
}

std::optional<std::string> ReadRegularFileIfExists(const std::string& iFileName) {
    const TFileHandle file = OpenRegularFileIfExists(iFileName);
    // Only a missing name gives nullopt; an existing file of no bytes gives an empty string.
    if (!file) return std::nullopt;
    return ReadAll(iFileName, file);
}

void CheckRegularFileIfExists(const std::string& iFileName) {
    struct stat status;
    // Passes on each failure of stat, not just a missing name, and leaves the error to whoever
    // opens the file.
    if (::stat(iFileName.c_str(), &status) != 0) return;
    RequireRegular(iFileName, status);
}

} // namespace korvandi
