#pragma once

// Silence of a given duration presented as a WAVE file in memory (44.1 kHz,
// stereo, 16 bit): only the header is stored, every read zero-fills. Long
// durations get an RF64 header.

#include <memory>

#include "audio/sound/decoder.h"
#include "core/base/korvandi_stream.h"
#include "core/object/update_object.h"

namespace korvandi {

class TSilenceStream final : public TUpdateObject, public IKorvandiStream {
public:
    static const TClassInfo ClassInfo;
    explicit TSilenceStream(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    // Raises EAssertionFailed for a duration that is not greater than 0.
    static TRef<TSilenceStream> Create(const TRef<IInstanceData>& iInstance, TTimeValue iDuration);

    void Lock() override { BeginUpdate(); }
    void Unlock() override { EndUpdate(); }
    int64_t Seek(int64_t iOffset, TSeekOrigin iOrigin) override;
    int32_t Read(void* oBuffer, int32_t iCount) override;
    int64_t GetSize() override;
    // A decoder of this stream at iFormat that makes its zeros at that rate
    // instead of decoding and converting them, giving the frames decoding
    // the file would give. Null unless the stream holds a second or more of
    // whole frames that come to a whole number of frames at that rate (the
    // usual case: durations in tenths of a second): then the file is decoded.
    std::unique_ptr<TDecoder> CreateDecoder(TAudioFormat iFormat, const std::string& iName);

    static constexpr int64_t kSampleRate = 44100;
    static constexpr int64_t kBytesPerFrame = 4;
    static constexpr int64_t kBytesPerSecond = kSampleRate * kBytesPerFrame;

private:
    uint8_t fHeader[76] = {};
    int64_t fHeaderLength = 0;
    int64_t fTotalLength = 0;
    int64_t fPosition = 0;
};

} // namespace korvandi
