/*
 * Reads the cue markers from the header of a MusiFile file and decodes the first MPEG audio frame
 * header of a stream, so that marker frame numbers can be turned into seconds. Both readers take
 * their bytes through a callback and keep no state. The marker reader follows stored positions
 * from the fixed header to the directory and on to the list. Its frame numbers mean nothing in
 * time until they are passed to MPEGFramesToSeconds with a header that was either found in the
 * stream or built from known values.
 */
#include "playlist/formats/musifile_header.h"

#include <array>
#include <cstring>

#include "platform/exception.h"

namespace korvandi {

namespace {

constexpr size_t kMagicSize = 8;
constexpr size_t kLeadSize = 36;
// This block is read from file offset 36, so offsets within it are file offsets less 36: the flags
// at 52 are found at 16, the directory position at 54 is found at 18.
constexpr size_t kHeaderBlockSize = 48;
constexpr size_t kVersionSize = 16;
constexpr size_t kDirectorySize = 66;
constexpr size_t kMarkerRecordSize = 44;

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The bytes are widened to unsigned before shifting, so the top byte cannot shift into the sign
// bit of an int. FF FF FF FF becomes -1, which CheckedPosition then rejects.
int32_t Long(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

int64_t CheckedPosition(int32_t iValue) {
    if (iValue < 0) throw ERangeError(kRangeCheckError);
    return iValue;
}

} // namespace

std::vector<TMusiFileMarker> ReadMusiFileMarkers(const TByteReader& iRead) {
    std::vector<TMusiFileMarker> markers;
    std::array<uint8_t, kLeadSize> lead{};
    if (!iRead(0, lead.data(), lead.size()) || std::memcmp(lead.data(), kMusiFileMagic, kMagicSize) != 0)
        return markers;
    std::array<uint8_t, kHeaderBlockSize> header{};
    if (!iRead(kLeadSize, header.data(), header.size())) return markers;
    // The version text is compared up to its terminating zero, within its 16 bytes.
    const char* version = reinterpret_cast<const char*>(header.data());
    // A field without a terminating zero gives length 16 and fails against the 15 characters
    // expected. Testing the length first also keeps memcmp within the field.
    if (strnlen(version, kVersionSize) != std::strlen(kMusiFileMarkerVersion) ||
        std::memcmp(version, kMusiFileMarkerVersion, std::strlen(kMusiFileMarkerVersion)) != 0)
        return markers;
    const uint16_t flags = Word(header.data() + 16);
    if ((flags & 1) == 0) return markers;
    const int64_t directoryPosition = CheckedPosition(Long(header.data() + 18));

    std::array<uint8_t, kDirectorySize> directory{};
    if (!iRead(directoryPosition, directory.data(), directory.size()) || Word(directory.data()) != 0)
        return markers;
    int64_t position = CheckedPosition(Long(directory.data() + 58));

    uint8_t word[2];
    if (!iRead(position, word, 2)) return markers;
    // Skips the leading count, its words and the fixed fields: 530 bytes for a count of 0, 536 for
    // a count of 3. The sum is 64 bits wide, so a large stored position cannot overflow.
    position += 2 + int64_t(Word(word)) * 2 + 2 * 260 + 2 + 4 + 2;
    if (!iRead(position, word, 2)) return markers;
    position += 2;
    const uint16_t count = Word(word);
    markers.reserve(count);
    std::array<uint8_t, kMarkerRecordSize> record{};
    for (uint16_t i = 0; i < count; ++i, position += kMarkerRecordSize) {
        if (!iRead(position, record.data(), record.size())) break;
        const int32_t frame = Long(record.data());
        // Called only for its check: a negative frame raises and discards the markers gathered so
        // far, whereas a short read above keeps them.
        CheckedPosition(frame);
        markers.push_back({frame, Word(record.data() + 6)});
    }
    return markers;
}

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index].
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

// Looks at three bytes. FF FB 90 gives version bits 3 (MPEG-1), layer bits 1 (layer 3), bit rate
// index 9 (128 kbit/s) and rate index 0 (44100 Hz).
std::optional<TMPEGAudioHeader> DecodeHeader(const uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Rate index 3 would read past kSampleRates, and bit rate indexes 0 and 15 have no rate in the
    // table.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    TMPEGAudioHeader header;
    header.Version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    header.Layer = 4 - layerBits;
    header.Bitrate = kBitrates[header.Version == 1 ? 0 : 1][header.Layer - 1][bitrateIndex];
    const int sampleRate = kSampleRates[rateIndex] / (header.Version == 1 ? 1 : header.Version == 2 ? 2 : 4);
    return MakeMPEGAudioHeader(header.Version, header.Layer, header.Bitrate, sampleRate);
}

} // namespace

std::optional<TMPEGAudioHeader> FindMPEGAudioHeader(const TByteReader& iRead, int64_t iScanLimit) {
    int64_t start = 0;
    uint8_t id3[10];
    // The tag size holds seven bits per byte and leaves out the ten header bytes: size bytes 0, 0,
    // 2, 1 mean 257, so the scan starts at 267.
    if (iRead(0, id3, sizeof(id3)) && std::memcmp(id3, "ID3", 3) == 0)
        start = 10 + ((int64_t(id3[6] & 0x7F) << 21) | ((id3[7] & 0x7F) << 14) | ((id3[8] & 0x7F) << 7) |
                      (id3[9] & 0x7F));
    std::vector<uint8_t> buffer(4096);
    // Successive windows overlap by three bytes, so a header lying across the end of one window is
    // found at the start of the next.
    for (int64_t offset = start; offset < start + iScanLimit; offset += buffer.size() - 3) {
        size_t size = buffer.size();
        // Near the end of the file read what is left.
        while (size >= 4 && !iRead(offset, buffer.data(), size))
            size /= 2;
        if (size < 4) return std::nullopt;
        for (size_t i = 0; i + 3 < size; ++i)
            if (auto header = DecodeHeader(buffer.data() + i)) return header;
        if (size < buffer.size()) return std::nullopt;
    }
    return std::nullopt;
}

TMPEGAudioHeader MakeMPEGAudioHeader(int iVersion, int iLayer, int iBitrate, int iSampleRate) {
    TMPEGAudioHeader header{iVersion, iLayer, iBitrate, iSampleRate, 0};
    if (iSampleRate <= 0) return header;
    // Layer 1 frames consist of whole 4-byte slots, so the division must truncate before the
    // multiplication by 4: 384 kbit/s at 44100 Hz gives 104 slots, 416 bytes.
    if (iLayer == 1)
        header.FrameLength = 12 * iBitrate * 1000 / iSampleRate * 4;
    else if (iLayer == 3 && iVersion != 1)
        header.FrameLength = 72 * iBitrate * 1000 / iSampleRate;
    else
        header.FrameLength = 144 * iBitrate * 1000 / iSampleRate;
    return header;
}

double MPEGFramesToSeconds(int64_t iFrames, const TMPEGAudioHeader& iHeader) {
    if (iHeader.Bitrate <= 0) return 0;
    // Kilobits per second divided by 8 are bytes per millisecond, hence the final 1000. For 100
    // frames of 417 bytes at 128 kbit/s: 41700 / 16 / 1000, about 2.606 seconds.
    return double(iFrames) * iHeader.FrameLength / (iHeader.Bitrate / 8.0) / 1000.0;
}

} // namespace korvandi
