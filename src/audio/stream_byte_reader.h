#pragma once

// Lets the decoder read one of our streams (a file of the file manager, a
// silence stream), each step under the stream's lock.

#include <algorithm>
#include <climits>

#include "audio/sound/byte_reader.h"
#include "core/base/korvandi_stream.h"

namespace korvandi {

class TStreamByteReader final : public IByteReader {
public:
    explicit TStreamByteReader(TRef<IKorvandiStream> iStream) : fStream(std::move(iStream)) {}
    int64_t Read(void* oBuffer, int64_t iCount) override {
        fStream->Lock();
        const int64_t done =
            fStream->Read(oBuffer, static_cast<int32_t>(std::min<int64_t>(iCount, INT32_MAX)));
        fStream->Unlock();
        return done;
    }
    bool Seek(int64_t iOffset) override {
        fStream->Lock();
        const bool done = fStream->Seek(iOffset, soBeginning) == iOffset;
        fStream->Unlock();
        return done;
    }
    int64_t Size() override { return fStream->GetSize(); }

private:
    TRef<IKorvandiStream> fStream;
};

} // namespace korvandi
