#include "core/base/shared_memory.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "core/base/value_conversions.h"

namespace korvandi {

TSharedMemory::TSharedMemory(TStream& iSource) {
    fBuffer.LoadFromStream(iSource);
}

std::string TSharedMemory::GetMD5() {
    // Computed once; concurrent first callers wait for the one that computes.
    std::call_once(fDigestOnce, [this] {
        fDigest = MD5OfStringUpper(
            std::string_view(static_cast<const char*>(GetPointer()), static_cast<size_t>(GetSize())));
    });
    return fDigest;
}

TSharedMemoryFile::TSharedMemoryFile(TFileStream& iFile)
    : TSharedMemory(iFile), fFilename(iFile.GetFileName()) {}

TSharedMemoryStream::TSharedMemoryStream(const TRef<ISharedMemory>& iMemory) : fMemory(iMemory) {
    if (fMemory->GetSize() > std::numeric_limits<int32_t>::max())
        throw ERangeError("Shared memory block too large for a stream");
    SetPointer(static_cast<const uint8_t*>(fMemory->GetPointer()), fMemory->GetSize());
}

// ---------------------------------------------------------------------------
// The register of open memory-file streams

TRef<TSharedMemoryFile> TSharedMemoryFileStreamList::FindFile(const std::string& iFilename) {
    TWriteLock lock(*fLock);
    for (TSharedMemoryFileStream* stream : fStreams)
        // A listed stream holds a reference to its file until it has left the
        // list, so the count is not zero here and may be raised.
        if (stream->fFile->GetFilename() == iFilename) return stream->fFile;
    return nullptr;
}

int TSharedMemoryFileStreamList::Count() {
    TWriteLock lock(*fLock);
    return static_cast<int>(fStreams.size());
}

void TSharedMemoryFileStreamList::Add(TSharedMemoryFileStream* iStream) {
    TWriteLock lock(*fLock);
    fStreams.push_back(iStream);
}

void TSharedMemoryFileStreamList::Remove(TSharedMemoryFileStream* iStream) {
    TWriteLock lock(*fLock);
    std::erase(fStreams, iStream);
}

TSharedMemoryFileStream::TSharedMemoryFileStream(const TRef<TSharedMemoryFile>& iFile,
                                                 const TRef<TSharedMemoryFileStreamList>& iList)
    : TSharedMemoryStream(TRef<ISharedMemory>(iFile)), fFile(iFile), fList(iList) {
    fList->Add(this);
}

TSharedMemoryFileStream::~TSharedMemoryFileStream() {
    // Leaves the list before the members release the file.
    fList->Remove(this);
}

} // namespace korvandi
