/*
 * Builds a WAVE header for a given duration and then serves the file as a stream whose audio part
 * is made of zeros on demand. Create writes the header and fixes both lengths before it hands the
 * stream out; after that Seek and Read change nothing but the position. Read joins the header and
 * the silence, and CreateDecoder goes round the file altogether where its frames convert exactly
 * to the wanted rate.
 */
#include "audio/silence_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/errors.h"
#include "core/object/base_list.h"

namespace korvandi {

const TClassInfo TSilenceStream::ClassInfo = TClassInfo::Of<TSilenceStream>("TSilenceStream");

namespace {

class THeaderWriter {
public:
    explicit THeaderWriter(uint8_t* oBuffer) : fBuffer(oBuffer) {}
    void Text(const char* iText) { Bytes(iText, 4); }
    void U16(uint16_t iValue) { Number(iValue, 2); }
    void U32(uint32_t iValue) { Number(iValue, 4); }
    void U64(uint64_t iValue) { Number(iValue, 8); }
    void Format() {
        Text("fmt ");
        U32(16);
        U16(1);      // PCM
        U16(2);      // channels
        U32(44100);  // sample rate
        U32(176400); // bytes per second
        U16(4);      // block align
        U16(16);     // bits per sample
    }
    int64_t Length() const { return fOffset; }

private:
    void Bytes(const void* iData, int iCount) {
        std::memcpy(fBuffer + fOffset, iData, iCount);
        fOffset += iCount;
    }
    // Lowest byte first, whatever the host's byte order: 44100 (0xAC44) in four bytes gives 44 AC
    // 00 00. The offset is not checked against the buffer, which must hold the 44 or 76 bytes
    // Create writes.
    void Number(uint64_t iValue, int iCount) {
        for (int i = 0; i < iCount; ++i)
            fBuffer[fOffset++] = static_cast<uint8_t>(iValue >> (8 * i));
    }
    uint8_t* fBuffer;
    int64_t fOffset = 0;
};

} // namespace

TRef<TSilenceStream> TSilenceStream::Create(const TRef<IInstanceData>& iInstance, TTimeValue iDuration) {
    // A NaN fails the comparison too and is refused with zero and negative durations.
    if (!(iDuration > 0)) throw EAssertionFailed("TSilenceStream");
    TRef<TSilenceStream> stream = CreateObject<TSilenceStream>(iInstance);
    // The fraction of a byte is dropped, but the data may still end inside a frame: 1.00001 s
    // gives 176401 bytes, not a multiple of 4, and CreateDecoder then returns null.
    const int64_t dataLength = static_cast<int64_t>(std::trunc(iDuration * kBytesPerSecond));
    THeaderWriter header(stream->fHeader);
    if (dataLength + 16 < (int64_t(1) << 32)) {
        const int64_t total = dataLength + 44;
        header.Text("RIFF");
        // Leaves out the eight bytes of the tag and of this size itself: one second gives 176400 +
        // 44 - 8 = 176436.
        header.U32(static_cast<uint32_t>(total - 8));
        header.Text("WAVE");
        header.Format();
        header.Text("data");
        header.U32(static_cast<uint32_t>(dataLength));
    } else {
        const int64_t total = dataLength + 76;
        header.Text("RF64");
        header.U32(0xFFFFFFFF);
        header.Text("WAVE");
        header.Text("ds64");
        header.U32(24); // RIFF size, data size and sample count; no table
        header.U64(static_cast<uint64_t>(total - 8));
        header.U64(static_cast<uint64_t>(dataLength));
        header.U64(0);
        header.Format();
        header.Text("data");
        header.U32(0xFFFFFFFF);
    }
    stream->fHeaderLength = header.Length();
    stream->fTotalLength = dataLength + stream->fHeaderLength;
    return stream;
}

int64_t TSilenceStream::Seek(int64_t iOffset, TSeekOrigin iOrigin) {
    TUpdateBracket bracket(*this);
    int64_t position = iOffset;
    if (iOrigin == soCurrent)
        position = fPosition + iOffset;
    else if (iOrigin == soEnd)
        position = fTotalLength + iOffset;
    // Read relies on this range: behind the end its remaining length would be negative.
    fPosition = std::clamp<int64_t>(position, 0, fTotalLength);
    return fPosition;
}

int32_t TSilenceStream::Read(void* oBuffer, int32_t iCount) {
    if (iCount <= 0) return 0;
    TUpdateBracket bracket(*this);
    // Clears the whole buffer, even beyond the count returned near the end. With a 44-byte header,
    // reading 100 bytes from position 40 copies 4 header bytes and leaves 96 zeros.
    std::memset(oBuffer, 0, static_cast<size_t>(iCount));
    if (fPosition < fHeaderLength)
        std::memcpy(oBuffer, fHeader + fPosition,
                    static_cast<size_t>(std::min<int64_t>(iCount, fHeaderLength - fPosition)));
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(iCount, fTotalLength - fPosition));
    fPosition += count;
    return count;
}

std::unique_ptr<TDecoder> TSilenceStream::CreateDecoder(TAudioFormat iFormat, const std::string& iName) {
    // The lengths are fixed at creation. Data that ends inside a frame,
    // frames that convert to a fraction of one and silences shorter than a
    // second (not much longer than the converter's run-in at some rates) are
    // left to the decoder, whose converter treats those ends its own way.
    const int64_t bytes = fTotalLength - fHeaderLength;
    const int64_t frames = bytes / kBytesPerFrame;
    if (bytes % kBytesPerFrame != 0 || frames < kSampleRate || iFormat.SampleRate <= 0 ||
        frames * iFormat.SampleRate % kSampleRate != 0)
        return nullptr;
    // 1.5 s is 66150 frames, exactly 72000 at 48000 Hz; 44101 frames would leave a remainder and
    // have returned null above.
    return TDecoder::OpenSilence(frames * iFormat.SampleRate / kSampleRate, iFormat,
                                 {static_cast<int>(kSampleRate), 2}, iName);
}

int64_t TSilenceStream::GetSize() {
    return GetLocked(fTotalLength);
}

} // namespace korvandi
