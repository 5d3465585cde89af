#pragma once

// A source of encoded bytes that the caller supplies: a stream of the
// program's own (memory, archive, network) in place of a file name.

#include <cstdint>

namespace korvandi {

class IByteReader {
public:
    virtual ~IByteReader() = default;
    // Up to iCount bytes; the number read, 0 at the end, -1 on failure.
    virtual int64_t Read(void* oBuffer, int64_t iCount) = 0;
    // Moves to an absolute offset; false when it cannot.
    virtual bool Seek(int64_t iOffset) = 0;
    // Total size in bytes; -1 when unknown, which also means no seeking.
    virtual int64_t Size() = 0;
};

} // namespace korvandi
