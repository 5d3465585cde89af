#pragma once

// The locks that guard shared objects: one interface with a read side and a
// write side, an exclusive re-entrant form and a multi-reader form.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"
#include "platform/platform.h"

namespace korvandi {

class IMutex : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{45938332-1313-4397-BFA0-64893252D286}");
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    // True when no other thread obtained write access while the caller waited.
    virtual bool BeginWrite() = 0;
    virtual void EndWrite() = 0;
};

// One re-entrant exclusive section; its read side is its write side.
class TMutex final : public TInterfacedObject, public IMutex {
public:
    static TRef<IMutex> Create() { return MakeRef<TMutex>(); }

    void BeginRead() override { fSection.Enter(); }
    void EndRead() override { fSection.Leave(); }
    bool BeginWrite() override {
        fSection.Enter();
        return true;
    }
    void EndWrite() override { fSection.Leave(); }

private:
    TCriticalSection fSection;
};

// Many readers or one writer. Re-entrant on both sides; a thread that holds
// the read side may ask for the write side: it gives up its read side while
// it waits (so two upgrading readers cannot block each other) and gets it back
// with the write side. Waiting writers hold off new readers.
class TRWMutex final : public TInterfacedObject, public IMutex {
public:
    static TRef<IMutex> Create() { return MakeRef<TRWMutex>(); }

    void BeginRead() override;
    void EndRead() override;
    bool BeginWrite() override;
    void EndWrite() override;

private:
    struct TReader {
        std::thread::id Thread;
        int Count;
    };
    TReader* FindReader(std::thread::id iThread);
    void RemoveReader(std::thread::id iThread);

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<TReader> fReaders;
    std::thread::id fWriter;
    int fWriteCount = 0;
    int fWaitingWriters = 0;
    // Counts every first entry of a writer, so BeginWrite can tell whether
    // another writer came in while it waited.
    uint64_t fWriteGeneration = 0;
};

// Scoped sides of an IMutex.
class TReadLock {
public:
    explicit TReadLock(IMutex& iMutex) : fMutex(iMutex) { fMutex.BeginRead(); }
    ~TReadLock() { fMutex.EndRead(); }
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;

private:
    IMutex& fMutex;
};

class TWriteLock {
public:
    explicit TWriteLock(IMutex& iMutex) : fMutex(iMutex) { fMutex.BeginWrite(); }
    ~TWriteLock() { fMutex.EndWrite(); }
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;

private:
    IMutex& fMutex;
};

} // namespace korvandi
