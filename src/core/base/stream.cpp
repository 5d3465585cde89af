/*
 * Implements streams over memory and over files whose reads and writes return the number of bytes
 * moved, and 0 for a count of zero or less. The memory reader works on an address and size set
 * through SetPointer; the growable stream keeps its bytes in a vector and must set both again
 * whenever that vector changes. The file stream opens through the regular-file opener, may take a
 * lock, and then repeats system calls until the full count is done, the file ends or an error
 * raises.
 */
#include "core/base/stream.h"

#include "core/base/regular_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace korvandi {

namespace {

std::string SystemText(int iError) {
    return std::system_category().message(iError);
}

// The position a seek asks for, or -1 when it lies before the beginning or
// cannot be represented.
int64_t SeekTarget(int64_t iOffset, TSeekOrigin iOrigin, int64_t iPosition, int64_t iSize) {
    int64_t base = 0;
    switch (iOrigin) {
    case soBeginning:
        base = 0;
        break;
    case soCurrent:
        base = iPosition;
        break;
    case soEnd:
        base = iSize;
        break;
    default:
        return -1;
    }
    int64_t target;
    // A target past the end is allowed: with size 10, soEnd and 5 give 15, while soEnd and -11
    // give -1.
    if (__builtin_add_overflow(base, iOffset, &target) || target < 0) return -1;
    return target;
}

} // namespace

// ---------------------------------------------------------------------------
// Memory

int32_t TCustomMemoryStream::Read(void* oBuffer, int32_t iCount) {
    // The position may lie past the end after a seek or a shrink; that reads as the end, and the
    // subtraction below stays positive.
    if (iCount <= 0 || fPosition >= fSize) return 0;
    const auto count = static_cast<int32_t>(std::min<int64_t>(iCount, fSize - fPosition));
    std::memcpy(oBuffer, fMemory + fPosition, count);
    fPosition += count;
    return count;
}

int64_t TCustomMemoryStream::Seek(int64_t iOffset, TSeekOrigin iOrigin) {
    const int64_t target = SeekTarget(iOffset, iOrigin, fPosition, fSize);
    if (target >= 0) fPosition = target;
    return target;
}

int32_t TMemoryStream::Write(const void* iBuffer, int32_t iCount) {
    if (iCount <= 0) return 0;
    const int64_t end = fPosition + iCount;
    // Growing fills any gap with zeros: with size 4 and position 10, writing 2 bytes makes the
    // size 12 and leaves bytes 4 to 9 zero. It must come before the copy, which needs the room.
    if (end > GetSize()) SetSize(end);
    std::memcpy(fData.data() + fPosition, iBuffer, iCount);
    fPosition = end;
    return iCount;
}

void TMemoryStream::SetSize(int64_t iSize) {
    fData.resize(static_cast<size_t>(std::max<int64_t>(iSize, 0)));
    // Resizing may move the vector's storage, so the old address must not be used after it.
    SetPointer(fData.data(), static_cast<int64_t>(fData.size()));
}

void TMemoryStream::LoadFromStream(TStream& iSource) {
    iSource.SetPosition(0);
    // The size is a hint: the source is read to its real end.
    std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(iSource.GetSize(), 0)));
    constexpr size_t kChunk = 1 << 20;
    size_t done = 0;
    for (;;) {
        if (done < data.size()) {
            // The chunk limit keeps each request within int32_t however large the source is. An
            // announced 2.5 MiB is asked for as 1, 1 and 0.5 MiB, and then the other branch looks
            // for more.
            const auto want = static_cast<int32_t>(std::min(data.size() - done, kChunk));
            const int32_t count = iSource.Read(data.data() + done, want);
            if (count <= 0) break;
            done += count;
        } else {
            // At the announced size; the source may have grown since.
            uint8_t more[16384];
            const int32_t count = iSource.Read(more, sizeof more);
            if (count <= 0) break;
            data.insert(data.end(), more, more + count);
            done += count;
        }
    }
    // The source ended before its announced size, so the unread zero bytes are cut off.
    if (done < data.size()) {
        data.resize(done);
        data.shrink_to_fit();
    }
    // Replaced only after the last read, so a read that raises leaves the former content in place.
    fData = std::move(data);
    SetPointer(fData.data(), static_cast<int64_t>(fData.size()));
    fPosition = 0;
}

