#pragma once

// Byte streams: files and memory behind one small read/write/seek interface.
// Positions and sizes are 64-bit; one call moves at most a 32-bit count.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace korvandi {

enum TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A file that could not be opened or created; carries the system's error.
class EFOpenError : public EOSError {
public:
    using EOSError::EOSError;
};

// A read or write that the system refused (not the end of a file).
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Copies up to iCount bytes from the position and moves past them; 0 at
    // the end and for a count of 0 or less.
    virtual int32_t Read(void* oBuffer, int32_t iCount) = 0;
    // Writes iCount bytes at the position; returns the number written.
    virtual int32_t Write(const void* iBuffer, int32_t iCount) = 0;
    // Moves the position and returns it. A position past the end is allowed
    // (reads there return 0); one before the beginning is refused: the position
    // stays and the result is -1, which never equals a position asked for.
    virtual int64_t Seek(int64_t iOffset, TSeekOrigin iOrigin) = 0;
    virtual int64_t GetSize() = 0;

    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t iValue) { Seek(iValue, soBeginning); }
};

// Reading and seeking over a block of memory that a descendant provides.
class TCustomMemoryStream : public TStream {
public:
    int32_t Read(void* oBuffer, int32_t iCount) override;
    int64_t Seek(int64_t iOffset, TSeekOrigin iOrigin) override;
    int64_t GetSize() override { return fSize; }
    const void* GetMemory() const { return fMemory; }

protected:
    void SetPointer(const uint8_t* iMemory, int64_t iSize) {
        fMemory = iMemory;
        fSize = iSize;
    }
    int64_t fPosition = 0;

private:
    const uint8_t* fMemory = nullptr;
    int64_t fSize = 0;
};

// A growable block of memory; writing past the end extends it.
class TMemoryStream final : public TCustomMemoryStream {
public:
    int32_t Write(const void* iBuffer, int32_t iCount) override;
    void SetSize(int64_t iSize);
    // Replaces the contents by everything of iSource from its beginning to its
    // end, and goes to position 0. Read errors of iSource pass on.
    void LoadFromStream(TStream& iSource);

private:
    std::vector<uint8_t> fData;
};

// Open modes of a file stream: one access mode, optionally with one share mode.
enum TFileMode : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    // Creates the file, or empties an existing one, for reading and writing.
    fmCreate = 0xFF00,
    // Share modes take an advisory lock: programs that lock the file honour it.
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
};

// Raises the EFOpenError that opening the file for reading would raise when
// it is missing or unreadable, without opening it.
void CheckFileReadable(const std::string& iFileName);

class TFileStream : public TStream {
public:
    // Raises EFOpenError with the system's text when the file cannot be opened
    // (or, with a share mode, is locked against it).
    TFileStream(const std::string& iFileName, uint16_t iMode);
    ~TFileStream() override;

    // Raise EStreamError with the system's text on an I/O error.
    int32_t Read(void* oBuffer, int32_t iCount) override;
    int32_t Write(const void* iBuffer, int32_t iCount) override;
    int64_t Seek(int64_t iOffset, TSeekOrigin iOrigin) override;
    int64_t GetSize() override;

    // The name as given when the file was opened.
    const std::string& GetFileName() const { return fFileName; }

protected:
    // Closes the file now (the destructor does it otherwise).
    void Close();

private:
    std::string fFileName;
    int fHandle = -1;
};

} // namespace korvandi
