#pragma once

// The read-only, lockable stream through which the audio engine reads every
// file, cached copy, download or shared memory block.

#include <memory>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"
#include "core/base/mutex.h"
#include "core/base/stream.h"

namespace korvandi {

class IKorvandiStream : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{01B2CFDE-9214-4753-A178-FA565DF7C92E}");
    // Brackets a sequence of calls (a seek and a read) against other users of
    // the stream; re-entrant for the thread that holds it.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // See TStream::Seek: a position before the beginning is refused with -1.
    virtual int64_t Seek(int64_t iOffset, TSeekOrigin iOrigin) = 0;
    // Up to iCount bytes from the position; 0 at the end.
    virtual int32_t Read(void* oBuffer, int32_t iCount) = 0;
    virtual int64_t GetSize() = 0;
};

// Puts a byte stream behind IKorvandiStream; every call runs under the
// adapter's own lock.
class TKorvandiStreamAdapter final : public TInterfacedObject, public IKorvandiStream {
public:
    // With iOwns the adapter deletes iStream when its last reference goes.
    TKorvandiStreamAdapter(TStream* iStream, bool iOwns);
    // An adapter that is part of iController: it is counted with iController
    // (a reference to it keeps iController alive) and is destroyed by it.
    TKorvandiStreamAdapter(TStream* iStream, IInterface& iController);
    ~TKorvandiStreamAdapter() override;

    // An adapter that owns iStream.
    static TRef<IKorvandiStream> Create(std::unique_ptr<TStream> iStream);

    int32_t _AddRef() override;
    int32_t _Release() override;

    void Lock() override;
    void Unlock() override;
    int64_t Seek(int64_t iOffset, TSeekOrigin iOrigin) override;
    int32_t Read(void* oBuffer, int32_t iCount) override;
    int64_t GetSize() override;

private:
    TStream* fStream;
    bool fOwns;
    IInterface* fController = nullptr;
    TRef<IMutex> fLock = TMutex::Create();
};

} // namespace korvandi