// ---------------------------------------------------------------------------
// Files

namespace {
std::string CannotOpenText(const std::string& iFileName, int iError) {
    return "Cannot open file \"" + iFileName + "\". " + SystemText(iError);
}
} // namespace

void CheckFileReadable(const std::string& iFileName) {
    // Asks about permission only and opens nothing, so a readable folder passes too.
    if (::access(iFileName.c_str(), R_OK) == 0) return;
    const int error = errno;
    throw EFOpenError(error, CannotOpenText(iFileName, error));
}

TFileStream::TFileStream(const std::string& iFileName, uint16_t iMode) : fFileName(iFileName) {
    int flags = O_CLOEXEC;
    if (iMode == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (iMode & 0x0003) {
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
        }
    }
    try {
        // The opener adds O_CLOEXEC itself. Release hands the descriptor to this stream, or the
        // temporary handle would close it at the end of the statement.
        fHandle = OpenRegularFile(iFileName, flags & ~O_CLOEXEC).Release();
    } catch (const EOSError& e) {
        // Code and text stay the same; only the type changes, so callers see one exception type
        // for a failed open or lock.
        throw EFOpenError(e.ErrorCode(), e.Message());
    }
    const uint16_t share = iMode == fmCreate ? 0 : (iMode & 0x00F0);
    const int lockKind = share == fmShareExclusive ? LOCK_EX : share == fmShareDenyWrite ? LOCK_SH : 0;
    // LOCK_NB makes a conflicting lock fail at once instead of waiting. Such locks are advisory:
    // they hold off only those who also call flock.
    if (lockKind != 0 && ::flock(fHandle, lockKind | LOCK_NB) != 0) {
        const int error = errno;
        // The destructor does not run when a constructor throws, so the descriptor is closed here,
        // after errno has been saved from being overwritten by close.
        Close();
        throw EFOpenError(error, CannotOpenText(iFileName, error));
    }
}

TFileStream::~TFileStream() {
    Close();
}

void TFileStream::Close() {
    // The descriptor is gone after close even when it reports an error.
    if (fHandle >= 0) ::close(fHandle);
    fHandle = -1;
}

int32_t TFileStream::Read(void* oBuffer, int32_t iCount) {
    if (iCount <= 0 || fHandle < 0) return 0;
    // Read as much as asked: a short count means the end of the file to the
    // decoders that read through us.
    auto* buffer = static_cast<uint8_t*>(oBuffer);
    int32_t done = 0;
    while (done < iCount) {
        const ssize_t count = ::read(fHandle, buffer + done, iCount - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            // Bytes already read by this call are not reported, though the file position has moved
            // past them.
            throw EStreamError("Error reading \"" + fFileName + "\": " + SystemText(errno));
        }
        if (count == 0) break;
        done += static_cast<int32_t>(count);
    }
    return done;
}

int32_t TFileStream::Write(const void* iBuffer, int32_t iCount) {
    if (iCount <= 0 || fHandle < 0) return 0;
    const auto* buffer = static_cast<const uint8_t*>(iBuffer);
    int32_t done = 0;
    while (done < iCount) {
        const ssize_t count = ::write(fHandle, buffer + done, iCount - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw EStreamError("Error writing \"" + fFileName + "\": " + SystemText(errno));
        }
        // The system may take fewer bytes than offered; the next round goes on with the rest.
        done += static_cast<int32_t>(count);
    }
    return done;
}

int64_t TFileStream::Seek(int64_t iOffset, TSeekOrigin iOrigin) {
    if (fHandle < 0) return -1;
    // An origin other than soCurrent and soEnd counts from the beginning, whereas the memory
    // streams answer -1 to an unknown one.
    const int whence = iOrigin == soCurrent ? SEEK_CUR : iOrigin == soEnd ? SEEK_END : SEEK_SET;
    // lseek refuses a target before the beginning and keeps the position.
    return ::lseek(fHandle, iOffset, whence);
}

int64_t TFileStream::GetSize() {
    struct stat info;
    // A closed stream and a failed query both answer 0, the same as an empty file.
    if (fHandle < 0 || ::fstat(fHandle, &info) != 0) return 0;
    return info.st_size;
}

} // namespace korvandi
