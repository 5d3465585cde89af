#pragma once

// The one way to open a file that a person or a setting names (playlists,
// desktops, configuration, event lists, cart sets, scripts, foreign
// libraries, exchange files, pictures, ...). Such a name may lead to a named
// pipe that nobody writes, a device that never ends or a folder: opening
// them as files would block the thread for good or read nothing sensible.
// Every reader goes through here, so the refusal and its text are the same
// everywhere.

#include <fcntl.h>

#include <optional>
#include <string>

namespace korvandi {

// The reason given for a name that leads to a named pipe, a device or a socket.
inline constexpr const char* kNotARegularFile = "Not a regular file";

// An open descriptor, closed when the handle goes.
class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(int iFd) : fFd(iFd) {}
    TFileHandle(TFileHandle&& ioOther) noexcept : fFd(ioOther.Release()) {}
    TFileHandle& operator=(TFileHandle&& ioOther) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle();

    int Get() const { return fFd; }
    explicit operator bool() const { return fFd >= 0; }
    // Gives the descriptor to the caller, who closes it.
    int Release() {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }

private:
    int fFd = -1;
};

// Opens the file with iFlags (O_RDONLY, O_WRONLY, O_RDWR, with O_CREAT,
// O_TRUNC, ...; O_CLOEXEC is added) without ever waiting: the open itself
// does not block, and anything but a regular file is closed again at once.
// The descriptor that comes back blocks as usual. Raises EOSError with the
// errno value and "Cannot open file "<name>". <reason>": the system's text
// (a missing file, no permission, a folder), or kNotARegularFile for a named
// pipe, a device or a socket.
TFileHandle OpenRegularFile(const std::string& iFileName, int iFlags = O_RDONLY, int iMode = 0666);
// The same for reading, where a name that leads nowhere is no error: the
// handle is then empty.
TFileHandle OpenRegularFileIfExists(const std::string& iFileName);

// The whole content of a regular file; raises as OpenRegularFile, or with the
// system's text when reading fails.
std::string ReadRegularFile(const std::string& iFileName);
// The same, or nullopt when the name leads nowhere.
std::optional<std::string> ReadRegularFileIfExists(const std::string& iFileName);

// For a name that is handed on to a library that opens it itself (SQLite):
// raises as OpenRegularFile when the name leads to something that exists and
// is not a regular file. Looks without opening, so nothing waits; a name that
// leads nowhere passes (the library may create the file).
void CheckRegularFileIfExists(const std::string& iFileName);

// "Cannot open file "<name>". <reason>", the text every refusal above carries.
std::string CannotOpenFileText(const std::string& iFileName, const std::string& iReason);

} // namespace korvandi
