#include "core/base/mutex.h"

#include <algorithm>

namespace korvandi {

TRWMutex::TReader* TRWMutex::FindReader(std::thread::id iThread) {
    for (auto& reader : fReaders)
        if (reader.Thread == iThread) return &reader;
    return nullptr;
}

void TRWMutex::RemoveReader(std::thread::id iThread) {
    std::erase_if(fReaders, [&](const TReader& r) { return r.Thread == iThread; });
}

void TRWMutex::BeginRead() {
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(fMutex);
    if (TReader* reader = FindReader(self)) {
        // Already a reader: never wait, or a waiting writer would deadlock us.
        ++reader->Count;
        return;
    }
    // The writer itself reads without waiting; everybody else waits for the
    // writer to leave and lets waiting writers go first.
    if (fWriter != self) fChanged.wait(lock, [&] { return fWriteCount == 0 && fWaitingWriters == 0; });
    fReaders.push_back({self, 1});
}

void TRWMutex::EndRead() {
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(fMutex);
    TReader* reader = FindReader(self);
    if (!reader) return;
    if (--reader->Count == 0) {
        RemoveReader(self);
        fChanged.notify_all();
    }
}

bool TRWMutex::BeginWrite() {
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(fMutex);
    if (fWriter == self) {
        ++fWriteCount;
        return true;
    }
    // An upgrading reader gives up its read side while it waits; it gets it
    // back below, held inside the write side.
    int heldReads = 0;
    if (TReader* reader = FindReader(self)) {
        heldReads = reader->Count;
        RemoveReader(self);
        fChanged.notify_all();
    }
    const uint64_t generation = fWriteGeneration;
    ++fWaitingWriters;
    fChanged.wait(lock, [&] { return fWriteCount == 0 && fReaders.empty(); });
    --fWaitingWriters;
    const bool undisturbed = fWriteGeneration == generation;
    ++fWriteGeneration;
    fWriter = self;
    fWriteCount = 1;
    if (heldReads > 0) fReaders.push_back({self, heldReads});
    return undisturbed;
}

void TRWMutex::EndWrite() {
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(fMutex);
    if (fWriter != self || fWriteCount == 0) return;
    if (--fWriteCount == 0) {
        fWriter = std::thread::id();
        fChanged.notify_all();
    }
}

} // namespace korvandi
