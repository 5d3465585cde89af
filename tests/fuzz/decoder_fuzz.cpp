// Feeds arbitrary bytes to the decoder the way a caller's stream reaches it
// (IByteReader), decodes what it accepts, seeks and decodes again. The
// decoder must refuse or decode, never crash, hang or read outside its input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound/decoder.h"
#include "audio/sound/sound_error.h"

using namespace korvandi;

namespace {

class TBytes final : public IByteReader {
public:
    TBytes(const uint8_t* iData, size_t iSize, bool iSeekable)
        : fData(iData), fSize(iSize), fSeekable(iSeekable) {}
    int64_t Read(void* oBuffer, int64_t iCount) override {
        const auto count =
            static_cast<size_t>(std::clamp<int64_t>(iCount, 0, static_cast<int64_t>(fSize - fPosition)));
        std::memcpy(oBuffer, fData + fPosition, count);
        fPosition += count;
        return static_cast<int64_t>(count);
    }
    bool Seek(int64_t iOffset) override {
        if (!fSeekable || iOffset < 0 || static_cast<size_t>(iOffset) > fSize) return false;
        fPosition = static_cast<size_t>(iOffset);
        return true;
    }
    int64_t Size() override { return fSeekable ? static_cast<int64_t>(fSize) : -1; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPosition = 0;
    bool fSeekable;
};

// Enough to pass every decoder's start-up, bounded so one input stays quick.
constexpr int kMaxFrames = 48000 * 4;

void Decode(TDecoder& ioDecoder, std::vector<float>& ioBuffer) {
    const int channels = ioDecoder.Format().Channels;
    ioBuffer.resize(static_cast<size_t>(1024) * channels);
    for (int total = 0; total < kMaxFrames;) {
        const int got = ioDecoder.Read(ioBuffer.data(), 1024);
        if (got <= 0) break;
        total += got;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 1) return 0;
    // The first byte chooses how the stream behaves and what is asked of it.
    const uint8_t mode = iData[0];
    TDecoderOptions options;
    if (mode & 1) options.SampleRate = 48000;
    if (mode & 2) options.Channels = 2;
    try {
        auto decoder = TDecoder::OpenReader(std::make_shared<TBytes>(iData + 1, iSize - 1, (mode & 4) != 0),
                                            "fuzz", options);
        std::vector<float> buffer;
        Decode(*decoder, buffer);
        if (decoder->CanSeek() && decoder->Seek((mode >> 3) * 997)) Decode(*decoder, buffer);
    } catch (const ESoundError&) {
        // Refused: the expected answer to most inputs.
    }
    return 0;
}
