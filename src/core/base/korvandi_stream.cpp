/*
 * Forwards seeks, reads and size queries to a wrapped TStream, each under the adapter's lock. Lock
 * and Unlock take that same lock, so a bracketed seek and read re-enter it and no other user of
 * the adapter can move the position in between.
 */
#include "core/base/korvandi_stream.h"

namespace korvandi {

TKorvandiStreamAdapter::TKorvandiStreamAdapter(TStream* iStream, bool iOwns)
    : fStream(iStream), fOwns(iOwns) {}

TKorvandiStreamAdapter::TKorvandiStreamAdapter(TStream* iStream, IInterface& iController)
    : fStream(iStream), fOwns(false), fController(&iController) {}

TKorvandiStreamAdapter::~TKorvandiStreamAdapter() {
    if (fOwns) delete fStream;
}

TRef<IKorvandiStream> TKorvandiStreamAdapter::Create(std::unique_ptr<TStream> iStream) {
    return MakeRef<TKorvandiStreamAdapter>(iStream.release(), true);
}

int32_t TKorvandiStreamAdapter::_AddRef() {
    // A controlled adapter leaves its own count untouched: references land on the controller,
    // which therefore outlives them and ends the adapter itself.
    return fController ? fController->_AddRef() : TInterfacedObject::_AddRef();
}

int32_t TKorvandiStreamAdapter::_Release() {
    return fController ? fController->_Release() : TInterfacedObject::_Release();
}

void TKorvandiStreamAdapter::Lock() {
    fLock->BeginWrite();
}

void TKorvandiStreamAdapter::Unlock() {
    fLock->EndWrite();
}

int64_t TKorvandiStreamAdapter::Seek(int64_t iOffset, TSeekOrigin iOrigin) {
    TWriteLock lock(*fLock);
    return fStream->Seek(iOffset, iOrigin);
}

int32_t TKorvandiStreamAdapter::Read(void* oBuffer, int32_t iCount) {
    TWriteLock lock(*fLock);
    return fStream->Read(oBuffer, iCount);
}

int64_t TKorvandiStreamAdapter::GetSize() {
    TWriteLock lock(*fLock);
    return fStream->GetSize();
}

} // namespace korvandi
