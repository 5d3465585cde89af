/*
 * Streams interleaved float frames into a WAVE file through one stdio handle. The constructor
 * creates the file and writes a header for zero frames; Write then appends samples, converted
 * piecewise unless the output is float, and advances the frame count from which the header's sizes
 * are computed. About once per second of sound, and again on closing, the header is rewritten in
 * place. That works because its length depends only on the sample format and the RF64 choice, both
 * fixed at construction.
 */
#include "audio/sound/wave_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "audio/sound/sound_error.h"

namespace korvandi {

namespace {

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr int kConvertFrames = 4096;
// The ds64 chunk of an RF64 file without a table; a JUNK chunk of this size
// holds its place in files that stay below 4 GiB.
constexpr uint32_t kDs64Bytes = 28;

// A header's bytes, in place: the header is written again while the file
// grows, from the thread that renders into it.
class THeaderBytes {
public:
    // The longest header, float with the RF64 room, takes 12 + 36 + 26 + 12 + 8 = 94 bytes. Should
    // added chunks outgrow the array, at() throws instead of writing past it.
    void push_back(uint8_t iByte) { fBytes.at(fSize++) = iByte; }
    const uint8_t* data() const { return fBytes.data(); }
    size_t size() const { return fSize; }

private:
    std::array<uint8_t, 128> fBytes{};
    size_t fSize = 0;
};

// The Put functions emit the low byte first whatever the machine's own order: 0x1234 goes out as
// 34 12.
void Put16(THeaderBytes& ioBytes, uint16_t iValue) {
    ioBytes.push_back(static_cast<uint8_t>(iValue));
    ioBytes.push_back(static_cast<uint8_t>(iValue >> 8));
}

void Put32(THeaderBytes& ioBytes, uint32_t iValue) {
    for (int shift = 0; shift < 32; shift += 8)
        ioBytes.push_back(static_cast<uint8_t>(iValue >> shift));
}

void Put64(THeaderBytes& ioBytes, uint64_t iValue) {
    Put32(ioBytes, static_cast<uint32_t>(iValue));
    Put32(ioBytes, static_cast<uint32_t>(iValue >> 32));
}

uint16_t BytesPerSample(TWaveSampleFormat iFormat) {
    return iFormat == TWaveSampleFormat::Int16 ? 2 : 4;
}

// Rounded and clipped to the integer range, little-endian.
template <class T> void ConvertSamples(const float* iFrom, size_t iCount, uint8_t* oTo) {
    // For int16_t the scale is 32768: 0.5 gives 16384 and -1.0 gives -32768, while 1.0 gives 32768
    // and is clipped to 32767. Double holds the int32_t limits exactly, which float could not.
    constexpr double scale = -static_cast<double>(std::numeric_limits<T>::min());
    for (size_t i = 0; i < iCount; ++i) {
        const double v = std::clamp(std::nearbyint(static_cast<double>(iFrom[i]) * scale),
                                    static_cast<double>(std::numeric_limits<T>::min()),
                                    static_cast<double>(std::numeric_limits<T>::max()));
        // Clipping comes before this cast, since converting an out-of-range double to an integer
        // is undefined. The unsigned type makes the shifts below bring in zeros.
        auto u = static_cast<std::make_unsigned_t<T>>(static_cast<T>(v));
        for (size_t b = 0; b < sizeof(T); ++b, u >>= 8)
            *oTo++ = static_cast<uint8_t>(u);
    }
}

void PutTag(THeaderBytes& ioBytes, const char* iTag) {
    for (int i = 0; i < 4; ++i)
        ioBytes.push_back(static_cast<uint8_t>(iTag[i]));
}

} // namespace

TWaveWriter::TWaveWriter(const std::string& iFileName, TAudioFormat iFormat, TWaveSampleFormat iSampleFormat,
                         bool iAllowRF64)
    : fFileName(iFileName), fFormat(iFormat), fSampleFormat(iSampleFormat), fAllowRF64(iAllowRF64) {
    // Checked before fopen, so a bad format does not empty an existing file.
    if (fFormat.SampleRate <= 0 || fFormat.Channels < 1 || fFormat.Channels > kMaxChannels)
        throw ESoundError("Invalid format for \"" + iFileName + "\"", secFormat);
    fFile = std::fopen(iFileName.c_str(), "wbe");
    if (!fFile) throw ESoundError("Cannot create \"" + iFileName + "\": " + std::strerror(errno), secCreate);
    // Allocated once, so Write needs no memory of its own: stereo Int16 takes 4096 * 2 * 2 = 16384
    // bytes. Float samples go to the file straight from the caller's buffer.
    if (fSampleFormat != TWaveSampleFormat::Float32)
        fConverted.resize(static_cast<size_t>(kConvertFrames) * fFormat.Channels *
                          BytesPerSample(fSampleFormat));
    WriteHeader();
    fNextHeaderUpdate = fFormat.SampleRate;
}

TWaveWriter::~TWaveWriter() {
    // An exception leaving a destructor would end the program.
    try {
        Close();
    } catch (const ESoundError&) {
    }
}

void TWaveWriter::Check(bool iOk, const char* iWhat) {
    if (!iOk)
        throw ESoundError(std::string("Cannot ") + iWhat + " \"" + fFileName + "\": " + std::strerror(errno),
                          secCreate);
}

void TWaveWriter::WriteHeader() {
    const bool isFloat = fSampleFormat == TWaveSampleFormat::Float32;
    const uint16_t bytesPerSample = BytesPerSample(fSampleFormat);
    const uint16_t blockAlign = static_cast<uint16_t>(bytesPerSample * fFormat.Channels);
    const uint64_t dataBytes = static_cast<uint64_t>(fFrames) * blockAlign;
    const uint32_t fmtBytes = isFloat ? 18 : 16;
    const uint32_t factBytes = isFloat ? 12 : 0;
    const uint64_t reserved = fAllowRF64 ? 8 + kDs64Bytes : 0;
    // Counts everything after the first 8 bytes of the file. 44100 stereo Int16 frames without the
    // reserved room give 4 + 24 + 8 + 176400 = 176436. Samples take 2 or 4 bytes, so the data size
    // is even and needs no pad byte.
    const uint64_t riffBytes = 4 + reserved + (8 + fmtBytes) + factBytes + 8 + dataBytes;
    // Sizes that do not fit 32 bits move to the ds64 chunk (RF64); the
    // 32-bit fields then hold 0xFFFFFFFF as that format asks. Without the
    // reserved room they cannot be told, and readers go by the file's end.
    const bool rf64 = fAllowRF64 && riffBytes > UINT32_MAX;

    THeaderBytes header;
    PutTag(header, rf64 ? "RF64" : "RIFF");
    Put32(header, rf64 ? UINT32_MAX : static_cast<uint32_t>(std::min<uint64_t>(riffBytes, UINT32_MAX)));
    PutTag(header, "WAVE");
    // Either tag takes the same 36 bytes, so a file that turns into RF64 while growing keeps its
    // samples where they are: for PCM at offset 80, against 44 without the room.
    if (fAllowRF64) {
        PutTag(header, rf64 ? "ds64" : "JUNK");
        Put32(header, kDs64Bytes);
        Put64(header, rf64 ? riffBytes : 0);
        Put64(header, rf64 ? dataBytes : 0);
        Put64(header, rf64 ? static_cast<uint64_t>(fFrames) : 0);
        Put32(header, 0); // no table
    }
    PutTag(header, "fmt ");
    Put32(header, fmtBytes);
    Put16(header, isFloat ? kFormatFloat : kFormatPCM);
    Put16(header, static_cast<uint16_t>(fFormat.Channels));
    Put32(header, static_cast<uint32_t>(fFormat.SampleRate));
    Put32(header, static_cast<uint32_t>(fFormat.SampleRate) * blockAlign);
    Put16(header, blockAlign);
    Put16(header, static_cast<uint16_t>(bytesPerSample * 8));
    if (isFloat) {
        Put16(header, 0); // no extension
        PutTag(header, "fact");
        Put32(header, 4);
        Put32(header, static_cast<uint32_t>(std::min<uint64_t>(fFrames, UINT32_MAX)));
    }
    PutTag(header, "data");
    Put32(header, rf64 ? UINT32_MAX : static_cast<uint32_t>(std::min<uint64_t>(dataBytes, UINT32_MAX)));
    Check(std::fwrite(header.data(), 1, header.size(), fFile) == header.size(), "write");
}

void TWaveWriter::Write(const float* iSamples, int iFrames) {
    if (!fFile) throw ESoundError("Cannot write \"" + fFileName + "\": the file is closed", secHandle);
    const size_t channels = static_cast<size_t>(fFormat.Channels);
    if (fSampleFormat == TWaveSampleFormat::Float32) {
        const size_t count = static_cast<size_t>(iFrames) * channels;
        Check(std::fwrite(iSamples, sizeof(float), count, fFile) == count, "write");
    } else {
        // 10000 frames are converted and written as 4096, 4096 and 1808, so fConverted never has
        // to grow.
        for (int done = 0; done < iFrames;) {
            const int frames = std::min(iFrames - done, kConvertFrames);
            const size_t count = static_cast<size_t>(frames) * channels;
            const float* from = iSamples + static_cast<size_t>(done) * channels;
            if (fSampleFormat == TWaveSampleFormat::Int16)
                ConvertSamples<int16_t>(from, count, fConverted.data());
            else
                ConvertSamples<int32_t>(from, count, fConverted.data());
            const size_t bytes = count * BytesPerSample(fSampleFormat);
            Check(std::fwrite(fConverted.data(), 1, bytes, fFile) == bytes, "write");
            done += frames;
        }
    }
    // Reached only when every fwrite above succeeded, so the header does not count frames that
    // failed to be written.
    fFrames += iFrames;
    // The next update is counted from the frame reached, not from a fixed grid: at 48000 Hz with
    // blocks of 1024 the first comes at 48128 and the next is due from 96128.
    if (fFrames >= fNextHeaderUpdate) {
        UpdateHeader();
        fNextHeaderUpdate = fFrames + fFormat.SampleRate;
    }
}

void TWaveWriter::UpdateHeader() {
    // Seeking hands the buffered sound to the system, and the header after it.
    Check(std::fseek(fFile, 0, SEEK_SET) == 0, "write");
    WriteHeader();
    // Back to the end, or the next Write would overwrite the first samples.
    Check(std::fseek(fFile, 0, SEEK_END) == 0, "write");
}

void TWaveWriter::Close() {
    if (!fFile) return;
    std::FILE* file = fFile;
    // Failures are collected rather than thrown at once, so that fclose still runs and the handle
    // is released.
    bool ok = std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            WriteHeader();
        } catch (const ESoundError&) {
            ok = false;
        }
    }
    // Cleared before Check can throw, so a later Close, such as the destructor's, does not close
    // the handle twice.
    fFile = nullptr;
    // fclose stands first so that it runs even when ok is already false. Its own result counts
    // too, because it writes out what is still buffered.
    ok = std::fclose(file) == 0 && ok;
    Check(ok, "write");
}

} // namespace korvandi
