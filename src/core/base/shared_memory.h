#pragma once

// Blocks of memory filled once and then only read, shared by reference: whole
// files loaded into memory, and the read-only streams over them.

#include <mutex>
#include <string>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"
#include "core/base/korvandi_stream.h"
#include "core/base/mutex.h"
#include "core/base/stream.h"

namespace korvandi {

class ISharedMemory : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{47835E5C-008D-4E3B-BD55-A2DF2C25F78F}");
    virtual const void* GetPointer() = 0;
    virtual int64_t GetSize() = 0;
    // One stream over the block, the same for every caller (one position).
    virtual TRef<IKorvandiStream> GetStream() = 0;
    // The MD5 digest of the block, 32 upper-case hexadecimal digits.
    virtual std::string GetMD5() = 0;
};

class ISharedMemoryFile : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{9F827E5D-821F-4713-90CE-026086330C79}");
    virtual const void* GetPointer() = 0;
    virtual int64_t GetSize() = 0;
    virtual std::string GetFilename() = 0;
};

class TSharedMemory : public TInterfacedObject, public ISharedMemory {
public:
    // Reads iSource from its beginning to its end; its read errors pass on.
    explicit TSharedMemory(TStream& iSource);

    const void* GetPointer() override { return fBuffer.GetMemory(); }
    int64_t GetSize() override { return fBuffer.GetSize(); }
    // The stream is counted with the block: holding it keeps the block alive.
    TRef<IKorvandiStream> GetStream() override { return TRef<IKorvandiStream>(&fStream); }
    std::string GetMD5() override;

private:
    TMemoryStream fBuffer;
    TKorvandiStreamAdapter fStream{&fBuffer, static_cast<IInterface&>(*this)};
    std::once_flag fDigestOnce;
    std::string fDigest;
};

// A whole file in memory, known by the name it was opened under.
class TSharedMemoryFile final : public TSharedMemory, public ISharedMemoryFile {
public:
    explicit TSharedMemoryFile(TFileStream& iFile);

    const void* GetPointer() override { return TSharedMemory::GetPointer(); }
    int64_t GetSize() override { return TSharedMemory::GetSize(); }
    std::string GetFilename() override { return fFilename; }

private:
    const std::string fFilename;
};

// A read-only stream over a shared block with its own position; it keeps the
// block alive. Writing is refused: nothing is written and 0 is reported.
class TSharedMemoryStream : public TCustomMemoryStream {
public:
    // Raises ERangeError for a block beyond 2 GiB - 1 bytes.
    explicit TSharedMemoryStream(const TRef<ISharedMemory>& iMemory);
    int32_t Write(const void* iBuffer, int32_t iCount) override { return 0; }

private:
    TRef<ISharedMemory> fMemory;
};

class TSharedMemoryFileStream;

// The register of open memory-file streams: the streams that are open, in
// order of opening, not owned. Guarded by the lock it is made with (the file
// manager's), which is re-entrant, so the owner may call it under that lock.
class TSharedMemoryFileStreamList final : public TInterfacedObject {
public:
    explicit TSharedMemoryFileStreamList(const TRef<IMutex>& iLock) : fLock(iLock) {}

    // The block of the first open stream whose file name is exactly iFilename,
    // or null.
    TRef<TSharedMemoryFile> FindFile(const std::string& iFilename);
    int Count();

private:
    friend class TSharedMemoryFileStream;
    void Add(TSharedMemoryFileStream* iStream);
    void Remove(TSharedMemoryFileStream* iStream);

    TRef<IMutex> fLock;
    std::vector<TSharedMemoryFileStream*> fStreams;
};

// A shared memory stream over a memory file that is listed in a register for
// as long as it is open. It keeps the register alive, so it may close after
// the register's owner has gone.
class TSharedMemoryFileStream final : public TSharedMemoryStream {
public:
    TSharedMemoryFileStream(const TRef<TSharedMemoryFile>& iFile,
                            const TRef<TSharedMemoryFileStreamList>& iList);
    ~TSharedMemoryFileStream() override;

private:
    friend class TSharedMemoryFileStreamList;
    // Counted by the stream while it is listed, so the register can hand out
    // new references to it.
    TRef<TSharedMemoryFile> fFile;
    TRef<TSharedMemoryFileStreamList> fList;
};

} // namespace korvandi
